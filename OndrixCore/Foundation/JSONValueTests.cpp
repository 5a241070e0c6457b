/*
 * Checks JSONValue from the outside: building, reading, parsing, writing, comparing and hashing,
 * and then JSONTextWriter against the same output. Much of it is table driven: a local Case struct
 * pairs an input with its expected result, and one loop runs the rows, naming the failing input in
 * its message. Parsing and writing are checked both against fixed text and against each other, so
 * a mistake shared by the two sides still shows up. Refusals go through parseError(), which turns
 * the outcome of a parse into a string that can be compared. The tests share nothing but constants
 * and that helper, so they can run in any order.
 */
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <unordered_set>

using namespace ondrix;

namespace {

// NaN and infinity fit in a double but have no JSON spelling, so they serve as the values that
// writing and integer conversion have to reject.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns the message of the JSONError, or "(parsed)" when the text is accepted. That marker
// contains none of the reasons the tests look for, so text that is wrongly accepted also fails a
// search for "512" or "not valid JSON". Exceptions of other types are not caught and fail the
// calling test.
std::string parseError(std::string_view text)
{
    try {
        JSONValue::parse(text);
    } catch (const JSONError &error) {
        return error.description();
    }
    return "(parsed)";
}

} // namespace

TEST(JSONValue, WritesNumbersAndReadsIntegersByTheNumberRules)
{
    struct Case
    {
        double number;
        const char *written;
        std::optional<int64_t> intValue;
    };
    // The rows sit on the edges of the rules. 9e15 - 1 still prints as a plain integer, while 9e15
    // itself switches to the shortest form, "9e+15". The shortest form may still be plain digits:
    // 9223372036854775808 takes 19 characters, against 21 for 9.223372036854776e+18. For
    // intValue(), -2^63 is exactly the smallest int64, but +2^63 is one past the largest and gives
    // nullopt. Fractions are cut toward zero, so -2.9 gives -2, not -3.
    const Case cases[] = {
        {1e15, "1000000000000000", 1000000000000000},
        {9e15 - 1, "8999999999999999", 8999999999999999},
        {-(9e15 - 1), "-8999999999999999", -8999999999999999},
        {9e15, "9e+15", 9000000000000000},
        {1e16, "1e+16", 10000000000000000},
        {3.0, "3", 3},
        {-0.0, "0", 0},
        {0.5, "0.5", 0},
        {0.1, "0.1", 0},
        {2.9, "2.9", 2},
        {-2.9, "-2.9", -2},
        {1e-7, "1e-07", 0},
        {1e300, "1e+300", std::nullopt},
        {-9223372036854775808.0, "-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {9223372036854775808.0, "9223372036854775808", std::nullopt},
        {1.2345678901234568e29, "1.2345678901234568e+29", std::nullopt},
    };
    for (const auto &c : cases) {
        const JSONValue value(c.number);
        // Negative zero prints as "0" and so loses its sign. The read-back check below still
        // passes, because 0.0 == -0.0.
        EXPECT_EQ(value.jsonString(), c.written) << c.number;
        EXPECT_EQ(value.intValue(), c.intValue) << c.number;
        // Whatever form was chosen, it reads back to the same double.
        EXPECT_EQ(JSONValue::parse(c.written).doubleValue(), c.number) << c.written;
    }
    // Casting a NaN, an infinity or an out-of-range double to an integer is undefined behaviour in
    // C++, so intValue() has to rule these out before it converts. A string of digits is refused
    // because of its kind.
    EXPECT_EQ(JSONValue(kNaN).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(kInfinity).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue("7").intValue(), std::nullopt);
}

TEST(JSONValue, AccessorsNeverConvertBetweenKinds)
{
    // One value for each Kind. The literal "3" becomes a string through the const char *
    // constructor; without that overload the pointer would convert to bool.
    const JSONValue values[] = {
        nullptr, true, 1, "3", JSONValue::array({1}), JSONValue::object({{"a", 1}})};
    // Every accessor must have a value exactly when the kind matches. A number is the one kind
    // that answers two of them, doubleValue() and intValue().
    for (const auto &value : values) {
        const auto kind = value.kind();
        EXPECT_EQ(value.isNull(), kind == JSONValue::Kind::null);
        EXPECT_EQ(value.boolValue().has_value(), kind == JSONValue::Kind::boolean);
        EXPECT_EQ(value.doubleValue().has_value(), kind == JSONValue::Kind::number);
        EXPECT_EQ(value.intValue().has_value(), kind == JSONValue::Kind::number);
        EXPECT_EQ(value.stringValue().has_value(), kind == JSONValue::Kind::string);
        EXPECT_EQ(value.arrayValue().has_value(), kind == JSONValue::Kind::array);
        EXPECT_EQ(value.objectValue().has_value(), kind == JSONValue::Kind::object);
    }
    EXPECT_EQ(JSONValue(1).boolValue(), std::nullopt);
    EXPECT_EQ(JSONValue(true).doubleValue(), std::nullopt);
}

TEST(JSONValue, FindsMembersAndElementsOnlyWithinRangeAndKind)
{
    // The index is signed, so -1 is a legal argument that yields nullptr instead of wrapping to a
    // huge position. The upper bound is exclusive: with two elements, 1 is found and 2 is not. A
    // key such as "0" is not taken as an index into an array.
    const auto array = JSONValue::array({"a", "b"});
    EXPECT_EQ(*array.at(0), JSONValue("a"));
    EXPECT_EQ(*array.at(1), JSONValue("b"));
    EXPECT_EQ(array.at(-1), nullptr);
    EXPECT_EQ(array.at(2), nullptr);
    EXPECT_EQ(array.find("0"), nullptr);

    const auto object = JSONValue::object({{"name", "x"}, {"n", 2.5}});
    EXPECT_EQ(*object.find("name"), JSONValue("x"));
    EXPECT_EQ(object.find("missing"), nullptr);
    EXPECT_EQ(object.at(0), nullptr);
    EXPECT_EQ(object.string("name"), "x");
    // The member exists but is a number, so the string lookup gives nullopt, the same answer as
    // for a missing key.
    EXPECT_EQ(object.string("n"), std::nullopt);
    // Member lookup follows intValue(): 2.5 is truncated to 2, not refused.
    EXPECT_EQ(object.integer("n"), 2);
    EXPECT_EQ(JSONValue("text").find("name"), nullptr);
}

TEST(JSONValue, SetAndAppendStartFromNullAndLeaveOtherKindsAlone)
{
    // A default-constructed value is null, and the first set() or append() decides whether it
    // becomes an object or an array.
    JSONValue object;
    object.set("a", 1);
    EXPECT_EQ(object, JSONValue::object({{"a", 1}}));
    JSONValue array;
    array.append("x");
    EXPECT_EQ(array, JSONValue::array({"x"}));
    // On a string both calls are silent no-ops: nothing is thrown and the text is kept, so a
    // caller gets no sign that the member was not stored.
    JSONValue text("t");
    text.set("a", 1);
    text.append(1);
    EXPECT_EQ(text, JSONValue("t"));
}

TEST(JSONValue, ParsesScalarsAndEveryNumberAsDouble)
{
    EXPECT_EQ(JSONValue::parse("1").kind(), JSONValue::Kind::number);
    EXPECT_EQ(JSONValue::parse("1").doubleValue(), 1.0);
    EXPECT_EQ(JSONValue::parse("true"), JSONValue(true));
    EXPECT_EQ(JSONValue::parse("\"x\""), JSONValue("x"));
    EXPECT_EQ(JSONValue::parse(" null "), JSONValue());
    // 2^64 - 1 needs 64 significant bits and a double holds 53, so both the parsed text and the
    // literal round to 2^64. Integers too long for 64 bits are rounded in the same way and not
    // refused.
    EXPECT_EQ(JSONValue::parse("18446744073709551615").doubleValue(), 18446744073709551615.0);
    EXPECT_EQ(JSONValue::parse("-9223372036854775808").doubleValue(), -9223372036854775808.0);
    EXPECT_EQ(JSONValue::parse("123456789012345678901234567890").doubleValue(),
              1.2345678901234568e29);
    EXPECT_EQ(JSONValue::parse("[1.5e3, -2]"), JSONValue::array({1500, -2}));
}

TEST(JSONValue, RefusesNumbersBeyondADouble)
{
    for (const char *text : {"1e400", "-1e400", "[1, 1e400]", "{\"a\": 1e999}"})
        EXPECT_EQ(parseError(text), "Unsupported JSON value") << text;
    // A 1 followed by 400 zeros: the overflow rule also covers plain integers without an exponent,
    // since 10^400 is far above the largest double, about 1.8e308.
    std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(parseError(huge), "Unsupported JSON value");
}

TEST(JSONValue, RefusesMalformedTextWithAMessage)
{
    // The rows cover empty input, cut-off words and containers, trailing commas, text after the
    // value, single quotes, bare keys, a raw control character, a byte that is not UTF-8, NaN and
    // a leading zero.
    for (const char *text : {"", "tru", "{\"a\":}", "[1,]", "{\"a\" 1}", "[1] 2", "'x'", "{a:1}",
                             "\"unterminated", "[1, 2", "\"\x01\"", "\"\xFF\"", "NaN", "01"}) {
        const auto message = parseError(text);
        EXPECT_NE(message, "(parsed)") << text;
        EXPECT_NE(message.find("not valid JSON"), std::string::npos) << text << ": " << message;
    }
}

TEST(JSONValue, RefusesDeepNestingWithoutExhaustingTheStack)
{
    // The brackets are never closed, so the text is malformed as well. The message must still name
    // the limit, which means the depth is checked on the way down and not after the end of the
    // text is found.
    const std::string deep(100000, '[');
    EXPECT_NE(parseError(deep).find("512"), std::string::npos);
    // Objects nest through a member's value, so they get their own run to show that the limit
    // covers them as well as arrays.
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += "{\"a\":";
        return text;
    }();
    EXPECT_NE(parseError(deepObjects).find("512"), std::string::npos);

    // The limit is inclusive: 512 levels parse and 513 do not.
    const std::string limit = std::string(512, '[') + std::string(512, ']');
    EXPECT_NO_THROW(JSONValue::parse(limit));
    const std::string beyond = std::string(513, '[') + std::string(513, ']');
    EXPECT_NE(parseError(beyond).find("512"), std::string::npos);
}

