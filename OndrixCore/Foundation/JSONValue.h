#pragma once
// The one dynamic JSON value of the system: tool inputs and schemas, raw wire blocks, service
// payloads. A plain value type: copies are independent and safe to pass between threads.
//
// Numbers are always doubles. Object keys are kept sorted, so output is deterministic.

#include "OndrixCore/Foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ondrix {

// Malformed JSON text, or a value that cannot be represented (such as 1e400).
class JSONError final : public Error
{
public:
    using Error::Error;
};

class JSONValue
{
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;

    // Case numbers are part of the hash.
    enum class Kind { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : m_storage(value) {}
    JSONValue(double value) : m_storage(value) {}
    template <typename I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    JSONValue(I value) : m_storage(static_cast<double>(value))
    {}
    JSONValue(const char *value) : m_storage(std::string(value)) {}
    JSONValue(std::string value) : m_storage(std::move(value)) {}
    JSONValue(std::string_view value) : m_storage(std::string(value)) {}
    JSONValue(Array value) : m_storage(std::move(value)) {}
    JSONValue(Object value) : m_storage(std::move(value)) {}

    // Builders for hand-written values: object({{"type", "object"}, {"n", 3}}), array({1, "a"}).
    // A repeated key in object() is a programming error (the last one wins).
    static JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members);
    static JSONValue array(std::initializer_list<JSONValue> elements);

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The member under `key` when this is an object that has it; otherwise nullptr.
    const JSONValue *find(std::string_view key) const;
    // The element at `index` when this is an array and 0 <= index < count; otherwise nullptr.
    const JSONValue *at(int64_t index) const;

    // Read accessors: none converts between kinds.
    std::optional<std::string> stringValue() const;
    std::optional<double> doubleValue() const;
    // A number truncated toward zero; nullopt when not a number, not finite or outside int64.
    std::optional<int64_t> intValue() const;
    std::optional<bool> boolValue() const;
    std::optional<Array> arrayValue() const;
    std::optional<Object> objectValue() const;

    // Borrowing forms of the accessors above: nullptr when the kind differs.
    const std::string *stringPointer() const { return std::get_if<std::string>(&m_storage); }
    const Array *arrayPointer() const { return std::get_if<Array>(&m_storage); }
    const Object *objectPointer() const { return std::get_if<Object>(&m_storage); }
    Array *arrayPointer() { return std::get_if<Array>(&m_storage); }
    Object *objectPointer() { return std::get_if<Object>(&m_storage); }

    // Convenience for member lookups: the member's string, number, ... or nullopt.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Sets a member; a null value becomes an empty object first. No effect on other kinds.
    void set(std::string key, JSONValue value);
    // Appends an element; a null value becomes an empty array first. No effect on other kinds.
    void append(JSONValue value);

    // Parses UTF-8 JSON text (a bare scalar is accepted as a document; a leading byte-order mark
    // is skipped). Numbers become doubles, integers beyond 64 bits included. Throws JSONError
    // for malformed text (bytes that are not UTF-8 and anything after the value included),
    // numbers that overflow a double ("Unsupported JSON value") and nesting deeper than 512
    // levels. Any thread may parse at any time.
    static JSONValue parse(std::string_view text);

    struct WriteOptions
    {
        bool pretty = false;        // indented, one member or element per line
        bool escapeSlashes = false; // "/" written as "\/" (the file store's form)
    };

    // Writes with sorted keys; integral numbers below 9e15 in magnitude without a fraction,
    // other numbers in the shortest form that reads back to the same double.
    // Throws JSONError when a NaN or infinity is inside.
    std::string serialized(WriteOptions options) const;

    // serialized() with bare slashes; "null" instead of failing on NaN or infinity.
    std::string jsonString(bool pretty = false) const;

    // Keyed coding of records with dates as seconds since 2001-01-01 (the default writer's
    // rule). Defined in JSONCoding.h: include it to use these. from() throws JSONError when a
    // number inside is NaN or infinite (such a value cannot be written as JSON); decode() throws
    // DecodingError when the value's shape does not fit T.
    template <typename T> static JSONValue from(const T &value);
    template <typename T> T decode() const;

    // {"type": type, "description": description}
    static JSONValue prop(std::string type, std::string description);
    // {"type": "object", "properties": properties, "required": [required...]}
    static JSONValue schema(Object properties, std::vector<std::string> required);

    friend bool operator==(const JSONValue &a, const JSONValue &b)
    {
        return a.m_storage == b.m_storage;
    }

    // Consistent with ==: the kind's number first, then the payload.
    size_t hash() const;

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> m_storage;
};

// The writer's pieces, for writers of other shapes (records with their keys in a fixed order):
// appendJSONString() appends `text` as a JSON string literal escaped as serialized() escapes it;
// appendJSONValue() appends `value` as serialized() writes it, a pretty value's inner lines
// indented as for a value nested `depth` levels deep. appendJSONValue() throws JSONError when a
// NaN or an infinity is inside.
void appendJSONString(std::string &out, std::string_view text, bool escapeSlashes = false);
void appendJSONValue(std::string &out, const JSONValue &value, JSONValue::WriteOptions options,
                     int depth = 0);

// Compact JSON text written piece by piece into a string, by the rules of
// JSONValue::jsonString(): for wire bodies written straight from records, without first
// copying them into a JSONValue. Each object's members must be given in the order a JSONValue
// sorts its keys (ascending bytes), so the text is the same as the value's; debug builds check
// it. Not thread-safe; one writer per string.
class JSONTextWriter
{
public:
    explicit JSONTextWriter(std::string &out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the open object.
    void key(std::string_view key);

    void null();
    void boolean(bool value);
    // Throws JSONError for a NaN or an infinity, as JSONValue::serialized() does.
    void number(double value);
    void string(std::string_view value);
    // Throws JSONError when a NaN or an infinity is inside.
    void value(const JSONValue &value);

private:
    void beforeValue();

    std::string &m_out;
    bool m_needsComma = false;
    // The last key of each open object, for the order check of debug builds; containers that
    // are not objects hold nullopt too.
    std::vector<std::optional<std::string>> m_lastKeys;
};

} // namespace ondrix

template <> struct std::hash<ondrix::JSONValue>
{
    size_t operator()(const ondrix::JSONValue &value) const { return value.hash(); }
};
