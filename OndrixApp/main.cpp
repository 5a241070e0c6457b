// The program `ondrix`: the desktop assistant in the system tray. It needs an X11 desktop; the
// application delegate does everything else. Started with an ondrix:// link (by the desktop, for
// a link the user opened) while another instance runs, it hands the link over and ends at once.

#include "OndrixApp/AppDelegate.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/LaunchMode.h"
#include "OndrixApp/Services/SharedDesktop.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's names.
// clang-format off
#include "Platform/X11/XlibConnection.h"
// clang-format on

namespace {

// The window snapshots draw off screen: without a window system of the caller's choice they
// need no display at all, and draw in the one style that looks the same everywhere.
bool drawsOffscreen(const ondrix::LaunchMode &mode)
{
    if (mode.kind != ondrix::LaunchMode::Kind::snapshots ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// Whether Qt will draw on X11: the window system it is told to use, else X11.
bool usesX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return qgetenv("QT_QPA_PLATFORM").startsWith("xcb");
}

bool canOpenDisplay()
{
    Display *display = ondrix::openOwnDisplay(nullptr);
    ondrix::closeOwnDisplay(display);
    return display != nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write into a pipe or socket whose reader has gone (a child's input, a peer that hung up)
    // fails with EPIPE instead of ending the program. The libraries leave dispositions to main.
    std::signal(SIGPIPE, SIG_IGN);
    const ondrix::LaunchMode mode =
        ondrix::LaunchMode::select(ondrix::LaunchMode::processEnvironment());
    const bool offscreen = drawsOffscreen(mode);
    // Qt ends the process with a message of its own when it cannot reach the display: say what
    // the program needs instead.
    if (usesX11() && !canOpenDisplay()) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr, "Ondrix needs an X11 desktop: cannot open display \"%s\".\n",
                     display ? display : "");
        return 1;
    }

    QApplication application(argc, argv);
    if (offscreen)
        QApplication::setStyle(QStringLiteral("Fusion"));
    ondrix::AppIdentity::apply();
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Made before the first window is mapped, so that screen pictures leave our windows out.
    ondrix::sharedDesktop();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    ondrix::AppDelegate delegate(arguments, mode);
    // Another instance runs and has been told: this launch is done.
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    return QApplication::exec();
}
