/*
 * Checks the insight tools as an agent meets them: by name, with JSON input, through to the text
 * and error flag that come back. Most tests build a harness at a set time, script what its signals
 * answer, run one tool and then look at the answer, the recorded calls to the signals and the
 * engine's state. The harness must be scripted before the run it serves, and it must outlive the
 * tools that share its engine. Tables of cases build a new harness for each row where state would
 * otherwise carry over. The last test sends two tools through an agent session with scripted model
 * replies, once approving and once declining.
 */
#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "OndrixCore/Insights/InsightTool.h"
#include "OndrixCore/Insights/InsightTools.h"
#include "tests/support/FakeTools.h"
#include "tests/support/InsightsHarness.h"
#include "tests/support/ReplyStream.h"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace ondrix {
namespace {

using test::Done;
using test::Failure;
using test::InsightsHarness;
using test::RecordingApprover;
using test::ReplyStream;

// Monday 2025-03-03, 09:00 in Berlin.
const Date kMonday = InsightsHarness::at("2025-03-03 09:00");

// The ten tools over a harness's engine, with callbacks that record their use.
struct Tools
{
    // Both callbacks capture this object's address, so a Tools has to stay where it was built. The
    // atomic member already rules out copying it.
    explicit Tools(InsightsHarness &h)
    {
        all = InsightTools::make(
            h.engine,
            [this] {
                ++userNameCalls;
                return std::string("Sam");
            },
            [this](const std::vector<TrackItem> &tracks, std::stop_token) {
                // The list is kept for later comparison with the engine's own playlist. front() is
                // valid only on a non-empty list, and the case without listening history expects
                // the tool's own message instead of this sentence.
                played = tracks;
                return "Playing " + tracks.front().name + ".";
            });
    }

    // Searches by name, so a test does not depend on a tool's position in the list. An unknown
    // name records a test failure and gives null.
    std::shared_ptr<AgentTool> named(const std::string &name) const
    {
        for (const auto &tool : all) {
            if (tool->name() == name)
                return tool;
        }
        ADD_FAILURE() << "no tool " << name;
        return nullptr;
    }

    // The tool's text and error flag for the input.
    std::pair<std::string, bool> run(const std::string &name, const JSONValue &input) const
    {
        const ToolOutput output = named(name)->run(input, ToolContext{});
        // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
        // returns one. The next statement therefore copes with empty content itself.
        EXPECT_EQ(output.content.size(), 1u);
        return {output.content.empty() ? std::string() : output.content.front().text,
                output.isError};
    }

