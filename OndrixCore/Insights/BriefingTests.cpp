/*
 * Checks the headline, the Markdown, the JSON form and the stored file of a briefing built by
 * hand. No engine or model takes part: small builders fill in fixed values around one Berlin day,
 * and each test overrides only what it is about. Expected texts are written out literally, so a
 * change of wording or spacing in the rendering has to be repeated here.
 */
#include "OndrixCore/Insights/Briefing.h"
#include "OndrixCore/Insights/InsightsFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using Bucket = InboxTriage::Bucket;

const Calendar kBerlin{"Europe/Berlin", "en_US"};

// value() throws on a malformed timestamp, so a typing error in a test ends it instead of passing
// as some other date.
Date at(const char *iso)
{
    return Date::fromISO8601(iso).value();
}

const Date kDay = at("2025-03-13T23:00:00Z"); // midnight in Berlin, 2025-03-14

// The bucket is given, not worked out, so these tests do not depend on the rules of the triage.
// The id is made from the subject and the score is the same for every verdict, as the rendering
// uses neither.
InboxTriage::Verdict verdict(Bucket bucket, const std::string &name, const std::string &address,
                             const std::string &subject, std::vector<std::string> reasons = {})
{
    MailItem mail("id-" + subject, name, address, {"sam@home.example"}, subject, kDay + 3600, false,
                  false, false, "", false, "INBOX");
    return InboxTriage::Verdict{std::move(mail), 0.5, bucket, std::move(reasons)};
}

// From 10:00 to 10:30 in Berlin. An all-day event gets the same times, so only the flag can make
// the headline leave it out.
CalendarItem event(bool allDay)
{
    return CalendarItem{"Standup", kDay + 36000, kDay + 37800, allDay, "", "Work"};
}

// The id follows the same pattern as in verdict(), so a draft and a verdict with the same subject
// belong to the same message.
DraftReply draft(const std::string &to, const std::string &toName, const std::string &subject,
                 const std::string &body, bool saved)
{
    return DraftReply{"id-" + subject, to, toName, subject, body, {"Flagged"}, saved};
}

// Created at 07:00 local time, with the default rhythm and an empty plan, no loops, music or
// notes. Tests that need these set them on the returned value.
Briefing briefing(std::vector<CalendarItem> events = {},
                  std::vector<InboxTriage::Verdict> priorities = {},
                  std::vector<DraftReply> drafts = {})
{
    return Briefing{kDay + 25200,
                    kDay,
                    Rhythm::defaults(),
                    std::move(events),
                    std::move(priorities),
                    std::move(drafts),
                    DayPlan{kDay, {}},
                    OpenLoops{},
                    {},
                    {}};
}

