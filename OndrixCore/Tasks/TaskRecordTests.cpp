/*
 * Checks the record's JSON form, its origin and status parts, and its activity label. Most JSON
 * cases start from one fully populated record, then remove or replace a single part so that a
 * failure points at that part. Round trips are backed by checks on literal keys and values,
 * because encode and decode could agree with each other on a wrong name.
 */
#include "OndrixCore/Tasks/TaskRecord.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

Date at(const char *iso)
{
    // The literal has to parse, as value() on an empty result throws and ends the test.
    return Date::fromISO8601(iso).value();
}

// Every field gets a value other than its default, so one forgotten in encode or decode makes the
// round trip unequal. A field added to the record should be set here too. Ids are random, so two
// calls never serve as equal records.
TaskRecord fullRecord()
{
    TaskRecord record(UUID::random(), "Research", "Find leads",
                      TaskOrigin::automation(UUID::random(), "Lead researcher"),
                      at("2025-03-01T09:30:00Z"));
    record.status = TaskStatus::failed;
    record.resultText = "Partial";
    record.liveText = "Partial\n\n";
    record.toolLog.push_back(ToolLogEntry{"toolu_1", "bash", "{\"command\":\"ls\"}", false, "ok",
                                          at("2025-03-01T09:31:00Z")});
    // This call has no result yet, while the first has both optionals set, so the round trip
    // covers both forms of an entry.
    record.toolLog.push_back(ToolLogEntry{"toolu_2", "web_fetch", "{}", std::nullopt, std::nullopt,
                                          at("2025-03-01T09:32:00Z")});
    record.errorMessage = "Stopped";
    // Four different numbers, so that two swapped counters cannot go unnoticed.
    record.usage = Usage{1, 2, 3, 4};
    record.startedAt = at("2025-03-01T09:30:05Z");
    record.finishedAt = at("2025-03-01T09:40:00Z");
    return record;
}

TEST(TaskRecord, NewRecordIsQueuedAndEmpty)
{
    const TaskRecord record(UUID::random(), "T", "P", TaskOrigin::user(), Date{100});
    EXPECT_EQ(record.status, TaskStatus::queued);
    EXPECT_TRUE(record.resultText.empty());
    EXPECT_TRUE(record.liveText.empty());
    EXPECT_TRUE(record.toolLog.empty());
    EXPECT_FALSE(record.errorMessage);
    EXPECT_EQ(record.usage, Usage{});
    EXPECT_FALSE(record.startedAt);
    EXPECT_FALSE(record.finishedAt);
}

TEST(TaskRecord, RoundTripsWithAllFields)
{
    const TaskRecord record = fullRecord();
    const JSONValue json = toJSON(record);
    EXPECT_EQ(fromJSON<TaskRecord>(json), record);
    EXPECT_EQ(*json.find("status"), JSONValue("failed"));
    // Pins each counter to its key; the round trip alone would also pass with two names exchanged
    // on both sides.
    EXPECT_EQ(*json.find("usage"), JSONValue::object({{"inputTokens", 1},
                                                      {"outputTokens", 2},
                                                      {"cacheReadInputTokens", 3},
                                                      {"cacheCreationInputTokens", 4}}));
    // No date coding is passed to toJSON, so this fixes the default as ISO 8601 text.
    EXPECT_EQ(*json.find("createdAt"), JSONValue("2025-03-01T09:30:00Z"));
    // The file form reads back too.
    EXPECT_EQ(fromJSON<TaskRecord>(JSONValue::parse(json.serialized({.pretty = true}))), record);
}

TEST(TaskRecord, AbsentOptionalFieldsAreLeftOutAndReadBackEqual)
{
    TaskRecord record = fullRecord();
    record.errorMessage.reset();
    record.startedAt.reset();
    record.finishedAt.reset();
    const JSONValue json = toJSON(record);
    // find returns a null pointer for a missing key, so this proves the key is left out rather
    // than written with an empty value.
    for (const char *key : {"errorMessage", "startedAt", "finishedAt"})
        EXPECT_EQ(json.find(key), nullptr) << key;
    for (const char *key : {"id", "title", "prompt", "origin", "status", "resultText", "liveText",
                            "toolLog", "usage", "createdAt"})
        EXPECT_NE(json.find(key), nullptr) << key;
    EXPECT_EQ(fromJSON<TaskRecord>(json), record);
}

TEST(TaskRecord, ReadingRequiresTheAlwaysWrittenKeys)
{
    const JSONValue json = toJSON(fullRecord());
    for (const char *key : {"id", "title", "prompt", "origin", "status", "resultText", "liveText",
                            "toolLog", "usage", "createdAt"}) {
        JSONValue missing = json;
        // Erases from a fresh copy on each pass, so exactly one key is missing and the exception
        // can be put down to it.
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<TaskRecord>(missing), DecodingError) << key;
    }
}