    // Kept in the order make() returned them, which the first test compares.
    std::vector<std::shared_ptr<AgentTool>> all;
    // Counts how often a briefing asked for the name, which tells a prepared briefing from a
    // reused one. Atomic because the callback runs on whatever thread the tool runs on.
    std::atomic<int> userNameCalls{0};
    // The tracks of the latest play call; a further call replaces them.
    std::vector<TrackItem> played;
};

JSONValue parse(const std::string &text)
{
    return JSONValue::parse(text);
}

// Names and risks are compared as one ordered list, so a missing tool, an extra one, two swapped
// ones and a changed risk each make the comparison fail.
TEST(InsightTools, TenToolsInRegistrationOrderWithTheirRisks)
{
    InsightsHarness h(kMonday);
    const Tools tools(h);
    const std::vector<std::pair<std::string, ToolRisk>> expected = {
        {"inbox_priorities", ToolRisk::readOnly},   {"morning_briefing", ToolRisk::readOnly},
        {"save_reply_draft", ToolRisk::sideEffect}, {"plan_my_day", ToolRisk::readOnly},
        {"open_loops", ToolRisk::readOnly},         {"my_rhythm", ToolRisk::readOnly},
        {"my_music", ToolRisk::readOnly},           {"play_my_music", ToolRisk::sideEffect},
        {"what_ondrix_knows", ToolRisk::readOnly},  {"tune_insights", ToolRisk::sideEffect},
    };
    std::vector<std::pair<std::string, ToolRisk>> made;
    for (const auto &tool : tools.all) {
        made.emplace_back(tool->name(), tool->risk());
        EXPECT_FALSE(tool->wireDefinition()) << tool->name();
        const JSONValue schema = tool->inputSchema();
        EXPECT_EQ(schema.string("type"), "object") << tool->name();
        // An ASSERT, since the next line dereferences the result of the same lookup.
        ASSERT_NE(schema.find("required"), nullptr) << tool->name();
        EXPECT_NE(schema.find("required")->arrayPointer(), nullptr) << tool->name();
    }
    EXPECT_EQ(made, expected);
}

// The risk of a call depends on its input: adding to the calendar lifts plan_my_day from read-only
// to a side effect, and forgetting lifts tune_insights from a side effect to irreversible. Text
// such as "true" or "yes", and input that is no object, leave the tool's own risk in place.
TEST(InsightTools, OnlyATrueBooleanRaisesTheRiskOfACall)
{
    InsightsHarness h(kMonday);
    const Tools tools(h);
    const struct
    {
        const char *tool;
        const char *input;
        ToolRisk risk;
    } cases[] = {
        {"plan_my_day", R"({"add_to_calendar": true})", ToolRisk::sideEffect},
        {"plan_my_day", R"({"add_to_calendar": "true"})", ToolRisk::readOnly},
        {"plan_my_day", "{}", ToolRisk::readOnly},
        {"plan_my_day", "[]", ToolRisk::readOnly},
        {"tune_insights", R"({"forget_everything": true})", ToolRisk::irreversible},
        {"tune_insights", R"({"forget_everything": "yes"})", ToolRisk::sideEffect},
        {"tune_insights", "[]", ToolRisk::sideEffect},
        // Kept read-only although a fresh briefing may draft, save drafts and add blocks.
        {"morning_briefing", R"({"refresh": true})", ToolRisk::readOnly},
        {"save_reply_draft", "{}", ToolRisk::sideEffect},
        {"inbox_priorities", "7", ToolRisk::readOnly},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tools.named(c.tool)->riskFor(parse(c.input)), c.risk) << c.tool << c.input;
}

TEST(InsightTools, InboxPrioritiesRanksAsManyMailsAsAskedUpToSixty)
{
    const struct
    {
        JSONValue input;
        int limit;
    } cases[] = {
        {JSONValue::Object{}, 25},
        {parse(R"({"limit": 100})"), 60},
        {parse(R"({"limit": 7.9})"), 7},
        {parse(R"({"limit": "10"})"), 25},
        {parse(R"({"limit": -3})"), -3},
        {parse(R"({"limit": 1e300})"), 60},
        {parse(R"({"limit": -1e300})"), 0},
        // Beyond the source's int budget a count is capped, not wrapped around to 10.
        {parse(R"({"limit": -4294967286})"), std::numeric_limits<int>::min()},
        {parse("[10]"), 25},
    };
    for (const auto &c : cases) {
        InsightsHarness h(kMonday);
        const Tools tools(h);
        const auto [text, isError] = tools.run("inbox_priorities", c.input);
        EXPECT_EQ(std::pair(text, isError), std::pair(std::string("The inbox is empty."), false));
        // The engine may read the inbox twice in one run: first 400 mails without snippets to
        // build its triage model, then the mails to rank. back() picks the second read, where
        // limit and snippets are equal.
        EXPECT_EQ(h.signals->calls("inbox").back().arguments,
                  JSONValue::object({{"limit", c.limit}, {"snippets", c.limit}}))
            << c.input.jsonString();
    }
}

TEST(InsightTools, InboxPrioritiesWritesOneLinePerMailBestFirst)
{
    InsightsHarness h(kMonday);
    MailItem answered = h.mail("m1", "", "a@x.com", "Hi", "See you today");
    answered.wasRepliedTo = true;
    h.signals->scriptInbox({std::vector{h.promotion("p1"), answered}});
    const Tools tools(h);
    EXPECT_EQ(tools.run("inbox_priorities", JSONValue::Object{}),
              std::pair(std::string("[FYI] id=m1 from  <a@x.com>: Hi \u2014 Already replied; "
                                    "You've replied to  before; Mentions \"today\"\n"
                                    "[Low priority] id=p1 from Shop <noreply@shop.example>: Big "
                                    "sale \u2014 Automated sender; Looks promotional"),
                        false));

    // The triage model is still cached from the run above, so this failure meets the read of the
    // mails to rank. Its text reaches the user unchanged, flagged as an error.
    h.signals->scriptInbox({Failure{"Mail is not running."}});
    EXPECT_EQ(tools.run("inbox_priorities", JSONValue::Object{}),
              std::pair(std::string("Mail is not running."), true));
}

// What counts is the calendar day, not the age: a briefing from 23:59 the evening before is only
// nine hours old at 09:00 and is still prepared anew. A refresh given as text does not count as a
// refresh.
TEST(InsightTools, MorningBriefingReusesOnlyTodaysBriefing)
{
    const struct
    {
        const char *label;
        std::string storedAt;
        const char *input;
        bool prepares;
    } cases[] = {
        {"stored this morning", "2025-03-03 06:45", "{}", false},
        {"stored yesterday evening", "2025-03-02 23:59", "{}", true},
        {"refresh as text", "2025-03-03 06:45", R"({"refresh": "true"})", false},
        {"refresh", "2025-03-03 06:45", R"({"refresh": true})", true},
    };
    for (const auto &c : cases) {
        InsightsHarness h(kMonday);
        const Briefing stored{InsightsHarness::at(c.storedAt),
                              InsightsHarness::at(c.storedAt),
                              Rhythm::defaults(),
                              {},
                              {},
                              {},
                              DayPlan{},
                              OpenLoops{},
                              {},
                              {"Stored earlier."}};
        // Written straight into the folder after the engine was built. That works because the
        // engine loads the briefing from its store on each request and keeps no copy in memory.
        InsightsFolder::at(h.root()).briefingStore().save(stored);
        Tools tools(h);

        const auto [text, isError] = tools.run("morning_briefing", parse(c.input));

        EXPECT_FALSE(isError) << c.label;
        // The name is asked for once when a briefing is prepared and not at all when the stored
        // one is reused, so the count shows which path ran even where the texts might look alike.
        EXPECT_EQ(tools.userNameCalls.load(), c.prepares ? 1 : 0) << c.label;
        const auto latest = h.engine->latestBriefing();
        EXPECT_EQ(text, latest->markdown(InsightsHarness::berlin())) << c.label;
        // A prepared briefing carries the time it was finished. The harness's clock stands still,
        // so that is exactly kMonday.
        EXPECT_EQ(latest->createdAt, c.prepares ? kMonday : stored.createdAt) << c.label;
    }
}

// The tool takes the draft from the latest briefing, lets a non-empty body replace its text, and
// has the engine put it into Mail. An unusable id or an id without a draft must end in an error
// before anything is saved.
TEST(InsightTools, SaveReplyDraftPutsTheBriefingsDraftIntoMail)
{
    // The two drafts differ in the sender's name: the first has one, while the second is empty, so
    // that the answer has to fall back to the address.
    const DraftReply ana{"m1", "ana@x.com", "Ana", "Budget", "Drafted for Ana.", {"A"}, false};
    const DraftReply anonymous{"m2", "a@x.com", "", "Hi", "Drafted for a.", {"B"}, false};
    const struct
    {
        const char *label;
        bool briefing;
        const char *input;
        std::pair<std::string, bool> answer;
        // The text expected to reach Mail; nullopt means that saveDraft must not be called.
        std::optional<std::string> savedBody;
    } cases[] = {
        {"an edited body",
         true,
         R"({"message_id": "m1", "body": "Edited for Ana."})",
         {"Saved to Mail \u2192 Drafts as a reply to Ana. It was not sent.", false},
         "Edited for Ana."},
        {"an empty body keeps the draft",
         true,
         R"({"message_id": "m2", "body": ""})",
         {"Saved to Mail \u2192 Drafts as a reply to a@x.com. It was not sent.", false},
         "Drafted for a."},
        {"an id given as a number",
         true,
         R"({"message_id": 1})",
         {"message_id is required", true},
         std::nullopt},
        {"a mail without a draft",
         true,
         R"({"message_id": "m3"})",
         {"No drafted reply for that email. Ask for the morning briefing first, or write the "
          "reply and use Mail.",
          true},
         std::nullopt},
        {"no briefing yet",
         false,
         R"({"message_id": "m1"})",
         {"No drafted reply for that email. Ask for the morning briefing first, or write the "
          "reply and use Mail.",
          true},
         std::nullopt},
    };
    for (const auto &c : cases) {
        InsightsHarness h(kMonday);
        // A draft of last week's briefing still counts while that briefing is the latest.
        const Briefing stored{kMonday - 7 * 86400, kMonday - 7 * 86400, Rhythm::defaults(), {}, {},
                              {ana, anonymous},    DayPlan{},           OpenLoops{},        {}, {}};
        if (c.briefing)
            InsightsFolder::at(h.root()).briefingStore().save(stored);
        // Both mails have to be in the inbox, because the engine looks up the mail by its id there
        // and refuses to save a reply to one it cannot find.
        h.signals->scriptInbox({std::vector{h.mail("m1", "Ana", "ana@x.com", "Budget"),
                                            h.mail("m2", "", "a@x.com", "Hi")}});
        const Tools tools(h);

        EXPECT_EQ(tools.run("save_reply_draft", parse(c.input)), c.answer) << c.label;

        const auto saves = h.signals->calls("saveDraft");
        EXPECT_EQ(saves.size(), c.savedBody ? 1u : 0u) << c.label;
        // Leaves the cases that save nothing. The second condition keeps saves[0] from being read
        // when a save was expected but did not happen, which the line above has already reported.
        if (!c.savedBody || saves.empty())
            continue;
        EXPECT_EQ(saves[0].arguments.string("body"), c.savedBody) << c.label;
        // The stored draft keeps the drafted text and is marked saved.
        const auto latest = h.engine->latestBriefing();
        for (const auto &draft : latest->drafts) {
            // Of the two stored drafts, the one with the id asked for must be marked and the other
            // must stay unmarked.
            const bool chosen = parse(c.input).string("message_id") == draft.messageID;
            EXPECT_EQ(draft.savedToMail, chosen) << c.label;
            EXPECT_EQ(draft.body, draft.messageID == "m1" ? ana.body : anonymous.body);
        }
    }
}

// Compares the end of the answer, which states how many blocks were added, and then checks the
// recorded calls to see which blocks they were.
TEST(InsightTools, PlanMyDayAddsOnlyFocusAndEmailBlocksWhenAsked)
{
    const Date dayStart = InsightsHarness::at("2025-03-03 00:00");
    const auto busy = [&](const std::string &from, const std::string &to) {
        return CalendarItem{"Busy",
                            InsightsHarness::at("2025-03-03 " + from),
                            InsightsHarness::at("2025-03-03 " + to),
                            false,
                            "",
                            "Work"};
    };
    // The events decide how much room is left. With none there is space for three blocks. Busy
    // until 09:00 and again from 09:20 leaves a gap of 20 minutes, which holds one and checks the
    // singular "1 block". An event covering the whole day leaves nothing, and the answer still
    // says "0 blocks" without being an error.
    const struct
    {
        const char *label;
        std::vector<CalendarItem> events;
        std::string ending;
    } cases[] = {
        {"a free day", {}, "\n\nAdded 3 blocks to the Ondrix calendar."},
        {"twenty free minutes",
         {busy("00:00", "09:00"), busy("09:20", "23:59")},
         "\n\nAdded 1 block to the Ondrix calendar."},
        {"no free time",
         {CalendarItem{"Away", dayStart, dayStart + 86400, false, "", "Home"}},
         "\n\nAdded 0 blocks to the Ondrix calendar."},
    };
    for (const auto &c : cases) {
        InsightsHarness h(kMonday);
        h.signals->scriptEvents({c.events});
        const Tools tools(h);
        const auto [text, isError] =
            tools.run("plan_my_day", parse(R"({"add_to_calendar": true})"));
        ASSERT_FALSE(isError) << text;
        // Must stop the test when it fails: the unsigned subtraction below would wrap around to a
        // huge position and substr would throw.
        ASSERT_GE(text.size(), c.ending.size());
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending) << c.label;
        // Every block added is a focus or inbox block of the plan, in plan order.
        for (const auto &call : h.signals->calls("addEvent")) {
            // The recorded call holds the event under "item" and the name of the target calendar
            // beside it.
            const std::string title = *call.arguments.find("item")->string("title");
            EXPECT_TRUE(title.starts_with("Deep work") || title.starts_with("Inbox")) << title;
            EXPECT_EQ(call.arguments.string("calendar"), "Ondrix");
        }
    }
}

