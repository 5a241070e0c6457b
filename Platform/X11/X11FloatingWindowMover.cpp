#include "Platform/X11/X11FloatingWindowMover.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ondrix {

X11FloatingWindowMover::X11FloatingWindowMover(std::optional<std::string> displayName)
    : m_connection(std::move(displayName))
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
    changes.stack_mode = Above;
    XConfigureWindow(connection, Window(window), CWX | CWY | CWStackMode, &changes);
    XFlush(connection);
    return true;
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
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &rootX, &rootY,
                       &windowX, &windowY, &mask))
        return std::nullopt;
    return std::pair(rootX, rootY);
}

} // namespace ondrix
