#pragma once
// The one translation between macOS virtual key codes (the codes the model names and settings
// store) and X keysyms, shared by synthesized input, global hot keys and the shortcut recorder.
// Keysyms are plain numbers here so callers need no X11 header. Pure functions; thread-safe.
//
// Key code 55 (Command) is Super here, as in global hot keys; synthesized input presses Control
// for it instead (see X11Desktop). Fn (63) has no keysym.

#include <cstdint>
#include <optional>

namespace ondrix {

// The keysym of a macOS virtual key code on a US (ANSI) layout, unshifted; nullopt for codes
// without a key on a PC keyboard.
std::optional<uint32_t> keysymForMacKeyCode(uint16_t macKeyCode);

// The macOS virtual key code of a keysym; upper-case letters and the symbols Shift gives on the US
// layout ("!" on 1, "?" on /, ISO_Left_Tab on Tab) give their key's code. nullopt for keysyms of
// keys that a Mac keyboard lacks.
std::optional<uint16_t> macKeyCodeForKeysym(uint32_t keysym);

} // namespace ondrix
