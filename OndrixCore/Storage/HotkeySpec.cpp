/*
 * Converts a shortcut to and from a JSON object of two numbers. decodeUInt32() checks each number
 * before narrowing it, so a bad one ends in DecodingError instead of a different key.
 */
#include "OndrixCore/Storage/HotkeySpec.h"

#include <cmath>

namespace ondrix {

namespace {

uint32_t decodeUInt32(const JSONValue::Object &object, std::string_view key)
{
    const double number = requireNumber(object, key);
    // Checked before converting: a negative, fractional or too large number is no key code.
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 ||
        std::trunc(number) != number)
        throw DecodingError("Invalid value for key '" + std::string(key) + "'.");
    // Exact after the checks above; converting a double outside the target's range would be
    // undefined behaviour.
    return static_cast<uint32_t>(number);
}

} // namespace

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
