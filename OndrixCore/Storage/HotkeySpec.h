#pragma once
// A global shortcut: a macOS virtual key code and a modifier mask in the Carbon event manager's
// bits (Command 256, Shift 512, Option 2048, Control 4096). These values are what settings.json
// stores; the platform layer maps them to the desktop's keys and names them for people
// (hotkeyText, "Alt+Space"). A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstdint>
#include <functional>

namespace ondrix {

struct HotkeySpec
{
    static constexpr uint32_t kCommand = 256;
    static constexpr uint32_t kShift = 512;
    static constexpr uint32_t kOption = 2048;
    static constexpr uint32_t kControl = 4096;

    uint32_t keyCode = 0;
    uint32_t modifiers = 0;

    // The three standard shortcuts: Alt+Space, Ctrl+Alt+Space and Alt+Shift+Space.
    static const HotkeySpec ask;
    static const HotkeySpec dictate;
    static const HotkeySpec lookAtScreen;

    // The four modifier bits together.
    static constexpr uint32_t kModifierMask = kCommand | kShift | kOption | kControl;
    // The modifiers a global shortcut needs one of: Shift alone changes what a key types, so a
    // key held with Shift alone is still typing.
    static constexpr uint32_t kHoldingModifiers = kCommand | kOption | kControl;
    // Key codes name keys from 0 to 127.
    static constexpr uint32_t kLastKeyCode = 127;

    // Whether it can be a global shortcut at all: a key code that names a key, and modifiers of
    // the four only, one of Ctrl, Alt or Super among them (a key without one, or with Shift
    // alone, would take that key from every program). Says nothing of whether the desktop has the
    // key; hotkeyRefusal (OwnShortcuts.h) also refuses the program's own keys.
    bool inRange() const
    {
        return keyCode <= kLastKeyCode && (modifiers & kHoldingModifiers) != 0 &&
               (modifiers & ~kModifierMask) == 0;
    }

    friend bool operator==(const HotkeySpec &, const HotkeySpec &) = default;
};

inline const HotkeySpec HotkeySpec::ask{49, kOption};
inline const HotkeySpec HotkeySpec::dictate{49, kControl | kOption};
inline const HotkeySpec HotkeySpec::lookAtScreen{49, kOption | kShift};

// {"keyCode": 49, "modifiers": 2048}; both numbers are required and must be whole numbers from
// 0 to 4294967295, otherwise decoding throws DecodingError.
template <> struct JSONCoder<HotkeySpec>
{
    static JSONValue encode(const HotkeySpec &value, DateCoding);
    static HotkeySpec decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix

template <> struct std::hash<ondrix::HotkeySpec>
{
    size_t operator()(const ondrix::HotkeySpec &h) const
    {
        return std::hash<uint64_t>{}((uint64_t(h.keyCode) << 32) | h.modifiers);
    }
};
