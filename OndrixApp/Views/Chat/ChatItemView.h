#pragma once
// One item of the conversation in the ask panel: the user's request as a bubble on the right
// (with "Screenshot attached" above it when one was asked for), the answer as Markdown, the
// model's thinking as a section that opens on a click, a tool call as a pill with its state, a
// notice, or an error with a one-click fix when its text names something the user can fix.
//
// A row is made for one item and follows that item's new values in place: streamed text grows,
// a finished tool swaps its spinner for its mark in the same icon widget, and an open thinking
// section stays open. Texts come from outside and are shown as plain text; the user's, the
// thinking and the error texts can be selected and copied. GUI thread only.

#include "OndrixApp/Models/Chat/ChatItem.h"
#include "OndrixApp/Views/Chat/FixIt.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace ondrix {

class ElidedLabel;
class MarkdownView;
class RichTextLabel;

class ChatItemView final : public QWidget
{
    Q_OBJECT

public:
    // Carries out a fix the user chose.
    using FixRunner = std::function<void(const FixIt &)>;

    // Children tests and hosts look for, by object name.
    static constexpr const char *kBubble = "bubble";                 // user
    static constexpr const char *kScreenshotNote = "screenshotNote"; // user
    static constexpr const char *kAnswer = "answer";                 // assistant
    static constexpr const char *kDisclosure = "disclosure";         // thinking
    static constexpr const char *kThinkingText = "thinkingText";     // thinking
    static constexpr const char *kStateIcon = "stateIcon";           // tool
    static constexpr const char *kToolName = "toolName";             // tool
    static constexpr const char *kToolDetail = "toolDetail";         // tool
    static constexpr const char *kText = "text";                     // notice, error, user
    static constexpr const char *kFixButton = "fixButton";           // error

    // `onFix`, when given, lets an error row offer its fix; without it no fix is offered.
    explicit ChatItemView(ChatItem item, FixRunner onFix = {}, QWidget *parent = nullptr);
    ~ChatItemView() override;

    const ChatItem &item() const { return m_item; }
    // Shows a new value of the same item (same id and kind); the row's widgets stay.
    void setItem(const ChatItem &item);

    // Whether a thinking row is open; closed for every new row.
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The fix the error row offers now; none for other rows and without a fix runner.
    const std::optional<FixIt> &fix() const { return m_fix; }

private:
    void buildUser();
    void buildAssistant();
    void buildThinking();
    void buildTool();
    void buildNotice();
    void buildError();
    void present();

    ChatItem m_item;
    FixRunner m_onFix;
    bool m_expanded = false;
    std::optional<FixIt> m_fix;

    // The widgets of the row's kind; the others stay null. All children.
    RichTextLabel *m_text = nullptr;
    QWidget *m_screenshotNote = nullptr;
    MarkdownView *m_answer = nullptr;
    QAbstractButton *m_disclosure = nullptr;
    QWidget *m_stateIcon = nullptr;
    QLabel *m_toolName = nullptr;
    ElidedLabel *m_toolDetail = nullptr;
    QLabel *m_noticeText = nullptr;
    QPushButton *m_fixButton = nullptr;
};

} // namespace ondrix
