/*
 * Runs SettingsStore against real files in temporary folders and compares the settings in memory
 * with what is on disk. A second store opened on the same path plays the part of a later start, so
 * it shows what was really saved. Subscriptions are opened before the updates they should see and
 * are read afterwards on the test's own thread, so published values have to wait in the channel
 * until they are taken. Failed writes are provoked either by a path that leads through a plain
 * file or by a fixture that makes writes fail between arm() and lift().
 */
#include "OndrixCore/Storage/SettingsStore.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace ondrix {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

JSONValue fileJSON(const std::filesystem::path &path)
{
    return JSONValue::parse(readFile(path));
}

TEST(SettingsStore, FirstStartWritesTheDefaultsAndLaterStartsKeepThem)
{
    TempDir dir;
    // Nothing here creates the "data" folder, so the store's first save has to.
    const auto url = dir / "data" / "settings.json";
    std::string userID;
    {
        SettingsStore store(url);
        userID = store.current().composioUserID;
        const JSONValue written = fileJSON(url);
        ASSERT_TRUE(written.objectPointer());
        // Counts the top-level keys of the saved object, so a setting that adds or drops a key
        // changes this number too.
        EXPECT_EQ(written.objectPointer()->size(), 24u);
        EXPECT_EQ(fromJSON<AppSettings>(written), store.current());
    }
    SettingsStore again(url);
    EXPECT_EQ(again.current().composioUserID, userID);
}

TEST(SettingsStore, AFileThatIsNotASettingsObjectIsReplacedByDefaults)
{
    for (const char *content : {"true", "[1, 2]", "{not json", ""}) {
        TempDir dir;
        const auto url = dir / "settings.json";
        writeFile(url, content);
        SettingsStore store(url);
        AppSettings expected;
        // The ID is taken over from the store, so the comparison below covers the other settings
        // and not this one.
        expected.composioUserID = store.current().composioUserID;
        EXPECT_EQ(store.current(), expected) << content;
        EXPECT_EQ(fromJSON<AppSettings>(fileJSON(url)), store.current()) << content;
    }
}

TEST(SettingsStore, AnUnreadableFileIsKeptAsideBeforeTheDefaultsReplaceIt)
{
    TempDir dir;
    const auto url = dir / "settings.json";
    // Cut off mid-write by something else: not JSON any more, but the user's account link is
    // still there to recover.
    const std::string broken = R"({"composioUserID": "user-7f3a", "userName": "Ada", "max)";
    writeFile(url, broken);
    // The two times enclose the constructor, which is where the file is moved aside, so the time
    // in its new name must lie between them.
    const Date before = Date::now();
    SettingsStore store(url);
    const Date after = Date::now();

    EXPECT_NE(store.current().composioUserID, "user-7f3a");
    EXPECT_EQ(fromJSON<AppSettings>(fileJSON(url)), store.current());
    std::vector<std::filesystem::path> aside;
    // Everything except settings.json is collected, so a temporary file left behind by the save
    // would also break the count of one below.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename() != "settings.json")
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = aside[0].filename().string();
    const std::string prefix = "settings.json.unreadable-";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    const std::optional<Date> keptAt = Date::fromISO8601(name.substr(prefix.size()));
    ASSERT_TRUE(keptAt) << name;
    // The lower bound drops its fraction because the time in the name may hold whole seconds only:
    // with `before` at 100.7, a name that says 100 must still pass.
    EXPECT_GE(*keptAt, Date{std::floor(before.secondsSince1970)});
    EXPECT_LE(*keptAt, after);
    EXPECT_EQ(readFile(aside[0]), broken);

    // A missing file is no loss: nothing is kept aside for it.
    TempDir fresh;
    SettingsStore first(fresh / "settings.json");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsStore, AFileThatDecodesIsReadButNotRewritten)
{
    TempDir dir;
    const auto url = dir / "settings.json";
    const std::string content = R"({"userName": "Ada", "maxConcurrentTasks": 40, "extra": 1})";
    writeFile(url, content);
    SettingsStore store(url);
    EXPECT_EQ(store.current().userName, "Ada");
    // The 40 in the file is in force as 8, yet the file keeps its 40 and its "extra" key: loading
    // adjusts the value in memory only.
    EXPECT_EQ(store.current().maxConcurrentTasks, 8);
    EXPECT_EQ(readFile(url), content);
}

TEST(SettingsStore, AnUpdateThatChangesNothingWritesAndPublishesNothing)
{
    TempDir dir;
    const auto url = dir / "settings.json";
    // "marker" is not a setting, so any save would drop it. While it is still in the file, nothing
    // has been written.
    writeFile(url, R"({"userName": "Ada", "marker": "untouched"})");
    SettingsStore store(url);
    auto changes = store.changes();

    // The mutation does run and assign, but the result equals the settings in force, and that
    // comparison is what decides whether to write.
    const AppSettings returned = store.update([](AppSettings &s) { s.userName = "Ada"; });
    EXPECT_EQ(returned, store.current());
    EXPECT_EQ(readFile(url), R"({"userName": "Ada", "marker": "untouched"})");

    // The next real change is the first thing the subscriber sees.
    store.update([](AppSettings &s) { s.userName = "Grace"; });
    // Had the update without effect been published, this would return "Ada" first.
    EXPECT_EQ(changes.next()->userName, "Grace");
    EXPECT_EQ(fileJSON(url).string("userName"), "Grace");
    EXPECT_EQ(fileJSON(url).find("marker"), nullptr);
}

