/*
 * Moves and raises windows through an Xlib connection of its own, while the toolkit's XCB
 * connection can be muted for one window at a time. Muting saves the toolkit's event mask in
 * m_unheard and removes one bit from it; unmuting restores the mask and then reports the window's
 * current place. Requests that only change something are flushed without waiting, so true means
 * sent, not carried out.
 */
#include "Platform/X11/X11FloatingWindowMover.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace ondrix {

X11FloatingWindowMover::X11FloatingWindowMover(std::optional<std::string> displayName,
                                               xcb_connection_t *toolkit)
    : m_connection(std::move(displayName)), m_toolkit(toolkit)
{}

X11FloatingWindowMover::~X11FloatingWindowMover() = default;

Display *X11FloatingWindowMover::display()
{
    return m_connection.get();
}

bool X11FloatingWindowMover::declareFrameless(WindowID window)
{
    Display *connection = display();
    if (!connection)
        return false;
    const Atom extents = XInternAtom(connection, "_NET_FRAME_EXTENTS", False);
    // Xlib takes data of format 32 as an array of long, even where long has 64 bits, so a 32-bit
    // element type would be misread.
    const long none[4] = {0, 0, 0, 0}; // left, right, top, bottom
    XChangeProperty(connection, Window(window), extents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(none), 4);
    XFlush(connection);
    return true;
}

bool X11FloatingWindowMover::moveAbove(WindowID window, int x, int y)
{
    Display *connection = display();
    if (!connection)
        return false;
    XWindowChanges changes{};
    changes.x = x;
    changes.y = y;
    // Without a sibling in the value mask, Above puts the window on top of all its siblings.
    changes.stack_mode = Above;
    XConfigureWindow(connection, Window(window), CWX | CWY | CWStackMode, &changes);
    XFlush(connection);
    return true;
}

bool X11FloatingWindowMover::setToolkitHears(WindowID window, bool hears)
{
    const bool unheard = m_unheard && m_unheard->window == window;
    // Nothing to change, or only the muted window to restore. Muting a window twice must stop
    // here: a second pass would read the already reduced mask and save it as the one to give back.
    if (hears || unheard) {
        if (hears && unheard)
            letToolkitHear();
        return true;
    }
    if (!m_toolkit || !display())
        return false;
    // There is room for one record only, so another window that is still muted gets its events
    // back first.
    if (m_unheard)
        letToolkitHear();
    // What the toolkit's connection selects on the window, to be given back as it was.
    xcb_generic_error_t *error = nullptr;
    // your_event_mask is what the asking client selected, so the question has to go over the
    // toolkit's connection.
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        m_toolkit, xcb_get_window_attributes(m_toolkit, xcb_window_t(window)), &error);
    std::free(error);
    if (!attributes)
        return false;
    const std::uint32_t selected = attributes->your_event_mask;
    std::free(attributes);
    // ConfigureNotify is the one event of StructureNotify a move makes.
    const std::uint32_t quiet = selected & ~std::uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_change_window_attributes(m_toolkit, xcb_window_t(window), XCB_CW_EVENT_MASK, &quiet);
    xcb_flush(m_toolkit);
    m_unheard = Unheard{window, selected};
    return true;
}

void X11FloatingWindowMover::letToolkitHear()
{
    // Needs m_unheard to be set. The record is cleared before anything can fail, so a window that
    // is gone is not tried again.
    const Unheard unheard = *std::exchange(m_unheard, std::nullopt);
    const auto window = xcb_window_t(unheard.window);
    // Where the server has the window after this connection's moves: its outer corner in root
    // coordinates, as a ConfigureNotify from a window manager gives it.
    Display *connection = display();
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    // Coordinates count from inside the border, so the outer corner is at minus its width: with a
    // border of 2 and the inside at (102, 52), this gives (100, 50).
    if (!connection || !XGetWindowAttributes(connection, Window(window), &attributes) ||
        !XTranslateCoordinates(connection, Window(window), attributes.root,
                               -attributes.border_width, -attributes.border_width, &x, &y, &child))
        return; // the window went
    // Sent ahead of the notice on the same connection: the server delivers the notice to clients
    // that select StructureNotify on the window, which the toolkit does again only after this.
    const xcb_void_cookie_t restored = xcb_change_window_attributes_checked(
        m_toolkit, window, XCB_CW_EVENT_MASK, &unheard.eventMask);
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = window;
    notice.window = window;
    notice.above_sibling = XCB_NONE;
    notice.x = std::int16_t(x);
    notice.y = std::int16_t(y);
    notice.width = std::uint16_t(attributes.width);
    notice.height = std::uint16_t(attributes.height);
    notice.border_width = std::uint16_t(attributes.border_width);
    notice.override_redirect = attributes.override_redirect ? 1 : 0;
    xcb_send_event(m_toolkit, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&notice));
    // Waited for, so that the toolkit hears the next move, which goes out on the other
    // connection.
    std::free(xcb_request_check(m_toolkit, restored));
}

std::optional<std::pair<int, int>> X11FloatingWindowMover::pointer()
{
    Display *connection = display();
    if (!connection)
        return std::nullopt;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen than this root, in which case there is no
    // position to give.
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &rootX, &rootY,
                       &windowX, &windowY, &mask))
        return std::nullopt;
    return std::pair(rootX, rootY);
}

} // namespace ondrix
