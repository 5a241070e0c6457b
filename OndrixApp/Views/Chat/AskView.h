#pragma once
// The conversation view inside the ask panel. From top to bottom: the header; then the
// transcript (while the conversation has items), or the prompt to connect a model (while none
// can be used), or nothing; the cards of the conversation's pending approvals; the message box
// with its actions; and, while the conversation is empty and a model can be used, example
// requests. Everything it shows is read from the chat model, the approvals centre and the
// application model at each change; it keeps no conversation state of its own.
//
// The commands that belong to the application model's windows, dictation, insertion and panel
// are asked for through the signals below. GUI thread only.

#include "OndrixApp/Models/SettingsTab.h"
#include "OndrixApp/Views/Chat/FixIt.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Foundation/UUID.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ondrix {

class AppModel;
class ApprovalCard;
class ApprovalCenter;
class AskHeader;
class AskInputArea;
class ChatModel;
class MessageList;
class VisualEffectBackground;

class AskView final : public QWidget
{
    Q_OBJECT

public:
    // One example request: its symbol, its text and whether a screenshot goes with it.
    struct Suggestion
    {
        const char *symbol;
        const char *text;
        bool attachScreen;
    };

    struct SuggestionGroup
    {
        const char *title; // shown in capitals
        std::vector<Suggestion> entries;
    };

    // The example requests, in display order.
    static const std::vector<SuggestionGroup> &suggestionGroups();

    // The regions, by object name.
    static constexpr const char *kSetupPrompt = "setupPrompt";
    static constexpr const char *kMessages = "messages";
    static constexpr const char *kDivider = "divider";
    static constexpr const char *kApprovals = "approvals";
    static constexpr const char *kSuggestions = "suggestions";

    // `app`, `chat` and `approvals` must outlive the view.
    AskView(AppModel &app, ChatModel &chat, ApprovalCenter &approvals, QWidget *parent = nullptr);
    ~AskView() override;

    // Hides the panel: Escape, and the header's close button.
    std::function<void()> onClose;

    // Whether the selected model can be used, as the application model last said.
    bool modelReady() const { return m_modelReady; }

    // Gives the message box the keyboard focus (the answer to ondrixFocusInput).
    void focusInput();

    // Opens the web pages of fixes; the desktop's browser by default.
    void setLinkOpener(std::function<void(const QUrl &)> opener);

    AskHeader *header() const { return m_header; }
    MessageList *messages() const { return m_messages; }
    AskInputArea *inputArea() const { return m_inputArea; }
    // The cards on show, in the centre's order.
    std::vector<ApprovalCard *> approvalCards() const;

signals:
    void showHomeRequested();
    // `tab` none: the settings window on the pane it showed last.
    void showSettingsRequested(std::optional<ondrix::SettingsTab> tab);
    void showTasksRequested();
    void showAutomationsRequested();
    // Dictation into the message box is to start or finish.
    void toggleDictationRequested();
    // `text` is to be pasted into the application the user was in.
    void insertRequested(const QString &text);
    // The transcript turned empty or non-empty: the panel may have to grow.
    void growRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeSetupPrompt();
    QWidget *makeSuggestionRow();
    void transcriptChanged();
    void approvalsChanged();
    void updateRegions();
    // Makes the view's size hint follow the regions shown now, also while the panel is hidden.
    void regionsResized();
    // Reads the model choice again (once per change of the settings, model lists or keys).
    void modelChoiceChanged();
    void updateModelMenu();
    void runFix(const FixIt &fix);

    AppModel &m_app;
    ChatModel &m_chat;
    ApprovalCenter &m_approvals;
    bool m_modelReady = false;
    std::vector<ModelInfo> m_available;
    bool m_transcriptEmpty;
    bool m_shownOnce = false;
    std::function<void(const QUrl &)> m_openLink;

    VisualEffectBackground *m_background;   // child, holding the regions below
    AskHeader *m_header;                    // child of m_background
    QWidget *m_divider;                     // child of m_background
    MessageList *m_messages;                // child of m_background
    QWidget *m_setupPrompt;                 // child of m_background
    QWidget *m_approvalsRegion;             // child of m_background
    QVBoxLayout *m_approvalsStack;          // m_approvalsRegion's layout
    std::map<UUID, ApprovalCard *> m_cards; // children of m_approvalsRegion, by request id
    AskInputArea *m_inputArea;              // child of m_background
    QWidget *m_suggestions;                 // child of m_background
};

} // namespace ondrix
