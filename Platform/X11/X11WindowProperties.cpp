#include "Platform/X11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace ondrix {

namespace {

// Longer than any list or title a client publishes; Xlib counts it in 32-bit units.
constexpr long kMaximumLength = 1 << 20;

} // namespace

std::optional<std::vector<unsigned long>> longsProperty(Display *display, Window window,
                                                        Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, kMaximumLength, False, type, &actualType,
                           &format, &count, &remaining, &data) != Success)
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

std::vector<unsigned long> listProperty(Display *display, Window window, Atom property, Atom type)
{
    return longsProperty(display, window, property, type).value_or(std::vector<unsigned long>{});
}

std::optional<std::string> utf8Property(Display *display, Window window, Atom property, Atom utf8)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, kMaximumLength, False, utf8, &actualType,
                           &format, &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<std::string> text;
    if (data && actualType == utf8 && format == 8)
        text.emplace(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return text;
}

std::string windowClass(Display *display, Window window)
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

std::optional<int64_t> windowProcessID(Display *display, Window window)
{
    const auto pid =
        listProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    if (pid.empty())
        return std::nullopt;
    return static_cast<int64_t>(pid.front());
}

} // namespace ondrix
