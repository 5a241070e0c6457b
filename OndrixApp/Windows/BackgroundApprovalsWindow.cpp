/*
 * Builds a tool window around one approvals list and places it once, at construction; after that
 * it is shown and hidden but not placed again here. The list calls back to hide the window,
 * present() brings it forward, and each showing goes through showEvent(), which renews its place
 * on all X11 desktops. The notification helper is static and uses no window state.
 */
#include "OndrixApp/Windows/BackgroundApprovalsWindow.h"

#include "OndrixApp/Services/ApprovalRequest.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Views/Cards/BackgroundApprovalsView.h"
#include "OndrixApp/Views/WindowPresenting.h"
#include "OndrixCore/Foundation/Text.h"
#include "Platform/X11/X11WindowDesktops.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace ondrix {

BackgroundApprovalsWindow::BackgroundApprovalsWindow(ApprovalCenter &center, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Ondrix \u2014 Approvals"));
    // Kept for the life of the process: closing only hides it, and never ends the program.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The hide callback captures this guarded pointer, so a call that arrives after the window is
    // destroyed does nothing.
    const QPointer<BackgroundApprovalsWindow> self(this);
    m_view = new BackgroundApprovalsView(
        center,
        [self] {
            if (self)
                self->hide();
        },
        this);
    layout->addWidget(m_view);
    resize(kContentSize);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the added 1: an area from 0, 1920 wide, gives
        // 1919 + 1 - 440 = 1480.
        move(available.right() + 1 - kRightOffset, available.top() + kTopOffset);
    }
}

void BackgroundApprovalsWindow::present(bool takeFocus)
{
    presentWindow(*this, takeFocus);
}

void BackgroundApprovalsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window manager forgets the workspace when the window is hidden: every showing asks.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        showOnAllDesktops(uint64_t(winId()));
}

void BackgroundApprovalsWindow::postNotification(Notifier &notifier, const ApprovalRequest &request)
{
    // The suffix is joined before the cut, so a title of 240 characters or more leaves no room for
    // it.
    const std::string body =
        graphemePrefix(request.title() + " for a background task", Notifier::kMaxBodyCharacters);
    notifier.post(QStringLiteral("Ondrix needs your approval"), QString::fromStdString(body),
                  std::nullopt, true);
}

} // namespace ondrix