TEST(TaskRecord, StatusesAreStrict)
{
    for (const char *raw :
         {"queued", "running", "waitingForApproval", "succeeded", "failed", "cancelled"}) {
        const auto status = taskStatusFromString(raw);
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(status) << raw;
        EXPECT_EQ(toString(*status), raw);
    }
    // Matching is case-sensitive: "running" is a status and "Running" is not.
    EXPECT_FALSE(taskStatusFromString("Running"));
    EXPECT_FALSE(taskStatusFromString("paused"));
    JSONValue json = toJSON(fullRecord());
    // The rest of the object stays valid, so only the status can cause the exception.
    json.set("status", "paused");
    EXPECT_THROW(fromJSON<TaskRecord>(json), DecodingError);

    EXPECT_FALSE(isFinished(TaskStatus::queued));
    EXPECT_FALSE(isFinished(TaskStatus::running));
    // Waiting for approval counts as unfinished, since the task can still go on.
    EXPECT_FALSE(isFinished(TaskStatus::waitingForApproval));
    EXPECT_TRUE(isFinished(TaskStatus::succeeded));
    EXPECT_TRUE(isFinished(TaskStatus::failed));
    EXPECT_TRUE(isFinished(TaskStatus::cancelled));
}

TEST(TaskOrigin, ReadsOnlyObjectsWithExactlyOneCaseKey)
{
    // Parsed from upper case and compared below with an id read from lower case: reading accepts
    // both, while writing gives upper case.
    const auto id = UUID::parse("0D0E0000-0000-4000-8000-000000000003").value();
    EXPECT_EQ(
        fromJSON<TaskOrigin>(JSONValue::parse(
            R"({"automation":{"id":"0d0e0000-0000-4000-8000-000000000003","name":"Brief"}})")),
        TaskOrigin::automation(id, "Brief"));
    EXPECT_EQ(fromJSON<TaskOrigin>(JSONValue::parse(R"({"user":{}})")), TaskOrigin::user());
    EXPECT_EQ(fromJSON<TaskOrigin>(JSONValue::parse(R"({"companion":{}})")),
              TaskOrigin::companion());
    EXPECT_EQ(
        toJSON(TaskOrigin::automation(id, "Brief")),
        JSONValue::parse(
            R"({"automation":{"id":"0D0E0000-0000-4000-8000-000000000003","name":"Brief"}})"));
    EXPECT_EQ(toJSON(TaskOrigin::companion()), JSONValue::parse(R"({"companion":{}})"));

    // In order: no key, two keys, an unknown key, an automation without id, one without name, a
    // malformed id, a case value that is not an object, and a bare string.
    for (const char *text : {
             R"({})",
             R"({"user":{},"companion":{}})",
             R"({"scheduler":{}})",
             R"({"automation":{"name":"Brief"}})",
             R"({"automation":{"id":"0D0E0000-0000-4000-8000-000000000003"}})",
             R"({"automation":{"id":"not a uuid","name":"Brief"}})",
             R"({"user":true})",
             R"("user")",
         }) {
        EXPECT_THROW(fromJSON<TaskOrigin>(JSONValue::parse(text)), DecodingError) << text;
    }
    // The ids are equal here, so the name alone must make the two differ.
    EXPECT_NE(TaskOrigin::automation(id, "Brief"), TaskOrigin::automation(id, "Other"));
    EXPECT_NE(TaskOrigin::user(), TaskOrigin::companion());
}

TEST(TaskRecord, ActivityLabels)
{
    TaskRecord record(UUID::random(), "T", "P", TaskOrigin::user(), Date{});
    // Captures the record by reference, so later changes to its error message and tool log show in
    // the next label.
    const auto label = [&](TaskStatus status) {
        record.status = status;
        return record.activity();
    };
    EXPECT_EQ(label(TaskStatus::queued), "Queued");
    // The tool log is still empty here, so there is no last entry to name.
    EXPECT_EQ(label(TaskStatus::running), "Thinking…");
    EXPECT_EQ(label(TaskStatus::waitingForApproval), "Waiting for your approval");
    EXPECT_EQ(label(TaskStatus::succeeded), "Done");
    EXPECT_EQ(label(TaskStatus::failed), "Failed");
    EXPECT_EQ(label(TaskStatus::cancelled), "Cancelled");
    // A present but empty message is still a message: value_or falls back to "Failed" only when
    // the optional holds nothing.
    record.errorMessage = "";
    EXPECT_EQ(label(TaskStatus::failed), "");
    record.errorMessage = "Rate limited";
    EXPECT_EQ(label(TaskStatus::failed), "Rate limited");

    record.toolLog.push_back(ToolLogEntry{"1", "web_fetch", "{}", std::nullopt, std::nullopt, {}});
    record.toolLog.push_back(ToolLogEntry{"2", "bash", "{}", std::nullopt, std::nullopt, {}});
    // The last entry is "bash" without a result, so its friendly name "Running a command" is used
    // and "…" is appended.
    EXPECT_EQ(label(TaskStatus::running), "Running a command…");
    record.toolLog.back().isError = false;
    // Only the last entry counts, although the earlier one never finished.
    EXPECT_EQ(label(TaskStatus::running), "Thinking…");
}

} // namespace
} // namespace ondrix