TEST(JSONValue, RoundTripsRegardlessOfKeyOrderAndWritesKeysSorted)
{
    const auto value = JSONValue::parse(
        R"({"b": [1, 2.5, {"z": null, "y": false}], "a": "text", "c": {}, "d": []})");
    const auto reordered = JSONValue::parse(
        R"({"d": [], "c": {}, "a": "text", "b": [1, 2.5, {"y": false, "z": null}]})");
    // Members live in a sorted map, so the order in the text affects neither equality nor output.
    // The order of array elements does count.
    EXPECT_EQ(value, reordered);
    EXPECT_EQ(value.jsonString(), R"({"a":"text","b":[1,2.5,{"y":false,"z":null}],"c":{},"d":[]})");
    EXPECT_EQ(JSONValue::parse(value.jsonString()), value);
    EXPECT_EQ(JSONValue::parse(value.jsonString(true)), value);
    EXPECT_EQ(JSONValue::object({{"b", 1}, {"a", 2}}).jsonString(), R"({"a":2,"b":1})");
}

TEST(JSONValue, PrettyOutputPutsOneMemberPerLine)
{
    // The empty containers are spelled out by type because a bare {} would make a default
    // JSONValue, which is null. The expected text shows that they stay on one line as {} and [],
    // and that the colon has a space on both sides.
    const auto value = JSONValue::object(
        {{"b", JSONValue::array({1, "x"})}, {"a", JSONValue::Object{}}, {"c", JSONValue::Array{}}});
    EXPECT_EQ(value.jsonString(true), "{\n"
                                      "  \"a\" : {},\n"
                                      "  \"b\" : [\n"
                                      "    1,\n"
                                      "    \"x\"\n"
                                      "  ],\n"
                                      "  \"c\" : []\n"
                                      "}");
}

