/*
 * Checks AutomationStore against real files in a temporary folder, then the JSON form of
 * automations, their inputs and their schedules. Store tests usually put a file in place,
 * construct a store on it with a fixed date, change the list and compare three views: what the
 * call returned, what the store holds in memory and what a separate reader finds on disk.
 * Observers are checked through the channel from changes(), whose first entry is the list at
 * subscription and has to be taken before later ones mean anything. One parameterized test repeats
 * every changing operation while writes fail. The JSON tests need neither a file nor a store.
 */
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace ondrix {
namespace {

const Date kNow = Date::fromISO8601("2025-01-01T10:00:00Z").value();
// A day after kNow, so a date in a result tells which call set it: seeding and first saves use
// kNow, later changes kLater.
const Date kLater = Date::fromISO8601("2025-01-02T10:00:00Z").value();

// Sets neither a schedule, an anchor nor a last run, so any of these found later came from the
// test or the store. The random id makes two automations of the same name distinct to the store.
Automation userAutomation(std::string name)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.promptTemplate = "Do {{thing}}";
    automation.icon = "bolt.fill";
    automation.createdAt = kNow - 3600;
    return automation;
}

std::vector<std::string> names(const std::vector<Automation> &automations)
{
    std::vector<std::string> result;
    for (const auto &automation : automations)
        result.push_back(automation.name);
    return result;
}

// GoogleTest constructs a new fixture for each test, so every test starts in its own folder with
// no automations.json.
class AutomationStoreTest : public ::testing::Test
{
protected:
    std::filesystem::path file() const { return dir / "automations.json"; }
    void writeContents(const AutomationStore::File &contents) const
    {
        // Goes around AutomationStore, so a test can write contents the store itself would not
        // leave behind, such as an unseeded file.
        JSONFileStore<AutomationStore::File>(file()).save(contents);
    }
    AutomationStore::File readContents() const
    {
        // value() throws when there is no file, so a test that reads the contents also fails if
        // nothing was saved.
        return JSONFileStore<AutomationStore::File>(file()).load().value();
    }

    test::TempDir dir;
};

TEST_F(AutomationStoreTest, FirstStartSeedsTheBuiltInsAndSavesThem)
{
    AutomationStore store(file(), kNow);
    const auto all = store.all();
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"Cold email writer", "Lead researcher", "Morning brief",
                                        "Inbox triage", "Meeting prep"}));
    const auto builtIns = AutomationTemplates::builtIns();
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].createdAt, kNow);
        EXPECT_EQ(all[i].scheduleAnchor, kNow);
        // The template is compared whole after its two dates are replaced by the seeding date. Any
        // other difference between a template and its seeded copy shows up here.
        auto expected = builtIns[i];
        expected.createdAt = kNow;
        expected.scheduleAnchor = kNow;
        EXPECT_EQ(all[i], expected);
    }
    EXPECT_EQ(readContents(), (AutomationStore::File{true, all}));
    // Sorted keys: "automations" comes before "seeded".
    const std::string text = test::readFile(file());
    EXPECT_LT(text.find("\"automations\""), text.find("\"seeded\""));
}

// Built-ins are matched by id, so the user's changed "Morning brief" counts as present: it keeps
// its place and its summary, and only the other four are appended. Two automations plus four make
// the six names expected.
TEST_F(AutomationStoreTest, UnseededFileKeepsItsAutomationsFirstAndGetsTheMissingBuiltIns)
{
    auto brief = AutomationTemplates::morningBrief();
    brief.isEnabled = true;
    brief.summary = "My own brief";
    const auto mine = userAutomation("Mine");
    writeContents({false, {mine, brief}});

    AutomationStore store(file(), kNow);
    const auto all = store.all();
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"Mine", "Morning brief", "Cold email writer",
                                        "Lead researcher", "Inbox triage", "Meeting prep"}));
    EXPECT_EQ(all[0], mine);
    EXPECT_EQ(all[1].summary, "My own brief");
    EXPECT_TRUE(readContents().seeded);
    EXPECT_EQ(readContents().automations, all);
}

