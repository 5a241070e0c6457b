/*
 * Drives the engine through a harness that stands in for the mail, calendar, music and screen
 * source, the model client and the clock, and checks what the engine returns, which source calls
 * it makes and what it leaves on disk. A typical test scripts what the source or model will
 * answer, runs one operation and compares the recorded calls, the result or the files with exact
 * expected values. Time moves only when a test moves the harness clock, so cache ages are exact.
 * The first group covers cached learning, settings, forgetting and concurrency; the second covers
 * drafting a reply and saving it to Mail.
 */
#include "OndrixCore/Insights/InsightsEngine.h"
#include "tests/support/Fixtures.h"
#include "tests/support/InsightsHarness.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace ondrix {
namespace {

using test::Done;
using test::Failure;
using test::InsightsHarness;
using test::ReplyStream;
using test::SignalCall;
using Bucket = InboxTriage::Bucket;

// Local Berlin time, one hour ahead of UTC on this date: the local day starts at
// 2025-03-13T23:00:00Z, the `from` expected of the plan below.
const Date kMorning = InsightsHarness::at("2025-03-14 08:00");

// The arguments a source call is recorded with. The name of the second number varies because inbox
// reads count `snippets` while sent reads count `bodies`.
JSONValue budget(int limit, const char *second, int value)
{
    return JSONValue::object({{"limit", limit}, {second, value}});
}

// The calls `action` made, leaving out those made before it.
std::vector<SignalCall> callsOf(InsightsHarness &h, const std::function<void()> &action)
{
    // The calls made so far are counted first and then cut from the front of the later list, which
    // works because the record only grows. `action` must finish its reads before it returns, or
    // they are missed.
    const size_t before = h.signals->calls().size();
    action();
    auto calls = h.signals->calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    return calls;
}

// --- The engine ---------------------------------------------------------------------------------

TEST(InsightsEngine, ReadsTheSourceWithFixedBudgets)
{
    // Whole call lists are compared, so an extra read, a missing one or another order fails as
    // well as a wrong number. In the clock-change case the local day ends at 22:00Z, but the
    // expected window runs to 23:00Z, 24 hours after its start. Given a replies count of 2 the
    // plan leaves the inbox alone; without one it reads 30 mails with their snippets.
    const struct
    {
        const char *label;
        Date now;
        std::function<void(InsightsEngine &)> action;
        std::vector<SignalCall> calls;
    } cases[] = {
        {"triage model",
         kMorning,
         [](InsightsEngine &e) { e.triageModel(true); },
         {{"myAddresses", JSONValue::Object{}},
          {"inbox", budget(400, "snippets", 0)},
          {"sent", budget(200, "bodies", 0)}}},
        {"priorities over a fresh model",
         kMorning,
         [](InsightsEngine &e) { e.priorities(7); },
         {{"inbox", budget(7, "snippets", 7)}}},
        {"open loops",
         kMorning,
         [](InsightsEngine &e) { e.openLoops(); },
         {{"sent", budget(60, "bodies", 40)}, {"inbox", budget(200, "snippets", 0)}}},
        {"writing style",
         kMorning,
         [](InsightsEngine &e) { e.writingStyle(); },
         {{"sent", budget(30, "bodies", 30)}}},
        {"music taste",
         kMorning,
         [](InsightsEngine &e) { e.musicTaste(); },
         {{"topTracks", JSONValue::object({{"limit", 200}})}}},
        // The day of the clock change is 23 hours long; the window is 86,400 s all the same.
        {"plan with a replies count",
         InsightsHarness::at("2025-03-30 10:00"),
         [](InsightsEngine &e) { e.plan(InsightsHarness::at("2025-03-30 10:00"), 2, {}); },
         {{"events",
           JSONValue::object({{"from", "2025-03-29T23:00:00Z"}, {"to", "2025-03-30T23:00:00Z"}})},
          {"screenHistory", JSONValue::Object{}}}},
        {"plan counting the replies itself",
         kMorning,
         [](InsightsEngine &e) { e.plan(kMorning, std::nullopt, {}); },
         {{"events",
           JSONValue::object({{"from", "2025-03-13T23:00:00Z"}, {"to", "2025-03-14T23:00:00Z"}})},
          {"inbox", budget(30, "snippets", 30)},
          {"screenHistory", JSONValue::Object{}}}},
    };
    for (const auto &c : cases) {
        // A new harness per case keeps cached models and recorded calls from leaking into the next
        // one.
        InsightsHarness h(c.now);
        h.engine->triageModel(true); // a fresh model, so later reads are the operation's own
        // The three reads of the warming call above are cut off by `callsOf`. The triage case
        // passes `true`, so it reads again in spite of the warm cache; `priorities(7)` reuses the
        // model and shows just its own inbox read.
        EXPECT_EQ(callsOf(h, [&] { c.action(*h.engine); }), c.calls) << c.label;
    }
}

// Pins the limit as exclusive: at 43,140 s the model is reused, at 43,200 s it is rebuilt. A clock
// set back gives an age of -3600 s, which counts as young enough.
TEST(InsightsEngine, KeepsTheTriageModelForTwelveHours)
{
    const struct
    {
        const char *label;
        // Seconds the clock moves after the model is built; negative moves it back.
        double age;
        bool refresh;
        bool rebuilt;
    } cases[] = {
        {"11 h 59 min old", 12 * 3600.0 - 60, false, false},
        {"exactly 12 h old", 12 * 3600.0, false, true},
        {"one minute old, refreshed", 60, true, true},
        {"dated in the future", -3600, false, false},
    };
    for (const auto &c : cases) {
        InsightsHarness h(kMorning);
        // Builds the model although `refresh` is false, because a new engine has nothing cached,
        // and dates it 08:00.
        h.engine->triageModel(false);
        h.advance(c.age);
        const auto calls = callsOf(h, [&] { h.engine->triageModel(c.refresh); });
        // A reused model reads nothing from the source, so one recorded call is enough to prove a
        // rebuild.
        EXPECT_EQ(!calls.empty(), c.rebuilt) << c.label;
    }
}

// A failed rebuild must throw and still leave both the cached model and its date untouched.
TEST(InsightsEngine, AFailedInboxReadKeepsTheOlderModel)
{
    InsightsHarness h(kMorning);
    h.signals->scriptInbox({std::vector{h.mail("m1", "Ana", "ana@x.com", "Hi")}});
    h.engine->triageModel(false);

    h.signals->scriptInbox({Failure{"Mail is not running."}});
    // 13 hours exceed the limit of 12, so the next call has to read the inbox and meets the
    // scripted failure.
    h.advance(13 * 3600);
    try {
        h.engine->triageModel(false);
        ADD_FAILURE() << "the inbox read's error was not thrown";
    } catch (const Error &error) {
        EXPECT_EQ(error.description(), "Mail is not running.");
    }

    // Back within the twelve hours of the first model: it is still there.
    h.setNow(kMorning + 3600);
    std::optional<InboxTriage> kept;
    EXPECT_TRUE(callsOf(h, [&] { kept = h.engine->triageModel(false); }).empty());
    // The absence of reads alone would not be enough: an empty model cached at 21:00 would count
    // as dated in the future and be reused too. Finding Ana shows that it is the first model.
    EXPECT_TRUE(kept->senders().contains("ana@x.com"));
}

TEST(InsightsEngine, MutedSendersComeLastAtLowPriorityWithTheirReasonsKept)
{
    InsightsHarness h(kMorning);
    // The urgent mail stands in the middle, so neither its first place before muting nor its last
    // place afterwards can come from the inbox order.
    h.signals->scriptInbox(
        {std::vector{h.mail("b1", "Bo", "bo@y.com", "Notes"), h.urgent("a1", "Ann", "a@x.com"),
                     h.mail("c1", "Cy", "cy@z.com", "Lunch today?")}});
    // The ranking without muting serves as the baseline: a1 has to lead here for its later fall to
    // be the work of the mute, and its reasons are needed for the comparison below.
    const auto unmuted = h.engine->priorities(10);
    ASSERT_EQ(unmuted.front().id(), "a1");
    ASSERT_EQ(unmuted.front().bucket, Bucket::needsReply);

    h.engine->updateSettings([](InsightSettings &s) { s.mutedSenders = {"A@X.COM"}; });
    const auto muted = h.engine->priorities(10);

    ASSERT_EQ(muted.size(), 3u);
    const auto &last = muted.back();
    EXPECT_EQ(last.id(), "a1");
    EXPECT_EQ(last.bucket, Bucket::lowPriority);
    EXPECT_EQ(last.score, 0);
    // The mute reason goes in front and the earlier reasons follow unchanged, so the user can
    // still see why the mail would have mattered.
    std::vector<std::string> reasons = {"You muted this sender"};
    reasons.insert(reasons.end(), unmuted.front().reasons.begin(), unmuted.front().reasons.end());
    EXPECT_EQ(last.reasons, reasons);
    // The other scores must be above 0; with a tie at 0 the stable sort would keep inbox order,
    // and a1 would stay ahead of c1.
    for (size_t index = 0; index + 1 < muted.size(); ++index)
        EXPECT_GT(muted[index].score, 0) << muted[index].id();
}

// The switch is consulted at each `record`, so it takes effect without a new engine.
TEST(InsightsEngine, StoresNoActivityWhileLearningIsOff)
{
    InsightsHarness h(kMorning);
    const ActivitySample sample{kMorning, "Xcode", "com.apple.dt.Xcode", 3, std::nullopt};
    h.engine->updateSettings([](InsightSettings &s) { s.learnActivity = false; });
    h.engine->record(sample);
    EXPECT_TRUE(test::entryNames(h.engine->log().directory()).empty());

    h.engine->updateSettings([](InsightSettings &s) { s.learnActivity = true; });
    h.engine->record(sample);
    // Exactly one sample comes back: the one offered while learning was off was dropped, not kept
    // back and written later.
    EXPECT_EQ(h.engine->log().samples(1, kMorning), std::vector{sample});
}

// Compares the complete text, so a change of wording, spacing or section order in `whatIKnow`
// needs the same change here.
TEST(InsightsEngine, SaysWhatItKnowsAndWhereItKeepsIt)
{
    const Calendar berlin = InsightsHarness::berlin();
    // With no history, tracks or samples the engine must arrive at the same summaries as learning
    // from empty input, so the expected text is computed rather than copied.
    const std::string rhythm = Rhythm::learn({}, {}, berlin).summary();
    const std::string music = MusicTaste::learn({}, {}, berlin).summary();

    InsightsHarness h(kMorning);
    const std::string activity = (h.root() / "activity").string();
    // Makes the triage model fail, which must turn into a line about Mail while the other sections
    // still appear.
    h.signals->scriptInbox({Failure{"Mail is not running."}});
    h.engine->updateSettings([](InsightSettings &s) { s.mutedSenders = {"A@X.COM", "b@y.com"}; });
    EXPECT_EQ(h.engine->whatIKnow(),
              "Everything below was learned on this computer and never leaves it.\n\n"
              "Rhythm: " +
                  rhythm + "\n\n" +
                  "Mail: not readable (Mail is read through AppleScript, which is not available on "
                  "Linux).\n\n"
                  "Music: " +
                  music + "\n\n" + "Activity: 0 one-minute samples stored in " + activity +
                  " (kept 60 days).\nMuted senders: A@X.COM, b@y.com");

    // Readable mail names the people the user corresponds with, by name or else address.
    MailItem answered = h.mail("a1", "Ana Lima", "ana@x.com", "Plans");
    answered.wasRepliedTo = true;
    // The failed read above cached no model, so these mails are read although the clock has not
    // moved. One of Ana's two mails was answered, which gives "replied 1/2".
    h.signals->scriptInbox({std::vector{answered, h.mail("a2", "Ana Lima", "ana@x.com", "More")}});
    const auto sentTo = [&](const std::string &to) {
        return MailItem("s-" + to, "Sam", "sam@home.example", {to}, "Hi", kMorning - 7200, true,
                        false, false, "", true, "Sent");
    };
    // Bo is known from sent mail alone: no mail from him gives a name or a count, hence the bare
    // address and "replied 0/0".
    h.signals->scriptSent(
        {std::vector{sentTo("bo@y.com"), sentTo("bo@y.com"), sentTo("ana@x.com")}});
    // With the list empty the text must end after the activity line, without a heading for muted
    // senders.
    h.engine->updateSettings([](InsightSettings &s) { s.mutedSenders.clear(); });
    EXPECT_EQ(h.engine->whatIKnow(),
              "Everything below was learned on this computer and never leaves it.\n\n"
              "Rhythm: " +
                  rhythm + "\n\n" +
                  "People you engage with most: Ana Lima (replied 1/2), bo@y.com (replied 0/0)\n\n"
                  "Music: " +
                  music + "\n\n" + "Activity: 0 one-minute samples stored in " + activity +
                  " (kept 60 days).");
}

// Fills every kind of file first, so that the later checks prove a deletion and not a file that
// was never there.
TEST(InsightsEngine, ForgettingEverythingKeepsTheSettings)
{
    InsightsHarness h(kMorning);
    h.engine->updateSettings([](InsightSettings &s) { s.mutedSenders = {"a@x.com"}; });
    h.engine->record(ActivitySample{kMorning, "Xcode", "com.apple.dt.Xcode", 3, std::nullopt});
    h.engine->triageModel(false);
    h.engine->prepareBriefing(kMorning, "Sam");
    // Read after the briefing, because preparing one sets `lastDawnRun` and so rewrites the
    // settings; an earlier copy would differ from the file compared below.
    const std::string settings = test::readFile(h.root() / "settings.json");
    // They hold mail, drafts and correspondents: readable by the user only.
    for (const char *file : {"settings.json", "briefing.json", "senders.json"}) {
        ASSERT_TRUE(std::filesystem::exists(h.root() / file)) << file;
        EXPECT_EQ(std::filesystem::status(h.root() / file).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    }

    h.engine->forgetEverything();

    EXPECT_EQ(test::readFile(h.root() / "settings.json"), settings);
    EXPECT_FALSE(std::filesystem::exists(h.root() / "briefing.json"));
    EXPECT_FALSE(std::filesystem::exists(h.root() / "senders.json"));
    EXPECT_TRUE(test::entryNames(h.root() / "activity").empty());
    EXPECT_EQ(h.engine->settings().mutedSenders, std::vector<std::string>{"a@x.com"});
    // The cached model went too: the next question reads the mail again.
    EXPECT_FALSE(callsOf(h, [&] { h.engine->triageModel(false); }).empty());
    // And with nothing left to delete, forgetting again still succeeds.
    h.engine->forgetEverything();
}

TEST(InsightsEngine, TemporariesOfKilledSavesGoWhenTheFolderOpensAndWithEverythingForgotten)
{
    // A save killed between writing its temporary and renaming it leaves a full copy behind:
    // the sender profiles hold names and addresses that must not outlive "forget everything".
    InsightsHarness h(kMorning);
    // The shape that cleaning up recognises: `.tmp-` and 20 characters after the hidden file name.
    // `.senders.json.tmp-short` below has the same start but a shorter ending and must survive.
    const std::string suffix = ".tmp-0123456789ABCDEF0123";
    // Plants leftovers in both the folder and its `activity` folder, since each has to be cleaned.
    const auto leaveTemporaries = [&] {
        for (const char *file : {".settings.json", ".briefing.json", ".senders.json"})
            test::writeFile(h.root() / (file + suffix), "{\"ana@x.com\": {}}");
        test::writeFile(h.root() / "activity" / (".2025-03-14.jsonl" + suffix), "{}");
    };
    test::writeFile(h.root() / "notes.txt", "not ours");
    test::writeFile(h.root() / ".senders.json.tmp-short", "not one of ours either");
    // Listed in sorted order, to match the sorted directory listing, whose own order is not
    // defined.
    const std::vector<std::string> kept = {".senders.json.tmp-short", "activity", "notes.txt"};
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };

    leaveTemporaries();
    // The harness opened its engine before the leftovers were planted, so a second engine over the
    // same folder is needed to see what opening does.
    const auto engine = h.makeEngine();
    // The exact list also shows that opening the folder wrote no settings.json.
    EXPECT_EQ(sorted(test::entryNames(h.root())), kept);
    EXPECT_TRUE(test::entryNames(h.root() / "activity").empty());

    leaveTemporaries();
    // The engine is already open, so this time the leftovers can go only through forgetting. The
    // `activity` folder itself stays, emptied.
    engine->forgetEverything();
    EXPECT_EQ(sorted(test::entryNames(h.root())), kept);
    EXPECT_TRUE(test::entryNames(h.root() / "activity").empty());
}

TEST(InsightsEngine, PlanBlocksBecomeTimedEventsOfTheOndrixCalendar)
{
    InsightsHarness h(kMorning);
    // Runs from 09:00 to 10:30, 3600 s and 9000 s after 08:00. Its note "notifications off" has no
    // place in the expected event.
    const DayPlan::Block block{kMorning + 3600, kMorning + 9000, "Deep work",
                               DayPlan::Block::Kind::focus, "notifications off"};
    h.engine->addToCalendar(block);
    const SignalCall expected{
        "addEvent",
        JSONValue::object({{"item", toJSON(CalendarItem{"Deep work", block.start, block.end, false,
                                                        "", "Ondrix"})},
                           {"calendar", "Ondrix"}})};
    // Looks at `addEvent` calls alone, so a read made beforehand to find a duplicate does not
    // disturb the comparison.
    EXPECT_EQ(h.signals->calls("addEvent"), std::vector{expected});
}

TEST(InsightsEngine, OtherCallsGoOnWhileTheSourceIsBusy)
{
    InsightsHarness h(kMorning);
    // A source whose first inbox read waits until the test lets it go.
    std::latch reading(1);
    // Both latches are declared before the engine and its source, which hold references to them,
    // and so are destroyed after them.
    std::latch release(1);
    auto held = std::make_shared<test::FakePersonalSignals>();
    struct Source final : PersonalSignals
    {
        std::shared_ptr<test::FakePersonalSignals> fake;
        std::latch &reading;
        std::latch &release;
        // Atomic because reads may come from several threads; `exchange` lets exactly one of them
        // see `true` and wait, and later inbox reads pass straight through.
        std::atomic<bool> first{true};
        Source(std::shared_ptr<test::FakePersonalSignals> f, std::latch &a, std::latch &b)
            : fake(std::move(f)), reading(a), release(b)
        {}
        std::vector<MailItem> inbox(int limit, int snippets, std::stop_token stop) override
        {
            if (first.exchange(false)) {
                // Signalled before the wait, so that the test knows the read is under way and the
                // engine is blocked inside the source.
                reading.count_down();
                release.wait();
            }
            return fake->inbox(limit, snippets, stop);
        }
        std::vector<MailItem> sent(int l, int b, std::stop_token s) override
        {
            return fake->sent(l, b, s);
        }
        std::vector<std::string> myAddresses(std::stop_token s) override
        {
            return fake->myAddresses(s);
        }
        std::vector<CalendarItem> events(Date f, Date t, std::stop_token s) override
        {
            return fake->events(f, t, s);
        }
        std::vector<TrackItem> topTracks(int l, std::stop_token s) override
        {
            return fake->topTracks(l, s);
        }
        std::vector<ScreenEvent> screenHistory(std::stop_token s) override
        {
            return fake->screenHistory(s);
        }
        void saveDraft(const MailItem &m, const std::string &b, std::stop_token s) override
        {
            fake->saveDraft(m, b, s);
        }
        void addEvent(const CalendarItem &i, const std::optional<std::string> &c,
                      std::stop_token s) override
        {
            fake->addEvent(i, c, s);
        }
        std::string play(const std::vector<TrackItem> &t, std::stop_token s) override
        {
            return fake->play(t, s);
        }
    };
    // Works in its own folder with the harness's client and clock. The clock refers to `h`, which
    // therefore has to outlive the engine.
    InsightsEngine engine(
        h.dir.path() / "held", std::make_shared<Source>(held, reading, release), h.client,
        [] { return std::string("claude-opus-5"); }, &InsightsHarness::berlin,
        [&h] { return h.now(); });

    // `std::launch::async` is needed: a deferred call would not start before `get`, and the wait
    // on `reading` below would never end.
    auto building = std::async(std::launch::async, [&] { return engine.triageModel(true); });
    reading.wait();
    // Every one of these needs the engine's state; none may wait for the held read.
    auto others = std::async(std::launch::async, [&] {
        // 08:00 lies after the 06:45 dawn and before noon, so with the schedule on `dawnTick`
        // could prepare a briefing. Switching it off makes it answer nothing.
        engine.updateSettings([](InsightSettings &s) { s.dawnEnabled = false; });
        engine.record(ActivitySample{kMorning, "Mail", "com.apple.mail", 1, std::nullopt});
        engine.musicTaste();
        return engine.nextDawn(kMorning) == InsightsHarness::at("2025-03-14 06:45") &&
               !engine.dawnTick(kMorning, "Sam") && !engine.latestBriefing();
    });
    // A safety limit only: a call stuck behind the held read would never finish.
    ASSERT_EQ(others.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(others.get());
    release.count_down();
    // Waits for the rebuild to end and rethrows an error from it, which would otherwise go
    // unnoticed.
    building.get();
}

// Two threads make 100 changes each. Copying the settings, changing the copy and storing it
// without noticing an update in between would lose names and end below 200.
TEST(InsightsEngine, ConcurrentSettingChangesAreAllKept)
{
    InsightsHarness h(kMorning);
    std::latch start(2);
    const auto mute = [&](const std::string &prefix) {
        // Neither thread goes on before the other has arrived, so that their updates really
        // overlap.
        start.arrive_and_wait();
        for (int n = 0; n < 100; ++n) {
            // The change touches nothing but its argument, so when it is run again on a fresh copy
            // the name is still added once.
            h.engine->updateSettings(
                [&](InsightSettings &s) { s.mutedSenders.push_back(prefix + std::to_string(n)); });
        }
    };
    {
        // The threads join at the end of this block, so the settings are read after the last
        // change.
        std::jthread a(mute, "a");
        std::jthread b(mute, "b");
    }
    const auto muted = h.engine->settings().mutedSenders;
    EXPECT_EQ(muted.size(), 200u);
    // The file ends with the value in memory.
    EXPECT_EQ(InsightsFolder::at(h.root()).loadSettings().mutedSenders, muted);
}

// --- Reply drafting -----------------------------------------------------------------------------

const std::string kInstructions =
    ". Output ONLY the reply body \u2014 no subject line, no quoted original, no commentary. Be "
    "concrete and helpful. If the email asks for something you can't know (a date, a number, a "
    "decision), leave a clear placeholder like [pick a time] instead of inventing it. Never "
    "agree to payments, contracts or commitments on the user's behalf.";

// Checks both ends of a draft: the text cleaned from the stream and the one request sent for it.
TEST(ReplyDrafting, AsksTheModelOnceWithoutToolsAtLowEffort)
{
    const struct
    {
        std::string userName;
        // How the name must appear in the instructions. Only an empty name is replaced; " Sam "
        // keeps its spaces.
        std::string named;
    } cases[] = {{"", "the user"}, {" Sam ", " Sam "}};
    for (const auto &c : cases) {
        InsightsHarness h(kMorning);
        // Holds two kinds of reasoning: a thinking part of the stream, which must not reach the
        // body, and a tagged section inside the text, which cleaning removes. The remaining pieces
        // join to "Hi, Thursday works."
        h.model.enqueueStream(ReplyStream()
                                  .thinking("The sender wants a time.")
                                  .text(std::vector<std::string>{"<think>pick a day</think>\n\nHi,",
                                                                 " Thursday works."})
                                  .sse());
        const InboxTriage::Verdict verdict{
            h.mail("m1", "", "a@x.com", "Hi"), 0.7, Bucket::needsReply, {"New sender", "Flagged"}};
        const WritingStyle style;

        const DraftReply draft = h.engine->draftReply(verdict, style, c.userName);

        EXPECT_EQ(draft, (DraftReply{"m1",
                                     "a@x.com",
                                     "",
                                     "Hi",
                                     "Hi, Thursday works.",
                                     {"New sender", "Flagged"},
                                     false}));
        const auto requests = h.model.requests();
        // Stops the test here when there is no request, since the lines below index the first one.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/v1/messages");
        const JSONValue body = JSONValue::parse(requests[0].body);
        EXPECT_EQ(body.string("model"), "claude-opus-5");
        EXPECT_EQ(body.integer("max_tokens"), 900);
        EXPECT_EQ(body.boolean("stream"), true);
        EXPECT_EQ(body.find("tools"), nullptr);
        EXPECT_EQ(body.find("output_config")->string("effort"), "low");
        EXPECT_EQ(body.string("fallbacks"), "default");
        EXPECT_EQ(body.find("system")->at(0)->string("text"), "You draft email replies for " +
                                                                  c.named + kInstructions + "\n" +
                                                                  style.promptDescription());
        // An empty sender name leaves two spaces between "From:" and the address.
        EXPECT_EQ(
            *body.find("messages"),
            JSONValue::array({JSONValue::object(
                {{"role", "user"},
                 {"content",
                  JSONValue::array({JSONValue::object(
                      {{"type", "text"}, {"text", "From:  <a@x.com>\nSubject: Hi\n\n"}})})}})}));
    }
}

TEST(ReplyDrafting, CleaningDropsClosedReasoningSectionsAndTrims)
{
    // Each section ends at its nearest closing tag: running on to the last one would turn the
    // second case into "there" and lose "Hi". Line breaks inside a section go with it, those
    // within the reply stay, and a tag without its partner is left as text.
    const struct
    {
        std::string text;
        std::string cleaned;
    } cases[] = {
        {"<think>plan\nthe reply</think>\n\nHi Ana,\nYes.", "Hi Ana,\nYes."},
        {"<think>a</think>Hi <think>b</think>there", "Hi there"},
        {"<think>only thinking</think>", ""},
        {" \n\t ", ""},
        {"Hi <think>never closed", "Hi <think>never closed"},
        {"Hi</think> there", "Hi</think> there"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InsightsEngine::clean(c.text), c.cleaned) << c.text;
}

// A stream can start well and still report an error as an event, so the failure has to be raised
// while reading it. The client's prefix "Stream error: " comes before the "<type>: <message>" of
// the event.
TEST(ReplyDrafting, AnErrorEventInTheStreamFailsWithTheClientsStreamError)
{
    InsightsHarness h(kMorning);
    h.model.enqueueStream(test::loadFixture("messages/overloaded_error.sse"));
    const InboxTriage::Verdict verdict{
        h.urgent("m1", "Ana", "ana@x.com"), 0.8, Bucket::needsReply, {}};
    try {
        h.engine->draftReply(verdict, WritingStyle(), "Sam");
        ADD_FAILURE() << "no error";
    } catch (const AnthropicError &error) {
        EXPECT_EQ(error.kind(), AnthropicError::Kind::stream);
        EXPECT_EQ(error.description(), "Stream error: overloaded_error: Overloaded");
    }
}

// A stored briefing with two drafts, for the mails m1 and m2.
Briefing storedBriefing(InsightsHarness &h)
{
    // Two drafts, so that a test can tell marking one of them from marking all.
    Briefing briefing{
        kMorning,
        h.berlin().startOfDay(kMorning),
        Rhythm::defaults(),
        {},
        {},
        {DraftReply{"m1", "ana@x.com", "Ana", "Budget", "Drafted text.", {"A"}, false},
         DraftReply{"m2", "bo@y.com", "Bo", "Notes", "Thanks!", {"B"}, false}},
        DayPlan{},
        OpenLoops{},
        {},
        {"Calendar: off."}};
    // Saved directly to disk and not through the engine, which therefore has to read the file to
    // know of it.
    InsightsFolder::at(h.root()).briefingStore().save(briefing);
    return briefing;
}

// The search for the mail comes before any write, so a miss leaves both Mail and the stored
// briefing as they were.
TEST(ReplyDrafting, AMailBeyondTheNewestSixtyIsNoLongerInTheInbox)
{
    InsightsHarness h(kMorning);
    storedBriefing(h);
    const std::string before = test::readFile(h.root() / "briefing.json");
    // What a source answers for the 60 newest when m1 is the 61st.
    std::vector<MailItem> newest;
    for (int n = 0; n < 60; ++n)
        newest.push_back(h.mail("n" + std::to_string(n), "X", "x@x.com", "New"));
    h.signals->scriptInbox({newest});

    try {
        h.engine->saveDraftToMail(h.engine->latestBriefing()->drafts[0]);
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_EQ(error.description(), "That email is no longer in the inbox.");
    }
    const std::vector<SignalCall> read = {{"inbox", budget(60, "snippets", 0)}};
    // No snippets are asked for, since finding the mail takes only its id.
    EXPECT_EQ(h.signals->calls("inbox"), read);
    EXPECT_TRUE(h.signals->calls("saveDraft").empty());
    EXPECT_EQ(test::readFile(h.root() / "briefing.json"), before);
}

// The text the user edited is sent to Mail, but the stored draft keeps "Drafted text." and changes
// in one field only.
TEST(ReplyDrafting, AnEditedBodyGoesToMailWhileTheStoredDraftIsOnlyMarkedSaved)
{
    InsightsHarness h(kMorning);
    const Briefing stored = storedBriefing(h);
    const MailItem m1 = h.mail("m1", "Ana", "ana@x.com", "Budget");
    // m1 comes second, so taking the first mail instead of comparing ids would save the reply to
    // Bo's.
    h.signals->scriptInbox({std::vector{h.mail("m2", "Bo", "bo@y.com", "Notes"), m1}});

    DraftReply edited = stored.drafts[0];
    edited.body = "Edited text.";
    h.engine->saveDraftToMail(edited);

    const std::vector<SignalCall> saved = {
        {"saveDraft", JSONValue::object({{"replyingTo", toJSON(m1)}, {"body", "Edited text."}})}};
    EXPECT_EQ(h.signals->calls("saveDraft"), saved);
    Briefing expected = stored;
    // The whole briefing is compared, so a changed body, a mark on m2 or a lost note would fail
    // too.
    expected.drafts[0].savedToMail = true;
    EXPECT_EQ(h.engine->latestBriefing(), expected);
    // The draft is passed by const reference: a caller that shows the saved state has to update
    // its own copy or load the briefing again.
    EXPECT_FALSE(edited.savedToMail);
}

// A missing briefing is no error: the reply still reaches Mail and only the marking is left out.
TEST(ReplyDrafting, SavingWithoutAStoredBriefingCreatesNone)
{
    InsightsHarness h(kMorning);
    h.signals->scriptInbox({std::vector{h.mail("m1", "Ana", "ana@x.com", "Budget")}});
    h.engine->saveDraftToMail(DraftReply{"m1", "ana@x.com", "Ana", "Budget", "Yes", {}, false});
    EXPECT_EQ(h.signals->calls("saveDraft").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(h.root() / "briefing.json"));
}

} // namespace
} // namespace ondrix
