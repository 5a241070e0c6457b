/*
 * Checks how blocks, tool result items and messages turn into JSON, and how blocks are read back.
 * Most block cases sit in tables that pair a block with its exact serialised text or with the
 * block expected from a given input. Expected texts list their keys in sorted order, because
 * comparisons are made on the serialised string. The remaining tests cover raw blocks passing
 * through unchanged, the small accessors, roles, and equality together with hashing.
 */
#include "OndrixCore/Anthropic/ContentBlock.h"
#include "OndrixCore/Anthropic/MessageParam.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A malformed literal throws, which gtest reports as a failure of the test that called this.
JSONValue parse(const char *text)
{
    return JSONValue::parse(text);
}

} // namespace

// Each block's wire form, and what reading that wire form gives back.
TEST(ContentBlock, WritesEveryKindAndReadsItBack)
{
    // Written with "type" first on purpose or not, the order is not kept: the expected text below
    // has "cited_text" first, since objects sort their keys.
    const JSONValue citation =
        parse(R"({"type":"char_location","cited_text":"x","start_char_index":0})");
    struct Case
    {
        const char *name;
        ContentBlock block;
        const char *wire;
        // Kept apart from `block` because a round trip does not always return the same case: a
        // tool result comes back raw, and an empty citations array comes back as nullopt.
        ContentBlock readBack;
    };
    // The block with an empty citations array is not equal to ContentBlock::text("hi") before
    // writing, as an optional holding an empty array differs from nullopt. Both have the same wire
    // form, so after reading they are equal.
    const Case cases[] = {
        {"text", ContentBlock::text("hello"), R"({"text":"hello","type":"text"})",
         ContentBlock::text("hello")},
        {"text with citations", ContentBlock::text("hi", JSONValue::Array{citation}),
         R"({"citations":[{"cited_text":"x","start_char_index":0,"type":"char_location"}],"text":"hi","type":"text"})",
         ContentBlock::text("hi", JSONValue::Array{citation})},
        {"text with empty citations", ContentBlock::text("hi", JSONValue::Array{}),
         R"({"text":"hi","type":"text"})", ContentBlock::text("hi")},
        {"image", ContentBlock::image("iVBORw0KGgo=", "image/png"),
         R"({"source":{"data":"iVBORw0KGgo=","media_type":"image/png","type":"base64"},"type":"image"})",
         ContentBlock::image("iVBORw0KGgo=", "image/png")},
        {"thinking", ContentBlock::thinking("Let me see.", "EqQBCgIYAh=="),
         R"({"signature":"EqQBCgIYAh==","thinking":"Let me see.","type":"thinking"})",
         ContentBlock::thinking("Let me see.", "EqQBCgIYAh==")},
        {"redacted thinking", ContentBlock::redactedThinking("EmwKAhgB"),
         R"({"data":"EmwKAhgB","type":"redacted_thinking"})",
         ContentBlock::redactedThinking("EmwKAhgB")},
        {"tool use", ContentBlock::toolUse("toolu_1", "bash", parse(R"({"command":"ls /tmp"})")),
         R"({"id":"toolu_1","input":{"command":"ls /tmp"},"name":"bash","type":"tool_use"})",
         ContentBlock::toolUse("toolu_1", "bash", parse(R"({"command":"ls /tmp"})"))},
        {"tool use in a toolset",
         ContentBlock::toolUse("toolu_2", "left_click", parse(R"({"coordinate":[10,20]})"),
                               "computer"),
         R"({"id":"toolu_2","input":{"coordinate":[10,20]},"name":"left_click","toolset_name":"computer","type":"tool_use"})",
         ContentBlock::toolUse("toolu_2", "left_click", parse(R"({"coordinate":[10,20]})"),
                               "computer")},
        {"tool result",
         ContentBlock::toolResult("toolu_1", {ToolResultContent::makeText("ok"),
                                              ToolResultContent::makeImage("AAAA", "image/jpeg")}),
         R"({"content":[{"text":"ok","type":"text"},{"source":{"data":"AAAA","media_type":"image/jpeg","type":"base64"},"type":"image"}],"tool_use_id":"toolu_1","type":"tool_result"})",
         ContentBlock::raw(parse(
             R"({"content":[{"text":"ok","type":"text"},{"source":{"data":"AAAA","media_type":"image/jpeg","type":"base64"},"type":"image"}],"tool_use_id":"toolu_1","type":"tool_result"})"))},
        {"failed tool result with no content",
         ContentBlock::toolResult("toolu_3", {}, true, "computer"),
         R"({"content":[],"is_error":true,"tool_use_id":"toolu_3","toolset_name":"computer","type":"tool_result"})",
         ContentBlock::raw(parse(
             R"({"content":[],"is_error":true,"tool_use_id":"toolu_3","toolset_name":"computer","type":"tool_result"})"))},
        {"server tool use",
         ContentBlock::raw(parse(
             R"({"type":"server_tool_use","id":"srvtoolu_1","name":"web_search","input":{"query":"q"}})")),
         R"({"id":"srvtoolu_1","input":{"query":"q"},"name":"web_search","type":"server_tool_use"})",
         ContentBlock::raw(parse(
             R"({"type":"server_tool_use","id":"srvtoolu_1","name":"web_search","input":{"query":"q"}})"))},
        {"array", ContentBlock::raw(parse("[1,2]")), "[1,2]", ContentBlock::raw(parse("[1,2]"))},
        {"object without type", ContentBlock::raw(parse(R"({"text":"x"})")), R"({"text":"x"})",
         ContentBlock::raw(parse(R"({"text":"x"})"))},
    };
    for (const Case &c : cases) {
        // Names the table row in the failure messages of the three checks below.
        SCOPED_TRACE(c.name);
        const JSONValue wire = c.block.json();
        // Compares serialised text, so key order and left-out members count as well as values.
        EXPECT_EQ(wire.jsonString(), c.wire);
        EXPECT_EQ(ContentBlock::fromJSON(wire), c.readBack);
        // Holds even where the case changes: a tool result read back as raw must still write the
        // same value, so a second trip adds and loses nothing.
        EXPECT_EQ(ContentBlock::fromJSON(wire).json(), wire);
    }
}