// A single automation and no built-ins is a valid list once the file is seeded; the store must not
// top it up. Comparing the text before and after also shows a rewrite that changes nothing but the
// layout.
TEST_F(AutomationStoreTest, SeededFileIsTakenAsItIsWithoutWriting)
{
    const auto mine = userAutomation("Only one");
    writeContents({true, {mine}});
    const std::string before = test::readFile(file());

    AutomationStore store(file(), kNow);
    EXPECT_EQ(store.all(), std::vector<Automation>{mine});
    EXPECT_EQ(test::readFile(file()), before);
}

TEST_F(AutomationStoreTest, UnreadableFileIsKeptAsideBeforeSeeding)
{
    // Valid JSON, but promptTemplate is a number where text is needed, so decoding fails. One bad
    // automation makes the whole file unreadable, and its seeded flag does not count.
    const std::string broken =
        R"({"seeded": true, "automations": [{"name": "Mine", "promptTemplate": 5}]})";
    test::writeFile(file(), broken);

    AutomationStore store(file(), kNow);
    // Just the five built-ins: nothing is rescued from the broken file into the new list, which is
    // why its text must survive in the copy.
    EXPECT_EQ(store.all().size(), 5u);
    const auto aside = dir / "automations.json.unreadable-2025-01-01T10:00:00Z";
    EXPECT_EQ(test::readFile(aside), broken);
    EXPECT_EQ(readContents().automations, store.all());

    // A second failure within the same second does not overwrite the first copy.
    test::writeFile(file(), "not json");
    // Constructed with the same date, so the name wanted for the second copy is already taken; it
    // gets "-1" at the end instead.
    AutomationStore again(file(), kNow);
    EXPECT_EQ(test::readFile(aside), broken);
    EXPECT_EQ(test::readFile(dir / "automations.json.unreadable-2025-01-01T10:00:00Z-1"),
              "not json");
}

TEST_F(AutomationStoreTest, FindsExactNamesBeforePartialOnes)
{
    // An unseeded empty list gets all five built-ins, so "Morning brief" stands in the list ahead
    // of the two automations added next.
    writeContents({false, {}});
    AutomationStore store(file(), kNow);
    store.upsert(userAutomation("Weekly BRIEFING"), kNow);
    store.upsert(userAutomation("Brief"), kNow);

    struct Case
    {
        const char *query;
        std::optional<std::string> found;
    };
    // "brief" is the telling case: "Morning brief" and "Weekly BRIEFING" both contain it and come
    // earlier, yet the later "Brief" wins because equal names are looked for through the whole
    // list first. "BRIEFING" equals no name and falls through to the partial search. The last two
    // queries are blank after trimming and must find nothing, although every name contains the
    // empty text.
    const Case cases[] = {
        {"  morning BRIEF \n", "Morning brief"},
        {"brief", "Brief"},
        {"BRIEFING", "Weekly BRIEFING"},
        {"triage", "Inbox triage"},
        {"nothing like it", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto found = store.findNamed(c.query);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.found) << c.query;
    }

    // With no equal name in the list, the partial match is taken. A store reads its file only when
    // constructed, so the new contents reach `other` while the first store keeps its own list.
    AutomationStore::File partialFirst{true, {userAutomation("Daily briefing")}};
    writeContents(partialFirst);
    AutomationStore other(file(), kNow);
    EXPECT_EQ(other.findNamed("brief")->name, "Daily briefing");
}

