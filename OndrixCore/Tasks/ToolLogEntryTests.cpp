/*
 * Checks the JSON form of a log entry: which keys appear, what survives a round trip and which
 * input is refused.
 */
#include "OndrixCore/Tasks/ToolLogEntry.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(ToolLogEntry, WritesOptionalKeysOnlyWhenPresent)
{
    ToolLogEntry running{"toolu_1",    "bash",       R"({"command":"ls"})",
                         std::nullopt, std::nullopt, Date{1740821400.75}};
    // The start time has a fraction of .75, yet the text ends at whole seconds.
    EXPECT_EQ(
        toJSON(running).jsonString(),
        R"({"id":"toolu_1","inputPreview":"{\"command\":\"ls\"}","name":"bash","startedAt":"2025-03-01T09:30:00Z"})");
    ToolLogEntry done = running;
    // A whole second, because a fraction would be lost in the text and the round trip would not
    // compare equal.
    done.startedAt = Date{1740821400};
    done.isError = false;
    done.summary = "3 files";
    EXPECT_EQ(fromJSON<ToolLogEntry>(toJSON(done)), done);
    EXPECT_EQ(*toJSON(done).boolean("isError"), false);
}

TEST(ToolLogEntry, ReadingNeedsTheFourAlwaysPresentKeys)
{
    EXPECT_THROW(fromJSON<ToolLogEntry>(JSONValue::parse(
                     R"({"id":"t","name":"n","startedAt":"2025-03-01T09:30:00Z"})")),
                 DecodingError);
    // Here the key is present but its text is no date, which fails like a missing key.
    EXPECT_THROW(fromJSON<ToolLogEntry>(JSONValue::parse(
                     R"({"id":"t","name":"n","inputPreview":"","startedAt":"yesterday"})")),
                 DecodingError);
    // An empty inputPreview is accepted, and an explicit null reads like an absent key.
    const ToolLogEntry entry = fromJSON<ToolLogEntry>(JSONValue::parse(
        R"({"id":"t","name":"n","inputPreview":"","startedAt":"2025-03-01T09:30:00Z","isError":null})"));
    EXPECT_EQ(entry.isError, std::nullopt);
    EXPECT_EQ(entry.summary, std::nullopt);
}
