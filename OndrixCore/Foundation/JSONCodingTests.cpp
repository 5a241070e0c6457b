/*
 * Checks that a record type survives conversion to JSONValue and back, and pins the exact errors
 * when it does not. The JSONCoder specialization for Reminder supplies both directions, and
 * toJSON, fromJSON, JSONValue::from and decode are all run on it. Most record tests start from
 * sampleReminder(), then alter one member of the record or of its JSON. The remaining tests call
 * the date, integer and member readers directly, without a record.
 */
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ondrix;

namespace {

struct Reminder
{
    UUID id;
    std::string title;
    Date due;
    int64_t count = 0;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::map<std::string, JSONValue> extra;

    // Compares member by member, so the round-trip tests notice a member that encode or decode
    // drops.
    bool operator==(const Reminder &) const = default;
};

} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses ondrix. It also has to come before the first use that would instantiate
// JSONCoder<Reminder>. The key strings in encode and decode must match, or a round trip fails.
template <> struct ondrix::JSONCoder<Reminder>
{
    static JSONValue encode(const Reminder &value, DateCoding dates)
    {
        JSONValue::Object object;
        encodeMember(object, "id", value.id, dates);
        encodeMember(object, "title", value.title, dates);
        encodeMember(object, "due", value.due, dates);
        encodeMember(object, "count", value.count, dates);
        // An empty optional adds no key at all, rather than a null member.
        encodeMember(object, "note", value.note, dates);
        encodeMember(object, "tags", value.tags, dates);
        encodeMember(object, "extra", value.extra, dates);
        return object;
    }
    static Reminder decode(const JSONValue &json, DateCoding dates)
    {
        const auto &object = requireObject(json);
        // Braced initializers are evaluated left to right, so with several bad members the first
        // in this order is the one reported: an empty object fails on 'id'. The order must also
        // follow the field order of Reminder.
        return Reminder{decodeMember<UUID>(object, "id", dates),
                        requireString(object, "title"),
                        requireDate(object, "due", dates),
                        requireInt(object, "count"),
                        optionalString(object, "note"),
                        decodeMember<std::vector<std::string>>(object, "tags", dates),
                        decodeMember<std::map<std::string, JSONValue>>(object, "extra", dates)};
    }
};

namespace {

// The values are picked to be checkable: 1740821400 is 2025-03-01T09:30:00Z in seconds since 1970,
// and the lowercase UUID shows that encoding writes uppercase.
Reminder sampleReminder()
{
    return Reminder{*UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                    "Call / write",
                    Date{1740821400},
                    3,
                    "soon",
                    {"a", "b"},
                    {{"k", JSONValue::array({1, "x"})}}};
}

// Returns a marker when decoding succeeds, so an error that fails to appear shows up as a text
// mismatch. Exceptions other than DecodingError pass through and fail the test.
std::string decodingError(const JSONValue &json)
{
    try {
        fromJSON<Reminder>(json);
    } catch (const DecodingError &error) {
        return error.description();
    }
    return "(decoded)";
}

} // namespace