TEST_F(AutomationStoreTest, UpsertMovesTheAnchorOnlyWhenTheScheduleRestarts)
{
    AutomationStore store(file(), kNow);
    auto stored = userAutomation("Report");
    stored.schedule = AutomationSchedule::daily(8, 0);
    stored.isEnabled = true;
    // The automation came without an anchor, so the store gives it the date of this call, and the
    // cases below start from the returned copy.
    stored = store.upsert(stored, kNow);
    ASSERT_EQ(stored.scheduleAnchor, kNow);

    struct Case
    {
        const char *name;
        std::function<void(Automation &)> edit;
        bool storedEnabled;
        bool movesAnchor;
    };
    // The flags are the stored isEnabled before the edit and whether the anchor must move. Only
    // turning an automation on or changing its schedule moves it: going from 8:00 to 9:00, or to
    // no schedule, gives kLater, while turning it off or editing the summary leaves kNow.
    const Case cases[] = {
        {"summary only", [](Automation &a) { a.summary = "new"; }, true, false},
        {"daily 8:00 to 9:00", [](Automation &a) { a.schedule = AutomationSchedule::daily(9, 0); },
         true, true},
        {"schedule removed", [](Automation &a) { a.schedule.reset(); }, true, true},
        {"re-enabled", [](Automation &a) { a.isEnabled = true; }, false, true},
        {"disabled", [](Automation &a) { a.isEnabled = false; }, true, false},
        {"stays disabled", [](Automation &a) { a.summary = "x"; }, false, false},
    };
    for (const auto &c : cases) {
        auto base = stored;
        base.isEnabled = c.storedEnabled;
        base.scheduleAnchor = kNow;
        // Puts the starting state back, since the case before may have left another schedule, flag
        // or anchor. If this call itself counts as a restart it sets the anchor to kNow, which is
        // the wanted value anyway.
        store.upsert(base, kNow);
        auto candidate = base;
        c.edit(candidate);
        const auto result = store.upsert(candidate, kLater);
        EXPECT_EQ(result.scheduleAnchor, c.movesAnchor ? kLater : kNow) << c.name;
        EXPECT_EQ(store.get(stored.id), result) << c.name;
    }

    auto unscheduled = userAutomation("Plain");
    unscheduled = store.upsert(unscheduled, kNow);
    auto scheduled = unscheduled;
    scheduled.schedule = AutomationSchedule::interval(30);
    // Going from no schedule to one counts as a change of schedule. The old anchor must not be
    // kept, or the 30 minutes would count from kNow, a day before the schedule existed.
    EXPECT_EQ(store.upsert(scheduled, kLater).scheduleAnchor, kLater);
}

// An anchor that a new automation brings along is kept, even though the call is made at kLater;
// only a missing one is filled in. The five built-ins come first, so the two additions are at
// positions 5 and 6.
TEST_F(AutomationStoreTest, UpsertAppendsNewAutomationsAndAnchorsThemWhenNeeded)
{
    AutomationStore store(file(), kNow);
    const auto anchored = [] {
        auto a = userAutomation("Anchored");
        a.scheduleAnchor = kNow - 100;
        return a;
    }();
    EXPECT_EQ(store.upsert(anchored, kLater).scheduleAnchor, kNow - 100);
    EXPECT_EQ(store.upsert(userAutomation("Fresh"), kLater).scheduleAnchor, kLater);
    const auto all = store.all();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[5].name, "Anchored");
    EXPECT_EQ(all[6].name, "Fresh");
    EXPECT_EQ(readContents().automations, all);
}

// The later date wins in either direction. The editor's copy has no run and must not erase the one
// marked at kLater, while a copy that holds kLater + 60 moves the stored date forward.
TEST_F(AutomationStoreTest, UpsertKeepsTheLaterLastRun)
{
    AutomationStore store(file(), kNow);
    auto automation = store.upsert(userAutomation("Scheduled"), kNow);
    const auto editorCopy = automation; // taken before the run
    store.markRun(automation.id, kLater);

    auto edited = editorCopy;
    edited.summary = "edited";
    const auto stored = store.upsert(edited, kLater);
    EXPECT_EQ(stored.lastRunAt, kLater);
    EXPECT_EQ(stored.summary, "edited");

    edited.lastRunAt = kLater + 60;
    EXPECT_EQ(store.upsert(edited, kLater).lastRunAt, kLater + 60);
}

