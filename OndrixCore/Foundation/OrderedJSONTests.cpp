/*
 * Compares the ordered writer with JSONValue's own, which sorts keys: on sorted members the two
 * texts must be identical, and on unsorted ones the given order must survive. Parsing the text
 * back and refusing NaN complete the checks.
 */
#include "OndrixCore/Foundation/OrderedJSON.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ondrix;

namespace {

// Members already in ascending key order, so JSONValue writes them in the same order: the two
// writers must then agree byte for byte, nested values and escapes included.
const OrderedJSONObject kSorted{
    {"a", "line\nbreak \"quoted\" \\ / é \x01"},
    {"b", 3},
    {"c", JSONValue::array({1.5, JSONValue::object({{"x", nullptr}, {"y", true}}), "z"})},
    {"d", JSONValue::object({})},
    {"e", JSONValue::array({})},
};

// Rebuilds the object as a JSONValue, which drops the insertion order and so gives a reference for
// both text and content.
JSONValue asValue(const OrderedJSONObject &object)
{
    JSONValue value = JSONValue::object({});
    for (const auto &[key, member] : object.members())
        value.set(key, member);
    return value;
}

} // namespace

TEST(OrderedJSON, WritesWhatJSONValueWritesWhenTheKeysAreSorted)
{
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty);
        EXPECT_EQ(kSorted.jsonString(pretty), asValue(kSorted).jsonString(pretty));
        const JSONValue array = JSONValue::array({asValue(kSorted), asValue(kSorted)});
        EXPECT_EQ(orderedJSONString({kSorted, kSorted}, pretty), array.jsonString(pretty));
        // An empty object inside an array: the array still opens an indented line for it, while
        // the object itself stays "{}".
        EXPECT_EQ(orderedJSONString({OrderedJSONObject{}}, pretty),
                  JSONValue::array({JSONValue::object({})}).jsonString(pretty));
    }
    EXPECT_EQ(orderedJSONString({}), "[]");
}

TEST(OrderedJSON, KeepsTheKeysInTheOrderGiven)
{
    OrderedJSONObject record;
    record.add("name", "b").add("status", "pass").add("detail", "");
    EXPECT_EQ(record.jsonString(),
              "{\n  \"name\" : \"b\",\n  \"status\" : \"pass\",\n  \"detail\" : \"\"\n}");
    EXPECT_EQ(orderedJSONString({record}, false), R"([{"name":"b","status":"pass","detail":""}])");
    // What it writes reads back as the same members.
    const JSONValue back = JSONValue::parse(orderedJSONString({record, kSorted}));
    // Compares content only, since parsing into JSONValue loses the order; the text comparisons
    // above are what check it.
    EXPECT_EQ(*back.at(0), asValue(record));
    EXPECT_EQ(*back.at(1), asValue(kSorted));
}

TEST(OrderedJSON, RefusesNumbersJSONCannotHold)
{
    const OrderedJSONObject record{{"n", std::numeric_limits<double>::quiet_NaN()}};
    // Tried through both entry points, because the error must also pass out of the array writer.
    EXPECT_THROW(record.jsonString(), JSONError);
    EXPECT_THROW(orderedJSONString({record}), JSONError);
}