TEST(InsightTools, PlanMyDayPlansTheNextCalendarDayForTomorrowAcrossClockChanges)
{
    // A fixed 86,400 seconds from 00:30 on a 25-hour day ends on the same day, and from 23:30
    // before a 23-hour day on the day after it.
    const struct
    {
        // In the first row it is 00:30 on October 26 in Berlin, two hours ahead of UTC. Adding
        // 86,400 seconds gives 22:30Z, which is 23:30 on that same day because the clock has gone
        // back. The next day starts at 23:00Z. In the second row the same addition from 23:30 on
        // March 29 lands on 00:30 on March 31 and skips March 30. The UTC rows have no clock
        // change and serve as the plain case.
        const char *zone;
        const char *now;
        const char *tomorrow; // the start of the next local day
    } cases[] = {
        {"Europe/Berlin", "2025-10-25T22:30:00Z", "2025-10-26T23:00:00Z"}, // 00:30, Oct 26
        {"Europe/Berlin", "2025-03-29T22:30:00Z", "2025-03-29T23:00:00Z"}, // 23:30, Mar 29
        {"America/New_York", "2025-11-02T04:30:00Z", "2025-11-03T05:00:00Z"},
        {"America/New_York", "2025-03-09T04:30:00Z", "2025-03-09T05:00:00Z"},
        {"UTC", "2025-10-26T00:30:00Z", "2025-10-27T00:00:00Z"},
        {"UTC", "2025-03-29T23:30:00Z", "2025-03-30T00:00:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        InsightsHarness h(*Date::fromISO8601(c.now));
        const std::string zone = c.zone;
        // Replaces the harness's engine by one with the case's time zone over the same folder,
        // signals and clock. This has to come before the tools are made, since they take hold of
        // whichever engine the harness has at that moment.
        h.engine = std::make_shared<InsightsEngine>(
            h.root(), h.signals, h.client, [] { return std::string(InsightsHarness::kModel); },
            [zone] { return Calendar(zone, "en_US"); }, [&h] { return h.now(); });
        const Tools tools(h);
        const auto [text, isError] = tools.run("plan_my_day", parse(R"({"day": "tomorrow"})"));
        ASSERT_FALSE(isError) << text;
        // Planning begins by reading the events from the local start of the chosen day, so the
        // first read shows which day was picked, written in UTC.
        EXPECT_EQ(h.signals->calls("events").front().arguments.string("from"), c.tomorrow);
    }
}

// The day is read without regard to case, and a word other than today or tomorrow, such as
// "monday", means today. In the task list the number and the null are dropped, and the text
// between them is still planned.
TEST(InsightTools, PlanMyDayReadsItsDayAndTasksLeniently)
{
    InsightsHarness h(kMonday);
    const Tools tools(h);
    const auto [text, isError] = tools.run(
        "plan_my_day", parse(R"({"day": "Tomorrow", "tasks": [1, "Call the bank", null]})"));
    ASSERT_FALSE(isError) << text;
    EXPECT_NE(text.find("Deep work: Call the bank"), std::string::npos) << text;
    // Without add_to_calendar the answer has no closing line about added blocks and the calendar
    // is not written to.
    EXPECT_EQ(text.find("Added"), std::string::npos);
    EXPECT_TRUE(h.signals->calls("addEvent").empty());
    EXPECT_EQ(h.signals->calls("events").front().arguments.string("from"),
              "2025-03-03T23:00:00Z"); // Tuesday in Berlin

    // The first block is accepted and the second refused. The whole call then answers with the
    // failure, although one block has already gone to the calendar.
    h.signals->scriptAddEvent({Done{}, Failure{"The Ondrix calendar is read-only."}});
    EXPECT_EQ(tools.run("plan_my_day", parse(R"({"day": "monday", "add_to_calendar": true})")),
              std::pair(std::string("The Ondrix calendar is read-only."), true));
    // The earlier run read events too, so the latest read is the one to look at. 23:00Z on Sunday
    // is midnight on Monday in Berlin.
    EXPECT_EQ(h.signals->calls("events").back().arguments.string("from"),
              "2025-03-02T23:00:00Z"); // today
}

TEST(InsightTools, OpenLoopsListsPromisesAndUnansweredQuestions)
{
    InsightsHarness h(InsightsHarness::at("2025-03-07 09:00"));
    // Builds one sent mail to "client". The id is made from the time, so mails with different
    // times get different ids.
    const auto sent = [](const std::string &when, const std::string &subject,
                         const std::string &body) {
        return MailItem("s-" + when, "Sam", "sam@home.example", {"client"}, subject,
                        InsightsHarness::at(when), true, false, false, body, true, "Sent");
    };
    // Listed newest first. The promise dates from Monday, and the mail of Wednesday to the same
    // person is what makes the loop "maybe done" without removing it.
    h.signals->scriptSent({std::vector{sent("2025-03-05 10:00", "Re: Files", "Thanks"),
                                       sent("2025-03-03 10:00", "Files", "I'll send it Friday.")}});
    const Tools tools(h);
    EXPECT_EQ(tools.run("open_loops", JSONValue::Object{}),
              std::pair(std::string("Promise to client on Mar 3, 2025: \"I'll send it Friday\" "
                                    "[due: Friday] (you've emailed them since; maybe done)\n"),
                        false));

    h.signals->scriptSent({std::vector<MailItem>{}});
    EXPECT_EQ(
        tools.run("open_loops", JSONValue::Object{}),
        std::pair(std::string("No open loops found in the last two weeks of sent mail."), false));

    // An unreadable Mail must not look like a mailbox without open loops, so the failure comes
    // through as an error and not as the sentence above.
    h.signals->scriptSent({Failure{"Mail is not running."}});
    EXPECT_EQ(tools.run("open_loops", JSONValue::Object{}),
              std::pair(std::string("Mail is not running."), true));
}

TEST(InsightTools, MyRhythmNamesTheMostUsedAppsOnlyWhenThereAreAny)
{
    InsightsHarness h(kMonday);
    const Tools tools(h);
    // The expected text is made by learning from nothing, so the test holds even if the wording of
    // the summary changes.
    const std::string learning = Rhythm::learn({}, {}, InsightsHarness::berlin()).summary();
    EXPECT_EQ(tools.run("my_rhythm", JSONValue::Object{}), std::pair(learning, false));

    // Three samples a minute apart give the log an app to name. They go through record(), which
    // stores them because learning is on by default.
    for (int minute = 0; minute < 3; ++minute) {
        h.engine->record(
            ActivitySample{kMonday + minute * 60, "Xcode", "com.apple.dt.Xcode", 3, std::nullopt});
    }
    // The engine learns its rhythm afresh from the same log here, so both sides see the same
    // samples and only the ending about apps is spelled out.
    EXPECT_EQ(tools.run("my_rhythm", JSONValue::Object{}),
              std::pair(h.engine->rhythm().summary() + " Most-used apps: Xcode.", false));
}

TEST(InsightTools, PlayMyMusicPlaysTheMomentsPlaylistOrSaysThereIsNone)
{
    InsightsHarness h(kMonday);
    Tools tools(h);
    // With no tracks to choose from the tool answers with an error, which tells the agent that
    // nothing is playing.
    EXPECT_EQ(tools.run("play_my_music", parse(R"({"moment": "morning"})")),
              std::pair(std::string(
                            "No listening history yet. Play something in Music or Spotify first."),
                        true));

    const TrackItem holocene{"Holocene", "Bon Iver", "", "", 42, std::nullopt, "music:1"};
    h.signals->scriptTopTracks({std::vector{holocene}});
    // "Morning" is no moment: the anytime playlist plays.
    EXPECT_EQ(tools.run("play_my_music", parse(R"({"moment": "Morning"})")),
              std::pair(std::string("Playing Holocene."), false));
    // The playlist is worked out again from the same taste and must equal what reached the
    // callback, in the same order.
    EXPECT_EQ(tools.played, h.engine->musicTaste().playlist(MusicTaste::Moment::anytime));
}

// The lead is cut to whole minutes and kept between 0 and 180: 44.9 gives 44, 500 gives 180 and -5
// gives 0. The text "30" is ignored, which leaves the default of 45.
TEST(InsightTools, TuneInsightsChangesOnlyWhatItIsGiven)
{
    const struct
    {
        const char *input;
        int64_t lead;
    } leads[] = {
        {R"({"minutes_before_wake": 44.9})", 44},  {R"({"minutes_before_wake": 500})", 180},
        {R"({"minutes_before_wake": -5})", 0},     {R"({"minutes_before_wake": 1e300})", 180},
        {R"({"minutes_before_wake": -1e300})", 0}, {R"({"minutes_before_wake": "30"})", 45}};
    for (const auto &c : leads) {
        InsightsHarness h(kMonday);
        const Tools tools(h);
        EXPECT_FALSE(tools.run("tune_insights", parse(c.input)).second);
        EXPECT_EQ(h.engine->settings().dawnLeadMinutes, c.lead) << c.input;
        // A second engine loads its settings from the folder, so this checks that the value was
        // written to disk and not just changed in memory.
        EXPECT_EQ(h.makeEngine()->settings().dawnLeadMinutes, c.lead) << c.input;
    }

    InsightsHarness h(kMonday);
    const Tools tools(h);
    // Marks Monday's briefing as done, which moves the next one to Tuesday. The 06:45 in the
    // answer is the default wake time of 07:30 less the default lead of 45 minutes.
    h.engine->updateSettings(
        [](InsightSettings &s) { s.lastDawnRun = InsightsHarness::at("2025-03-03 06:45"); });
    EXPECT_EQ(tools.run("tune_insights", parse(R"({"mute_sender": "A@X.com"})")),
              std::pair(std::string("Morning briefing: on, next at Tue 06:45. Draft replies: on. "
                                    "Save drafts to Mail: off. Plan into Calendar: off. Activity "
                                    "learning: on. Muted: a@x.com"),
                        false));
    // The same address in another case is muted already; muting and unmuting it unmutes it.
    tools.run("tune_insights", parse(R"({"mute_sender": "a@X.COM"})"));
    EXPECT_EQ(h.engine->settings().mutedSenders, std::vector<std::string>{"a@x.com"});
    tools.run("tune_insights", parse(R"({"mute_sender": "b@y.com", "unmute_sender": "B@Y.com"})"));
    EXPECT_EQ(h.engine->settings().mutedSenders, std::vector<std::string>{"a@x.com"});
    // Empties the list again, so the summary below has no "Muted" part. With the briefing switched
    // off it names no next time either.
    tools.run("tune_insights", parse(R"({"unmute_sender": "A@x.com"})"));

    EXPECT_EQ(tools.run("tune_insights", parse(R"({"morning_briefing": false})")),
              std::pair(std::string("Morning briefing: off. Draft replies: on. Save drafts to "
                                    "Mail: off. Plan into Calendar: off. Activity learning: on."),
                        false));
}

TEST(InsightTools, ForgetEverythingDeletesAndChangesNoSetting)
{
    InsightsHarness h(kMonday);
    const Tools tools(h);
    // One stored sample is the evidence: it has to survive the first call and be gone after the
    // second.
    h.engine->record(ActivitySample{kMonday, "Xcode", "com.apple.dt.Xcode", 3, std::nullopt});

    // "yes" is not true: nothing is deleted and the summary comes back.
    const auto [kept, keptError] =
        tools.run("tune_insights", parse(R"({"forget_everything": "yes"})"));
    EXPECT_TRUE(kept.starts_with("Morning briefing: on")) << kept;
    EXPECT_FALSE(h.engine->log().samples(1, kMonday).empty());

    // Forgetting ends the call. The learn_activity given with it is not applied, so learning is
    // still on at the end and the answer tells the user how to stop it.
    EXPECT_EQ(tools.run("tune_insights",
                        parse(R"({"forget_everything": true, "learn_activity": false})")),
              std::pair(std::string("Deleted everything Ondrix had learned. It will start "
                                    "learning again from now (turn off learn_activity to stop)."),
                        false));
    EXPECT_TRUE(h.engine->log().samples(1, kMonday).empty());
    EXPECT_TRUE(h.engine->settings().learnActivity);
}

// Runs InsightTool directly with bodies that throw. Whatever is thrown must come back as a result
// with the error flag, because an exception leaving run() would reach the caller instead of the
// model. Something that is no standard exception has no text of its own and gets a fixed one.
TEST(InsightTools, AFailingBodyBecomesAnErrorResult)
{
    const struct
    {
        const char *label;
        std::function<void()> fail;
        std::string text;
    } cases[] = {
        {"a tool error", [] { throw InsightToolError("message_id is required"); },
         "message_id is required"},
        {"a standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"something else", [] { throw 42; }, "Unknown error."},
    };
    for (const auto &c : cases) {
        InsightTool tool("t", "d", JSONValue::schema({}, {}), ToolRisk::readOnly, nullptr,
                         [&](const JSONValue &, std::stop_token) -> std::string {
                             // Each case throws here; the return below it only satisfies the
                             // lambda's return type.
                             c.fail();
                             return "unreached";
                         });
        EXPECT_EQ(tool.run(JSONValue::Object{}, {}), ToolOutput::text(c.text, true)) << c.label;
    }
}

// --- In an agent session ------------------------------------------------------------------------

TEST(InsightToolsInSession, ReadingToolsRunUnaskedAndActingOnesOnlyOnceApproved)
{
    // Both passes use the same script, so the differences at the end come from the approver's
    // answer alone.
    for (const bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approved" : "declined");
        InsightsHarness h(kMonday);
        h.signals->scriptInbox({std::vector{h.mail("m1", "Ana", "ana@x.com", "Hello")}});
        auto registry = std::make_shared<ToolRegistry>();
        registry->registerTools(InsightTools::make(
            h.engine, [] { return std::string("Sam"); },
            [](const std::vector<TrackItem> &, std::stop_token) { return std::string(); }));
        auto approver = std::make_shared<RecordingApprover>(approve);
        AgentSession session(h.client, registry,
                             AgentConfiguration{"claude-opus-5", Effort::medium, 4096, false, 5},
                             "You are a test.", approver);
        // The replies are used up in order, one per request: a call of a reading tool, a call of a
        // changing tool, and a text that ends the run.
        h.model.enqueueStream(ReplyStream()
                                  .toolUse("t1", "inbox_priorities", R"({"limit": 5})")
                                  .stop("tool_use")
                                  .sse());
        h.model.enqueueStream(ReplyStream()
                                  .toolUse("t2", "tune_insights", R"({"mute_sender": "ana@x.com"})")
                                  .stop("tool_use")
                                  .sse());
        h.model.enqueueStream(ReplyStream().text("Done.").sse());

        Channel<AgentEvent> events = session.run("Check my inbox, then mute Ana", {}, {});
        // Reads until the channel ends. Only then has the session finished, so the checks below
        // see every request and setting in its final state.
        while (events.next()) {
        }

        const auto questions = approver->questions();
        // One question for two calls: the inbox tool is read-only and ran without asking. An
        // ASSERT, because the next lines index the first question.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].toolName, "tune_insights");
        EXPECT_EQ(questions[0].risk, ToolRisk::sideEffect);
        EXPECT_EQ(h.engine->settings().mutedSenders,
                  approve ? std::vector<std::string>{"ana@x.com"} : std::vector<std::string>{});

        // Each tool result went back to the model with the next request.
        const auto result = [&](size_t request) {
            const JSONValue body = JSONValue::parse(h.model.requests().at(request).body);
            const JSONValue *messages = body.find("messages");
            // A request carries the conversation so far, and its last message holds the newest
            // tool result as its first content block. Request 0 is the user's prompt, so 1 brings
            // the answer to t1 and 2 the answer to t2.
            return *messages->at(static_cast<int64_t>(messages->arrayPointer()->size()) - 1)
                        ->find("content")
                        ->at(0);
        };
        const JSONValue ranked = result(1);
        EXPECT_EQ(ranked.string("tool_use_id"), "t1");
        // This mail has no reasons to list, so the line ends right after the dash and its space.
        EXPECT_EQ(ranked.find("content")->at(0)->string("text"),
                  "[FYI] id=m1 from Ana <ana@x.com>: Hello \u2014 ");
        const JSONValue tuned = result(2);
        EXPECT_EQ(tuned.string("tool_use_id"), "t2");
        // The flag may be absent from a successful result, which counts as false. A declined call
        // goes back to the model as an error.
        EXPECT_EQ(tuned.boolean("is_error").value_or(false), !approve);
    }
}

} // namespace
} // namespace ondrix
