/*
 * Feeds hand-built mail to OpenLoops::find() and compares the commitments and waiting questions
 * that come back with full expected lists, so order is checked as well as content. Ages are given
 * in days before one fixed instant, which keeps results independent of the real clock. Tables of
 * cases cover promise wording and the rules for waiting, and separate tests cover the age limit
 * and the order of commitments. The last test sends a result through the JSON file store and the
 * hash.
 */
#include "OndrixCore/Insights/OpenLoops.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

const Date kNow = Date::fromISO8601("2025-03-14T12:00:00Z").value();
// Seconds, as a double so that ages can be fractions: 2.5 days is 216000 seconds.
constexpr double kDay = 86400;

// The default subject has no question mark, so a question in such a mail can only come from its
// body. A negative daysAgo dates the mail after kNow.
MailItem sentMail(std::vector<std::string> to, double daysAgo, std::string body,
                  std::string subject = "Update")
{
    return MailItem("s", "Me", "me@x.com", std::move(to), std::move(subject), kNow - daysAgo * kDay,
                    true, false, false, std::move(body), true, "Sent");
}

// Only the sender and the age vary, because find() reads nothing else from the inbox.
MailItem reply(const std::string &from, double daysAgo)
{
    return MailItem("r", "", from, {"me@x.com"}, "Re: Update", kNow - daysAgo * kDay, false, false,
                    false, "", false, "INBOX");
}

// The part of a commitment that depends on the wording alone; recipient, date and maybeDone are
// compared in a later test. The stream operator lets a failed expectation print both strings.
struct Found
{
    std::string text;
    std::string due;
    friend bool operator==(const Found &, const Found &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Found &f)
    {
        return out << "(" << f.text << ", " << f.due << ")";
    }
};

// Uses a single mail, one day old and with an empty inbox, so age and follow-ups cannot affect the
// result and only the body decides.
std::vector<Found> commitmentsIn(const std::string &body)
{
    std::vector<Found> found;
    for (const auto &c : OpenLoops::find({sentMail({"ana@x.com"}, 1, body)}, {}, kNow).commitments)
        found.push_back({c.text, c.due});
    return found;
}

