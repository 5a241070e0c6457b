#include "Platform/X11/X11WindowCapturer.h"

#include "OndrixCore/Foundation/Error.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <algorithm>
#include <bit>

namespace ondrix {

namespace {

// A 32-bit list property of `type`; nullopt when it is absent or of another type.
std::optional<std::vector<unsigned long>> longsProperty(Display *display, Window window,
                                                        Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actualType, &format,
                           &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<std::vector<unsigned long>> values;
    if (data && actualType == type && format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        values.emplace(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::optional<std::string> utf8Property(Display *display, Window window, Atom property, Atom utf8)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, utf8, &actualType, &format,
                           &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<std::string> text;
    if (data && actualType == utf8 && format == 8)
        text.emplace(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return text;
}

std::string classOf(Display *display, Window window)
{
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class)
            name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

// A component of a pixel by the visual's mask, widened or narrowed to 8 bits.
struct Channel
{
    unsigned long mask = 0;
    int shift = 0;
    unsigned long maximum = 1;

    explicit Channel(unsigned long m) : mask(m)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        maximum = mask >> shift;
    }

    uint8_t value(unsigned long pixel) const
    {
        if (mask == 0)
            return 0;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
    }
};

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
        info.windowClass = classOf(display, window);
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

    const Channel red(attributes.visual->red_mask);
    const Channel green(attributes.visual->green_mask);
    const Channel blue(attributes.visual->blue_mask);
    RGBImage picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t *out = picture.pixel(x, y);
            out[0] = red.value(pixel);
            out[1] = green.value(pixel);
            out[2] = blue.value(pixel);
        }
    }
    XDestroyImage(image);
    return picture;
}

} // namespace ondrix
