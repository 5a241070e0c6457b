#pragma once
// The background approvals window: a small panel above other windows, on every desktop, near the
// top-right corner of the screen, that lists what background tasks wait for
// (BackgroundApprovalsView). It comes to the front for every new request of a background task,
// from the status menu and from a click on the approval notification, and hides itself when its
// list drains; closing it only hides it. Made once and kept; where the user moves it, it stays.
// It takes the keyboard only when asked to: a card's Return approves, and a Return typed for
// another application must not reach it.
// Also the approval notification that goes with it.
//
// A widget: GUI thread only. The centre must outlive it.

#include <QString>
#include <QWidget>

namespace ondrix {

class ApprovalCenter;
class BackgroundApprovalsView;
class Notifier;
struct ApprovalRequest;

class BackgroundApprovalsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kContentSize{420, 320};
    // From the top-right corner of the screen's available area: the window's left edge is this
    // far from the right edge, its top edge this far below the top.
    static constexpr int kRightOffset = 440;
    static constexpr int kTopOffset = 20;

    // Made hidden, at its place on the primary screen.
    explicit BackgroundApprovalsWindow(ApprovalCenter &center, QWidget *parent = nullptr);

    // Shows the window in front of every other window, and makes it the active one only when
    // `takeFocus`; otherwise the application in front keeps the keyboard until the user clicks
    // the window. Neither moves nor resizes it.
    void present(bool takeFocus);

    BackgroundApprovalsView &view() const { return *m_view; }

    // Posts the notification for `request` of a background task: "Ondrix needs your approval",
    // its title + " for a background task" cut to 240 characters, with the approval flag (a
    // click opens this window).
    static void postNotification(Notifier &notifier, const ApprovalRequest &request);

protected:
    void showEvent(QShowEvent *event) override;

private:
    BackgroundApprovalsView *m_view; // child
};

} // namespace ondrix
