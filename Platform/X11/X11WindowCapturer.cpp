#include "Platform/X11/X11WindowCapturer.h"

#include "OndrixCore/Foundation/Error.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XImagePixels.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <algorithm>
#include <bit>

namespace ondrix {

namespace {

Error captureError()
{
    return Error("Couldn't take a picture of the window.");
}

} // namespace

X11WindowCapturer::X11WindowCapturer(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11WindowCapturer::~X11WindowCapturer()
{
    closeOwnDisplay(m_display);
}

Display *X11WindowCapturer::connection()
{
    if (!m_display)
        m_display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    return m_display;
}

std::vector<WindowInfo> X11WindowCapturer::windowsTopFirst()
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display)
        return {};
    const auto atom = [display](const char *name) { return XInternAtom(display, name, False); };
    const Atom utf8 = atom("UTF8_STRING");
    const Atom title = atom("_NET_WM_NAME");
    const Atom pid = atom("_NET_WM_PID");
    std::vector<unsigned long> stacking =
        longsProperty(display, DefaultRootWindow(display), atom("_NET_CLIENT_LIST_STACKING"),
                      XA_WINDOW)
            .value_or(std::vector<unsigned long>{});
    std::reverse(stacking.begin(), stacking.end());

    std::vector<WindowInfo> windows;
    for (const unsigned long window : stacking) {
        WindowInfo info;
        info.window = window;
        info.windowClass = windowClass(display, window);
        info.title = utf8Property(display, window, title, utf8);
        if (const auto owner = longsProperty(display, window, pid, XA_CARDINAL);
            owner && !owner->empty())
            info.processID = static_cast<int64_t>(owner->front());
        windows.push_back(std::move(info));
    }
    return windows;
}

RGBImage X11WindowCapturer::capture(uint64_t windowID)
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display)
        throw captureError();
    int eventBase = 0, errorBase = 0, major = 0, minor = 2;
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
        !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2))
        throw Error("Couldn't take a picture of the window: the X server has no Composite "
                    "extension.");
    const auto window = static_cast<Window>(windowID);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        throw captureError();

    // Automatic redirection keeps the window on screen as before; the server fills the new
    // picture from what is shown, and undoes only our own redirection afterwards.
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    XSync(display, False);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    XSync(display, False);
    XImage *image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    XFreePixmap(display, pixmap);
    XCompositeUnredirectWindow(display, window, CompositeRedirectAutomatic);
    XSync(display, False);
    if (!image)
        throw captureError();

    RGBImage picture;
    readPixels(image,
               PixelMasks{attributes.visual->red_mask, attributes.visual->green_mask,
                          attributes.visual->blue_mask},
               picture);
    XDestroyImage(image);
    return picture;
}

} // namespace ondrix