TEST(SettingsStore, SubscribersGetChangesInOrderUntilTheyStop)
{
    TempDir dir;
    SettingsStore store(dir / "settings.json");
    store.update([](AppSettings &s) { s.userName = "before anyone listened"; });

    auto first = store.changes();
    // Held in an optional so that this one subscription can be ended midway while `first` goes on.
    std::optional<Channel<AppSettings>> second = store.changes();
    EXPECT_EQ(store.observerCount(), 2u);

    store.update([](AppSettings &s) { s.maxConcurrentTasks = 4; });
    store.update([](AppSettings &s) { s.followCursor = false; });
    for (Channel<AppSettings> *channel : {&first, &*second}) {
        auto a = channel->next();
        auto b = channel->next();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->maxConcurrentTasks, 4);
        // The first value still has the cursor setting of its own moment, although the second
        // update was made before either was read: each delivery is a separate copy, not a view of
        // the latest state.
        EXPECT_TRUE(a->followCursor);
        EXPECT_FALSE(b->followCursor);
    }

    second.reset();
    EXPECT_EQ(store.observerCount(), 1u);
    store.update([](AppSettings &s) { s.userName = "after"; });
    EXPECT_EQ(first.next()->userName, "after");

    // A subscriber made after an update does not get it.
    auto late = store.changes();
    store.update([](AppSettings &s) { s.userName = "latest"; });
    EXPECT_EQ(late.next()->userName, "latest");
}

TEST(SettingsStore, AFailedFirstSaveLeavesTheStoreWorkingFromMemoryUntilItEnds)
{
    TempDir dir;
    // With a plain file where the parent folder should be, settings.json cannot be created,
    // neither by the constructor nor by a later update.
    writeFile(dir / "blocker", "a file where the folder should be");
    // The first save fails quietly; the store works from memory.
    auto store = std::make_unique<SettingsStore>(dir / "blocker" / "settings.json");
    auto changes = store->changes();

    // The constructor swallows the write error, but update() passes it on and publishes nothing,
    // which is why the channel ends empty below.
    EXPECT_THROW(store->update([](AppSettings &s) { s.userName = "Ada"; }), Error);
    EXPECT_EQ(readFile(dir / "blocker"), "a file where the folder should be");

    // Ending the store ends the subscription: it finishes without a single value.
    store.reset();
    EXPECT_EQ(changes.next(), std::nullopt);
}

// Gives each test a folder whose writes can be made to fail on demand; the suite below runs it
// once for each kind of failure listed.
class SettingsStoreSaveFailure : public test::EachFailingWrite<>
{
};

INSTANTIATE_TEST_SUITE_P(Ways, SettingsStoreSaveFailure,
                         ::testing::ValuesIn(test::kFailingWriteKinds), test::failingWritesName);

TEST_P(SettingsStoreSaveFailure, LeavesSettingsAndFileAsTheyWereAndTheNextSaveCarriesNoneOfIt)
{
    const auto file = disk().folder() / "settings.json";
    // Created before the failures are armed, so the defaults reach the file and `bytes` is a sound
    // state to compare with.
    SettingsStore store(file);
    const AppSettings before = store.current();
    const std::string bytes = readFile(file);
    auto changes = store.changes();

    disk().arm();
    EXPECT_THROW(store.update([](AppSettings &s) { s.userName = "Ada"; }), Error);
    EXPECT_EQ(store.current(), before);
    EXPECT_EQ(readFile(file), bytes);
    // The same edit again is tried again, not taken for one already made.
    EXPECT_THROW(store.update([](AppSettings &s) { s.userName = "Ada"; }), Error);
    disk().lift();

    // The next saved edit holds its own change only.
    AppSettings expected = before;
    // Flipped from the present value, so the update is a real change whatever the default is.
    expected.followCursor = !before.followCursor;
    EXPECT_EQ(store.update([&](AppSettings &s) { s.followCursor = expected.followCursor; }),
              expected);
    EXPECT_EQ(store.current(), expected);
    // A fresh store reads the file itself, which shows that the failed name did not reach it along
    // with this edit.
    EXPECT_EQ(SettingsStore(file).current(), expected);
    // Subscribers heard of that edit, and of nothing before it.
    EXPECT_EQ(changes.next(), expected);
}

TEST(SettingsStore, ConcurrentEditsAreAllKept)
{
    TempDir dir;
    const auto url = dir / "settings.json";
    SettingsStore store(url);
    auto changes = store.changes();
    constexpr int kThreads = 4;
    constexpr int kEditsEach = 10;
    // Holds every thread until all four have arrived, so that their edits compete instead of
    // running one thread after another.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEditsEach; ++i) {
                // Each edit inserts a name of its own, such as "tool-2-7", so an edit lost to
                // another thread's older copy would leave fewer than 4 * 10 = 40 names.
                store.update([&](AppSettings &s) {
                    s.autoApproveTools.insert("tool-" + std::to_string(t) + "-" +
                                              std::to_string(i));
                });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(store.current().autoApproveTools.size(), size_t(kThreads * kEditsEach));
    EXPECT_EQ(SettingsStore(url).current(), store.current());
    // Every change arrived, each one holding one more tool than the one before.
    for (size_t expected = 1; expected <= size_t(kThreads * kEditsEach); ++expected)
        EXPECT_EQ(changes.next()->autoApproveTools.size(), expected);
}

TEST(SettingsStore, SubscriptionsEndWithTheStore)
{
    TempDir dir;
    auto store = std::make_unique<SettingsStore>(dir / "settings.json");
    auto changes = store->changes();
    store->update([](AppSettings &s) { s.launchAtLogin = true; });
    // The update is still unread when the store goes. Ending the store closes the channel but
    // keeps what was already delivered, so the value comes first and the end after it.
    store.reset();
    EXPECT_TRUE(changes.next()->launchAtLogin);
    EXPECT_EQ(changes.next(), std::nullopt);
}

} // namespace
} // namespace ondrix
