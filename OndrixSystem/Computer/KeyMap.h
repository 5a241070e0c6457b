#pragma once
// Key names as the model writes them ("Return", "cmd+c", "ctrl+shift+t", "page_down", "f5")
// turned into macOS virtual key codes and event modifier flags, the vocabulary of synthesized
// input. Names match without regard to case. The tables are built once and never change, so
// every function is safe to call from any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrix {

class KeyMap final
{
public:
    KeyMap() = delete;

    // One key with the modifiers to hold around it.
    struct Combo
    {
        std::optional<uint16_t> keyCode;        // the main key
        uint64_t flags = 0;                     // event modifier flags set on the key events
        std::vector<uint16_t> modifierKeyCodes; // modifier keys held around it, in written order

        friend bool operator==(const Combo &, const Combo &) = default;
    };

    // Lower-case modifier name -> (flag, key code of the modifier key); 14 names.
    static const std::map<std::string, std::pair<uint64_t, uint16_t>, std::less<>> &modifiers();
    // Lower-case key name -> key code; 75 names.
    static const std::map<std::string, uint16_t, std::less<>> &named();
    // One character -> key code of the US (ANSI) layout; 36 entries.
    static const std::map<char, uint16_t> &letters();

    // The key code of a key name, or nullopt.
    static std::optional<uint16_t> keyCode(std::string_view name);

    // One combo text ("cmd+shift+a", "ctrl++", "Return"), or nullopt when it names no key.
    static std::optional<Combo> parse(std::string_view text);

    // The combined flags of the modifier names in a text split on "+", space and ","; unknown
    // pieces are ignored, and an absent or empty text gives no flags.
    static uint64_t modifierFlags(const std::optional<std::string> &text);
};

} // namespace ondrix
