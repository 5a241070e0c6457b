#pragma once
// The transcript in the ask panel: one ChatItemView per item of the chat model, in order, in a
// scroll view. Rows are reconciled with the transcript by position, id and kind (ChatRows), so a
// streamed delta or a tool's end updates its row in place. After every change, once the list is
// laid out, it scrolls to its end (150 ms, easing out), also when the user had scrolled up.
//
// An answer streams in faster than the screen shows frames: the list takes in the model's changes
// as they come and shows them at most once a frame (the rows that changed, then one layout and
// one scroll step), never later than the next frame, and at once when the turn ends. Rows and
// items are added and removed at once. GUI thread only.

#include "OndrixApp/Models/Chat/ChatRows.h"
#include "OndrixApp/Views/Chat/ChatItemView.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QScrollArea>
#include <set>
#include <vector>

class QVBoxLayout;

namespace ondrix {

class ChatModel;
class VisualEffectBackground;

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

    // The backdrop the list lies on (none at first, when the list lets what is behind it show
    // through). With one, the list draws the backdrop under its rows itself, so that its own
    // repaints never reach the backdrop. `backdrop` must outlive the list.
    void setBackdrop(VisualEffectBackground *backdrop);

private:
    // Brings the rows in line with the whole transcript.
    void reconcile();
    // The item at `index` changed in place: shown with the next frame.
    void rowChanged(int index);
    // Shows the changes taken in since the last frame.
    void applyChanges();
    // Scrolls to the end once the change is laid out.
    void followEnd();
    // Asks for the views' next frame (FrameTimer): changes are shown at most once a frame.
    void scheduleFrame();
    // One frame: a step of the scroll, the changes, the layout.
    void frame();
    // Moves the scroll on to where it is at this frame; false once it is over.
    bool stepScroll();

    ChatModel &m_chat;
    ChatItemView::FixRunner m_onFix;
    QWidget *m_content;                 // child
    QVBoxLayout *m_stack;               // m_content's layout
    std::vector<ChatItemView *> m_rows; // children of m_content, in transcript order
    // Rows whose items changed since the last frame.
    std::set<int> m_changed;
    // The scroll to the end: from where it started, when; none running while m_scrollClock is
    // invalid.
    QEasingCurve m_easing;
    int m_scrollFrom = 0;
    QElapsedTimer m_scrollClock;
    // A change waits to be scrolled to: frames go on until the list has reached its end.
    bool m_followPending = false;
};

} // namespace ondrix
