#include "OndrixCore/Foundation/JSONValue.h"

#include "OndrixCore/Foundation/JSONDocument.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <simdjson.h>
#include <type_traits>

namespace ondrix {

namespace {

// Deeper documents are refused: the value's destructor, equality and writer recurse, and
// hostile input must not be able to exhaust the stack.
constexpr size_t kMaxDepth = 512;

constexpr const char *kInvalid = "The data is not valid JSON";
constexpr const char *kUnsupported = "Unsupported JSON value";

// Documents up to this size are read with a parser and buffer kept per thread, so the many
// small documents of a reply stream allocate nothing; larger ones get their own, released
// afterwards, so one big document does not pin its memory to the thread (the parser holds
// about 14 bytes for each byte of text it can read).
constexpr size_t kKeptCapacity = size_t(256) << 10;

// The parser reads blocks of bytes past the end of the text, so the text is copied into a
// buffer with that much room behind it.
class Reader
{
public:
    Reader()
    {
        // The parser refuses deeper documents itself; it counts levels as we do (512 arrays
        // nested are read, 513 are not).
        if (m_parser.allocate(0, kMaxDepth) != simdjson::SUCCESS)
            throw std::bad_alloc();
    }

    // The parsed document, valid until the next call; or the parser's error.
    simdjson::simdjson_result<simdjson::dom::element> read(std::string_view text)
    {
        const size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (needed > m_capacity) {
            m_buffer = std::make_unique_for_overwrite<char[]>(needed);
            m_capacity = needed;
        }
        std::memcpy(m_buffer.get(), text.data(), text.size());
        std::memset(m_buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return m_parser.parse(m_buffer.get(), text.size(), false);
    }

    size_t capacity() const { return m_capacity; }

private:
    simdjson::dom::parser m_parser;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
};

// Builds the value of a parsed document. Recursion is bounded: the parser refused anything
// nested deeper than kMaxDepth.
JSONValue build(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::NULL_VALUE:
        return JSONValue(nullptr);
    case element_type::BOOL:
        return JSONValue(element.get_bool().value_unsafe());
    // Every number is a double, whatever form it had in the text.
    case element_type::INT64:
        return JSONValue(static_cast<double>(element.get_int64().value_unsafe()));
    case element_type::UINT64:
        return JSONValue(static_cast<double>(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
        return JSONValue(element.get_double().value_unsafe());
    case element_type::STRING:
        return JSONValue(std::string(element.get_string().value_unsafe()));
    case element_type::ARRAY: {
        const simdjson::dom::array array = element.get_array().value_unsafe();
        JSONValue::Array result;
        result.reserve(array.size());
        for (simdjson::dom::element child : array)
            result.push_back(build(child));
        return JSONValue(std::move(result));
    }
    case element_type::OBJECT: {
        JSONValue::Object result;
        // Named, not iterated in place: value_unsafe() of a temporary result refers into it.
        const simdjson::dom::object object = element.get_object().value_unsafe();
        for (simdjson::dom::key_value_pair member : object) {
            // Keys usually arrive sorted (that is how values are written), so the end is the
            // right place and insertion costs nothing. A repeated key keeps its last value.
            result.insert_or_assign(result.end(), std::string(member.key), build(member.value));
        }
        return JSONValue(std::move(result));
    }
    }
    throw JSONError(kUnsupported);
}

// Whether brackets and braces outside strings open more than kMaxDepth levels anywhere. The
// parser gives up on such text for whichever fault it meets first; the nesting is the one that
// matters.
bool nestsTooDeep(std::string_view text)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// What the numbers of a text that the parser refused for a number turn out to be, in order.
struct NumberScan
{
    enum class Problem { none, malformed, overflow };
    Problem problem = Problem::none; // the first one in the text
    // Ends of the integers too long for 64 bits: valid JSON, read as doubles.
    std::vector<size_t> longIntegerEnds;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal exponent of the first significant digit of a well-formed number (0 for 1.5,
// 2 for 123, -3 for 0.001e0), saturated far beyond any double's range.
int64_t decimalMagnitude(std::string_view number)
{
    size_t i = number.front() == '-' ? 1 : 0;
    int64_t magnitude = 0;
    bool found = false;
    for (; i < number.size() && isDigit(number[i]); ++i) {
        if (found)
            ++magnitude;
        else if (number[i] != '0')
            found = true;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && isDigit(number[i]); ++i) {
            if (!found) {
                --magnitude;
                if (number[i] != '0')
                    found = true;
            }
        }
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = number[i] == '-';
        if (number[i] == '-' || number[i] == '+')
            ++i;
        int64_t exponent = 0;
        for (; i < number.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// Whether `number` follows the JSON grammar: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
bool wellFormed(std::string_view number, bool &integer)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < number.size() && isDigit(number[i]))
            ++i;
        return i - start;
    };
    if (i < number.size() && number[i] == '-')
        ++i;
    if (i < number.size() && number[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    integer = true;
    if (i < number.size() && number[i] == '.') {
        ++i;
        integer = false;
        if (digits() == 0)
            return false;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        integer = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == number.size();
}

NumberScan scanNumbers(std::string_view text)
{
    NumberScan scan;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !isDigit(c))
            continue;
        size_t end = i;
        while (end < text.size() && (isDigit(text[end]) || text[end] == '-' || text[end] == '+' ||
                                     text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
            ++end;
        const std::string_view number = text.substr(i, end - i);
        i = end - 1;
        bool integer = false;
        if (!wellFormed(number, integer)) {
            scan.problem = NumberScan::Problem::malformed;
            return scan;
        }
        double value = 0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
        if (result.ec == std::errc::result_out_of_range && decimalMagnitude(number) >= 0) {
            scan.problem = NumberScan::Problem::overflow;
            return scan;
        }
        if (integer) {
            int64_t signedValue = 0;
            uint64_t unsignedValue = 0;
            const char *first = number.data(), *last = first + number.size();
            if (std::from_chars(first, last, signedValue).ec != std::errc() &&
                std::from_chars(first, last, unsignedValue).ec != std::errc())
                scan.longIntegerEnds.push_back(end);
        }
    }
    return scan;
}

std::string describe(simdjson::error_code error)
{
    switch (error) {
    case simdjson::EMPTY:
        return "there is no value";
    case simdjson::TAPE_ERROR:
        return "a comma, colon, bracket or brace is missing or out of place";
    case simdjson::STRING_ERROR:
        return "a string holds an invalid escape";
    case simdjson::UNESCAPED_CHARS:
        return "a string holds a control character that is not escaped";
    case simdjson::UNCLOSED_STRING:
        return "a string is not closed";
    case simdjson::UTF8_ERROR:
        return "the text is not valid UTF-8";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
        return "a word other than true, false or null";
    case simdjson::NUMBER_ERROR:
        return "a number is malformed";
    case simdjson::DEPTH_ERROR:
        return "nesting is deeper than 512 levels";
    default:
        return simdjson::error_message(error);
    }
}

[[noreturn]] void refuse(simdjson::error_code error)
{
    throw JSONError(std::string(kInvalid) + ": " + describe(error));
}

// Reads `text` with `reader` and returns the document's root, valid until the reader reads
// again; on a refusal, throws with the reason the text itself gives.
simdjson::dom::element readRoot(Reader &reader, std::string_view text)
{
    simdjson::dom::element root;
    const simdjson::error_code error = reader.read(text).get(root);
    if (!error)
        return root;
    if (error == simdjson::DEPTH_ERROR || nestsTooDeep(text))
        refuse(simdjson::DEPTH_ERROR);
    if (error != simdjson::NUMBER_ERROR)
        refuse(error);

    // The parser refuses integers beyond 64 bits as well as numbers that are malformed or too
    // large for a double; only the last two are faults of the text.
    const NumberScan scan = scanNumbers(text);
    if (scan.problem == NumberScan::Problem::overflow)
        throw JSONError(kUnsupported);
    if (scan.problem == NumberScan::Problem::malformed || scan.longIntegerEnds.empty())
        refuse(error);
    // Such integers are read as the doubles they round to: written with a fraction, the
    // parser reads them so, exactly rounded.
    std::string rewritten;
    rewritten.reserve(text.size() + 2 * scan.longIntegerEnds.size());
    size_t from = 0;
    for (const size_t end : scan.longIntegerEnds) {
        rewritten.append(text.substr(from, end - from));
        rewritten += ".0";
        from = end;
    }
    rewritten.append(text.substr(from));
    const simdjson::error_code again = reader.read(rewritten).get(root);
    if (again)
        refuse(again);
    return root;
}

JSONValue parseWith(Reader &reader, std::string_view text)
{
    return build(readRoot(reader, text));
}

// -2^63 and 2^63 are exact doubles; converting anything outside [-2^63, 2^63) or a non-finite
// value would be undefined.
std::optional<int64_t> integerOf(double value)
{
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

void hashCombine(size_t &seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Integral numbers below 9e15 in magnitude as digits only, every other number in the shortest
// form that reads back to the same double. Throws JSONError for a NaN or an infinity.
void appendNumber(std::string &out, double x)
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
    out.append(buffer, result.ptr);
}

// Whether none of the 8 bytes at `at` needs a second look when written in a string: no control
// character, quote, backslash, byte above 0x7F, or (when escaped) slash. Most text, and base64
// above all, is long runs of such bytes, copied as they are.
bool plainWord(const char *at, bool escapeSlashes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    uint64_t flagged = word & kHighs;                  // above 0x7F
    flagged |= (word - kOnes * 0x20) & ~word & kHighs; // below 0x20
    flagged |= hasZeroByte(word ^ (kOnes * '"'));
    flagged |= hasZeroByte(word ^ (kOnes * '\\'));
    if (escapeSlashes)
        flagged |= hasZeroByte(word ^ (kOnes * '/'));
    return flagged == 0;
}

void appendString(std::string &out, std::string_view text, bool escapeSlashes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t runStart = 0;
    const auto flush = [&](size_t end) { out.append(text.data() + runStart, end - runStart); };
    size_t i = 0;
    while (true) {
        while (i + 8 <= text.size() && plainWord(text.data() + i, escapeSlashes))
            i += 8;
        if (i >= text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const UTF8Sequence sequence = utf8SequenceAt(text, i);
            if (sequence.wellFormed) {
                i += sequence.length;
                continue;
            }
            // A broken sequence would make the whole document unreadable; write U+FFFD in its
            // place, as decodeUTF8Lossy does.
            flush(i);
            out += "\xEF\xBF\xBD";
            i += sequence.length;
            runStart = i;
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
            if (escapeSlashes)
                escape = "\\/";
            break;
        default:
            break;
        }
        if (escape) {
            flush(i);
            out += escape;
            runStart = ++i;
        } else if (c < 0x20) {
            flush(i);
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            runStart = ++i;
        } else {
            ++i;
        }
    }
    flush(text.size());
    out += '"';
}

// Close to the length of the text of `value` at `depth`, a little more when nothing needs
// escaping: reserved up front so that writing a large document does not copy it, and fault in
// fresh memory for it, at every doubling of the string.
size_t estimatedSize(const JSONValue &value, bool pretty, size_t depth)
{
    // A line break and the indentation before each member or element, when pretty.
    const size_t line = pretty ? 2 * depth + 3 : 0;
    switch (value.kind()) {
    case JSONValue::Kind::null:
    case JSONValue::Kind::boolean:
        return 5;
    case JSONValue::Kind::number:
        return 24;
    case JSONValue::Kind::string:
        return value.stringPointer()->size() + 2;
    case JSONValue::Kind::array: {
        size_t size = 2 + line;
        for (const auto &element : *value.arrayPointer())
            size += estimatedSize(element, pretty, depth + 1) + 1 + line;
        return size;
    }
    case JSONValue::Kind::object: {
        size_t size = 2 + line;
        for (const auto &[key, member] : *value.objectPointer())
            size += key.size() + 6 + line + estimatedSize(member, pretty, depth + 1);
        return size;
    }
    }
    return 0;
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

    void writeNumber(double x) { appendNumber(m_out, x); }
    void writeString(std::string_view text) { appendString(m_out, text, m_options.escapeSlashes); }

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
    if (!value)
        return std::nullopt;
    return integerOf(*value);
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
    // A byte-order mark is not part of the value.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.size() + simdjson::SIMDJSON_PADDING <= kKeptCapacity) {
        thread_local Reader reader;
        return parseWith(reader, text);
    }
    Reader reader;
    return parseWith(reader, text);
}

std::string JSONValue::serialized(WriteOptions options) const
{
    std::string out;
    out.reserve(estimatedSize(*this, options.pretty, 0));
    Writer(out, options).write(*this, 0);
    return out;
}

void appendJSONString(std::string &out, std::string_view text, bool escapeSlashes)
{
    appendString(out, text, escapeSlashes);
}

void appendJSONValue(std::string &out, const JSONValue &value, JSONValue::WriteOptions options,
                     int depth)
{
    Writer(out, options).write(value, depth);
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

void JSONTextWriter::beforeValue()
{
    if (m_needsComma)
        m_out += ',';
    m_needsComma = true;
}

void JSONTextWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_needsComma = false;
#ifndef NDEBUG
    m_lastKeys.emplace_back();
#endif
}

void JSONTextWriter::endObject()
{
    m_out += '}';
    m_needsComma = true;
#ifndef NDEBUG
    m_lastKeys.pop_back();
#endif
}

void JSONTextWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_needsComma = false;
#ifndef NDEBUG
    m_lastKeys.emplace_back();
#endif
}

void JSONTextWriter::endArray()
{
    m_out += ']';
    m_needsComma = true;
#ifndef NDEBUG
    m_lastKeys.pop_back();
#endif
}

void JSONTextWriter::key(std::string_view key)
{
#ifndef NDEBUG
    // Members out of order would give text that differs from the value's.
    assert(!m_lastKeys.empty());
    assert(!m_lastKeys.back() || *m_lastKeys.back() < key);
    m_lastKeys.back() = std::string(key);
#endif
    beforeValue();
    appendString(m_out, key, false);
    m_out += ':';
    m_needsComma = false;
}

void JSONTextWriter::null()
{
    beforeValue();
    m_out += "null";
}

void JSONTextWriter::boolean(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
}

void JSONTextWriter::number(double value)
{
    beforeValue();
    appendNumber(m_out, value);
}

void JSONTextWriter::string(std::string_view value)
{
    beforeValue();
    appendString(m_out, value, false);
}

void JSONTextWriter::value(const JSONValue &value)
{
    beforeValue();
    Writer(m_out, {}).write(value, 0);
}

} // namespace ondrix

// ---- JSONDocument ----------------------------------------------------------------------------

namespace ondrix {

namespace {

static_assert(std::is_trivially_copyable_v<simdjson::dom::element> &&
              sizeof(simdjson::dom::element) <= 16 && alignof(simdjson::dom::element) <= 8);

simdjson::dom::element load(const unsigned char *bytes)
{
    simdjson::dom::element element;
    std::memcpy(static_cast<void *>(&element), bytes, sizeof element);
    return element;
}

// The number as the JSONValue holds it: every form of number becomes a double, as build() does.
std::optional<double> numberOf(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::INT64:
        return static_cast<double>(element.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return element.get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

} // namespace

struct JSONDocument::Readers
{
    Reader kept;                   // documents up to kKeptCapacity, its memory kept
    std::unique_ptr<Reader> large; // the last larger one, released at the next parse
};

JSONDocument::JSONDocument() : m_readers(std::make_unique<Readers>()) {}

JSONDocument::~JSONDocument() = default;
JSONDocument::JSONDocument(JSONDocument &&) noexcept = default;
JSONDocument &JSONDocument::operator=(JSONDocument &&) noexcept = default;

JSONDocument::Value JSONDocument::parse(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    m_readers->large.reset();
    simdjson::dom::element root;
    if (text.size() + simdjson::SIMDJSON_PADDING <= kKeptCapacity) {
        root = readRoot(m_readers->kept, text);
    } else {
        m_readers->large = std::make_unique<Reader>();
        root = readRoot(*m_readers->large, text);
    }
    Value value;
    std::memcpy(value.m_element, static_cast<const void *>(&root), sizeof root);
    return value;
}

JSONValue::Kind JSONDocument::Value::kind() const
{
    using simdjson::dom::element_type;
    switch (load(m_element).type()) {
    case element_type::NULL_VALUE:
        return JSONValue::Kind::null;
    case element_type::BOOL:
        return JSONValue::Kind::boolean;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return JSONValue::Kind::number;
    case element_type::STRING:
        return JSONValue::Kind::string;
    case element_type::ARRAY:
        return JSONValue::Kind::array;
    case element_type::OBJECT:
        return JSONValue::Kind::object;
    }
    return JSONValue::Kind::null;
}

std::optional<JSONDocument::Value> JSONDocument::Value::find(std::string_view key) const
{
    const simdjson::dom::element element = load(m_element);
    if (element.type() != simdjson::dom::element_type::OBJECT)
        return std::nullopt;
    std::optional<Value> found;
    const simdjson::dom::object object = element.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair member : object) {
        if (member.key == key) { // no early end: a repeated key counts with its last value
            found.emplace();
            std::memcpy(found->m_element, static_cast<const void *>(&member.value),
                        sizeof member.value);
        }
    }
    return found;
}

void JSONDocument::Value::findEach(std::span<const std::string_view> keys,
                                   std::span<std::optional<Value>> found) const
{
    assert(keys.size() == found.size());
    for (std::optional<Value> &each : found)
        each.reset();
    const simdjson::dom::element element = load(m_element);
    if (element.type() != simdjson::dom::element_type::OBJECT)
        return;
    const simdjson::dom::object object = element.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair member : object) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (member.key == keys[i]) { // no early end: a repeated key counts with its last value
                found[i].emplace();
                std::memcpy(found[i]->m_element, static_cast<const void *>(&member.value),
                            sizeof member.value);
                break;
            }
        }
    }
}

std::optional<JSONDocument::Value> JSONDocument::Value::at(size_t index) const
{
    const simdjson::dom::element element = load(m_element);
    if (element.type() != simdjson::dom::element_type::ARRAY)
        return std::nullopt;
    const simdjson::dom::array array = element.get_array().value_unsafe();
    simdjson::dom::element child;
    if (array.at(index).get(child))
        return std::nullopt;
    Value value;
    std::memcpy(value.m_element, static_cast<const void *>(&child), sizeof child);
    return value;
}

size_t JSONDocument::Value::arraySize() const
{
    const simdjson::dom::element element = load(m_element);
    if (element.type() != simdjson::dom::element_type::ARRAY)
        return 0;
    return element.get_array().value_unsafe().size();
}

std::optional<std::string_view> JSONDocument::Value::stringValue() const
{
    const simdjson::dom::element element = load(m_element);
    if (element.type() != simdjson::dom::element_type::STRING)
        return std::nullopt;
    return element.get_string().value_unsafe();
}

std::optional<double> JSONDocument::Value::doubleValue() const
{
    return numberOf(load(m_element));
}

std::optional<int64_t> JSONDocument::Value::intValue() const
{
    const std::optional<double> number = numberOf(load(m_element));
    if (!number)
        return std::nullopt;
    return integerOf(*number);
}

std::optional<std::string_view> JSONDocument::Value::string(std::string_view key) const
{
    const std::optional<Value> member = find(key);
    return member ? member->stringValue() : std::nullopt;
}

std::optional<int64_t> JSONDocument::Value::integer(std::string_view key) const
{
    const std::optional<Value> member = find(key);
    return member ? member->intValue() : std::nullopt;
}

JSONValue JSONDocument::Value::value() const
{
    return build(load(m_element));
}

} // namespace ondrix