// Unlike upsert, saveEdit lets the stored date win even when the copy's is later: with kLater
// stored and kLater + 60 in the copy the result is kLater. With no run stored, a run in the copy
// is dropped.
TEST_F(AutomationStoreTest, SaveEditKeepsTheStoredLastRunWhateverTheCopySays)
{
    AutomationStore store(file(), kNow);
    struct Case
    {
        const char *name;
        std::optional<Date> stored; // the run the store recorded after the copy was taken
        std::optional<Date> copy;
    };
    const Case cases[] = {
        {"run after the copy was taken", kLater, std::nullopt},
        {"copy holds an older run", kLater, kNow},
        {"copy claims a later run", kLater, kLater + 60},
        {"never run, copy claims a run", std::nullopt, kNow},
        {"never run", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new automation for each case, with its own id, so a run marked in one case cannot show
        // up in the next although all share one store.
        auto automation = userAutomation(c.name);
        automation.schedule = AutomationSchedule::daily(8, 0);
        automation = store.upsert(automation, kNow);
        if (c.stored)
            store.markRun(automation.id, *c.stored);

        auto edited = automation;
        edited.summary = "edited";
        edited.lastRunAt = c.copy;
        const auto saved = store.saveEdit(edited, kLater);
        EXPECT_EQ(saved.lastRunAt, c.stored);
        EXPECT_EQ(saved.summary, "edited");
        // The schedule is unchanged, so the anchor stays where the store put it.
        EXPECT_EQ(saved.scheduleAnchor, kNow);
        EXPECT_EQ(store.get(automation.id), saved);
    }
    EXPECT_EQ(readContents().automations, store.all());
}

// saveEdit shares upsert's anchor rules: a schedule added at kLater counts from kLater.
TEST_F(AutomationStoreTest, SaveEditFollowsTheAnchorRulesAndAppendsUnknownIds)
{
    AutomationStore store(file(), kNow);
    auto automation = store.upsert(userAutomation("Report"), kNow);
    automation.schedule = AutomationSchedule::interval(30);
    EXPECT_EQ(store.saveEdit(automation, kLater).scheduleAnchor, kLater);

    // An automation deleted while its editor was open comes back as the editor saved it.
    auto gone = userAutomation("Deleted meanwhile");
    // There is no stored run to prefer for an unknown id, so the copy's own date must survive. Its
    // missing anchor is filled in as for any new automation.
    gone.lastRunAt = kNow;
    const auto saved = store.saveEdit(gone, kLater);
    EXPECT_EQ(saved.lastRunAt, kNow);
    EXPECT_EQ(saved.scheduleAnchor, kLater);
    EXPECT_EQ(store.all().back(), saved);
}

TEST_F(AutomationStoreTest, MarkRunWritesOnlyForStoredIds)
{
    AutomationStore store(file(), kNow);
    const auto before = test::readFile(file());
    auto changes = store.changes();
    // Takes the list sent at subscription, so that the next entry can only come from a write.
    changes.next();
    store.markRun(UUID::random(), kLater);
    EXPECT_EQ(test::readFile(file()), before);

    const auto original = store.get(AutomationTemplates::inboxTriageID()).value();
    store.markRun(original.id, kLater);
    // The whole automation is compared, so marking a run may change lastRunAt and nothing else;
    // the anchor in particular stays.
    auto expected = original;
    expected.lastRunAt = kLater;
    EXPECT_EQ(store.get(original.id), expected);
    // The first list after the initial one is the marked run's: the unknown id sent nothing.
    EXPECT_EQ(changes.next().value(), store.all());
    EXPECT_EQ(readContents().automations, store.all());
}

TEST_F(AutomationStoreTest, DeletedBuiltInsStayDeletedUntilRestored)
{
    {
        // The block ends this store's life, so the second one below has to load from the file what
        // the first one wrote.
        AutomationStore store(file(), kNow);
        store.remove(AutomationTemplates::morningBriefID());
        // An unknown id removes nothing and does not throw: five built-ins less the one removed
        // above leave four.
        store.remove(UUID::random());
        EXPECT_EQ(store.all().size(), 4u);
    }
    AutomationStore store(file(), kLater);
    // The file is still marked as seeded, so loading it does not bring the deleted built-in back.
    EXPECT_FALSE(store.get(AutomationTemplates::morningBriefID()));

    store.restoreBuiltIns(kLater);
    const auto all = store.all();
    ASSERT_EQ(all.size(), 5u);
    // A restored built-in goes to the end of the list and not to its former place. It comes back
    // as the template makes it, switched off and dated kLater.
    EXPECT_EQ(all.back().id, AutomationTemplates::morningBriefID());
    EXPECT_FALSE(all.back().isEnabled);
    EXPECT_EQ(all.back().createdAt, kLater);
    EXPECT_EQ(all.back().scheduleAnchor, kLater);
    // Present built-ins are not reset.
    EXPECT_EQ(all.front().createdAt, kNow);
}

TEST_F(AutomationStoreTest, ChangesStartWithTheListThenFollowEveryWrite)
{
    AutomationStore store(file(), kNow);
    auto changes = store.changes();
    EXPECT_EQ(changes.next().value(), store.all());
    store.upsert(userAutomation("One"), kNow);
    EXPECT_EQ(names(changes.next().value()).back(), "One");
    store.remove(AutomationTemplates::coldEmailID());
    EXPECT_EQ(changes.next().value().size(), 5u);

    // After this the store must still accept changes: the write below has no subscriber left, and
    // the list grows from five to six.
    changes.cancel();
    EXPECT_NO_THROW(store.upsert(userAutomation("Two"), kNow));
    EXPECT_EQ(store.all().size(), 6u);
}

// Gives the suite its own name; the instantiation below runs its test once for each kind of
// failing write.
class AutomationStoreSaveFailure : public test::EachFailingWrite<>
{
};

INSTANTIATE_TEST_SUITE_P(Ways, AutomationStoreSaveFailure,
                         ::testing::ValuesIn(test::kFailingWriteKinds), test::failingWritesName);

TEST_P(AutomationStoreSaveFailure, LeavesListAndFileAsTheyWereAndTheNextWriteCarriesNoneOfIt)
{
    // Placed in the folder of the failing disk. The seeded list and "Kept" are written before it
    // is armed, so there is a good file to compare with.
    const auto file = disk().folder() / "automations.json";
    AutomationStore store(file, kNow);
    const auto kept = userAutomation("Kept");
    store.upsert(kept, kNow);
    const std::vector<Automation> before = store.all();
    const std::string bytes = test::readFile(file);
    auto changes = store.changes();
    changes.next();

    disk().arm();
    auto renamed = kept;
    renamed.name = "Renamed";
    // All six end in the same commit step, which writes before it takes the new list. The run is
    // marked for a stored id because an unknown one would write nothing and so not fail. Restoring
    // built-ins fails too, although none is missing, since it always writes.
    const std::pair<const char *, std::function<void()>> changesThatFail[] = {
        {"a rename", [&] { store.upsert(renamed, kNow); }},
        {"an edit's save", [&] { store.saveEdit(renamed, kNow); }},
        {"a new automation", [&] { store.upsert(userAutomation("Unsaved"), kNow); }},
        {"a delete", [&] { store.remove(kept.id); }},
        {"a run marked", [&] { store.markRun(kept.id, kLater); }},
        {"the built-ins restored", [&] { store.restoreBuiltIns(kLater); }},
    };
    for (const auto &[name, change] : changesThatFail) {
        SCOPED_TRACE(name);
        EXPECT_THROW(change(), Error);
        // Every change runs against the same store and is compared with the same list, so
        // something left behind by one would also fail the cases after it.
        EXPECT_EQ(store.all(), before);
        EXPECT_EQ(store.get(kept.id)->name, "Kept");
        EXPECT_EQ(test::readFile(file), bytes);
    }
    disk().lift();

    // The next write, of another automation, holds that change and none of those refused.
    auto other = store.get(AutomationTemplates::coldEmailID()).value();
    other.summary = "Changed later";
    store.upsert(other, kLater);
    // Only the summary differs: schedule and isEnabled are unchanged, so the anchor does not move
    // even though the write is made at kLater.
    auto expected = before;
    for (auto &automation : expected) {
        if (automation.id == other.id)
            automation.summary = "Changed later";
    }
    EXPECT_EQ(store.all(), expected);
    EXPECT_EQ(JSONFileStore<AutomationStore::File>(file).load().value().automations, expected);
    // Observers heard of the write that succeeded, and of nothing before it.
    EXPECT_EQ(changes.next().value(), expected);
}

TEST(AutomationJSON, InputsReadWithDefaults)
{
    EXPECT_THROW(fromJSON<AutomationInput>(JSONValue::parse("{}")), DecodingError);
    // Only the name is required; the second text falls back to it when missing.
    EXPECT_EQ(fromJSON<AutomationInput>(JSONValue::parse(R"({"name":"topic"})")),
              (AutomationInput{"topic", "topic", "", true, false, ""}));
    // Every value differs from the default the case above shows, so a field lost in writing or
    // reading cannot pass unnoticed.
    const AutomationInput full{"n", "L", "p", false, true, "d"};
    EXPECT_EQ(fromJSON<AutomationInput>(toJSON(full)), full);
    EXPECT_THROW(fromJSON<AutomationInput>(JSONValue::parse(R"({"name":"n","required":"yes"})")),
                 DecodingError);
}

TEST(AutomationJSON, MinimalAutomationReadsWithDefaults)
{
    // A missing createdAt reads as the moment of decoding, so the test can only bound it from
    // below, with a second of slack.
    const Date before = Date::now() - 1;
    const auto automation =
        fromJSON<Automation>(JSONValue::parse(R"({"name":"N","promptTemplate":"T"})"));
    EXPECT_EQ(automation.name, "N");
    EXPECT_EQ(automation.promptTemplate, "T");
    EXPECT_EQ(automation.summary, "");
    EXPECT_EQ(automation.icon, "bolt.fill");
    EXPECT_TRUE(automation.inputs.empty());
    EXPECT_FALSE(automation.schedule);
    EXPECT_TRUE(automation.scheduledValues.empty());
    EXPECT_TRUE(automation.requiresApprovalForActions);
    EXPECT_TRUE(automation.isEnabled);
    EXPECT_FALSE(automation.isBuiltIn);
    EXPECT_FALSE(automation.lastRunAt);
    EXPECT_FALSE(automation.scheduleAnchor);
    EXPECT_GE(automation.createdAt, before);
    // A missing id is filled with a new one at every read, so the same text read twice gives two
    // different automations.
    EXPECT_NE(fromJSON<Automation>(JSONValue::parse(R"({"name":"N","promptTemplate":"T"})")).id,
              automation.id);

    // Defaults stand in for missing keys only. A required key left out, a value of the wrong type,
    // a malformed id or an input without a name each fail the whole automation.
    for (const char *text : {R"({"promptTemplate":"T"})", R"({"name":"N"})",
                             R"({"name":"N","promptTemplate":"T","isEnabled":"yes"})",
                             R"({"name":"N","promptTemplate":"T","id":"nope"})",
                             R"({"name":"N","promptTemplate":"T","inputs":[{}]})"})
        EXPECT_THROW(fromJSON<Automation>(JSONValue::parse(text)), DecodingError) << text;
}

// A schedule that cannot be decoded is dropped and the automation still loads, so one bad schedule
// does not make the user's whole list unreadable. One that decodes but can never run, such as
// 25:70 or 0 minutes, is kept with its numbers.
TEST(AutomationJSON, SchedulesAreReadLeniently)
{
    struct Case
    {
        const char *schedule;
        std::optional<AutomationSchedule> expected;
    };
    const Case cases[] = {
        {R"({"interval":{"minutes":90}})", AutomationSchedule::interval(90)},
        {R"({"daily":{"hour":8,"minute":0},"note":"x"})", AutomationSchedule::daily(8, 0)},
        {R"({"weekly":{"weekday":2,"hour":9,"minute":30}})", AutomationSchedule::weekly(2, 9, 30)},
        {R"({"monthly":{"day":1}})", std::nullopt},
        {R"({"daily":{"hour":8,"minute":0},"weekly":{"weekday":2,"hour":9,"minute":30}})",
         std::nullopt},
        {R"({"daily":{"hour":8}})", std::nullopt},
        {R"({"daily":{"hour":8.5,"minute":0}})", std::nullopt},
        {R"("daily")", std::nullopt},
        {R"(null)", std::nullopt},
        // Out of range, and so never run, but read and written back as they are, not dropped:
        // numbers beyond 64 bits at the nearest end.
        {R"({"interval":{"minutes":0}})", AutomationSchedule::interval(0)},
        {R"({"interval":{"minutes":-5}})", AutomationSchedule::interval(-5)},
        {R"({"interval":{"minutes":9223372036854775807}})",
         AutomationSchedule::interval(std::numeric_limits<int64_t>::max())},
        {R"({"interval":{"minutes":-1e300}})",
         AutomationSchedule::interval(std::numeric_limits<int64_t>::min())},
        {R"({"daily":{"hour":25,"minute":70}})", AutomationSchedule::daily(25, 70)},
        {R"({"weekly":{"weekday":9,"hour":8,"minute":0}})", AutomationSchedule::weekly(9, 8, 0)},
    };
    for (const auto &c : cases) {
        auto json = JSONValue::parse(R"({"name":"N","promptTemplate":"T"})");
        json.set("schedule", JSONValue::parse(c.schedule));
        const auto automation = fromJSON<Automation>(json);
        EXPECT_EQ(automation.schedule, c.expected) << c.schedule;
        if (!c.expected) {
            // Without a schedule the key is left out altogether, not written as null.
            EXPECT_EQ(toJSON(automation).find("schedule"), nullptr) << c.schedule;
            continue;
        }
        // Written and read again, it is the same schedule.
        const auto again = fromJSON<Automation>(JSONValue::parse(toJSON(automation).jsonString()));
        EXPECT_EQ(again.schedule, c.expected) << c.schedule;
    }
    // Read on its own, a schedule is not lenient: no case key is an error, and it is the
    // automation's decoding that turns this into no schedule. The error is caught by hand because
    // its text is checked too.
    try {
        fromJSON<AutomationSchedule>(JSONValue::parse(R"({"other":1})"));
        FAIL() << "expected a DecodingError";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
    }
}

TEST(AutomationJSON, RoundTripsEveryField)
{
    Automation automation = AutomationTemplates::coldEmail();
    automation.schedule = AutomationSchedule::weekly(3, 7, 45);
    automation.scheduledValues = {{"prospects", "Ada"}, {"offer", "Engines"}};
    automation.lastRunAt = kNow;
    automation.scheduleAnchor = kLater;
    automation.createdAt = kNow;
    const JSONValue json = toJSON(automation);
    EXPECT_EQ(fromJSON<Automation>(json), automation);
    // Pins the stored form: the kind is the only key, and the numbers stand under their own names.
    EXPECT_EQ(*json.find("schedule"),
              JSONValue::parse(R"({"weekly":{"hour":7,"minute":45,"weekday":3}})"));
    EXPECT_EQ(*json.find("id"), JSONValue("0D0E0000-0000-4000-8000-000000000001"));

    // Unset optional values are written by leaving their keys out, and must read back as unset and
    // not as some default.
    automation.lastRunAt.reset();
    automation.scheduleAnchor.reset();
    automation.schedule.reset();
    const JSONValue bare = toJSON(automation);
    for (const char *key : {"schedule", "lastRunAt", "scheduleAnchor"})
        EXPECT_EQ(bare.find(key), nullptr) << key;
    EXPECT_EQ(fromJSON<Automation>(bare), automation);
}

} // namespace
} // namespace ondrix