TEST(JSONValue, NonFiniteNumbersCannotBeWritten)
{
    for (double bad : {kNaN, kInfinity, -kInfinity}) {
        // The bad number sits two levels down on purpose. jsonString() replaces the whole document
        // with "null", not just the element, so its result cannot be told apart from that of a
        // real null. A caller that needs to know must use serialized(), which throws.
        const auto value = JSONValue::object({{"list", JSONValue::array({1, bad})}});
        EXPECT_EQ(value.jsonString(), "null");
        EXPECT_EQ(value.jsonString(true), "null");
        EXPECT_THROW(value.serialized({}), JSONError);
    }
    EXPECT_EQ(JSONValue::array({kNaN}).jsonString(), "null");
}

TEST(JSONValue, EscapesSlashesOnlyWhenAsked)
{
    const JSONValue value("a/b");
    EXPECT_EQ(value.jsonString(), "\"a/b\"");
    EXPECT_EQ(value.serialized({.escapeSlashes = true}), "\"a\\/b\"");
    // Both spellings of the slash read back as the same string, so the option changes the bytes
    // written but not the value.
    EXPECT_EQ(JSONValue::parse("\"a\\/b\""), value);
}

TEST(JSONValue, EscapesControlCharactersAndKeepsUnicode)
{
    struct Case
    {
        // A std::string, because one row contains a NUL byte. Its length of 18 is passed
        // explicitly; built from the bare literal, the string would end after "nul ".
        std::string text;
        const char *written;
    };
    const Case cases[] = {
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\n\t\r\b\f", R"("\n\t\r\b\f")"},
        {std::string("nul \0 unit \x1F del \x7F", 18), "\"nul \\u0000 unit \\u001f del \x7F\""},
        {"héllo — ✓ 😀", "\"héllo — ✓ 😀\""},
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
    };
    for (const auto &c : cases) {
        const JSONValue value(c.text);
        EXPECT_EQ(value.jsonString(), c.written);
        EXPECT_EQ(JSONValue::parse(value.jsonString()), value);
        EXPECT_EQ(JSONValue::parse(value.jsonString(true)), value);
    }
    EXPECT_EQ(JSONValue::parse(R"("\u00e9\ud83d\ude00")"), JSONValue("é😀"));
}