TEST(JSONCoding, RecordsRoundTripInBothDateCodings)
{
    const Reminder reminder = sampleReminder();
    for (auto dates : {DateCoding::iso8601, DateCoding::referenceSeconds}) {
        const JSONValue json = toJSON(reminder, dates);
        EXPECT_EQ(fromJSON<Reminder>(json, dates), reminder);
        // Goes through text as well, since the reminder must survive writing and parsing, not just
        // the in-memory value.
        EXPECT_EQ(fromJSON<Reminder>(JSONValue::parse(json.jsonString()), dates), reminder);
    }
    // With no coding given, toJSON writes dates as ISO 8601 text.
    const JSONValue files = toJSON(reminder);
    EXPECT_EQ(*files.find("due"), JSONValue("2025-03-01T09:30:00Z"));
    EXPECT_EQ(*files.find("id"), JSONValue("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

    // JSONValue::from / decode use seconds since 2001.
    const JSONValue value = JSONValue::from(reminder);
    EXPECT_EQ(*value.find("due"), JSONValue(1740821400 - Date::kReferenceDateOffset));
    EXPECT_EQ(value.decode<Reminder>(), reminder);
}

TEST(JSONCoding, AbsentOptionalsAreLeftOutAndReadBackFromAbsentOrNull)
{
    Reminder reminder = sampleReminder();
    reminder.note.reset();
    JSONValue json = toJSON(reminder);
    // A null pointer means the key is absent; a member holding null would give a pointer to a null
    // value.
    EXPECT_EQ(json.find("note"), nullptr);
    EXPECT_EQ(fromJSON<Reminder>(json), reminder);
    json.set("note", nullptr);
    EXPECT_EQ(fromJSON<Reminder>(json), reminder);

    // At the top level there is no key to leave out, so an empty optional becomes null itself.
    EXPECT_EQ(toJSON(std::optional<int>()), JSONValue());
    EXPECT_EQ(fromJSON<std::optional<int>>(JSONValue()), std::nullopt);
    EXPECT_EQ(fromJSON<std::optional<int>>(JSONValue(4)), 4);
}

TEST(JSONCoding, DatesAreWrittenWithWholeSeconds)
{
    // The fraction is dropped, not rounded: 0.75 would otherwise carry the text to 09:30:01.
    // Reference seconds keep theirs, as 12.5 below shows.
    const Date date{1740821400.75};
    EXPECT_EQ(encodeDate(date, DateCoding::iso8601), JSONValue("2025-03-01T09:30:00Z"));
    EXPECT_EQ(decodeDate(encodeDate(date, DateCoding::iso8601), DateCoding::iso8601),
              Date{1740821400});
    EXPECT_EQ(encodeDate(Date::fromReferenceDate(12.5), DateCoding::referenceSeconds),
              JSONValue(12.5));
    EXPECT_THROW(decodeDate(JSONValue("yesterday"), DateCoding::iso8601), DecodingError);
    // Neither coding falls back to the other: a number is refused as ISO 8601, and date text is
    // refused as reference seconds.
    EXPECT_THROW(decodeDate(JSONValue(12), DateCoding::iso8601), DecodingError);
    EXPECT_THROW(decodeDate(JSONValue("2025-03-01T09:30:00Z"), DateCoding::referenceSeconds),
                 DecodingError);
}

TEST(JSONCoding, DecodingErrorsNameTheKey)
{
    const JSONValue good = toJSON(sampleReminder());
    struct Case
    {
        const char *key;
        JSONValue value; // null in `remove` means: take the key out
        bool remove;
        const char *message;
    };
    // A null title that is present is a wrong type, not a missing key. A bad element, such as the
    // 1 in tags, is reported under the member's key without its index.
    const Case cases[] = {
        {"title", {}, true, "Missing key 'title'."},
        {"due", {}, true, "Missing key 'due'."},
        {"title", 5, false, "Wrong type for key 'title'."},
        {"title", {}, false, "Wrong type for key 'title'."},
        {"count", "3", false, "Wrong type for key 'count'."},
        {"note", true, false, "Wrong type for key 'note'."},
        {"tags", JSONValue::array({"a", 1}), false, "Wrong type for key 'tags'."},
        {"extra", "x", false, "Wrong type for key 'extra'."},
        {"id", "not-a-uuid", false,
         "Invalid value for key 'id': Attempted to decode UUID from invalid UUID string."},
        {"due", "2025-03-01", false,
         "Invalid value for key 'due': Expected date string to be ISO8601-formatted."},
        {"count", 2.5, false, "Invalid value for key 'count': The number 2.5 is not an integer."},
        {"count", 1e300, false,
         "Invalid value for key 'count': The number 1e+300 does not fit in an integer."},
    };
    for (const auto &c : cases) {
        // Each case alters a fresh copy, so exactly one member is at fault and the order of
        // decoding cannot hide it.
        JSONValue json = good;
        if (c.remove)
            json.objectPointer()->erase(c.key);
        else
            json.set(c.key, c.value);
        EXPECT_EQ(decodingError(json), c.message) << c.key;
    }
    EXPECT_EQ(decodingError(JSONValue()), "Expected an object.");
    EXPECT_EQ(decodingError(JSONValue::Object{}), "Missing key 'id'.");
}

TEST(JSONCoding, IntegersAreCheckedBeforeConversion)
{
    struct Case
    {
        double number;
        bool fitsInt64;
        bool fitsInt;
    };
    // The limits are tested on both sides: 2147483647 fits an int and 2147483648 does not. 2^63 is
    // the first double past int64_t, while -2^63 still fits. 0.5 is refused here, whereas
    // JSONValue::intValue() would truncate it to 0.
    const Case cases[] = {
        {0, true, true},
        {-2147483648.0, true, true},
        {2147483647.0, true, true},
        {2147483648.0, true, false},
        {-2147483649.0, true, false},
        {-9223372036854775808.0, true, false},
        {9223372036854775808.0, false, false},
        {1e300, false, false},
        {-1e300, false, false},
        {0.5, false, false},
        {std::numeric_limits<double>::infinity(), false, false},
        {std::numeric_limits<double>::quiet_NaN(), false, false},
    };
    for (const auto &c : cases) {
        const JSONValue json(c.number);
        // The cast to the expected integer is made only when the number fits, because converting
        // an out-of-range double is undefined.
        if (c.fitsInt64)
            EXPECT_EQ(fromJSON<int64_t>(json), static_cast<int64_t>(c.number)) << c.number;
        else
            EXPECT_THROW(fromJSON<int64_t>(json), DecodingError) << c.number;
        if (c.fitsInt)
            EXPECT_EQ(fromJSON<int>(json), static_cast<int>(c.number)) << c.number;
        else
            EXPECT_THROW(fromJSON<int>(json), DecodingError) << c.number;
    }
}

TEST(JSONCoding, ValuesWithNonFiniteNumbersCannotPassThroughJSONText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The error is a JSONError, not a DecodingError, so a caller catching only the latter would
    // miss it.
    EXPECT_THROW(JSONValue::from(std::vector<double>{1, nan}), JSONError);
    EXPECT_THROW(JSONValue::array({nan}).decode<std::vector<double>>(), JSONError);
    EXPECT_EQ(JSONValue::from(std::vector<double>{1, 2}), JSONValue::array({1, 2}));
}

TEST(JSONCoding, MemberReadersTakeAnObjectOrAValueHoldingOne)
{
    const JSONValue json = JSONValue::object({{"a", 1}, {"b", nullptr}});
    EXPECT_EQ(requireInt(json, "a"), 1);
    EXPECT_EQ(requireInt(*json.objectPointer(), "a"), 1);
    // A null member counts as present for requireMember but as absent for optionalMember.
    EXPECT_EQ(requireMember(json, "b"), JSONValue());
    EXPECT_EQ(optionalMember(json, "b"), std::nullopt);
    EXPECT_EQ(optionalInt(json, "missing"), std::nullopt);
    // A value that is not an object raises an error instead of reading as one without the key.
    EXPECT_THROW(requireInt(JSONValue::array({1}), "a"), DecodingError);
}
