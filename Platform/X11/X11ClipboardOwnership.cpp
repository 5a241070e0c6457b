#include "Platform/X11/X11ClipboardOwnership.h"

#include "Platform/X11/XlibConnection.h"

#include <X11/Xlib.h>

namespace ondrix {

std::optional<ClipboardOwnership::Owners> X11ClipboardOwnership::owners()
{
    Display *display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    if (!display)
        return std::nullopt;
    // The server knows the owners itself: an owner that is stopped, or that refuses to list
    // what it holds, still counts.
    Owners found;
    found.clipboard = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != None;
    found.manager =
        XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False)) != None;
    closeOwnDisplay(display);
    return found;
}

} // namespace ondrix
