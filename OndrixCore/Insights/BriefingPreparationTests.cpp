// The morning briefing, prepared step by step against the scripted signals and a loopback model
// server, and the dawn schedule on a virtual clock. `ctest -R BriefingPreparation -V` shows a
// whole briefing with the drafts the model wrote.

#include "OndrixCore/Insights/InsightTools.h"
#include "OndrixCore/Insights/InsightsEngine.h"
#include "tests/support/Fixtures.h"
#include "tests/support/InsightsHarness.h"
#include "tests/support/ReplyStream.h"

#include <gtest/gtest.h>
#include <iostream>

namespace ondrix {
namespace {

using test::Done;
using test::Failure;
using test::InsightsHarness;
using test::ReplyStream;
using Bucket = InboxTriage::Bucket;

// Friday 2025-03-14, 08:00 in Berlin.
const Date kMorning = InsightsHarness::at("2025-03-14 08:00");

// The note expected when the model's stream ends in the overload error: the name of the step, then
// the error's text.
const std::string kOverloaded = "Drafting: Stream error: overloaded_error: Overloaded";

// A complete model answer of one piece of text, in the server's event-stream format, ready to be
// queued.
std::string reply(const std::string &text)
{
    return ReplyStream().text(text).sse();
}

// An asking, flagged mail that the triage puts into "Needs your reply".
MailItem asking(const InsightsHarness &h, const std::string &id, const std::string &name,
                const std::string &address, const std::string &subject, const std::string &snippet)
{
    // The flag comes on top of the wording: subject and snippet carry the question, and the flag
    // is set afterwards because h.mail takes no argument for it.
    MailItem mail = h.mail(id, name, address, subject, snippet);
    mail.isFlagged = true;
    return mail;
}

// Records the progress labels of a preparation.
struct Labels
{
    std::vector<std::string> seen;
    // The handler keeps a pointer to this object, so the Labels must stay where it is and outlive
    // the preparation that reports to it.
    InsightsEngine::ProgressHandler handler()
    {
        return [this](const std::string &label) { seen.push_back(label); };
    }
};

// The full run in which nothing fails: each source has data and both drafts succeed. The later
// tests each break or vary one part of it.
TEST(BriefingPreparation, PreparesTheMorningWithRepliesDraftedByTheModel)
{
    InsightsHarness h(kMorning);
    // Two mails ask for something and two do not. Only the first two may lead to a draft, which
    // the count of model requests checks below.
    h.signals->scriptInbox({std::vector{
        asking(h, "m-ana", "Ana Lima", "ana@studio.example", "Budget for the second phase?",
               "Could you confirm the numbers today? The board meets tomorrow."),
        h.mail("m-cy", "Cy", "cy@team.example", "Team lunch", "Pizza on Friday."),
        asking(h, "m-bo", "Bo Park", "bo@client.example", "Contract review",
               "Can you sign the contract by Monday?"),
        h.promotion("m-shop"),
    }});
    // A mail the user sent a day earlier with a promise in it. It feeds the open loops, and
    // through them the plan, where the promise has to come back as the task of a deep-work block.
    h.signals->scriptSent({std::vector{
        MailItem("s1", "Sam", "sam@home.example", {"ana@studio.example"}, "Re: Budget",
                 kMorning - 86400, true, false, false,
                 "Hi Ana,\nI'll send the revised budget by Monday.\nSam", true, "Sent")}});
    // One timed event from 10:00 to 11:00 and one all-day event. Both must be in the briefing, but
    // the headline may count only the first.
    h.signals->scriptEvents({std::vector{
        CalendarItem{"Design review", kMorning + 7200, kMorning + 10800, false, "Room 4", "Work"},
        CalendarItem{"Ana's birthday", kMorning, kMorning, true, "", "Home"}}});
    h.signals->scriptTopTracks({std::vector{
        TrackItem{"Holocene", "Bon Iver", "Bon Iver", "Indie", 42, std::nullopt, "music:1"},
        TrackItem{"Dayvan Cowboy", "Boards of Canada", "The Campfire Headphase", "Electronic", 30,
                  std::nullopt, "music:2"}}});
    // With this setting on, each finished draft is also handed to the mail program, which sets its
    // `savedToMail`.
    h.engine->updateSettings([](InsightSettings &s) { s.saveDraftsToMail = true; });
    // The answers are used in the order they are queued, so this one is Ana's. It holds reasoning
    // twice, as a thinking block and as <think> tags inside the text, and the text arrives in two
    // pieces. None of the reasoning may reach the draft, and the blank lines after the tag must go
    // too.
    h.model.enqueueStream(
        ReplyStream()
            .thinking("Ana needs numbers; I cannot know them.")
            .text(std::vector<std::string>{
                "<think>keep it short</think>\n\nHi Ana,\n\n",
                "The numbers are in "
                "[attach the sheet]. Happy to walk the board through them tomorrow.\n\nSam"})
            .sse());
    h.model.enqueueStream(reply("Hi Bo,\n\nI'll go through the contract and sign by Monday "
                                "[pick a time if a call helps].\n\nSam"));

    Labels labels;
    // The clock now stands 95 seconds past the moment handed to prepareBriefing. That tells the
    // two apart: `createdAt` must come from the clock, at 08:01:35, and not from the argument.
    h.advance(95); // the steps take their time
    const Briefing briefing = h.engine->prepareBriefing(kMorning, "Sam", labels.handler());
    const std::string markdown = briefing.markdown(InsightsHarness::berlin());
    std::cout << markdown;

    // The list is compared whole, so order and number count: one label for each drafted mail, none
    // for the two mails without a draft, and the loops only after the drafts.
    EXPECT_EQ(labels.seen,
              (std::vector<std::string>{"Learning your rhythm", "Reading your calendar",
                                        "Sorting your inbox", "Drafting a reply to Ana Lima",
                                        "Drafting a reply to Bo Park", "Checking open loops",
                                        "Picking your morning music"}));
    // Asserted, not just expected, because the lines below index into the drafts.
    ASSERT_EQ(briefing.drafts.size(), 2u);
    EXPECT_EQ(briefing.drafts[0].messageID, "m-ana");
    EXPECT_EQ(briefing.drafts[0].body,
              "Hi Ana,\n\nThe numbers are in [attach the sheet]. Happy to walk the board "
              "through them tomorrow.\n\nSam");
    // The drafts keep the order of the verdicts they answer.
    EXPECT_EQ(briefing.drafts[1].messageID, "m-bo");
    EXPECT_TRUE(briefing.drafts[0].savedToMail && briefing.drafts[1].savedToMail);
    EXPECT_EQ(h.signals->calls("saveDraft").size(), 2u);
    // One request for each draft and no more: neither the lunch mail nor the promotion was sent to
    // the model.
    EXPECT_EQ(h.model.requests().size(), 2u);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(briefing.notes.empty()) << briefing.notes.front();
    EXPECT_EQ(briefing.headline(), "Today: 1 event, 2 emails need you, 2 replies drafted.");
    // The day is cut to local midnight in Berlin, although the preparation was asked for at 08:00.
    EXPECT_EQ(briefing.day, InsightsHarness::at("2025-03-14 00:00"));
    EXPECT_EQ(briefing.createdAt, kMorning + 95);
    EXPECT_EQ(briefing.events.size(), 2u);
    ASSERT_FALSE(briefing.soundtrack.empty());
    // The promise to Ana became the first deep-work block's task.
    EXPECT_NE(markdown.find("Deep work: follow through: I'll send the revised budget by Monday"),
              std::string::npos);
    EXPECT_NE(markdown.find("**To Ana Lima: Re: Budget for the second phase?** (saved in Mail "
                            "\u2192 Drafts)\n\nHi Ana,"),
              std::string::npos);

    // Stored, and the day marked as done.
    EXPECT_EQ(h.engine->latestBriefing(), briefing);
    // A briefing asked for directly also counts as the day's run, stamped with the time it was
    // finished.
    EXPECT_EQ(h.engine->settings().lastDawnRun, kMorning + 95);
    // A second engine has nothing in memory from the first, so it can know the run only from what
    // was stored.
    EXPECT_EQ(h.makeEngine()->settings().lastDawnRun, kMorning + 95);
}

// Each case makes one source or service fail and compares the notes exactly, so an extra note
// fails as well as a missing one. The briefing must still be returned and stored.
TEST(BriefingPreparation, AFailedStepLeavesItsNoteAndTheBriefingGoesOn)
{
    struct Case
    {
        const char *label;
        // Scripts the failure on a fresh harness before the engine is asked for a briefing.
        std::function<void(InsightsHarness &)> setUp;
        std::vector<std::string> notes;
        // Looks at what the notes do not show. Null where the notes say enough.
        std::function<void(InsightsHarness &, const Briefing &, const Labels &)> check;
    };
    const auto threeAsking = [](InsightsHarness &h) {
        // Three mails that each call for a draft, so that a failure in the middle shows whether
        // the third is still tried.
        h.signals->scriptInbox(
            {std::vector{h.urgent("m1", "Ana", "ana@x.com"), h.urgent("m2", "Bo", "bo@x.com"),
                         h.urgent("m3", "Cy", "cy@x.com")}});
    };
    const Case cases[] = {
        {"the calendar cannot be read",
         [](InsightsHarness &h) { h.signals->scriptEvents({Failure{"Calendar access is off."}}); },
         {"Calendar: Calendar access is off."},
         [](InsightsHarness &, const Briefing &b, const Labels &) {
             // An unreadable calendar reads like an empty one in the headline; only the note tells
             // them apart.
             EXPECT_TRUE(b.events.empty());
             EXPECT_EQ(b.headline(), "Today: no meetings, nothing urgent in your inbox.");
         }},
        {"the second of three drafts fails",
         [&](InsightsHarness &h) {
             threeAsking(h);
             h.model.enqueueStream(reply("Hi Ana"));
             // The second answer is the overload error. The third is queued all the same: if the
             // engine went on after the failure, there would be an answer to take and the checks
             // below would notice.
             h.model.enqueueStream(test::loadFixture("messages/overloaded_error.sse"));
             h.model.enqueueStream(reply("Hi Cy"));
         },
         {kOverloaded},
         [](InsightsHarness &h, const Briefing &b, const Labels &labels) {
             // The draft finished before the failure is kept.
             ASSERT_EQ(b.drafts.size(), 1u);
             EXPECT_EQ(b.drafts[0].body, "Hi Ana");
             EXPECT_EQ(h.model.requests().size(), 2u); // no third attempt
             // The first three labels belong to rhythm, calendar and inbox, so positions 3 to 5
             // are the drafts and what follows them. A third attempt would put "Drafting a reply
             // to Cy" where "Checking open loops" is expected.
             const std::vector<std::string> tail(labels.seen.begin() + 3, labels.seen.begin() + 6);
             EXPECT_EQ(tail,
                       (std::vector<std::string>{"Drafting a reply to Ana",
                                                 "Drafting a reply to Bo", "Checking open loops"}));
         }},
        {"saving the first of two drafts fails",
         [](InsightsHarness &h) {
             h.signals->scriptInbox({std::vector{h.urgent("m1", "Ana", "ana@x.com"),
                                                 h.urgent("m2", "Bo", "bo@x.com")}});
             // The script answers call by call: the first save fails, the second works. Unlike a
             // failure of the model, a failed save does not end the drafting.
             h.signals->scriptSaveDraft({Failure{"Mail couldn't save the draft."}, Done{}});
             h.engine->updateSettings([](InsightSettings &s) { s.saveDraftsToMail = true; });
             h.model.enqueueStream(reply("Hi Ana"));
             h.model.enqueueStream(reply("Hi Bo"));
         },
         {"Couldn't save a draft to Mail: Mail couldn't save the draft."},
         [](InsightsHarness &, const Briefing &b, const Labels &) {
             // The text of the first draft is not lost with the save; the draft stays in the
             // briefing and is only marked as not saved.
             ASSERT_EQ(b.drafts.size(), 2u);
             EXPECT_FALSE(b.drafts[0].savedToMail);
             EXPECT_TRUE(b.drafts[1].savedToMail);
         }},
        {"open loops fail while no mail could be read",
         [](InsightsHarness &h) {
             // Inbox and sent mail fail for the same reason. One note is enough: the failure of
             // the open loops is not reported when the inbox could not be read either.
             h.signals->scriptInbox({Failure{"Mail is not running."}});
             h.signals->scriptSent({Failure{"Mail is not running."}});
         },
         {"Mail: Mail is not running."},
         nullptr},
        {"open loops fail after mail was ranked",
         [](InsightsHarness &h) {
             // Here the inbox was read, so the failure of the sent mail is news and gets a note of
             // its own.
             h.signals->scriptInbox({std::vector{h.mail("m1", "Ana", "ana@x.com", "Hello")}});
             h.signals->scriptSent({Failure{"The Sent mailbox is gone."}});
         },
         {"Sent mail: The Sent mailbox is gone."},
         nullptr},
        {"the calendar refuses the second block",
         [](InsightsHarness &h) {
             h.engine->updateSettings([](InsightSettings &s) { s.addPlanToCalendar = true; });
             // The first block is written and the second refused. Nothing is scripted beyond that
             // because no third call is expected.
             h.signals->scriptAddEvent({Done{}, Failure{"The Ondrix calendar is read-only."}});
         },
         {"Couldn't add the plan to Calendar: The Ondrix calendar is read-only."},
         [](InsightsHarness &h, const Briefing &b, const Labels &) {
             const auto written = h.signals->calls("addEvent");
             ASSERT_EQ(written.size(), 2u); // the first written, the failed one; no third
             // The first focus or email block of the plan is the one that must have been written
             // first; blocks of other kinds before it are passed over.
             const auto first = std::find_if(b.plan.blocks.begin(), b.plan.blocks.end(),
                                             [](const DayPlan::Block &block) {
                                                 return block.kind == DayPlan::Block::Kind::focus ||
                                                        block.kind == DayPlan::Block::Kind::email;
                                             });
             // Guards the dereference in the next check.
             ASSERT_NE(first, b.plan.blocks.end());
             EXPECT_EQ(written[0].arguments.find("item")->string("title"), first->title);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A new harness for every case, so that scripted failures, queued answers, settings and
        // stored briefings do not carry over.
        InsightsHarness h(kMorning);
        c.setUp(h);
        Labels labels;
        const Briefing briefing = h.engine->prepareBriefing(kMorning, "Sam", labels.handler());
        EXPECT_EQ(briefing.notes, c.notes);
        // A briefing with failed steps is stored just like a complete one, notes included.
        EXPECT_EQ(h.engine->latestBriefing(), briefing);
        // An empty std::function throws when called, so the cases without a check are skipped.
        if (c.check)
            c.check(h, briefing, labels);
    }
}

TEST(BriefingPreparation, AStoppedPreparationStoresNothingAndLeavesTheScheduleFree)
{
    // 07:00 lies after the default morning time of 06:45 and before noon, so the dawn check at the
    // end is free to prepare and can only be held back by traces of the stopped run.
    InsightsHarness h(InsightsHarness::at("2025-03-14 07:00"));
    std::stop_source stopping;
    EXPECT_THROW(h.engine->prepareBriefing(
                     h.now(), "Sam",
                     [&](const std::string &label) {
                         // Asking for the stop from inside the progress handler places it at a
                         // fixed step, after rhythm and calendar, without a second thread or any
                         // waiting.
                         if (label == "Sorting your inbox")
                             stopping.request_stop();
                     },
                     stopping.get_token()),
                 Cancelled);
    // Nothing half-finished may be left: no briefing is stored, and the day is not marked as done,
    // which would cost the user that morning's briefing.
    EXPECT_FALSE(h.engine->latestBriefing());
    EXPECT_FALSE(h.engine->settings().lastDawnRun);

    // Not running any more, and the day not taken: the dawn check prepares.
    EXPECT_TRUE(h.engine->dawnTick(h.now(), "Sam"));
}

// --- The dawn schedule --------------------------------------------------------------------------
TEST(DawnSchedule, TheMorningTimeFollowsWakeAndLeadWithinFourToTen)
{
    // The default wake time is 07:30 and the lead is taken off it: 45 minutes give 06:45. A lead
    // of 300 gives 02:30, which is raised to 04:00; one of -250 gives 11:40, which is lowered to
    // 10:00.
    const struct
    {
        const char *label;
        int64_t lead;
        std::optional<std::string> lastRun;
        // The moment asked about. It selects the day, but the result may lie before it: at 15:00
        // with no run yet, the answer is still 06:45 of the same day.
        std::string after;
        std::string dawn;
    } cases[] = {
        {"the learned default wake, 45 minutes early", 45, std::nullopt, "2025-03-14 15:00",
         "2025-03-14 06:45"},
        {"no earlier than 04:00", 300, std::nullopt, "2025-03-14 15:00", "2025-03-14 04:00"},
        {"no later than 10:00", -250, std::nullopt, "2025-03-14 01:00", "2025-03-14 10:00"},
        {"the next day once it ran", 45, "2025-03-14 06:50", "2025-03-14 09:00",
         "2025-03-15 06:45"},
        {"a run on another day counts not", 45, "2025-03-13 06:50", "2025-03-14 09:00",
         "2025-03-14 06:45"},
    };
    for (const auto &c : cases) {
        InsightsHarness h(InsightsHarness::at(c.after));
        h.engine->updateSettings([&](InsightSettings &s) {
            s.dawnLeadMinutes = c.lead;
            if (c.lastRun)
                s.lastDawnRun = InsightsHarness::at(*c.lastRun);
        });
        EXPECT_EQ(InsightsHarness::local(h.engine->nextDawn(InsightsHarness::at(c.after))), c.dawn)
            << c.label;
    }
}

// Asks for the morning time twice in each row, before and after a run on that day, in zones with
// and without a change of clocks.
TEST(DawnSchedule, TheMorningTimeIsAWallTimeAlsoOnTheDaysTheClocksChange)
{
    // A span after midnight reads an hour off on those days, and "the next day" as 86,400
    // seconds is not the next day after a 25-hour one. The defaults: 06:45.
    const struct
    {
        const char *zone;
        const char *after;         // a moment on the day the clocks change
        const char *dawn;          // 06:45 on that day
        const char *dawnOnceItRan; // 06:45 on the next day, once a briefing ran that day
    } cases[] = {
        {"Europe/Berlin", "2025-03-30T10:00:00Z", "2025-03-30T04:45:00Z", "2025-03-31T04:45:00Z"},
        {"Europe/Berlin", "2025-10-26T10:00:00Z", "2025-10-26T05:45:00Z", "2025-10-27T05:45:00Z"},
        {"America/New_York", "2025-03-09T15:00:00Z", "2025-03-09T10:45:00Z",
         "2025-03-10T10:45:00Z"},
        {"America/New_York", "2025-11-02T15:00:00Z", "2025-11-02T11:45:00Z",
         "2025-11-03T11:45:00Z"},
        {"UTC", "2025-03-30T10:00:00Z", "2025-03-30T06:45:00Z", "2025-03-31T06:45:00Z"},
        {"UTC", "2025-10-26T10:00:00Z", "2025-10-26T06:45:00Z", "2025-10-27T06:45:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.after);
        // The table holds only valid timestamps, so the optional is dereferenced without a check.
        const Date after = *Date::fromISO8601(c.after);
        InsightsHarness h(after);
        // Copied into a string that the calendar function captures by value, so the engine does
        // not depend on the loop's variables for its zone.
        const std::string zone = c.zone;
        // Built by hand so that each row can choose its zone; folder, signals and client are the
        // harness's. The clock function refers to `h`, which is declared first and so outlives the
        // engine.
        InsightsEngine engine(
            h.root(), h.signals, h.client, [] { return std::string(InsightsHarness::kModel); },
            [zone] { return Calendar(zone, "en_US"); }, [&h] { return h.now(); });
        // In Berlin on 2025-03-30 midnight is 23:00 UTC and the clocks skip an hour. Adding 6 h 45
        // min would give 05:45 UTC, which reads 07:45 there; the wall time 06:45 is 04:45 UTC. The
        // UTC rows have no change and serve as a control.
        EXPECT_EQ(engine.nextDawn(after).iso8601(), c.dawn);

        // An hour earlier is still the same local day in every row, so the run counts for that day
        // and the answer must move to the next.
        engine.updateSettings([&](InsightSettings &s) { s.lastDawnRun = after - 3600; });
        EXPECT_EQ(engine.nextDawn(after).iso8601(), c.dawnOnceItRan);
    }
}

TEST(DawnSchedule, PreparesOnceBetweenTheMorningTimeAndNoon)
{
    // The window takes in the morning time itself and leaves out noon: 06:45 prepares and 06:44
    // does not, 11:59 prepares and 12:00 does not.
    const struct
    {
        const char *label;
        std::string now;
        bool enabled;
        bool prepares;
    } cases[] = {
        {"at 11:59", "2025-03-14 11:59", true, true},
        {"at noon", "2025-03-14 12:00", true, false},
        {"in the evening", "2025-03-14 19:00", true, false},
        {"before the morning time", "2025-03-14 06:44", true, false},
        {"at the morning time", "2025-03-14 06:45", true, true},
        {"switched off", "2025-03-14 09:00", false, false},
    };
    for (const auto &c : cases) {
        InsightsHarness h(InsightsHarness::at(c.now));
        h.engine->updateSettings([&](InsightSettings &s) { s.dawnEnabled = c.enabled; });
        const auto briefing = h.engine->dawnTick(h.now(), "Sam");
        EXPECT_EQ(briefing.has_value(), c.prepares) << c.label;
        // What the check returns and what is stored must agree: a check that declines leaves
        // nothing behind.
        EXPECT_EQ(h.engine->latestBriefing().has_value(), c.prepares) << c.label;
        // The second check says something only after a first one that prepared.
        if (!c.prepares)
            continue;
        // Once a day: the next check that morning prepares nothing.
        h.advance(60);
        // In the row for 06:45 it is now 06:46, well inside the window, so only the run a minute
        // ago can be the reason to decline.
        EXPECT_FALSE(h.engine->dawnTick(h.now(), "Sam")) << c.label;
    }
}

TEST(DawnSchedule, ABriefingAskedForAtSixKeepsTheDawnCheckFromPreparingAnother)
{
    // 06:00 is before the morning time, when the schedule itself would not prepare yet.
    InsightsHarness h(InsightsHarness::at("2025-03-14 06:00"));
    // The tools get the user's name from a function, and the playback callback is a stub, since no
    // music is started here.
    const auto tools = InsightTools::make(
        h.engine, [] { return std::string("Sam"); },
        [](const std::vector<TrackItem> &, std::stop_token) { return std::string(); });
    // Picked by position; the name check below stops the test if the order of the tools changes.
    const auto briefingTool = tools[1];
    ASSERT_EQ(briefingTool->name(), "morning_briefing");
    const ToolOutput output = briefingTool->run(JSONValue::Object{}, {});
    // On an error the tool's own text is printed, which names the cause.
    ASSERT_FALSE(output.isError) << output.content.front().text;

    // 07:00 is inside the window, so without the run at 06:00 this check would prepare.
    h.setNow(InsightsHarness::at("2025-03-14 07:00"));
    EXPECT_FALSE(h.engine->dawnTick(h.now(), "Sam"));
    // The stored briefing is still the one from 06:00 and was not replaced.
    EXPECT_EQ(h.engine->latestBriefing()->createdAt, InsightsHarness::at("2025-03-14 06:00"));

    // The next morning it prepares again.
    h.setNow(InsightsHarness::at("2025-03-15 07:00"));
    EXPECT_TRUE(h.engine->dawnTick(h.now(), "Sam"));
}

} // namespace
} // namespace ondrix
