#pragma once
// A global shortcut as people read it on a Linux desktop: the modifiers by their desktop names in
// the order Ctrl, Alt, Shift, Super, then the key, joined by "+" ("Ctrl+Alt+Space"). Only the text
// changes: the stored key code and Carbon mask stay as they are. Pure functions; thread-safe.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <cstdint>
#include <string>

namespace ondrix {

// The shortcut as menus, tooltips and warnings show it: "Alt+Space", "Ctrl+Super+A", "F5".
std::string hotkeyText(const HotkeySpec &hotkey);

// The name of the key of a macOS virtual key code as the desktop names its keysym: the character
// for a character key ("A", "1", "/"), "Space", "Return", "Backspace", "F1", "Page Up"; "Key" and
// the code for a code without a key here ("Key63").
std::string keyText(uint32_t macKeyCode);

} // namespace ondrix
