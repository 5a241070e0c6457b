#include "OndrixCore/Foundation/JSONDocument.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// What reading `text` gives: the value, or the error's text.
template <typename Read> std::variant<JSONValue, std::string> outcome(Read read)
{
    try {
        return read();
    } catch (const JSONError &error) {
        return error.description();
    }
}

} // namespace

TEST(JSONDocument, ReadsEveryTextAsJSONValueParseDoes)
{
    const std::string deep = std::string(513, '[') + std::string(513, ']');
    const std::string large = "[\"" + std::string(300'000, 'a') + "\", 1]"; // past the kept size
    const char *texts[] = {
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})",
        R"({"b":1,"a":[true,false,null,-0.0,1e-7,2.5],"c":{"d":"\u00e9\ud83d\ude00"}})",
        R"({"a":1,"a":2})",               // the last of a repeated key
        "\xEF\xBB\xBF{\"bom\":true}",     // a byte-order mark is no part of the value
        "123456789012345678901234567890", // beyond 64 bits: read as a double
        R"({"n":18446744073709551615,"m":-9223372036854775808})",
        "  \"scalar\"  ",
        "1e400",      // beyond a double
        "{\"a\":1,}", // malformed
        "\"\xFF\"",   // not UTF-8
        "[1] [2]",    // something after the value
        "",
        deep.c_str(),
        large.c_str(),
    };
    JSONDocument document; // one document reads them all, in turn
    for (const char *text : texts) {
        SCOPED_TRACE(std::string(text).substr(0, 60));
        EXPECT_EQ(outcome([&] { return document.parse(text).value(); }),
                  outcome([&] { return JSONValue::parse(text); }));
    }
}

TEST(JSONDocument, ReadsMembersInPlaceByTheValuesRules)
{
    JSONDocument document;
    const JSONDocument::Value root = document.parse(
        R"({"s":"text","s":"last","n":2.9,"neg":-2.9,"big":1e300,"u":18446744073709551615,
            "i":-9223372036854775808,"q":"7","list":[10,"x"],"nil":null,"obj":{"k":"v"}})");
    EXPECT_EQ(root.kind(), JSONValue::Kind::object);
    EXPECT_EQ(root.string("s"), "last");
    EXPECT_EQ(root.integer("n"), 2); // truncated toward zero
    EXPECT_EQ(root.integer("neg"), -2);
    EXPECT_EQ(root.integer("big"), std::nullopt); // outside 64 bits
    EXPECT_EQ(root.integer("u"), std::nullopt);   // 2^64 - 1 as a double is 2^64
    EXPECT_EQ(root.integer("i"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(root.find("u")->doubleValue(), 18446744073709551616.0);
    EXPECT_EQ(root.integer("q"), std::nullopt); // no conversion between kinds
    EXPECT_EQ(root.string("n"), std::nullopt);
    EXPECT_EQ(root.string("missing"), std::nullopt);
    EXPECT_TRUE(root.find("nil")->isNull());
    EXPECT_EQ(root.find("obj")->string("k"), "v");
    EXPECT_EQ(root.find("obj")->value(), JSONValue::object({{"k", "v"}}));

    const JSONDocument::Value list = *root.find("list");
    EXPECT_EQ(list.arraySize(), 2u);
    EXPECT_EQ(list.at(0)->intValue(), 10);
    EXPECT_EQ(list.at(1)->stringValue(), "x");
    EXPECT_EQ(list.at(2), std::nullopt);
    EXPECT_EQ(list.find("s"), std::nullopt); // not an object
    EXPECT_EQ(root.at(0), std::nullopt);     // not an array
    EXPECT_EQ(root.arraySize(), 0u);

    const std::string_view keys[] = {"obj", "s", "none"};
    std::optional<JSONDocument::Value> found[3];
    root.findEach(keys, found);
    EXPECT_EQ(found[0]->value(), JSONValue::object({{"k", "v"}}));
    EXPECT_EQ(found[1]->stringValue(), "last");
    EXPECT_EQ(found[2], std::nullopt);
}