TEST(OpenLoops, FindsPromisesAndTheirDeadlines)
{
    struct Case
    {
        std::string body;
        std::vector<Found> found;
    };
    const Case cases[] = {
        {"Thanks! I'll send the deck by Friday. Talk soon",
         {{"I'll send the deck by Friday", "Friday"}}},
        {"Let me know if that works", {{"Let me know if that works", ""}}},
        {"I will.", {}},
        {"We will share the notes tomorrow", {{"will share the notes tomorrow", "tomorrow"}}},
        {"I\u2019ll check the numbers", {{"I\u2019ll check the numbers", ""}}},
        {"I WILL SEND it", {{"I WILL SEND it", ""}}},
        {"I'll send it. Tomorrow works.", {{"I'll send it", ""}}},
        {"I'll call you by 5 pm", {{"I'll call you by 5 pm", "by 5 pm"}}},
        {"I'll check in 2 days", {{"I'll check in 2 days", "in 2 days"}}},
        {"I'll look at it next week", {{"I'll look at it next week", "next week"}}},
        {"Sure.\nI'm going to draft it\ntonight", {{"I'm going to draft it", ""}}},
        {"I'll do A. I will do B! Let me do C?", {{"I'll do A", ""}, {"I will do B", ""}}},
        {"See you.\n\nOn Mon, Ana wrote:\n> I'll send the deck by Friday", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commitmentsIn(c.body), c.found) << c.body;
}

TEST(OpenLoops, CommitmentsComeFromTheLastFourteenDays)
{
    const auto at = [](double daysAgo) {
        return OpenLoops::find({sentMail({"ana@x.com"}, daysAgo, "I'll send it")}, {}, kNow)
            .commitments.size();
    };
    // The limit is exclusive: exactly 14 days is too old, while one hour less still counts. A mail
    // dated a day after kNow counts too.
    EXPECT_EQ(at(14), 0u);
    EXPECT_EQ(at(14 - 1.0 / 24), 1u);
    EXPECT_EQ(at(-1), 1u);
}

TEST(OpenLoops, APromiseFollowedByMailToTheSamePersonIsListedLastAsMaybeDone)
{
    // The ages run 5, 3, 1, 2, so the expected order cannot come from simply keeping the input
    // order.
    const std::vector<MailItem> sent = {
        sentMail({"bo@x.com"}, 5, "I'll call Bo's team"),
        sentMail({"ana@x.com", "cy@x.com"}, 3, "I'll send the deck tomorrow"),
        sentMail({"cy@x.com", "ana@x.com"}, 1, "I will update the notes"),
        sentMail({}, 2, "Let me think about it"),
    };
    const auto loops = OpenLoops::find(sent, {}, kNow);
    // The open promises come first at ages 1, 2 and 5 days; the one from 3 days ago goes last
    // although it is newer than Bo's. The mail without recipients keeps an empty `to` and stays
    // open.
    const std::vector<OpenLoops::Commitment> expected = {
        {"I will update the notes", "cy@x.com", kNow - 1 * kDay, "", false},
        {"Let me think about it", "", kNow - 2 * kDay, "", false},
        {"I'll call Bo's team", "bo@x.com", kNow - 5 * kDay, "", false},
        // The later mail to Ana lists her second; any position counts.
        {"I'll send the deck tomorrow", "ana@x.com", kNow - 3 * kDay, "tomorrow", true},
    };
    EXPECT_EQ(loops.commitments, expected);
}

TEST(OpenLoops, WaitsOnUnansweredQuestionsBetweenTwoAndTwentyOneDays)
{
    struct Case
    {
        // Printed when the case fails, to tell which row it was.
        const char *what;
        std::vector<MailItem> sent;
        std::vector<MailItem> inbox;
        std::vector<OpenLoops::Waiting> waiting;
    };
    // Both ends of the window are exclusive, so exactly 2 and exactly 21 days give nothing, and
    // 2.5 days is reported as 2. Most rows change one thing about a 3-day-old question, which lies
    // well inside the window.
    const Case cases[] = {
        {"2.5 days old",
         {sentMail({"ana@x.com"}, 2.5, "Can you?")},
         {},
         {{"Update", "ana@x.com", kNow - 2.5 * kDay, 2}}},
        {"exactly 2 days old", {sentMail({"ana@x.com"}, 2, "Can you?")}, {}, {}},
        {"exactly 21 days old", {sentMail({"ana@x.com"}, 21, "Can you?")}, {}, {}},
        {"a question in the subject",
         {sentMail({"ana@x.com"}, 3, "See you.", "Lunch on Thursday?")},
         {},
         {{"Lunch on Thursday?", "ana@x.com", kNow - 3 * kDay, 3}}},
        {"a question only in the quoted history",
         {sentMail({"ana@x.com"}, 3, "Fine.\n> Are you coming?")},
         {},
         {}},
        {"no recipient", {sentMail({}, 3, "Can you?")}, {}, {}},
        {"answered", {sentMail({"ana@x.com"}, 3, "Can you?")}, {reply("ana@x.com", 1)}, {}},
        {"an answer from before the question does not count",
         {sentMail({"ana@x.com"}, 3, "Can you?")},
         {reply("ana@x.com", 4)},
         {{"Update", "ana@x.com", kNow - 3 * kDay, 3}}},
        {"the answered newer question settles the older one",
         {sentMail({"ana@x.com"}, 10, "Old question?"), sentMail({"ana@x.com"}, 4, "New one?")},
         {reply("ana@x.com", 3)},
         {}},
        {"a newer mail that asks nothing counts as a follow-up",
         {sentMail({"ana@x.com"}, 4, "Thanks."), sentMail({"ana@x.com"}, 8, "Question?")},
         {},
         {}},
        {"only the first recipient is waited on",
         {sentMail({"bo@x.com", "ana@x.com"}, 3, "Can you?")},
         {reply("ana@x.com", 1)},
         {{"Update", "bo@x.com", kNow - 3 * kDay, 3}}},
        {"newest first, one per person",
         {sentMail({"ana@x.com"}, 12, "A?", "Old"), sentMail({"bo@x.com"}, 5, "B?", "Bo"),
          sentMail({"ana@x.com"}, 9, "A again?", "Newer")},
         {},
         {{"Bo", "bo@x.com", kNow - 5 * kDay, 5}, {"Newer", "ana@x.com", kNow - 9 * kDay, 9}}},
        {"nothing at all", {}, {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenLoops::find(c.sent, c.inbox, kNow).waitingOn, c.waiting) << c.what;
}

TEST(OpenLoops, ReadsBackFromAnInsightsFile)
{
    // At 3 days old the mail falls inside both windows, and its body holds a promise and a
    // question, so one mail fills both lists.
    const auto loops = OpenLoops::find(
        {sentMail({"ana@x.com"}, 3, "I'll send it tomorrow. Can you check?")}, {}, kNow);
    // Stops here if either list is not filled, since a round trip of empty lists would prove
    // nothing about their elements.
    ASSERT_EQ(loops.commitments.size(), 1u);
    ASSERT_EQ(loops.waitingOn.size(), 1u);
    const auto file = JSONFileStore<OpenLoops>::encode(loops);
    EXPECT_EQ(JSONFileStore<OpenLoops>::decode(file), loops);
    // Equal values must have equal hashes, so the decoded copy has to hash like the original.
    EXPECT_EQ(std::hash<OpenLoops>{}(JSONFileStore<OpenLoops>::decode(file)),
              std::hash<OpenLoops>{}(loops));

    JSONValue json = toJSON(loops);
    // The replacement entry leaves out "days"; every key is required, so decoding must throw
    // rather than fall back to the field's default of 0.
    json.set("waitingOn", JSONValue::array({JSONValue::object(
                              {{"subject", "S"}, {"to", "a"}, {"sent", "2025-03-01T00:00:00Z"}})}));
    EXPECT_THROW(fromJSON<OpenLoops>(json), DecodingError);
}

} // namespace
} // namespace ondrix
