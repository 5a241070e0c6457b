#pragma once
// Which workspaces of an X11 desktop a top-level window shows on, asked of the window manager
// the way the window-manager conventions (EWMH) say. For windows of a toolkit (Qt) that has no
// call for it; the window is named by its X window id. Thread-safe: each call uses a display
// connection of its own.

#include <cstdint>
#include <optional>
#include <string>

namespace ondrix {

// Asks for `window` on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF): written on the window for a
// window manager that reads it when the window is mapped, and, for a window already mapped,
// sent to the window manager as a request. False when there is no display (`displayName`
// nullopt: $DISPLAY) or the window does not exist.
bool showOnAllDesktops(uint64_t window, std::optional<std::string> displayName = std::nullopt);

} // namespace ondrix
