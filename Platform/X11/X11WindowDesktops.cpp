#include "Platform/X11/X11WindowDesktops.h"

#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ondrix {

bool showOnAllDesktops(uint64_t window, std::optional<std::string> displayName)
{
    Display *display = openOwnDisplay(displayName ? displayName->c_str() : nullptr);
    if (!display)
        return false;
    constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    bool done = false;
    XWindowAttributes attributes{};
    {
        XRequestCheck check(display);
        if (XGetWindowAttributes(display, Window(window), &attributes)) {
            // Format 32 properties are passed as longs, whatever their size on the wire.
            const long value = long(kAllDesktops);
            XChangeProperty(display, Window(window), desktop, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&value), 1);
            done = check.sync() == 0;
        }
    }
    if (done && attributes.map_state != IsUnmapped) {
        // A managed window's property belongs to the window manager, which takes requests.
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = Window(window);
        request.xclient.message_type = desktop;
        request.xclient.format = 32;
        request.xclient.data.l[0] = long(kAllDesktops);
        request.xclient.data.l[1] = 1; // from an application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync(display, False);
    }
    closeOwnDisplay(display);
    return done;
}

} // namespace ondrix
