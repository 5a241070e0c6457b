/*
 * Turns JSON values into strings, numbers, Booleans, dates and UUIDs, and reports misfits as
 * exceptions. A keyed reader such as requireInt goes through decodeMember, which finds the member
 * and hands it to the JSONCoder of the type. The coder does not know the key, so it throws a
 * DecodingValueError, which rethrowForKey replaces with a DecodingError that names it. The
 * functions keep no state between calls.
 */
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cmath>
#include <limits>

namespace ondrix {

namespace {

// Takes a noun with its article: "a number" becomes "Expected a number." That sentence is seen
// only when no key is known, since rethrowForKey drops it for this reason. Being noreturn, it lets
// callers dereference right after their check.
[[noreturn]] void wrongType(const char *expected)
{
    throw DecodingValueError(DecodingValueError::Reason::wrongType,
                             std::string("Expected ") + expected + ".");
}

// For a value of the right kind but with unusable content. Unlike the text of wrongType, this
// description survives in the keyed message.
[[noreturn]] void invalidValue(std::string description)
{
    throw DecodingValueError(DecodingValueError::Reason::invalidValue, std::move(description));
}

double requireNumberValue(const JSONValue &json)
{
    const auto value = json.doubleValue();
    if (!value)
        wrongType("a number");
    return *value;
}

// Converting a double outside the target's range is undefined, so the range is checked on the
// double first. `low` and `high` are exact doubles: the range is [low, high).
int64_t integralNumber(const JSONValue &json, double low, double high)
{
    const double value = requireNumberValue(json);
    // Infinity equals its own truncation, so the isfinite test is what rejects it here. 2.0 passes
    // as 2, while 2.5 is refused.
    if (!std::isfinite(value) || std::trunc(value) != value)
        invalidValue("The number " + json.jsonString() + " is not an integer.");
    if (value < low || value >= high)
        invalidValue("The number " + json.jsonString() + " does not fit in an integer.");
    return static_cast<int64_t>(value);
}

} // namespace

JSONValue encodeDate(Date date, DateCoding dates)
{
    switch (dates) {
    case DateCoding::iso8601:
        return date.iso8601();
    case DateCoding::referenceSeconds:
        break;
    }
    // Keeps the fraction that the ISO form drops. 1740821400.5 since 1970 is written as
    // 762514200.5.
    return date.secondsSinceReferenceDate();
}

// The coding must match the one used for writing: a number under iso8601, or a string under
// referenceSeconds, is a wrong type and is not tried the other way.
Date decodeDate(const JSONValue &json, DateCoding dates)
{
    if (dates == DateCoding::referenceSeconds)
        return Date::fromReferenceDate(requireNumberValue(json));
    const auto *text = json.stringPointer();
    if (!text)
        wrongType("a date string");
    const auto date = Date::fromISO8601(*text);
    if (!date)
        invalidValue("Expected date string to be ISO8601-formatted.");
    return *date;
}

// The result refers into `json`, so `json` must outlive it.
const JSONValue::Object &requireObject(const JSONValue &json)
{
    const auto *object = json.objectPointer();
    if (!object)
        wrongType("an object");
    return *object;
}

const JSONValue &requireMember(JSONObjectRef object, std::string_view key)
{
    const auto found = object.object().find(key);
    // Throws the plain base error because the key is already named. Handlers for
    // DecodingValueError let it pass, so a key missing in a nested record is reported under its
    // own name, not that of the outer member.
    if (found == object.object().end())
        throw DecodingError("Missing key '" + std::string(key) + "'.");
    return found->second;
}

// Returns a copy, which stays valid after the object is gone, unlike the pointer from
// presentMember.
std::optional<JSONValue> optionalMember(JSONObjectRef object, std::string_view key)
{
    if (const auto *member = detail::presentMember(object, key))
        return *member;
    return std::nullopt;
}

namespace detail {

// Throws a DecodingError, not a DecodingValueError, so outer readers do not wrap it again and the
// innermost key stays in the message. A 2.5 read as an integer under "count" gives "Invalid value
// for key 'count': " followed by the coder's sentence.
void rethrowForKey(const DecodingValueError &error, std::string_view key)
{
    const std::string quoted = "'" + std::string(key) + "'";
    if (error.reason() == DecodingValueError::Reason::wrongType)
        throw DecodingError("Wrong type for key " + quoted + ".");
    throw DecodingError("Invalid value for key " + quoted + ": " + error.description());
}

const JSONValue *presentMember(JSONObjectRef object, std::string_view key)
{
    const auto found = object.object().find(key);
    if (found == object.object().end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

// Walks arrays and objects recursively and stops at the first infinity or NaN. It throws
// JSONError, which handlers for DecodingError alone may not expect. JSONValue::from runs it after
// encoding, JSONValue::decode before decoding.
void requireFiniteNumbers(const JSONValue &json)
{
    if (const auto number = json.doubleValue()) {
        if (!std::isfinite(*number))
            throw JSONError("Invalid number value in JSON write");
    } else if (const auto *array = json.arrayPointer()) {
        for (const auto &element : *array)
            requireFiniteNumbers(element);
    } else if (const auto *object = json.objectPointer()) {
        for (const auto &[key, member] : *object)
            requireFiniteNumbers(member);
    }
}

} // namespace detail

std::string requireString(JSONObjectRef object, std::string_view key)
{
    return decodeMember<std::string>(object, key);
}

double requireNumber(JSONObjectRef object, std::string_view key)
{
    return decodeMember<double>(object, key);
}

int64_t requireInt(JSONObjectRef object, std::string_view key)
{
    return decodeMember<int64_t>(object, key);
}

bool requireBool(JSONObjectRef object, std::string_view key)
{
    return decodeMember<bool>(object, key);
}

Date requireDate(JSONObjectRef object, std::string_view key, DateCoding dates)
{
    return decodeMember<Date>(object, key, dates);
}

std::optional<std::string> optionalString(JSONObjectRef object, std::string_view key)
{
    return decodeOptionalMember<std::string>(object, key);
}

std::optional<double> optionalNumber(JSONObjectRef object, std::string_view key)
{
    return decodeOptionalMember<double>(object, key);
}

std::optional<int64_t> optionalInt(JSONObjectRef object, std::string_view key)
{
    return decodeOptionalMember<int64_t>(object, key);
}

std::optional<bool> optionalBool(JSONObjectRef object, std::string_view key)
{
    return decodeOptionalMember<bool>(object, key);
}

std::optional<Date> optionalDate(JSONObjectRef object, std::string_view key, DateCoding dates)
{
    return decodeOptionalMember<Date>(object, key, dates);
}

// The unnamed DateCoding has no effect on strings; it keeps the signature alike for all coders, so
// templates can call them uniformly.
std::string JSONCoder<std::string>::decode(const JSONValue &json, DateCoding)
{
    const auto *value = json.stringPointer();
    if (!value)
        wrongType("a string");
    return *value;
}

bool JSONCoder<bool>::decode(const JSONValue &json, DateCoding)
{
    const auto value = json.boolValue();
    if (!value)
        wrongType("a Boolean");
    return *value;
}

double JSONCoder<double>::decode(const JSONValue &json, DateCoding)
{
    return requireNumberValue(json);
}

int64_t JSONCoder<int64_t>::decode(const JSONValue &json, DateCoding)
{
    // The bounds are -2^63 and 2^63. The largest int64_t, 2^63 - 1, has no exact double, so the
    // upper bound is the next power of two and is itself excluded.
    return integralNumber(json, -9223372036854775808.0, 9223372036854775808.0);
}

int JSONCoder<int>::decode(const JSONValue &json, DateCoding)
{
    // Adding 1.0 makes the sum a double, so it cannot overflow int: 2147483647 is accepted and
    // 2147483648 refused.
    return static_cast<int>(integralNumber(json, std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max() + 1.0));
}

UUID JSONCoder<UUID>::decode(const JSONValue &json, DateCoding)
{
    const auto *text = json.stringPointer();
    if (!text)
        wrongType("a UUID string");
    const auto id = UUID::parse(*text);
    // A malformed string is an invalid value, not a wrong type, so the keyed message keeps this
    // explanation.
    if (!id)
        invalidValue("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace ondrix
