// The ask panel's window on a private desktop (Xvfb, openbox): the test looks at it from
// outside, through xprop and a display connection of its own, and drags it with xdotool as a
// person would.

#include "OndrixApp/Views/Chat/AskPanel.h"
#include "tests/support/QtTestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "tests/support/DesktopOutside.h"
// clang-format on

using namespace ondrix;

namespace {

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

std::string xprop(Window window, const QString &property)
{
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window), property});
    process.waitForFinished();
    return process.readAllStandardOutput().trimmed().toStdString();
}

// Another program's ordinary window, managed by the window manager.
class OtherWindow
{
public:
    explicit OtherWindow(const test::Outside &outside) : m_display(outside.display())
    {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 1200, 600, 300, 200,
                                       0, 0, 0x404040);
        XStoreName(m_display, m_window, "other app");
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OtherWindow()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    Window window() const { return m_window; }

private:
    Display *m_display;
    Window m_window = 0;
};

// Notes a mouse press that reached the panel.
class PressWatch final : public QObject
{
public:
    PressWatch(QWidget *panel, bool *pressed) : m_pressed(pressed)
    {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            *m_pressed = true;
        return false;
    }

private:
    bool *m_pressed;
};

class AskPanelOnX11 : public ::testing::Test
{
protected:
    AskPanelOnX11() { panel.move(300, 200); }

    Window window() { return Window(panel.winId()); }

    // Shows the panel and waits until the window manager has it on the screen, focused, and
    // has handled every request of the panel's (its activation comes once it is mapped).
    void showAndSettle()
    {
        panel.show();
        ASSERT_TRUE(qttest::processEventsUntil([&] {
            return outside.viewable(window()) && outside.focus() == window() &&
                   panel.isActiveWindow();
        }));
        QGuiApplication::sync();
        ASSERT_TRUE(outside.roundTripThroughWindowManager());
    }

    // Presses the left button at `from`, moves to `to` and lets go, the way a person drags:
    // the pointer moves only once the window manager has taken over the drag.
    void drag(QPoint from, QPoint to)
    {
        bool pressed = false;
        PressWatch watch(&panel, &pressed);
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        ASSERT_TRUE(qttest::processEventsUntil([&] { return pressed; }));
        // The panel's request is at the server; the window manager answers requests in order.
        QGuiApplication::sync();
        ASSERT_TRUE(outside.roundTripThroughWindowManager());
        xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    test::Outside outside;
    AskPanel panel;
};

} // namespace

TEST_F(AskPanelOnX11, ShowsOnEveryWorkspaceWithTheFocusEachTimeItIsShown)
{
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        showAndSettle();
        EXPECT_EQ(xprop(window(), QStringLiteral("_NET_WM_DESKTOP")),
                  "_NET_WM_DESKTOP(CARDINAL) = 4294967295");
        panel.close();
        ASSERT_TRUE(qttest::processEventsUntil([&] { return !outside.viewable(window()); }));
    }
}

TEST_F(AskPanelOnX11, StaysShownWhenAnotherApplicationIsActivated)
{
    showAndSettle();
    OtherWindow other(outside);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
             QString::number(other.window())});
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        return QGuiApplication::applicationState() != Qt::ApplicationActive &&
               outside.focus() != window();
    }));
    EXPECT_TRUE(outside.viewable(window()));
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(AskPanelOnX11, IsMovedByItsBackgroundAndResizedNoSmallerThanItsMinimum)
{
    showAndSettle();
    const QRect start = *outside.frame(window());

    // The background, well inside the edges.
    const QPoint grip = start.topLeft() + QPoint(200, 80);
    drag(grip, grip + QPoint(60, 40));
    const QRect moved = start.translated(60, 40);
    EXPECT_TRUE(qttest::processEventsUntil([&] { return outside.frame(window()) == moved; }))
        << "at " << outside.frame(window())->x() << ", " << outside.frame(window())->y();

    // The bottom right corner, far past the minimum.
    const QPoint corner = moved.bottomRight() - QPoint(1, 1);
    drag(corner, corner - QPoint(300, 300));
    const QRect smallest(moved.topLeft(), QSize(380, 140));
    EXPECT_TRUE(qttest::processEventsUntil([&] { return outside.frame(window()) == smallest; }))
        << "size " << outside.frame(window())->width() << " x "
        << outside.frame(window())->height();
}