TEST(JSONValue, ReplacesBrokenUTF8SoTheOutputStaysReadable)
{
    // A multi-byte character cut short, a stray continuation byte, an overlong form and a
    // surrogate become U+FFFD instead of invalid JSON: one for each maximal subpart, as every
    // other reader of text replaces them (decodeUTF8Lossy).
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The number of replacements depends on how far the bytes could still have begun a valid
    // character. E2 80 is a proper start that was cut short, so it gives one U+FFFD. C0 can never
    // start a character, so C0 AF gives two. After ED the byte A0 is not allowed, so ED A0 80
    // gives three. Valid bytes after the damage, such as "(" or " ok", are kept.
    const Case cases[] = {
        {"ab\xE2\x80", "ab\xEF\xBF\xBD"},
        {"\xE2\x82(", "\xEF\xBF\xBD("},
        {"\xF0\x9F\x98 ok", "\xEF\xBF\xBD ok"},
        {"\x80x", "\xEF\xBF\xBDx"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        // The inputs are not valid UTF-8, so the trace prints them in a readable form when a row
        // fails.
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto written = JSONValue(c.text).jsonString();
        ASSERT_NO_THROW(JSONValue::parse(written)) << written;
        EXPECT_EQ(JSONValue::parse(written), JSONValue(c.expected));
        // Ties the writer to decodeUTF8Lossy(): if either one changes how it counts replacements,
        // this row fails.
        EXPECT_EQ(c.expected, decodeUTF8Lossy(c.text));
    }
}

TEST(JSONValue, BuildsSchemaFragments)
{
    EXPECT_EQ(JSONValue::prop("string", "The name"),
              JSONValue::object({{"type", "string"}, {"description", "The name"}}));
    // Empty arguments still write both "properties" and "required", so a reader finds the two keys
    // in either case.
    EXPECT_EQ(JSONValue::schema({}, {}).jsonString(),
              R"({"properties":{},"required":[],"type":"object"})");
    const auto schema = JSONValue::schema(
        {{"b", JSONValue::prop("number", "B")}, {"a", JSONValue::prop("string", "A")}}, {"b", "a"});
    // "required" is an array and keeps the caller's order, b before a, whereas the members of
    // "properties" come out sorted.
    EXPECT_EQ(*schema.find("required"), JSONValue::array({"b", "a"}));
    EXPECT_EQ(schema.find("properties")->objectPointer()->size(), 2u);
}

TEST(JSONValue, EqualValuesHashEqually)
{
    // Values that compare equal must hash equally, or hashed containers would hold duplicates.
    // Zero is the delicate case: 0.0 == -0.0 although their bits differ, so a hash of the raw bits
    // would break the rule.
    const std::pair<JSONValue, JSONValue> equal[] = {
        {1, 1.0},
        {0.0, -0.0},
        {JSONValue::parse(R"({"a":[1,{"b":null}],"c":"x"})"),
         JSONValue::object(
             {{"c", "x"}, {"a", JSONValue::array({1.0, JSONValue::object({{"b", nullptr}})})}})},
    };
    for (const auto &[a, b] : equal) {
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.hash(), b.hash());
    }
    // Equality compares the kind first, so 1, true and "1" are three different values.
    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue("1"), JSONValue(1));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    // Four insertions leave three entries, since 1 and 1.0 are the same number. The string "1" and
    // null stay separate.
    const std::unordered_set<JSONValue> set{JSONValue(1), JSONValue(1.0), JSONValue("1"),
                                            JSONValue()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(JSONValue, ReadsNumbersAsTheNearestDouble)
{
    // The expected values are C++ literals: the compiler rounds them exactly.
    struct Case
    {
        std::string text;
        double number;
    };
    // Most rows sit where rounding is decided. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one, 9007199254740992. The long fraction ending in 125 is
    // exactly 1 + 2^-53, a tie that goes to 1.0; ending in 126 it is just above the tie and goes
    // up. 2.4703282292062328e-324 is slightly more than half the smallest double, so it rounds up
    // to it and not to zero. A number that is too small becomes 0, while one that is too large is
    // refused.
    const Case cases[] = {
        {"0", 0.0},
        {"1E2", 100.0},
        {"-1.5e+3", -1500.0},
        {"9007199254740993", 9007199254740993.0}, // halfway between two doubles: to even
        {"18446744073709551615", 18446744073709551615.0},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"1" + std::string(300, '0'), 1e300},
        {"-" + std::string("98765432109876543210987654321"), -98765432109876543210987654321.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
        {"2.4703282292062328e-324", 4.9e-324},
        {"1e-400", 0.0},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
        {"0.30000000000000001665", 0.30000000000000001665},
    };
    for (const auto &c : cases) {
        const JSONValue value = JSONValue::parse(c.text);
        ASSERT_EQ(value.kind(), JSONValue::Kind::number) << c.text;
        // Compared exactly, with no tolerance: an error in the last bit has to fail.
        EXPECT_EQ(*value.doubleValue(), c.number) << c.text;
        // Inside a container and next to other tokens the same text reads the same.
        EXPECT_EQ(JSONValue::parse("[" + c.text + ",{\"n\":" + c.text + "}]"),
                  JSONValue::array({c.number, JSONValue::object({{"n", c.number}})}))
            << c.text;
    }
    // Zero keeps the sign only where the text is a fraction or has an exponent.
    struct Zero
    {
        const char *text;
        bool negative;
    };
    for (const Zero &zero : {Zero{"-0", false}, Zero{"0", false}, Zero{"-0.0", true},
                             Zero{"-0e0", true}, Zero{"0.0", false}}) {
        const auto number = JSONValue::parse(zero.text).doubleValue();
        ASSERT_TRUE(number.has_value()) << zero.text;
        // The sign bit is read directly because == treats 0.0 and -0.0 as equal and would pass for
        // either.
        EXPECT_EQ(std::signbit(*number), zero.negative) << zero.text;
    }
}

TEST(JSONValue, LongIntegersInsideStringsAndKeysStayText)
{
    // The same 30 digits appear as a key, a bare number, a string, and after an escaped quote
    // inside a string. Just the bare one may become a double; in the last place the \" has not
    // ended the string, so the digits are still text.
    const std::string digits = "123456789012345678901234567890";
    const auto value = JSONValue::parse("{\"" + digits + "\":[" + digits + ",\"" + digits +
                                        "\",\"a\\\"" + digits + "\"]}");
    EXPECT_EQ(value,
              JSONValue::object(
                  {{digits, JSONValue::array({1.2345678901234568e29, digits, "a\"" + digits})}}));
}

TEST(JSONValue, ReadsStringsAndMembersExactly)
{
    struct Case
    {
        std::string text;
        JSONValue expected;
    };
    // Besides the escapes, these rows cover whitespace around every token, members given out of
    // order and a string of 3 MiB, long enough to show up any limit on length or buffering.
    const Case cases[] = {
        {R"({"a":1,"a":2})", JSONValue::object({{"a", 2}})}, // a repeated key keeps the last
        {R"({"b":1,"a":{"c":[],"b":{}}})",
         JSONValue::object(
             {{"a", JSONValue::object({{"b", JSONValue::Object{}}, {"c", JSONValue::Array{}}})},
              {"b", 1}})},
        {R"("\u0000")", JSONValue(std::string(1, '\0'))},
        {R"("\ud83d\ude00 \u00e9 \/ \b\f\n\r\t")", JSONValue("😀 é / \b\f\n\r\t")},
        {"\"\xE2\x80\xA8 \x7F\"", JSONValue("\xE2\x80\xA8 \x7F")},
        {" \t\r\n[ true , false , null ] \t\r\n", JSONValue::array({true, false, nullptr})},
        {"\xEF\xBB\xBF{\"a\":\"b\"}", JSONValue::object({{"a", "b"}})}, // a byte-order mark
        {"\"" + std::string(3 << 20, 'x') + "\"", JSONValue(std::string(3 << 20, 'x'))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JSONValue::parse(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(JSONValue, RefusesEveryMalformedFormWithTheReason)
{
    struct Case
    {
        std::string text;
        const char *reason; // a part of the message
    };
    // 600 open objects with an overflowing number at the bottom. The 513th level already breaks
    // the depth limit, so the message must name 512 and not the number.
    const std::string deepNumber = [] {
        std::string text;
        for (int i = 0; i < 600; ++i)
            text += "{\"a\":";
        return text + "1e400";
    }();
    // When a text has two faults, the earlier one gives the reason: "[01, 1e400]" is malformed,
    // while "[1e400, 01]" is an unsupported value. The rows with a NUL byte pass their length
    // explicitly, because the string would otherwise end before it and the text would be valid.
    const Case cases[] = {
        // Numbers.
        {"-", "not valid JSON"},
        {"--1", "not valid JSON"},
        {"+1", "not valid JSON"},
        {"1.", "not valid JSON"},
        {".5", "not valid JSON"},
        {"1e", "not valid JSON"},
        {"1e+", "not valid JSON"},
        {"0x10", "not valid JSON"},
        {"1.5e3.2", "not valid JSON"},
        {"[-]", "not valid JSON"},
        {"Infinity", "not valid JSON"},
        {"[-Infinity]", "not valid JSON"},
        {"[01, 1e400]", "not valid JSON"},
        {"[1e400, 01]", "Unsupported JSON value"},
        {R"({"a":[1,{"b":-1e309}]})", "Unsupported JSON value"},
        {"[123456789012345678901234567890, 1.]", "not valid JSON"},
        {"[123456789012345678901234567890", "not valid JSON"},
        {"[123456789012345678901234567890 2]", "not valid JSON"},
        {"-" + std::string(400, '9'), "Unsupported JSON value"},
        // Structure and words.
        {"[1 2]", "not valid JSON"},
        {R"({"a":1,})", "not valid JSON"},
        {R"({"a":1 "b":2})", "not valid JSON"},
        {R"(["a":1])", "not valid JSON"},
        {"{1:2}", "not valid JSON"},
        {"[true false]", "not valid JSON"},
        {"nul", "not valid JSON"},
        {"truex", "not valid JSON"},
        {" ", "not valid JSON"},
        {"\xEF\xBB\xBF", "not valid JSON"},
        // Nothing may follow the value, a NUL byte included.
        {std::string("[1]\0", 4), "not valid JSON"},
        {std::string("1\0junk", 6), "not valid JSON"},
        // Strings: lone surrogates, bytes that are not UTF-8, unescaped control characters.
        {R"("\ud800")", "not valid JSON"},
        {R"("\udc00")", "not valid JSON"},
        {R"("\ud800\u0041")", "not valid JSON"},
        {R"("\x")", "not valid JSON"},
        {"\"\xED\xA0\x80\"", "not valid JSON"},
        {"\"\xC0\xAF\"", "not valid JSON"},
        {"\"\xE2\x80\"", "not valid JSON"},
        {"\"a\nb\"", "not valid JSON"},
        {"\"a\tb\"", "not valid JSON"},
        // Nesting beyond the limit counts before what lies deeper.
        {deepNumber, "512"},
        {std::string(600, '[') + "01", "512"},
    };
    for (const auto &c : cases) {
        // Text that is wrongly accepted gives "(parsed)", which contains no reason, so this one
        // search covers both a missing error and a wrong one.
        const auto message = parseError(c.text);
        EXPECT_NE(message.find(c.reason), std::string::npos)
            << c.text.substr(0, 60) << " gave: " << message;
    }
}

TEST(JSONValue, ThreadsParseAtTheSameTime)
{
    // Each thread reads its own documents, small and large, valid and not, over and over.
    constexpr int kThreads = 4;
    // One slot per thread, sized before the threads start. Each thread writes to its own element
    // and the vector never grows, so no lock is needed.
    std::vector<std::string> failures(kThreads);
    {
        // The inner block is what makes the threads finish: destroying a std::jthread joins it, so
        // the slots are read below after the last write. The vector of failures is declared
        // outside and therefore outlives the threads that refer to it.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it while
            // the threads run.
            threads.emplace_back([t, &failures] {
                const JSONValue small = JSONValue::object({{"thread", t}, {"text", "x"}});
                const JSONValue large =
                    JSONValue::array({t, std::string(size_t(1 << 20) + size_t(t), 'a' + t)});
                // Length and letter both depend on the thread: thread 2 has 1048578 times 'c'. If
                // parses mixed up their data, the comparison would show it.
                for (int i = 0; i < 50; ++i) {
                    if (JSONValue::parse(small.jsonString()) != small ||
                        JSONValue::parse(large.jsonString()) != large ||
                        parseError("[" + std::to_string(t) + ",]") == "(parsed)")
                        failures[size_t(t)] = "thread " + std::to_string(t) + " read wrongly";
                }
            });
        }
    }
    for (const auto &failure : failures)
        EXPECT_EQ(failure, "");
}

TEST(JSONValue, EscapesAtEveryPositionOfALongString)
{
    // Long strings are scanned several bytes at a time; whatever needs escaping or repair must
    // be found wherever it falls.
    struct Case
    {
        std::string piece;
        std::string written;
        std::string writtenWithSlashes;
    };
    // The rows include both sides of each border: 0x1F is escaped but the space, 0x20, is not, and
    // 0x7F is left alone. The slash is the one row whose two written forms differ. A lone C3 and a
    // lone 80 are an unfinished and a stray byte, and each becomes one U+FFFD.
    const Case cases[] = {
        {"\"", "\\\"", "\\\""},
        {"\\", "\\\\", "\\\\"},
        {"\n", "\\n", "\\n"},
        {"\x01", "\\u0001", "\\u0001"},
        {"\x1F", "\\u001f", "\\u001f"},
        {std::string(1, '\0'), "\\u0000", "\\u0000"},
        {"\x7F", "\x7F", "\x7F"},
        {" ", " ", " "},
        {"/", "/", "\\/"},
        {"é", "é", "é"},
        {"😀", "😀", "😀"},
        {"\xC3", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        // The piece moves from the first position to the last while 17 plain letters surround it,
        // so it falls at every offset of an 8-byte or 16-byte step, and also just past one. At 17
        // nothing follows it, which tests a broken character at the very end.
        for (size_t at = 0; at <= 17; ++at) {
            const std::string before(at, 'a'), after(17 - at, 'b');
            const JSONValue value(before + c.piece + after);
            EXPECT_EQ(value.jsonString(), "\"" + before + c.written + after + "\"")
                << c.written << " at " << at;
            EXPECT_EQ(value.serialized({.escapeSlashes = true}),
                      "\"" + before + c.writtenWithSlashes + after + "\"")
                << c.written << " at " << at;
        }
    }
}

TEST(JSONValue, TextWriterWritesWhatTheValueWrites)
{
    const JSONValue inner = JSONValue::object(
        {{"list", JSONValue::array({1, 2.5, "x/y", nullptr, true, JSONValue::Object{}})},
         {"empty", JSONValue::Array{}}});
    std::string out;
    // The writer keeps a reference to the string and appends to it, so the string must outlive the
    // writer.
    JSONTextWriter writer(out);
    writer.beginArray();
    writer.beginObject();
    // Keys go in as a, b, c, d because the writer does not sort: the caller has to supply the
    // order in which a JSONValue would store them.
    writer.key("a");
    writer.value(inner);
    writer.key("b");
    writer.beginArray();
    writer.endArray();
    writer.key("c");
    writer.number(-0.0);
    writer.key("d");
    writer.string("q\"\n");
    writer.endObject();
    // The elements after the closed object test the comma handling: a separator is needed after a
    // container ends, but not before the first element or inside an empty container.
    writer.null();
    writer.boolean(false);
    writer.number(1e16);
    writer.beginObject();
    writer.endObject();
    writer.endArray();
    const JSONValue same = JSONValue::array(
        {JSONValue::object({{"a", inner}, {"b", JSONValue::Array{}}, {"c", -0.0}, {"d", "q\"\n"}}),
         nullptr, false, 1e16, JSONValue::Object{}});
    EXPECT_EQ(out, same.jsonString());

    std::string refused;
    JSONTextWriter nan(refused);
    // Unlike jsonString(), which falls back to "null", the writer throws, both for a bare number
    // and for one inside a value.
    EXPECT_THROW(nan.number(std::numeric_limits<double>::infinity()), JSONError);
    EXPECT_THROW(nan.value(JSONValue::array({kNaN})), JSONError);
}
