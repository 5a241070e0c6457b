/*
 * Checks how the insights settings survive JSON and disk, and who may open the files around them.
 * The first two tests stay in memory: they turn text into settings and settings into JSON, which
 * pins the fallbacks, the clamping and the date format. The other two work in a temporary folder:
 * they save, look at the raw file or its permission bits, and load again. Each test builds its own
 * data, so they can run in any order.
 */
#include "OndrixCore/Insights/ActivityLog.h"
#include "OndrixCore/Insights/InsightSettings.h"
#include "OndrixCore/Insights/InsightsFolder.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ondrix {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

InsightSettings read(const char *text)
{
    // Parsing and decoding are separate steps: well-formed JSON of the wrong kind, such as [1],
    // gets past the first and is judged by the second.
    return fromJSON<InsightSettings>(JSONValue::parse(text));
}

unsigned modeOf(const std::filesystem::path &path)
{
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a regular
    // file with mode 0600 compares equal to 0600u.
    return info.st_mode & 07777;
}

// Whole structs are compared, so a bad key that disturbed a neighbouring field would fail its case
// too.
TEST(InsightSettings, EachKeyFallsBackOnItsOwn)
{
    struct Case
    {
        const char *json;
        std::function<void(InsightSettings &)> change; // applied to the defaults
    };
    // Out of range has two meanings here. 9223372036854775808 is one above the largest int64, so
    // it isn't an integer at all and the lead stays 45; -9223372036854775808 still fits and is
    // clamped to 0.
    const Case cases[] = {
        {"{}", [](InsightSettings &) {}},
        {R"({"dawnLeadMinutes": 500})", [](InsightSettings &s) { s.dawnLeadMinutes = 180; }},
        {R"({"dawnLeadMinutes": -5})", [](InsightSettings &s) { s.dawnLeadMinutes = 0; }},
        {R"({"dawnLeadMinutes": 1e300})", [](InsightSettings &) {}},
        {R"({"dawnLeadMinutes": 9223372036854775808})", [](InsightSettings &) {}},
        {R"({"dawnLeadMinutes": -9223372036854775808})",
         [](InsightSettings &s) { s.dawnLeadMinutes = 0; }},
        {R"({"maxDrafts": 25})", [](InsightSettings &s) { s.maxDrafts = 10; }},
        {R"({"maxDrafts": -1})", [](InsightSettings &s) { s.maxDrafts = 0; }},
        {R"({"maxDrafts": 5.0})", [](InsightSettings &s) { s.maxDrafts = 5; }},
        {R"({"maxDrafts": 5.5})", [](InsightSettings &) {}},
        {R"({"maxDrafts": "5"})", [](InsightSettings &) {}},
        {R"({"learnActivity": null})", [](InsightSettings &) {}},
        {R"({"saveDraftsToMail": "yes"})", [](InsightSettings &) {}},
        {R"({"dawnEnabled": 0})", [](InsightSettings &) {}},
        {R"({"mutedSenders": ["News@Shop.example", 3]})", [](InsightSettings &) {}},
        {R"({"mutedSenders": "a@b.example"})", [](InsightSettings &) {}},
        {R"({"mutedSenders": ["News@Shop.example"]})",
         [](InsightSettings &s) { s.mutedSenders = {"News@Shop.example"}; }},
        {R"({"lastDawnRun": "yesterday"})", [](InsightSettings &) {}},
        {R"({"lastDawnRun": 12345})", [](InsightSettings &) {}},
        {R"({"lastDawnRun": "2025-03-03T05:45:00Z"})",
         [](InsightSettings &s) { s.lastDawnRun = Date::fromISO8601("2025-03-03T05:45:00Z"); }},
        {R"({"maxDrafts": "5", "dawnEnabled": false, "unknown": [1], "draftReplies": false,
             "addPlanToCalendar": true, "saveDraftsToMail": true, "learnActivity": false})",
         [](InsightSettings &s) {
             // The five flags are flipped from their defaults, while maxDrafts stays 3 because its
             // "5" is a string.
             s.dawnEnabled = false;
             s.draftReplies = false;
             s.addPlanToCalendar = true;
             s.saveDraftsToMail = true;
             s.learnActivity = false;
         }},
    };
    for (const auto &c : cases) {
        InsightSettings expected;
        c.change(expected);
        EXPECT_EQ(read(c.json), expected) << c.json;
    }

    // Spelled out as literals because the table starts from a default-constructed struct and would
    // follow a changed default without failing.
    const InsightSettings defaults = read("{}");
    EXPECT_TRUE(defaults.dawnEnabled);
    EXPECT_EQ(defaults.dawnLeadMinutes, 45);
    EXPECT_TRUE(defaults.draftReplies);
    EXPECT_EQ(defaults.maxDrafts, 3);
    EXPECT_FALSE(defaults.saveDraftsToMail);
    EXPECT_FALSE(defaults.addPlanToCalendar);
    EXPECT_TRUE(defaults.learnActivity);
    EXPECT_TRUE(defaults.mutedSenders.empty());
    EXPECT_FALSE(defaults.lastDawnRun);

    // A null in place of the whole object throws, unlike a null member, which takes its default.
    for (const char *notAnObject : {"[1]", "\"settings\"", "3", "null"})
        EXPECT_THROW(read(notAnObject), DecodingError) << notAnObject;
}