// Incomplete or oddly typed input must still give a block. Within a modelled type bad strings
// become defaults; an image without base64 data, or a value without a string type, stays raw.
TEST(ContentBlock, ReadsLenientlyWithDefaults)
{
    struct Case
    {
        const char *wire;
        ContentBlock expected;
    };
    // The three tool_use rows tell the input cases apart: missing gives {}, 5 stays 5, and null
    // stays null. A toolset_name of 3 is no string and reads as none. An image without a media
    // type falls back to "image/png", even when its data is missing too.
    const Case cases[] = {
        {R"({"type":"text"})", ContentBlock::text("")},
        {R"({"type":"text","text":5,"citations":[]})", ContentBlock::text("")},
        {R"({"type":"text","text":"a","citations":{"x":1}})", ContentBlock::text("a")},
        {R"({"type":"image","source":{"type":"base64","data":"AAAA"}})",
         ContentBlock::image("AAAA", "image/png")},
        {R"({"type":"image","source":{"type":"base64"}})", ContentBlock::image("", "image/png")},
        {R"({"type":"image","source":{"type":"url","url":"https://example.com/a.png"}})",
         ContentBlock::raw(parse(
             R"({"type":"image","source":{"type":"url","url":"https://example.com/a.png"}})"))},
        {R"({"type":"image"})", ContentBlock::raw(parse(R"({"type":"image"})"))},
        {R"({"type":"thinking"})", ContentBlock::thinking("", "")},
        {R"({"type":"redacted_thinking","data":7})", ContentBlock::redactedThinking("")},
        {R"({"type":"tool_use","id":"t","name":"n"})",
         ContentBlock::toolUse("t", "n", JSONValue(JSONValue::Object{}))},
        {R"({"type":"tool_use","id":"t","name":"n","input":5,"toolset_name":3})",
         ContentBlock::toolUse("t", "n", JSONValue(5))},
        {R"({"type":"tool_use","input":null})", ContentBlock::toolUse("", "", JSONValue())},
        {R"({"type":7,"text":"x"})", ContentBlock::raw(parse(R"({"type":7,"text":"x"})"))},
        {"42", ContentBlock::raw(JSONValue(42))},
    };
    // The input is added to the message because the rows have no names.
    for (const Case &c : cases)
        EXPECT_EQ(ContentBlock::fromJSON(parse(c.wire)), c.expected) << c.wire;
}

// A block the system does not model must reach the provider again exactly as it came: the
// stored value is the block, so its serialised form equals that of the value read.
TEST(ContentBlock, RawBlocksSerialiseToTheSameBytes)
{
    // The literal has spaces and unsorted keys, plus non-ASCII text, slashes, a null and a
    // fraction, which are the places where rewriting could alter a value.
    const char *wire =
        R"({"type": "web_search_tool_result", "tool_use_id": "srvtoolu_1", "content": [{"type": "web_search_result", "title": "Ünïcödé — “quotes”", "url": "https://example.com/a?b=c&d=/e", "encrypted_content": "Ev0DCioIAxgCIiQ3NmU4ZmI4OC1k+/=", "page_age": null, "score": 0.125, "rank": 3}]})";
    // The checks compare with this parsed value serialised again, not with the literal, whose
    // spacing and key order parsing does not keep.
    const JSONValue read = parse(wire);
    const ContentBlock block = ContentBlock::fromJSON(read);
    // An assertion that stops the test, as the comparisons below are about raw blocks only.
    ASSERT_EQ(block.kind(), ContentBlock::Kind::raw);
    EXPECT_EQ(block.json().jsonString(), read.jsonString());
    // Repeats the check one level up: placed in a message, the block must appear in "content" just
    // as it was read.
    const MessageParam message{Role::assistant, {block}};
    EXPECT_EQ(message.json().jsonString(),
              JSONValue::object({{"role", "assistant"}, {"content", JSONValue::array({read})}})
                  .jsonString());
}

TEST(ContentBlock, RawTypeAndTextValue)
{
    // The {} passed as input is a default JSONValue, which is null, not an empty object; it has no
    // effect on the type.
    EXPECT_EQ(ContentBlock::toolUse("t", "n", {}).rawType(), "tool_use");
    EXPECT_EQ(ContentBlock::redactedThinking("d").rawType(), "redacted_thinking");
    // For raw blocks the name is looked up in the stored value, so one with no "type" member to
    // find, such as the number 3, gives nullopt.
    EXPECT_EQ(ContentBlock::raw(parse(R"({"type":"server_tool_use"})")).rawType(),
              "server_tool_use");
    EXPECT_EQ(ContentBlock::raw(JSONValue(3)).rawType(), std::nullopt);
    EXPECT_EQ(ContentBlock::text("a").textValue(), "a");
    // Thinking also holds readable text, but textValue() answers for text blocks alone.
    EXPECT_EQ(ContentBlock::thinking("a", "s").textValue(), std::nullopt);
}

TEST(ToolResultContent, WireFormAndBlock)
{
    EXPECT_EQ(wireJSON(ToolResultContent::makeText("x")).jsonString(),
              R"({"text":"x","type":"text"})");
    // The item and the block are made from the same data, so the wire form and the converted block
    // can each be compared with the block's own.
    const ToolResultContent image = ToolResultContent::makeImage("AAAA", "image/png");
    EXPECT_EQ(wireJSON(image), ContentBlock::image("AAAA", "image/png").json());
    EXPECT_EQ(asContentBlock(image), ContentBlock::image("AAAA", "image/png"));
    EXPECT_EQ(asContentBlock(ToolResultContent::makeText("x")), ContentBlock::text("x"));
}

TEST(MessageParam, WireFormAndText)
{
    // A tool call stands between the two texts to show that text() skips it and joins the rest
    // with no separator: "a" and "b" give "ab".
    const MessageParam message{
        Role::user,
        {ContentBlock::text("a"), ContentBlock::toolUse("t", "n", {}), ContentBlock::text("b")}};
    EXPECT_EQ(message.text(), "ab");
    // The extra parentheses are needed: the preprocessor does not group by braces, so the comma
    // inside them would split the macro's arguments.
    EXPECT_EQ((MessageParam{Role::assistant, {}}).text(), "");
    // The blocks keep their order in "content", and the default input of the tool call is written
    // as null.
    EXPECT_EQ(
        message.json().jsonString(),
        R"({"content":[{"text":"a","type":"text"},{"id":"t","input":null,"name":"n","type":"tool_use"},{"text":"b","type":"text"}],"role":"user"})");
    EXPECT_EQ(roleFromString("assistant"), Role::assistant);
    // Role names are matched with their case, so "User" is not a role.
    EXPECT_EQ(roleFromString("User"), std::nullopt);
    EXPECT_EQ(toString(Role::user), "user");
}

TEST(ContentBlock, EqualBlocksHashEqually)
{
    // The inputs differ only in the order their keys were written. Objects sort their keys, so
    // both hold the same value, and equal blocks must hash alike to work as keys in unordered
    // containers.
    const ContentBlock a = ContentBlock::toolUse("t", "n", parse(R"({"b":1,"a":2})"));
    const ContentBlock b = ContentBlock::toolUse("t", "n", parse(R"({"a":2,"b":1})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ContentBlock>()(a), std::hash<ContentBlock>()(b));
    // Only inequality is checked here, not the hashes, since different blocks may share a hash.
    EXPECT_NE(a, ContentBlock::toolUse("t", "n", parse(R"({"a":2})")));
}
