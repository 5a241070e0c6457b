#include "Platform/X11/HotkeyText.h"

#include "Platform/X11/MacKeyCodes.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cctype>
#include <limits>

namespace ondrix {

std::string hotkeyText(const HotkeySpec &hotkey)
{
    std::string text;
    if (hotkey.modifiers & HotkeySpec::kControl)
        text += "Ctrl+";
    if (hotkey.modifiers & HotkeySpec::kOption)
        text += "Alt+";
    if (hotkey.modifiers & HotkeySpec::kShift)
        text += "Shift+";
    if (hotkey.modifiers & HotkeySpec::kCommand)
        text += "Super+";
    return text + keyText(hotkey.keyCode);
}

std::string keyText(uint32_t macKeyCode)
{
    const auto unknown = "Key" + std::to_string(macKeyCode);
    if (macKeyCode > std::numeric_limits<uint16_t>::max())
        return unknown;
    const auto keysym = keysymForMacKeyCode(static_cast<uint16_t>(macKeyCode));
    if (!keysym)
        return unknown;
    // Keys whose keysym's first name is not what the desktop shows (XK_Prior is XK_Page_Up).
    switch (*keysym) {
    case XK_space:
        return "Space";
    case XK_BackSpace:
        return "Backspace";
    case XK_Page_Up:
        return "Page Up";
    case XK_Page_Down:
        return "Page Down";
    default:
        break;
    }
    // The printable keysyms of Latin-1 are their characters.
    if (*keysym > XK_space && *keysym <= XK_asciitilde)
        return std::string(1, static_cast<char>(std::toupper(static_cast<int>(*keysym))));
    if (*keysym == XK_section)
        return "\u00a7";
    const char *name = XKeysymToString(*keysym);
    if (!name)
        return unknown;
    std::string text(name);
    // The multimedia keys' names carry their vendor's prefix.
    if (text.starts_with("XF86"))
        text.erase(0, 4);
    for (char &c : text) {
        if (c == '_')
            c = ' ';
    }
    return text;
}

} // namespace ondrix
