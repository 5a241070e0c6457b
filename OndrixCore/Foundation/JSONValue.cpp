#include "OndrixCore/Foundation/JSONValue.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

namespace ondrix {

namespace {

// Deeper documents are refused: the value's destructor, equality and writer recurse, and
// hostile input must not be able to exhaust the stack.
constexpr size_t kMaxDepth = 512;

// Builds a JSONValue from nlohmann's SAX events with an explicit stack, so parsing itself never
// recurses. Any failure stops the parse; the half-built value is thrown away.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return add(JSONValue(nullptr)); }
    bool boolean(bool value) override { return add(JSONValue(value)); }
    // Every number is a double, whatever form it had in the text.
    bool number_integer(number_integer_t value) override
    {
        return add(JSONValue(static_cast<double>(value)));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return add(JSONValue(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        if (!std::isfinite(value))
            return fail("Unsupported JSON value");
        return add(JSONValue(value));
    }
    bool string(string_t &value) override { return add(JSONValue(std::move(value))); }
    bool binary(binary_t &) override { return fail("Unsupported JSON value"); }

    bool start_object(std::size_t) override { return open(JSONValue(JSONValue::Object{})); }
    bool key(string_t &value) override
    {
        m_keys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JSONValue(JSONValue::Array{})); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &error) override
    {
        // 406 is the reader's "number overflow": a number that does not fit a double.
        if (error.id == 406)
            return fail("Unsupported JSON value");
        std::string message = error.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
        if (!message.empty() && message.front() == '[') {
            const auto end = message.find("] ");
            if (end != std::string::npos)
                message.erase(0, end + 2);
        }
        return fail("The data is not valid JSON: " + message);
    }

    const std::string &error() const { return m_error; }
    JSONValue takeResult() { return std::move(m_result); }

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    bool add(JSONValue value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        JSONValue &top = m_stack.back();
        if (auto *array = top.arrayPointer())
            array->push_back(std::move(value));
        else // a repeated key keeps its last value
            top.objectPointer()->insert_or_assign(std::move(m_keys.back()), std::move(value));
        return true;
    }

    bool open(JSONValue container)
    {
        if (m_stack.size() >= kMaxDepth)
            return fail("The data is not valid JSON: nesting is deeper than 512 levels");
        m_stack.push_back(std::move(container));
        m_keys.emplace_back();
        return true;
    }

    bool close()
    {
        JSONValue done = std::move(m_stack.back());
        m_stack.pop_back();
        m_keys.pop_back();
        return add(std::move(done));
    }

    std::vector<JSONValue> m_stack;
    std::vector<std::string> m_keys; // the pending member key of each open level
    JSONValue m_result;
    std::string m_error;
};

void hashCombine(size_t &seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t validSequenceLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

class Writer
{
public:
    Writer(std::string &out, JSONValue::WriteOptions options) : m_out(out), m_options(options) {}

    void write(const JSONValue &value, int depth)
    {
        switch (value.kind()) {
        case JSONValue::Kind::null:
            m_out += "null";
            break;
        case JSONValue::Kind::boolean:
            m_out += *value.boolValue() ? "true" : "false";
            break;
        case JSONValue::Kind::number:
            writeNumber(*value.doubleValue());
            break;
        case JSONValue::Kind::string:
            writeString(*value.stringPointer());
            break;
        case JSONValue::Kind::array: {
            const auto &array = *value.arrayPointer();
            if (array.empty()) {
                m_out += "[]";
                break;
            }
            m_out += '[';
            bool first = true;
            for (const auto &element : array) {
                separate(first, depth + 1);
                write(element, depth + 1);
            }
            newline(depth);
            m_out += ']';
            break;
        }
        case JSONValue::Kind::object: {
            const auto &object = *value.objectPointer();
            if (object.empty()) {
                m_out += "{}";
                break;
            }
            m_out += '{';
            bool first = true;
            // std::map keeps the keys sorted by bytes, which is the output order.
            for (const auto &[key, member] : object) {
                separate(first, depth + 1);
                writeString(key);
                m_out += m_options.pretty ? " : " : ":";
                write(member, depth + 1);
            }
            newline(depth);
            m_out += '}';
            break;
        }
        }
    }

private:
    void separate(bool &first, int depth)
    {
        if (!first)
            m_out += ',';
        first = false;
        newline(depth);
    }

    void newline(int depth)
    {
        if (!m_options.pretty)
            return;
        m_out += '\n';
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
    }

    void writeNumber(double x)
    {
        if (!std::isfinite(x))
            throw JSONError("Invalid number value in JSON write");
        char buffer[64];
        std::to_chars_result result;
        if (std::round(x) == x && std::fabs(x) < 9e15) {
            // Exactly representable as int64 here; -0.0 becomes 0.
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(x));
        } else {
            // The shortest text that reads back to the same double: "0.5", "1e+16", "1e-07";
            // every form it produces is a valid JSON number.
            result = std::to_chars(buffer, buffer + sizeof buffer, x);
        }
        m_out.append(buffer, result.ptr);
    }

    void writeString(std::string_view text)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_out += '"';
        size_t runStart = 0;
        const auto flush = [&](size_t end) {
            m_out.append(text.data() + runStart, end - runStart);
        };
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const size_t length = validSequenceLength(text, i);
                if (length > 0) {
                    i += length;
                    continue;
                }
                // A broken sequence would make the whole document unreadable; write U+FFFD
                // in place of the stray byte, as text decoders do.
                flush(i);
                m_out += "\xEF\xBF\xBD";
                runStart = ++i;
                continue;
            }
            const char *escape = nullptr;
            switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '/':
                if (m_options.escapeSlashes)
                    escape = "\\/";
                break;
            default:
                break;
            }
            if (escape) {
                flush(i);
                m_out += escape;
                runStart = ++i;
            } else if (c < 0x20) {
                flush(i);
                m_out += "\\u00";
                m_out += kHex[c >> 4];
                m_out += kHex[c & 0xF];
                runStart = ++i;
            } else {
                ++i;
            }
        }
        flush(text.size());
        m_out += '"';
    }

    std::string &m_out;
    JSONValue::WriteOptions m_options;
};

} // namespace