TEST(Briefing, HeadlineCountsTimedEventsMailsThatNeedTheUserAndDrafts)
{
    const auto needs = verdict(Bucket::needsReply, "Ana", "ana@x.com", "Budget");
    const auto fyi = verdict(Bucket::fyi, "Bo", "bo@x.com", "Notes");
    const auto reply = draft("ana@x.com", "Ana", "Budget", "Yes", false);
    // The first row mixes in an all-day event and an FYI mail, neither of which may count. The
    // third has nothing but such entries and must read like an empty day. One and several are both
    // covered for events, mails and drafts.
    const struct
    {
        Briefing briefing;
        std::string headline;
    } cases[] = {
        {briefing({event(false), event(false), event(false), event(true)}, {needs, fyi},
                  {reply, reply}),
         "Today: 3 events, 1 email needs you, 2 replies drafted."},
        {briefing(), "Today: no meetings, nothing urgent in your inbox."},
        {briefing({event(true), event(true)}, {fyi}),
         "Today: no meetings, nothing urgent in your inbox."},
        {briefing({event(false)}, {needs, needs, needs}, {reply}),
         "Today: 1 event, 3 emails need you, 1 reply drafted."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.briefing.headline(), c.headline);
}

TEST(Briefing, RendersEverySectionToTheByte)
{
    // The input is chosen for its edges: a verdict with three reasons, of which two are shown, a
    // low-priority one in the middle that is only counted, a sender without a name and a draft
    // without one.
    Briefing b = briefing(
        {event(false)},
        {verdict(Bucket::needsReply, "Ana Lima", "ana@x.com", "Budget",
                 {"You reply to Ana 67% of the time", "Mentions \"tomorrow\"", "Flagged"}),
         verdict(Bucket::lowPriority, "Shop", "noreply@shop.example", "Sale", {"Automated sender"}),
         verdict(Bucket::fyi, "", "bo@x.com", "Notes"),
         verdict(Bucket::important, "Cy", "cy@x.com", "Contract", {"Mentions \"contract\""})},
        {draft("ana@x.com", "Ana Lima", "Budget", "Hi Ana,\n\nThursday works.\n\nSam", true),
         draft("bo@x.com", "", "Notes", "Thanks!", false)});
    // 32400 and 33300 seconds after midnight are 09:00 and 09:15 in Berlin, the times expected in
    // the plan's line.
    b.plan.blocks = {DayPlan::Block{kDay + 32400, kDay + 33300,
                                    "Inbox: replies ready in your briefing",
                                    DayPlan::Block::Kind::email, "quick scan"}};
    // One promise with a due date and one without that may be done, so that each optional ending
    // appears by itself.
    b.loops.commitments = {
        {"I'll send it Friday", "client@x.com", kDay - 86400, "Friday", false},
        {"Let me check", "bo@x.com", kDay - 86400, "", true},
    };
    b.loops.waitingOn = {{"Invoice?", "dee@x.com", kDay - 5 * 86400, 5}};
    // One track more than the limit of five; "Song 6" must be missing from the text.
    for (int n = 1; n <= 6; ++n) {
        const auto index = std::to_string(n);
        b.soundtrack.push_back(TrackItem{"Song " + index, "Artist " + index, "", "", n,
                                         std::nullopt, "music:" + index});
    }
    b.notes = {"Calendar: Calendar access is off.",
               "Drafting: Stream error: overloaded_error: Overloaded"};

    // Compared as one string, because the blank lines between sections matter: Markdown would
    // otherwise join a heading or list to its neighbour.
    EXPECT_EQ(b.markdown(kBerlin),
              "# Your morning\n\n"
              "Today: 1 event, 1 email needs you, 2 replies drafted.\n\n"
              "## What matters in your inbox\n"
              "- **Ana Lima**: Budget (Needs your reply): You reply to Ana 67% of the time; "
              "Mentions \"tomorrow\"\n"
              "- **bo@x.com**: Notes (FYI): \n"
              "- **Cy**: Contract (Important): Mentions \"contract\"\n"
              "- \u2026and 1 low-priority message you can skip\n"
              "\n"
              "## Replies ready for you\n"
              "**To Ana Lima: Re: Budget** (saved in Mail \u2192 Drafts)\n\n"
              "Hi Ana,\n\nThursday works.\n\nSam\n\n"
              "**To bo@x.com: Re: Notes**\n\nThanks!\n\n"
              "## Your plan\n"
              "- 09:00\u201309:15 \u2709\uFE0F Inbox: replies ready in your briefing \u2014 quick "
              "scan\n\n"
              "## Open loops\n"
              "- You told client@x.com: \"I'll send it Friday\" (Friday)\n"
              "- You told bo@x.com: \"Let me check\" \u2014 maybe done\n"
              "- Waiting 5 days on dee@x.com: Invoice?\n"
              "\n"
              "## Your morning soundtrack\n"
              "- Song 1 \u2014 Artist 1\n- Song 2 \u2014 Artist 2\n- Song 3 \u2014 Artist 3\n"
              "- Song 4 \u2014 Artist 4\n- Song 5 \u2014 Artist 5\n\n"
              "_Still learning your rhythm (using defaults: up around 07:30)._\n"
              "\n"
              "> \u26A0\uFE0E Calendar: Calendar access is off.\n"
              "> \u26A0\uFE0E Drafting: Stream error: overloaded_error: Overloaded\n");
}

TEST(Briefing, AnEmptyBriefingRendersTitlePlanAndRhythmOnly)
{
    // The plan's heading stays although there are no blocks, which leaves two blank lines below
    // it.
    EXPECT_EQ(briefing().markdown(kBerlin),
              "# Your morning\n\nToday: no meetings, nothing urgent in your inbox.\n\n"
              "## Your plan\n\n\n"
              "_Still learning your rhythm (using defaults: up around 07:30)._\n");
}

TEST(Briefing, OnlyTheFirstEightVerdictsAreListedAndEveryLowPriorityOneIsCounted)
{
    std::vector<InboxTriage::Verdict> priorities;
    // Eight low-priority verdicts fill the places that are looked at, so the two important ones
    // added next are never listed.
    for (int n = 0; n < 8; ++n)
        priorities.push_back(verdict(Bucket::lowPriority, "Shop", "noreply@shop.example",
                                     "Sale " + std::to_string(n)));
    priorities.push_back(verdict(Bucket::important, "Ana", "ana@x.com", "Budget"));
    priorities.push_back(verdict(Bucket::important, "Bo", "bo@x.com", "Notes"));

    const std::string text = briefing({}, priorities).markdown(kBerlin);
    // The searched text runs on to the next heading, which proves that no mail line stands between
    // the count and the plan.
    EXPECT_NE(text.find("## What matters in your inbox\n"
                        "- \u2026and 8 low-priority messages you can skip\n"
                        "\n## Your plan\n"),
              std::string::npos)
        << text;

    // Low-priority verdicts beyond the eighth still count.
    priorities.push_back(verdict(Bucket::lowPriority, "Shop", "noreply@shop.example", "Last"));
    // The added verdict is the eleventh, outside the eight that are looked at, yet the count rises
    // from 8 to 9.
    EXPECT_NE(briefing({}, priorities).markdown(kBerlin).find("- \u2026and 9 low-priority"),
              std::string::npos);
}

TEST(Briefing, ComesBackFromItsFileEqualButForFractionsOfSeconds)
{
    test::TempDir dir;
    const auto store = InsightsFolder(dir.path()).briefingStore();
    Briefing written =
        briefing({event(false)}, {verdict(Bucket::needsReply, "Ana", "ana@x.com", "Budget", {"A"})},
                 {draft("ana@x.com", "Ana", "Budget", "Yes", true)});
    // The only date here with a fraction; the file keeps whole seconds.
    written.createdAt = at("2025-03-14T06:45:10Z") + 0.75;
    written.notes = {"Mail: Mail is not running."};
    store.save(written);

    Briefing expected = written;
    // 06:45:10.75 comes back as 06:45:10: the fraction is cut off, not rounded up.
    expected.createdAt = at("2025-03-14T06:45:10Z");
    EXPECT_EQ(store.load(), expected);
}

TEST(Briefing, EveryKeyIsRequiredAndNoneMayBeNull)
{
    const JSONValue whole = toJSON(briefing());
    // Fails when a field is added to the encoding, as a reminder that older files lack the new key
    // and would no longer decode.
    ASSERT_EQ(whole.objectPointer()->size(), 10u);
    for (const auto &[key, value] : *whole.objectPointer()) {
        // The key is taken out of a copy, since erasing from the object being walked would upset
        // the loop.
        JSONValue missing = whole;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<Briefing>(missing), DecodingError) << key;
        JSONValue null = whole;
        // A key that is present but null is a case of its own and must be refused just like a
        // missing one.
        null.set(key, nullptr);
        EXPECT_THROW(fromJSON<Briefing>(null), DecodingError) << key;
    }
    JSONValue extra = whole;
    // An unknown key is ignored, so a file with additional keys still loads.
    extra.set("version", 2);
    EXPECT_EQ(fromJSON<Briefing>(extra), briefing());
}

} // namespace
} // namespace ondrix