TEST(InsightSettings, LastDawnRunIsWrittenOnlyWhenSetAndInWholeSeconds)
{
    InsightSettings settings;
    const JSONValue without = toJSON(settings);
    EXPECT_EQ(without, JSONValue::parse(R"({"dawnEnabled":true,"dawnLeadMinutes":45,
        "draftReplies":true,"maxDrafts":3,"saveDraftsToMail":false,"addPlanToCalendar":false,
        "learnActivity":true,"mutedSenders":[]})"));

    // The 0.75 tells cutting off from rounding: 05:45:12.75 must be written as 05:45:12Z, and
    // rounding would give 05:45:13Z.
    settings.lastDawnRun = Date::fromISO8601("2025-03-03T05:45:12Z").value() + 0.75;
    const JSONValue with = toJSON(settings);
    EXPECT_EQ(*with.find("lastDawnRun"), JSONValue("2025-03-03T05:45:12Z"));
    EXPECT_EQ(fromJSON<InsightSettings>(with).lastDawnRun,
              Date::fromISO8601("2025-03-03T05:45:12Z"));

    InsightSettings absent;
    EXPECT_NE(settings, absent);
    // Unequal values may share a hash in general; this pair must not, which shows that lastDawnRun
    // takes part in it.
    EXPECT_NE(std::hash<InsightSettings>{}(settings), std::hash<InsightSettings>{}(absent));
}

TEST(InsightsFolder, SettingsAreClampedOnlyWhenReadBack)
{
    TempDir dir;
    const InsightsFolder folder(dir.path());
    EXPECT_EQ(folder.loadSettings(), InsightSettings());

    InsightSettings settings;
    settings.dawnLeadMinutes = 200;
    settings.mutedSenders = {"News@Shop.example"};
    ASSERT_TRUE(folder.saveSettings(settings));
    // Reads the raw file, since loadSettings() would already have turned the 200 into 180.
    const JSONValue stored = JSONValue::parse(readFile(folder.settings()));
    EXPECT_EQ(*stored.find("dawnLeadMinutes"), JSONValue(200));
    EXPECT_EQ(folder.loadSettings().dawnLeadMinutes, 180);
    EXPECT_EQ(folder.loadSettings().mutedSenders, settings.mutedSenders);

    for (const char *broken : {"not json", "[1, 2]", ""}) {
        writeFile(folder.settings(), broken);
        EXPECT_EQ(folder.loadSettings(), InsightSettings()) << broken;
        EXPECT_EQ(readFile(folder.settings()), broken); // left for the next save to replace
    }

    // A file where the folder should be: the save fails and says so.
    const InsightsFolder blocked(dir / "file");
    writeFile(dir / "file", "x");
    EXPECT_FALSE(blocked.saveSettings(settings));
}

TEST(InsightsFolder, FoldersAndFilesArePrivateToTheUser)
{
    TempDir dir;
    const InsightsFolder folder(dir / "data");
    folder.create();
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    EXPECT_EQ(modeOf(folder.root), 0700u);

    ASSERT_TRUE(folder.saveSettings(InsightSettings()));
    EXPECT_EQ(modeOf(folder.settings()), 0600u);
    folder.sendersStore().save({{"ana@x.com", InboxTriage::SenderProfile{"ana@x.com", "Ana"}}});
    EXPECT_EQ(modeOf(folder.senders()), 0600u);
    // The settings serve as a mere payload here; what counts is the mode the store gives the file.
    InsightsFolder::store<InsightSettings>(folder.briefing()).save(InsightSettings());
    EXPECT_EQ(modeOf(folder.briefing()), 0600u);

    // The activity folder, made by its log, below a folder nobody made yet.
    const InsightsFolder fresh(dir / "fresh");
    // Constructing the log is enough to create both folders; create() isn't called on this one.
    const ActivityLog log(fresh.activity(), 60, Calendar("Europe/Berlin"));
    EXPECT_EQ(modeOf(fresh.root), 0700u);
    EXPECT_EQ(modeOf(fresh.activity()), 0700u);
}

} // namespace
} // namespace ondrix
