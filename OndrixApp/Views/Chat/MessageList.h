#pragma once
// The transcript in the ask panel: one ChatItemView per item of the chat model, in order, in a
// scroll view. Rows are reconciled with the transcript by position, id and kind (ChatRows), so a
// streamed delta or a tool's end updates its row in place. After every change, once the list is
// laid out, it scrolls to its end (150 ms, easing out), also when the user had scrolled up.
// GUI thread only.

#include "OndrixApp/Models/Chat/ChatRows.h"
#include "OndrixApp/Views/Chat/ChatItemView.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <vector>

class QVBoxLayout;

namespace ondrix {

class ChatModel;

class MessageList final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kScrollMilliseconds = 150;

    // `chat` must outlive the list; `onFix` carries out the fixes error rows offer.
    MessageList(ChatModel &chat, ChatItemView::FixRunner onFix, QWidget *parent = nullptr);
    ~MessageList() override;

    int rowCount() const { return int(m_rows.size()); }
    ChatItemView *row(int index) const;

private:
    // Brings the rows in line with the whole transcript.
    void reconcile();
    // The item at `index` changed in place.
    void rowChanged(int index);
    // Scrolls to the end once the change is laid out.
    void followEnd();
    void animateToEnd();

    ChatModel &m_chat;
    ChatItemView::FixRunner m_onFix;
    QWidget *m_content;                 // child
    QVBoxLayout *m_stack;               // m_content's layout
    std::vector<ChatItemView *> m_rows; // children of m_content, in transcript order
    QPropertyAnimation m_scroll;
    // A change waits to be scrolled to: a range change of the scroll bar retargets the scroll
    // until it has reached the end.
    bool m_followPending = false;
};

} // namespace ondrix
