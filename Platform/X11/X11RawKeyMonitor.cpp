#include "Platform/X11/X11RawKeyMonitor.h"

#include "Platform/X11/MacKeyCodes.h"
#include "Platform/X11/XInputRawEvents.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace ondrix {

namespace {

// The macOS key code of a raw key press's unshifted keysym; nullopt for any other event and for
// a key with no macOS code.
std::optional<uint16_t> pressedKey(Display *display, XEvent &event, int inputOpcode)
{
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return std::nullopt;
    }
    XGenericEventCookie *cookie = &event.xcookie;
    if (event.type != GenericEvent || cookie->extension != inputOpcode ||
        !XGetEventData(display, cookie))
        return std::nullopt;
    unsigned keycode = 0;
    if (cookie->evtype == XI_RawKeyPress)
        keycode = unsigned(static_cast<XIRawEvent *>(cookie->data)->detail);
    XFreeEventData(display, cookie);
    if (keycode == 0)
        return std::nullopt;
    // The key's own symbol, whatever modifiers are held: Shift+Escape is still Escape.
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    return macKeyCodeForKeysym(uint32_t(keysym));
}

} // namespace

X11RawKeyMonitor::X11RawKeyMonitor(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11RawKeyMonitor::~X11RawKeyMonitor()
{
    stop();
}

bool X11RawKeyMonitor::start(Handler handler)
{
    if (m_events)
        return false;
    auto events = std::make_unique<XInputRawEvents>(m_displayName);
    XInputRawEvents::Reader reader;
    reader.event = [handler = std::move(handler)](Display *display, XEvent &event,
                                                  int inputOpcode) {
        if (const std::optional<uint16_t> key = pressedKey(display, event, inputOpcode))
            handler(*key);
    };
    if (!events->start(XI_RawKeyPress, std::move(reader)))
        return false;
    m_events = std::move(events);
    return true;
}

void X11RawKeyMonitor::stop()
{
    m_events.reset();
}

} // namespace ondrix
