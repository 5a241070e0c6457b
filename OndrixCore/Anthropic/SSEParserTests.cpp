#include "OndrixCore/Anthropic/SSEParser.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

std::vector<SSEEvent> feedAll(SSEParser &parser, const std::vector<std::string> &lines)
{
    std::vector<SSEEvent> events;
    for (const std::string &line : lines) {
        if (std::optional<SSEEvent> event = parser.feed(line))
            events.push_back(*event);
    }
    return events;
}

} // namespace

TEST(SSEParser, JoinsDataLinesAndForgetsTheNameAfterEachEvent)
{
    SSEParser parser;
    const std::vector<SSEEvent> events =
        feedAll(parser, {"event: a", "data: x", "data: y", "", "data: z", ""});
    EXPECT_EQ(events, (std::vector<SSEEvent>{{"a", "x\ny"}, {std::nullopt, "z"}}));
}

TEST(SSEParser, ReadsFieldValues)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::vector<SSEEvent> events;
    };
    const Case cases[] = {
        {{"data:v", ""}, {{std::nullopt, "v"}}},
        {{"data: v", ""}, {{std::nullopt, "v"}}},
        {{"data:  v", ""}, {{std::nullopt, " v"}}},
        {{"data", ""}, {{std::nullopt, ""}}}, // a field without a colon has an empty value
        {{"data:", "data:", ""}, {{std::nullopt, "\n"}}},
        {{"data: {\"a\": \"b:c\"}", ""},
         {{std::nullopt, "{\"a\": \"b:c\"}"}}}, // split at the first colon only
        {{"event: a", "event: b", "data: x", ""},
         {{"b", "x"}}},         // a later name replaces an earlier one
        {{"event: a", ""}, {}}, // a name without data is no event
        {{"", "", ""}, {}},
        {{": keep-alive", "data: x", ": another comment", ""}, {{std::nullopt, "x"}}},
        {{"id: 7", "retry: 100", "data: x", "unknown: y", ""}, {{std::nullopt, "x"}}},
        {{"event:", "data: x", ""}, {{"", "x"}}},
    };
    for (const Case &c : cases) {
        SSEParser parser;
        EXPECT_EQ(feedAll(parser, c.lines), c.events) << ::testing::PrintToString(c.lines);
        EXPECT_EQ(parser.flush(), std::nullopt);
    }
}

TEST(SSEParser, FlushYieldsTheLastEventWithoutItsBlankLine)
{
    SSEParser parser;
    EXPECT_TRUE(
        feedAll(parser, {"event: message_stop", "data: {\"type\": \"message_stop\"}"}).empty());
    EXPECT_EQ(parser.flush(), (SSEEvent{"message_stop", "{\"type\": \"message_stop\"}"}));
    EXPECT_EQ(parser.flush(), std::nullopt);
    // The parser starts afresh after a flush.
    EXPECT_EQ(parser.feed("data: again"), std::nullopt);
    EXPECT_EQ(parser.feed(""), (SSEEvent{std::nullopt, "again"}));
}

// An event whose lines arrive in separate reads, with other traffic (comments) in between, is
// one event once its blank line comes.
TEST(SSEParser, CollectsAnEventFedAcrossSeparateReads)
{
    SSEParser parser;
    EXPECT_EQ(parser.feed("event: content_block_delta"), std::nullopt);
    EXPECT_EQ(parser.feed(": ping"), std::nullopt);
    EXPECT_EQ(parser.feed("data: {\"type\": \"content_block_delta\","), std::nullopt);
    EXPECT_EQ(parser.feed("data:  \"index\": 0}"), std::nullopt);
    EXPECT_EQ(parser.feed(""), (SSEEvent{"content_block_delta",
                                         "{\"type\": \"content_block_delta\",\n \"index\": 0}"}));
}

TEST(SSEParser, ReadsARecordedStream)
{
    SSEParser parser;
    std::vector<std::string> lines = test::fixtureLines("messages/tool_use.sse");
    ASSERT_FALSE(lines.empty());
    std::vector<SSEEvent> events = feedAll(parser, lines);
    EXPECT_EQ(parser.flush(), std::nullopt);
    ASSERT_EQ(events.size(), 16u);
    EXPECT_EQ(events.front().event, "message_start");
    EXPECT_EQ(events[2].event, "ping");
    EXPECT_EQ(events.back(), (SSEEvent{"message_stop", "{\"type\": \"message_stop\"}"}));

    // The same stream cut before its final blank line still yields every event.
    lines.pop_back();
    SSEParser cut;
    std::vector<SSEEvent> cutEvents = feedAll(cut, lines);
    if (std::optional<SSEEvent> last = cut.flush())
        cutEvents.push_back(*last);
    EXPECT_EQ(cutEvents, events);
}
