// Runs the insight analyses over a small fixture mailbox read through the signals seam, the way
// the engine reads it, and prints what a user would see: the ranked inbox with its reasons, the
// learned writing style and the open loops. `ctest -R Insights -V` shows the output.

#include "OndrixCore/Insights/InboxTriage.h"
#include "OndrixCore/Insights/OpenLoops.h"
#include "OndrixCore/Insights/WritingStyle.h"
#include "tests/support/FakePersonalSignals.h"
#include "tests/support/Fixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace ondrix {
namespace {

using test::FakePersonalSignals;

// A fixed clock keeps every age and deadline below repeatable. `value()` makes a literal that does
// not parse fail at once instead of yielding some other date.
const Date kNow = Date::fromISO8601("2025-03-14T12:00:00Z").value();

class Insights : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so scripted answers and recorded calls do
    // not carry over from one test to the next.
    void SetUp() override
    {
        // One answer is scripted although the ranking test reads the inbox twice and expects eight
        // verdicts from the second read, so the fake has to go on serving it. The sent mail, read
        // twice by the style test, relies on the same.
        m_signals.scriptInbox({fromJSON<std::vector<MailItem>>(
            JSONValue::parse(test::loadFixture("insights/inbox.json")))});
        m_signals.scriptSent({fromJSON<std::vector<MailItem>>(
            JSONValue::parse(test::loadFixture("insights/sent.json")))});
        // The capitals differ from the lowercase form that MailItem's constructor gives addresses,
        // so a comparison with this one has to fold case.
        m_signals.scriptMyAddresses({std::vector<std::string>{"Sam@Home.example"}});
    }

    // Returns the interface rather than the fake, so the analyses are fed only through calls the
    // engine can make too.
    PersonalSignals &signals() { return m_signals; }

    FakePersonalSignals m_signals;
};

std::string scoreText(double score)
{
    // `snprintf` cuts longer text to 15 characters plus the terminator; 0.666 becomes "0.67".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", score);
    return buffer;
}

TEST_F(Insights, RanksAFixtureInboxWithReasons)
{
    // A default-constructed token has no stop state, so no read can be cancelled through it.
    const std::stop_token none;
    // The history is read wide but without snippets; only the 50 messages to be ranked are read
    // with them.
    const InboxTriage triage(signals().inbox(400, 0, none), signals().sent(200, 0, none),
                             signals().myAddresses(none));
    const auto ranked = triage.rank(signals().inbox(50, 50, none), kNow);

    std::ostringstream out;
    out << "Inbox at " << kNow.iso8601() << ", best first:\n";
    for (const auto &verdict : ranked) {
        out << "  " << scoreText(verdict.score) << "  " << InboxTriage::title(verdict.bucket)
            << "  " << verdict.message.senderName << ": " << verdict.message.subject << "\n";
        for (const auto &reason : verdict.reasons)
            out << "        - " << reason << "\n";
    }
    std::cout << out.str();

    // An ASSERT, because the indexes up to 7 below would run past a shorter result.
    ASSERT_EQ(ranked.size(), 8u);
    // Ana, whom the user answers, asks for something due tomorrow, directly.
    EXPECT_EQ(ranked[0].id(), "in-1");
    EXPECT_EQ(ranked[0].bucket, InboxTriage::Bucket::needsReply);
    // Comparing the whole vector pins the order and wording of the reasons and rules out extra
    // ones.
    EXPECT_EQ(ranked[0].reasons, (std::vector<std::string>{
                                     "You reply to Ana 67% of the time", "You email Ana regularly",
                                     "Mentions \"tomorrow\"", "Sent directly to you"}));
    // A mail already answered scores high but waits in FYI.
    EXPECT_EQ(ranked[1].id(), "in-6");
    // The list follows the score, not the bucket: this fyi mail stands above the important one at
    // index 2.
    EXPECT_EQ(ranked[1].bucket, InboxTriage::Bucket::fyi);
    EXPECT_EQ(ranked[2].id(), "in-4");
    EXPECT_EQ(ranked[2].bucket, InboxTriage::Bucket::important);
    // The shop and the bank are at the bottom.
    EXPECT_EQ(ranked[6].id(), "in-2");
    EXPECT_EQ(ranked[7].id(), "in-3");
    EXPECT_EQ(ranked[7].reasons,
              (std::vector<std::string>{"Automated sender", "Looks promotional"}));
    for (const auto &verdict : ranked) {
        if (verdict.message.wasRepliedTo) {
            EXPECT_EQ(verdict.reasons.front(), "Already replied") << verdict.id();
        }
    }
    // `front()` is the history read made for the constructor (400, 0), not the later read of
    // messages to rank (50, 50).
    EXPECT_EQ(m_signals.calls("inbox").front().arguments,
              JSONValue::object({{"limit", 400}, {"snippets", 0}}));
}

