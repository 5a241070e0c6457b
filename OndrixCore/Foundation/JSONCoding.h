#pragma once
// Keyed JSON coding of records on top of JSONValue. A record type T gets its coding by
// specialising JSONCoder<T>; toJSON/fromJSON then work for T, for vectors, optionals and
// string-keyed maps of T, and for record fields of type T. All functions are pure and
// thread-safe.
//
//     template<>
//     struct JSONCoder<Note>
//     {
//         static JSONValue encode(const Note &note, DateCoding dates)
//         {
//             JSONValue::Object object;
//             encodeMember(object, "title", note.title, dates);
//             encodeMember(object, "created", note.created, dates);
//             encodeMember(object, "tags", note.tags, dates); // std::optional: omitted when empty
//             return object;
//         }
//         static Note decode(const JSONValue &json, DateCoding dates)
//         {
//             const auto &object = requireObject(json);
//             return Note{requireString(object, "title"), requireDate(object, "created", dates),
//                         decodeOptionalMember<std::vector<std::string>>(object, "tags", dates)};
//         }
//     };

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/UUID.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrix {

// How dates are written: files use ISO-8601 with whole seconds; JSONValue::from/decode use
// seconds since 2001-01-01 00:00 UTC as a number.
enum class DateCoding { iso8601, referenceSeconds };

// A JSON value whose shape does not fit the record: a missing key, a wrong kind, a number out
// of range. The description names the key where one is known.
class DecodingError : public Error
{
public:
    using Error::Error;
};

// Thrown by the coders of single values, which do not know the key they were read from. The
// member readers below turn it into a DecodingError naming the key.
class DecodingValueError final : public DecodingError
{
public:
    enum class Reason { wrongType, invalidValue };

    DecodingValueError(Reason reason, std::string description)
        : DecodingError(std::move(description)), m_reason(reason)
    {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Specialise for each record type:
//   static JSONValue encode(const T &value, DateCoding dates);
//   static T decode(const JSONValue &json, DateCoding dates); // throws DecodingError
template <typename T> struct JSONCoder;

template <typename T> JSONValue toJSON(const T &value, DateCoding dates = DateCoding::iso8601)
{
    return JSONCoder<T>::encode(value, dates);
}

// Throws DecodingError when the value does not fit T.
template <typename T> T fromJSON(const JSONValue &json, DateCoding dates = DateCoding::iso8601)
{
    return JSONCoder<T>::decode(json, dates);
}

// --- Dates -------------------------------------------------------------------------------------

// An ISO-8601 string with whole seconds (fractions truncated), or a number of seconds since 2001.
JSONValue encodeDate(Date date, DateCoding dates);
// The reverse; throws DecodingValueError for a wrong kind or a string of another form.
Date decodeDate(const JSONValue &json, DateCoding dates);

// --- Reading members ---------------------------------------------------------------------------

// The object inside `json`; throws DecodingValueError (wrong type) for any other kind.
const JSONValue::Object &requireObject(const JSONValue &json);

// The object the member readers look in: an Object, or a JSONValue that must hold one (else
// the conversion throws as requireObject does). Only for use as a parameter.
class JSONObjectRef
{
public:
    JSONObjectRef(const JSONValue::Object &object) : m_object(object) {}
    JSONObjectRef(const JSONValue &json) : m_object(requireObject(json)) {}
    const JSONValue::Object &object() const { return m_object; }

private:
    const JSONValue::Object &m_object;
};

// The member under `key`, null included; throws DecodingError "Missing key 'key'." when absent.
const JSONValue &requireMember(JSONObjectRef object, std::string_view key);
// The member under `key`; nullopt when absent or null.
std::optional<JSONValue> optionalMember(JSONObjectRef object, std::string_view key);

namespace detail {
[[noreturn]] void rethrowForKey(const DecodingValueError &error, std::string_view key);
const JSONValue *presentMember(JSONObjectRef object, std::string_view key);
void requireFiniteNumbers(const JSONValue &json);
} // namespace detail

// The member under `key` decoded as T. Throws DecodingError: "Missing key 'key'." when absent,
// "Wrong type for key 'key'." for a wrong kind (null included, unless T accepts null),
// "Invalid value for key 'key': ..." for a value of the right kind that T refuses.
template <typename T>
T decodeMember(JSONObjectRef object, std::string_view key, DateCoding dates = DateCoding::iso8601)
{
    const JSONValue &member = requireMember(object, key);
    try {
        return JSONCoder<T>::decode(member, dates);
    } catch (const DecodingValueError &error) {
        detail::rethrowForKey(error, key);
    }
}

// As decodeMember, but nullopt when the key is absent or null.
template <typename T>
std::optional<T> decodeOptionalMember(JSONObjectRef object, std::string_view key,
                                      DateCoding dates = DateCoding::iso8601)
{
    const JSONValue *member = detail::presentMember(object, key);
    if (!member)
        return std::nullopt;
    try {
        return JSONCoder<T>::decode(*member, dates);
    } catch (const DecodingValueError &error) {
        detail::rethrowForKey(error, key);
    }
}

std::string requireString(JSONObjectRef object, std::string_view key);
double requireNumber(JSONObjectRef object, std::string_view key);
// Integral and within int64; 2.5 or 1e300 throw.
int64_t requireInt(JSONObjectRef object, std::string_view key);
bool requireBool(JSONObjectRef object, std::string_view key);
Date requireDate(JSONObjectRef object, std::string_view key,
                 DateCoding dates = DateCoding::iso8601);

// Absent or null give nullopt; a wrong kind throws as the require forms do.
std::optional<std::string> optionalString(JSONObjectRef object, std::string_view key);
std::optional<double> optionalNumber(JSONObjectRef object, std::string_view key);
std::optional<int64_t> optionalInt(JSONObjectRef object, std::string_view key);
std::optional<bool> optionalBool(JSONObjectRef object, std::string_view key);
std::optional<Date> optionalDate(JSONObjectRef object, std::string_view key,
                                 DateCoding dates = DateCoding::iso8601);

// --- Writing members ---------------------------------------------------------------------------

// Sets object[key] to the encoded value.
template <typename T>
void encodeMember(JSONValue::Object &object, std::string key, const T &value,
                  DateCoding dates = DateCoding::iso8601)
{
    object.insert_or_assign(std::move(key), toJSON(value, dates));
}

// An empty optional leaves the key out, as records write absent fields.
template <typename T>
void encodeMember(JSONValue::Object &object, std::string key, const std::optional<T> &value,
                  DateCoding dates = DateCoding::iso8601)
{
    if (value)
        object.insert_or_assign(std::move(key), toJSON(*value, dates));
}

// --- Built-in coders ---------------------------------------------------------------------------

template <> struct JSONCoder<JSONValue>
{
    static JSONValue encode(const JSONValue &value, DateCoding) { return value; }
    static JSONValue decode(const JSONValue &json, DateCoding) { return json; }
};

template <> struct JSONCoder<std::string>
{
    static JSONValue encode(const std::string &value, DateCoding) { return value; }
    static std::string decode(const JSONValue &json, DateCoding);
};

template <> struct JSONCoder<bool>
{
    static JSONValue encode(bool value, DateCoding) { return value; }
    static bool decode(const JSONValue &json, DateCoding);
};

template <> struct JSONCoder<double>
{
    static JSONValue encode(double value, DateCoding) { return value; }
    static double decode(const JSONValue &json, DateCoding);
};

// Integers are read only when the number is finite, integral and within the type's range.
template <> struct JSONCoder<int64_t>
{
    static JSONValue encode(int64_t value, DateCoding) { return value; }
    static int64_t decode(const JSONValue &json, DateCoding);
};

template <> struct JSONCoder<int>
{
    static JSONValue encode(int value, DateCoding) { return value; }
    static int decode(const JSONValue &json, DateCoding);
};

template <> struct JSONCoder<Date>
{
    static JSONValue encode(Date value, DateCoding dates) { return encodeDate(value, dates); }
    static Date decode(const JSONValue &json, DateCoding dates) { return decodeDate(json, dates); }
};

// The upper-case 8-4-4-4-12 form; either case is read.
template <> struct JSONCoder<UUID>
{
    static JSONValue encode(const UUID &value, DateCoding) { return value.string(); }
    static UUID decode(const JSONValue &json, DateCoding);
};

template <typename T> struct JSONCoder<std::vector<T>>
{
    static JSONValue encode(const std::vector<T> &values, DateCoding dates)
    {
        JSONValue::Array array;
        array.reserve(values.size());
        for (const auto &value : values)
            array.push_back(toJSON(value, dates));
        return array;
    }
    static std::vector<T> decode(const JSONValue &json, DateCoding dates)
    {
        const auto *array = json.arrayPointer();
        if (!array)
            throw DecodingValueError(DecodingValueError::Reason::wrongType, "Expected an array.");
        std::vector<T> values;
        values.reserve(array->size());
        for (const auto &element : *array)
            values.push_back(fromJSON<T>(element, dates));
        return values;
    }
};

// nullopt is written as null; null reads as nullopt.
template <typename T> struct JSONCoder<std::optional<T>>
{
    static JSONValue encode(const std::optional<T> &value, DateCoding dates)
    {
        return value ? toJSON(*value, dates) : JSONValue();
    }
    static std::optional<T> decode(const JSONValue &json, DateCoding dates)
    {
        if (json.isNull())
            return std::nullopt;
        return fromJSON<T>(json, dates);
    }
};

template <typename T, typename Compare> struct JSONCoder<std::map<std::string, T, Compare>>
{
    using Map = std::map<std::string, T, Compare>;

    static JSONValue encode(const Map &values, DateCoding dates)
    {
        JSONValue::Object object;
        for (const auto &[key, value] : values)
            object.emplace(key, toJSON(value, dates));
        return object;
    }
    static Map decode(const JSONValue &json, DateCoding dates)
    {
        Map values;
        for (const auto &[key, member] : requireObject(json)) {
            try {
                values.emplace(key, fromJSON<T>(member, dates));
            } catch (const DecodingValueError &error) {
                detail::rethrowForKey(error, key);
            }
        }
        return values;
    }
};

// --- JSONValue's own record coding (dates as seconds since 2001) --------------------------------

template <typename T> JSONValue JSONValue::from(const T &value)
{
    JSONValue json = toJSON(value, DateCoding::referenceSeconds);
    detail::requireFiniteNumbers(json);
    return json;
}

template <typename T> T JSONValue::decode() const
{
    detail::requireFiniteNumbers(*this);
    return fromJSON<T>(*this, DateCoding::referenceSeconds);
}

} // namespace ondrix
