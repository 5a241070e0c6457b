#include "Platform/X11/XlibConnection.h"

#include "OndrixCore/Foundation/Mutex.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <utility>

namespace ondrix {

namespace {

std::once_flag g_xlibSetupOnce;
Mutex g_ourDisplaysMutex;
std::set<Display *> g_ourDisplays ONDRIX_GUARDED_BY(g_ourDisplaysMutex);
// Connections with an XRequestCheck under way, to the first error code since its last sync (0
// for none).
std::map<Display *, int> g_checkedDisplays ONDRIX_GUARDED_BY(g_ourDisplaysMutex);
// Where errors of the other connections go: the handler ours last took the place of.
std::atomic<XErrorHandler> g_previousErrorHandler = nullptr;

int absorbOwnErrors(Display *display, XErrorEvent *event)
{
    {
        MutexLock lock(g_ourDisplaysMutex);
        if (g_ourDisplays.count(display) != 0) {
            const auto checked = g_checkedDisplays.find(display);
            if (checked != g_checkedDisplays.end() && checked->second == 0)
                checked->second = event->error_code;
            return 0;
        }
    }
    const XErrorHandler previous = g_previousErrorHandler.load();
    return previous ? previous(display, event) : 0;
}

// Xlib has one error handler per process, and a library that connects later may install its own
// over ours: Qt's connection to the display installs one that drops every error, which would hide
// a refused request from XRequestCheck. Ours goes back in place, and the newcomer handles the
// errors of the connections that are not ours.
void claimErrorHandler()
{
    const XErrorHandler replaced = XSetErrorHandler(absorbOwnErrors);
    if (replaced != absorbOwnErrors)
        g_previousErrorHandler = replaced;
}

void setUpXlib()
{
    std::call_once(g_xlibSetupOnce, [] {
        XInitThreads();
        claimErrorHandler();
    });
}

} // namespace

Display *openOwnDisplay(const char *displayName)
{
    setUpXlib();
    // Without a server each attempt fails at once.
    Display *display = nullptr;
    for (int attempt = 0; attempt < 5 && !display; ++attempt)
        display = XOpenDisplay(displayName);
    if (display) {
        MutexLock lock(g_ourDisplaysMutex);
        g_ourDisplays.insert(display);
    }
    return display;
}

void closeOwnDisplay(Display *display)
{
    if (!display)
        return;
    // The close waits for the server's answers: errors of requests never waited for (a move of a
    // window that went) come in then, and are still ours to absorb.
    XSync(display, False);
    {
        // Forgotten before the close: a connection opened later may reuse the address.
        MutexLock lock(g_ourDisplaysMutex);
        g_ourDisplays.erase(display);
    }
    XCloseDisplay(display);
}

XRequestCheck::XRequestCheck(Display *display) : m_display(display)
{
    claimErrorHandler();
    XSync(m_display, False);
    MutexLock lock(g_ourDisplaysMutex);
    g_checkedDisplays[m_display] = 0;
}

XRequestCheck::~XRequestCheck()
{
    MutexLock lock(g_ourDisplaysMutex);
    g_checkedDisplays.erase(m_display);
}

int XRequestCheck::sync()
{
    // The handler runs inside XSync, on this thread, for every error the answers carry.
    XSync(m_display, False);
    MutexLock lock(g_ourDisplaysMutex);
    return std::exchange(g_checkedDisplays[m_display], 0);
}

XWait waitForEventsOrWake(Display *display, int wakeFd)
{
    pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (poll(descriptors, 2, -1) < 0) {
        if (errno != EINTR)
            return XWait{.woken = false, .over = true};
    }
    return XWait{.woken = (descriptors[1].revents & POLLIN) != 0,
                 .over = (descriptors[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0};
}

} // namespace ondrix
