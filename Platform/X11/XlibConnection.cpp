#include "Platform/X11/XlibConnection.h"

#include "OndrixCore/Foundation/Mutex.h"

#include <mutex>
#include <set>

namespace ondrix {

namespace {

std::once_flag g_xlibSetupOnce;
Mutex g_ourDisplaysMutex;
std::set<Display *> g_ourDisplays ONDRIX_GUARDED_BY(g_ourDisplaysMutex);
XErrorHandler g_previousErrorHandler = nullptr;

int absorbOwnErrors(Display *display, XErrorEvent *event)
{
    {
        MutexLock lock(g_ourDisplaysMutex);
        if (g_ourDisplays.count(display) != 0)
            return 0;
    }
    return g_previousErrorHandler ? g_previousErrorHandler(display, event) : 0;
}

void setUpXlib()
{
    std::call_once(g_xlibSetupOnce, [] {
        XInitThreads();
        g_previousErrorHandler = XSetErrorHandler(absorbOwnErrors);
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
    {
        // Forgotten before the close: a connection opened later may reuse the address.
        MutexLock lock(g_ourDisplaysMutex);
        g_ourDisplays.erase(display);
    }
    XCloseDisplay(display);
}

} // namespace ondrix
