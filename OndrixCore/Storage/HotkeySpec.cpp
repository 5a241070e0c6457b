#include "OndrixCore/Storage/HotkeySpec.h"

#include <cmath>
#include <utility>

namespace ondrix {

namespace {

// macOS virtual key codes of the ANSI layout.
// clang-format off
constexpr std::pair<uint32_t, const char *> kKeyNames[] = {
    {49, "Space"}, {36, "↩"}, {48, "⇥"}, {53, "⎋"}, {51, "⌫"},
    {0, "A"}, {11, "B"}, {8, "C"}, {2, "D"}, {14, "E"}, {3, "F"}, {5, "G"}, {4, "H"}, {34, "I"},
    {38, "J"}, {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"}, {12, "Q"},
    {15, "R"}, {1, "S"}, {17, "T"}, {32, "U"}, {9, "V"}, {13, "W"}, {7, "X"}, {16, "Y"}, {6, "Z"},
    {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"},
    {28, "8"}, {25, "9"},
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"},
};
// clang-format on
static_assert(std::size(kKeyNames) == 51);

uint32_t decodeUInt32(const JSONValue::Object &object, std::string_view key)
{
    const double number = requireNumber(object, key);
    // Checked before converting: a negative, fractional or too large number is no key code.
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 ||
        std::trunc(number) != number)
        throw DecodingError("Invalid value for key '" + std::string(key) + "'.");
    return static_cast<uint32_t>(number);
}

} // namespace

std::string HotkeySpec::displayString() const
{
    std::string text;
    if (modifiers & kControl)
        text += "⌃";
    if (modifiers & kOption)
        text += "⌥";
    if (modifiers & kShift)
        text += "⇧";
    if (modifiers & kCommand)
        text += "⌘";
    return text + keyName(keyCode);
}

std::string HotkeySpec::keyName(uint32_t keyCode)
{
    for (const auto &[code, name] : kKeyNames) {
        if (code == keyCode)
            return name;
    }
    return "Key" + std::to_string(keyCode);
}

JSONValue JSONCoder<HotkeySpec>::encode(const HotkeySpec &value, DateCoding)
{
    return JSONValue::object({{"keyCode", value.keyCode}, {"modifiers", value.modifiers}});
}

HotkeySpec JSONCoder<HotkeySpec>::decode(const JSONValue &json, DateCoding)
{
    const auto &object = requireObject(json);
    return HotkeySpec{decodeUInt32(object, "keyCode"), decodeUInt32(object, "modifiers")};
}

} // namespace ondrix