TEST_F(Insights, LearnsStyleAndOpenLoopsFromFixtureSentMail)
{
    const std::stop_token none;
    const WritingStyle style(signals().sent(30, 30, none));
    const auto loops =
        OpenLoops::find(signals().sent(60, 40, none), signals().inbox(200, 0, none), kNow);

    std::ostringstream out;
    out << "Writing style:\n" << style.promptDescription() << "\n\nCommitments:\n";
    for (const auto &c : loops.commitments) {
        out << "  - " << c.text << " (to " << c.to << ", sent " << c.sent.iso8601();
        // `due` is empty when the sentence names no time, as with "Let me check with Bo first"
        // below.
        if (!c.due.empty())
            out << ", due " << c.due;
        out << (c.maybeDone ? ", maybe done" : "") << ")\n";
    }
    out << "Waiting on:\n";
    for (const auto &w : loops.waitingOn)
        out << "  - " << w.subject << " (" << w.to << ", " << w.days << " days)\n";
    std::cout << out.str();

    EXPECT_EQ(style.greeting, "Hi");
    EXPECT_EQ(style.signOff, "Sam");
    EXPECT_TRUE(style.usesEmoji);
    EXPECT_FALSE(style.mostlyLowercase);
    ASSERT_EQ(style.examples.size(), 3u);
    // The quoted history and the CRLF line ends of the first mail are gone from its example.
    EXPECT_EQ(style.examples[0].find("wrote:"), std::string::npos);
    EXPECT_EQ(style.examples[0].find('\r'), std::string::npos);

    // The order counts: newest mail first, from 13 March back to 2 March. `due` holds the words of
    // the mail, such as "Monday", not a computed date.
    const std::vector<OpenLoops::Commitment> commitments = {
        {"I'll send the revised budget by Monday", "ana@studio.example",
         *Date::fromISO8601("2025-03-13T17:00:00Z"), "Monday", false},
        {"Let me check with Bo first about the scope of the second phase", "ana@studio.example",
         *Date::fromISO8601("2025-03-13T17:00:00Z"), "", false},
        {"I will follow up with legal this week", "bo@client.example",
         *Date::fromISO8601("2025-03-10T09:00:00Z"), "this week", false},
        {"I'm going to review the numbers tonight and send you my comments", "ana@studio.example",
         *Date::fromISO8601("2025-03-02T08:00:00Z"), "tonight", true},
    };
    EXPECT_EQ(loops.commitments, commitments);
    // Days are whole elapsed ones: from 8 March 14:30 to 14 March 12:00 is 5 days and 21.5 hours,
    // which gives 5, though the calendar dates are 6 apart.
    const std::vector<OpenLoops::Waiting> waiting = {
        {"Invoice 2025-031", "dee@vendor.example", *Date::fromISO8601("2025-03-08T14:30:00Z"), 5},
    };
    EXPECT_EQ(loops.waitingOn, waiting);
}

} // namespace
} // namespace ondrix