JSONValue JSONValue::object(std::initializer_list<std::pair<const std::string, JSONValue>> members)
{
    Object object;
    for (const auto &[key, value] : members)
        object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(Array(elements));
}

const JSONValue *JSONValue::find(std::string_view key) const
{
    const auto *object = objectPointer();
    if (!object)
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

const JSONValue *JSONValue::at(int64_t index) const
{
    const auto *array = arrayPointer();
    if (!array || index < 0 || static_cast<uint64_t>(index) >= array->size())
        return nullptr;
    return &(*array)[static_cast<size_t>(index)];
}

std::optional<std::string> JSONValue::stringValue() const
{
    if (const auto *value = stringPointer())
        return *value;
    return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const
{
    if (const auto *value = std::get_if<double>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<int64_t> JSONValue::intValue() const
{
    const auto *value = std::get_if<double>(&m_storage);
    // -2^63 and 2^63 are exact doubles; converting anything outside [-2^63, 2^63) or a
    // non-finite value would be undefined.
    if (!value || !std::isfinite(*value) || *value < -9223372036854775808.0 ||
        *value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(*value);
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const auto *value = std::get_if<bool>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<JSONValue::Array> JSONValue::arrayValue() const
{
    if (const auto *value = arrayPointer())
        return *value;
    return std::nullopt;
}

std::optional<JSONValue::Object> JSONValue::objectValue() const
{
    if (const auto *value = objectPointer())
        return *value;
    return std::nullopt;
}

std::optional<std::string> JSONValue::string(std::string_view key) const
{
    const auto *member = find(key);
    return member ? member->stringValue() : std::nullopt;
}

std::optional<double> JSONValue::number(std::string_view key) const
{
    const auto *member = find(key);
    return member ? member->doubleValue() : std::nullopt;
}

std::optional<int64_t> JSONValue::integer(std::string_view key) const
{
    const auto *member = find(key);
    return member ? member->intValue() : std::nullopt;
}

std::optional<bool> JSONValue::boolean(std::string_view key) const
{
    const auto *member = find(key);
    return member ? member->boolValue() : std::nullopt;
}

void JSONValue::set(std::string key, JSONValue value)
{
    if (isNull())
        m_storage = Object{};
    if (auto *object = objectPointer())
        object->insert_or_assign(std::move(key), std::move(value));
}

void JSONValue::append(JSONValue value)
{
    if (isNull())
        m_storage = Array{};
    if (auto *array = arrayPointer())
        array->push_back(std::move(value));
}

JSONValue JSONValue::parse(std::string_view text)
{
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) {
        throw JSONError(builder.error().empty() ? std::string("The data is not valid JSON")
                                                : builder.error());
    }
    return builder.takeResult();
}

std::string JSONValue::serialized(WriteOptions options) const
{
    std::string out;
    Writer(out, options).write(*this, 0);
    return out;
}

std::string JSONValue::jsonString(bool pretty) const
{
    try {
        return serialized({.pretty = pretty, .escapeSlashes = false});
    } catch (const JSONError &) {
        return "null";
    }
}

JSONValue JSONValue::prop(std::string type, std::string description)
{
    Object object;
    object.emplace("type", std::move(type));
    object.emplace("description", std::move(description));
    return JSONValue(std::move(object));
}

JSONValue JSONValue::schema(Object properties, std::vector<std::string> required)
{
    Array names;
    names.reserve(required.size());
    for (auto &name : required)
        names.emplace_back(std::move(name));
    Object object;
    object.emplace("type", "object");
    object.emplace("properties", std::move(properties));
    object.emplace("required", std::move(names));
    return JSONValue(std::move(object));
}

size_t JSONValue::hash() const
{
    size_t seed = std::hash<size_t>{}(m_storage.index());
    switch (kind()) {
    case Kind::null:
        break;
    case Kind::boolean:
        hashCombine(seed, std::hash<bool>{}(std::get<bool>(m_storage)));
        break;
    case Kind::number: {
        // 0.0 == -0.0, so both must hash alike.
        const double value = std::get<double>(m_storage);
        hashCombine(seed, std::hash<double>{}(value == 0 ? 0.0 : value));
        break;
    }
    case Kind::string:
        hashCombine(seed, std::hash<std::string>{}(std::get<std::string>(m_storage)));
        break;
    case Kind::array:
        for (const auto &element : std::get<Array>(m_storage))
            hashCombine(seed, element.hash());
        break;
    case Kind::object:
        for (const auto &[key, value] : std::get<Object>(m_storage)) {
            hashCombine(seed, std::hash<std::string>{}(key));
            hashCombine(seed, value.hash());
        }
        break;
    }
    return seed;
}

} // namespace ondrix
