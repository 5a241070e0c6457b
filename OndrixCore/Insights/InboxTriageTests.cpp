/*
 * Checks mail scoring, profile building, ranking, the inner circle and JSON round trips against
 * fixed inputs. A small builder supplies neutral mail from a known sender and address, so each
 * test states just the fields it cares about. The tests build a triage from inbox history and sent
 * mail, then compare its output with hand-written results. Time comes from one constant instant
 * that is both the base for mail dates and the moment of judging, so ages do not depend on the
 * clock. Scores are compared exactly, without a tolerance.
 */
#include "OndrixCore/Insights/InboxTriage.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using Bucket = InboxTriage::Bucket;
using Profile = InboxTriage::SenderProfile;

// A whole second on purpose: dates are written to JSON without fractions, so mails dated from it
// by whole hours compare equal after being read back.
const Date kNow = Date::fromISO8601("2025-03-03T12:00:00Z").value();

// A mail from Ana an hour ago, unread and unflagged, whose text holds nothing from the lists.
struct Mail
{
    // Every mail built without an explicit id shares this one, so copies in a history differ by
    // nothing. The profile counts still include each copy, which shows that building does not
    // merge mails by id.
    std::string id = "m";
    std::string name = "Ana Lima";
    std::string address = "ana@x.com";
    std::vector<std::string> to = {};
    // Free of a question mark as well, because "Friday?" in this field is enough to make a mail
    // count as asking.
    std::string subject = "Notes";
    std::string snippet = "";
    // Age relative to kNow; a negative number puts the mail in the future, so -100 means 100 hours
    // ahead. The fields are set by designated initializers, which C++ requires in declaration
    // order, so moving a field here can break the cases below.
    double hoursAgo = 1;
    bool read = false;
    bool replied = false;
    bool flagged = false;

    // Turns hours into the seconds that Date arithmetic takes: 73 hours become 262800 seconds
    // before kNow. The mail is marked as not sent by the user, which is what lets it count as
    // received when it stands in a history.
    MailItem item() const
    {
        return MailItem(id, name, address, to, subject, kNow - hoursAgo * 3600, read, replied,
                        flagged, snippet, false, "INBOX");
    }
};

// One mail from the user, dated a day before kNow. Just the recipients matter to the profiles:
// each address adds one to its sentTo, so two calls with the same address give that person a
// sentTo of 2.
MailItem sentTo(std::vector<std::string> to)
{
    return MailItem("s", "Me", "me@x.com", std::move(to), "Hello", kNow - 86400, true, false, false,
                    "", true, "Sent");
}

// Gives the same mail `count` times, so a rate can be spelled as a sum of groups: five replied
// mails plus three plain ones make 5 of 8. A count of zero or less gives an empty list.
std::vector<MailItem> repeated(int count, Mail mail)
{
    std::vector<MailItem> mails;
    for (int i = 0; i < count; ++i)
        mails.push_back(mail.item());
    return mails;
}

// Concatenates two histories for the case table. The left list is taken by value and extended, so
// the caller's lists stay as they were.
std::vector<MailItem> operator+(std::vector<MailItem> a, const std::vector<MailItem> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(InboxTriage, JudgesByHistoryPhrasesAndAge)
{
    struct Case
    {
        // Printed with each failed expectation, since all cases run inside one test and would
        // otherwise be hard to tell apart.
        const char *what;
        std::vector<MailItem> history;
        std::vector<MailItem> sent;
        std::vector<std::string> myAddresses;
        Mail mail;
        // Keep the sum unfolded and in order: floating-point addition rounds at each step, and the
        // comparison is exact. 0.3 + 0.15 + 0.1 lands just below the double 0.55, so a tidied
        // literal could fail although the arithmetic looks the same.
        double score; // the running sum, written in the order judging adds it
        Bucket bucket;
        // Compared as an ordered list, so a reason found at a different step fails the case even
        // when its text is right.
        std::vector<std::string> reasons;
    };
    // One replied mail from Ana. Used once it yields the "before" wording and 0.15; repeated twice
    // it yields the percentage wording and 0.35.
    const Mail replied{.replied = true};
    // Most cases sit next to a neighbour that differs in one respect, to pin a boundary. Every sum
    // starts at 0.3. Reading 1 of 4 mails costs 0.3 while 2 of 4 costs nothing, and 3 unread mails
    // are too few to judge. Five replies to eight mails give 0.625, shown as 63%. The bucket is
    // not a function of the score alone: 0.45 is fyi for an unanswered mail but lowPriority for
    // one already replied to, and a score of 1 from an automated sender is important rather than
    // needsReply.
    const Case cases[] = {
        {"an unknown sender", {}, {}, {}, {}, 0.3, Bucket::fyi, {"New sender"}},
        {"an automated sender",
         {},
         {},
         {},
         {.address = "noreply@shop.com"},
         0.3 - 0.25,
         Bucket::lowPriority,
         {"Automated sender"}},
        {"replied once and flagged once stays below 0.55",
         {Mail{.replied = true, .flagged = true}.item()},
         {},
         {},
         {},
         0.3 + 0.15 + 0.1,
         Bucket::fyi,
         {"You've replied to Ana before", "You've flagged Ana's mail before"}},
        {"replied once, mailed twice and asked reaches exactly 0.6",
         {replied.item()},
         {sentTo({"ana@x.com"}), sentTo({"ana@x.com"})},
         {},
         {.snippet = "Can you send the figures"},
         0.3 + 0.15 + 0.15,
         Bucket::needsReply,
         {"You've replied to Ana before", "You email Ana regularly"}},
        {"a question mark in the subject asks",
         {replied.item()},
         {sentTo({"ana@x.com"}), sentTo({"ana@x.com"})},
         {},
         {.subject = "Friday?"},
         0.3 + 0.15 + 0.15,
         Bucket::needsReply,
         {"You've replied to Ana before", "You email Ana regularly"}},
        {"5 of 8 replied rounds 62.5 up",
         repeated(5, replied) + repeated(3, {}),
         {},
         {},
         {},
         0.3 + 0.35,
         Bucket::important,
         {"You reply to Ana 63% of the time"}},
        {"1 of 4 read and none replied",
         repeated(1, {.read = true}) + repeated(3, {}),
         {},
         {},
         {},
         0.3 - 0.3,
         Bucket::lowPriority,
         {"You usually leave Ana's mail unopened"}},
        {"2 of 4 read is no penalty",
         repeated(2, {.read = true}) + repeated(2, {}),
         {},
         {},
         {},
         0.3,
         Bucket::fyi,
         {}},
        {"3 unread mails are too few for a penalty",
         repeated(3, {}),
         {},
         {},
         {},
         0.3,
         Bucket::fyi,
         {}},
        {"only the first urgency word counts",
         {},
         {},
         {},
         {.snippet = "Tomorrow is fine but this is URGENT"},
         0.3 + 0.15,
         Bucket::fyi,
         {"New sender", "Mentions \"urgent\""}},
        {"promotional and security phrases count once each",
         {},
         {},
         {},
         {.subject = "Sale: 20% off", .snippet = "Deal! Security alert: verification code"},
         0.3 - 0.2 + 0.2,
         Bucket::fyi,
         {"New sender", "Looks promotional", "Security or sign-in notice"}},
        {"72 hours old loses nothing",
         {},
         {},
         {},
         {.hoursAgo = 72},
         0.3,
         Bucket::fyi,
         {"New sender"}},
        {"73 hours old loses 0.1 without a reason",
         {},
         {},
         {},
         {.hoursAgo = 73},
         0.3 - 0.1,
         Bucket::lowPriority,
         {"New sender"}},
        {"dated in the future loses nothing",
         {},
         {},
         {},
         {.hoursAgo = -100},
         0.3,
         Bucket::fyi,
         {"New sender"}},
        {"a flagged security notice of a frequent correspondent is clamped to 1",
         repeated(2, replied),
         {sentTo({"ana@x.com"}), sentTo({"ana@x.com"})},
         {},
         {.snippet = "Security alert for your account", .flagged = true},
         1,
         Bucket::important,
         {"You reply to Ana 100% of the time", "You email Ana regularly",
          "Security or sign-in notice", "Flagged"}},
        {"an empty name leaves two spaces",
         {},
         {sentTo({"ana@x.com"}), sentTo({"ana@x.com"})},
         {},
         {.name = ""},
         0.3 + 0.15,
         Bucket::fyi,
         {"You email  regularly"}},
        {"a name of spaces is used unchanged",
         {},
         {sentTo({"ana@x.com"}), sentTo({"ana@x.com"})},
         {},
         {.name = "  "},
         0.3 + 0.15,
         Bucket::fyi,
         {"You email    regularly"}},
        {"a replied mail that asks is never needsReply",
         repeated(2, replied),
         {},
         {},
         {.snippet = "Could you confirm?", .replied = true},
         0.3 + 0.35,
         Bucket::fyi,
         {"Already replied", "You reply to Ana 100% of the time"}},
        {"a replied mail below 0.5 is low priority",
         {},
         {},
         {},
         {.snippet = "Urgent", .replied = true},
         0.3 + 0.15,
         Bucket::lowPriority,
         {"Already replied", "New sender", "Mentions \"urgent\""}},
        {"an automated sender that asks with a score of 1 is not needsReply",
         {Mail{.address = "noreply@bank.com", .replied = true}.item(),
          Mail{.address = "noreply@bank.com", .replied = true}.item()},
         {sentTo({"noreply@bank.com"}), sentTo({"noreply@bank.com"})},
         {},
         {.address = "noreply@bank.com",
          .snippet = "Please confirm the sign-in today",
          .flagged = true},
         1,
         Bucket::important,
         {"You reply to Ana 100% of the time", "You email Ana regularly", "Automated sender",
          "Security or sign-in notice", "Mentions \"today\"", "Flagged"}},
        {"sent directly to an own address in any case",
         {},
         {},
         {"Me@X.com"},
         {.to = {"me@x.com", "bo@x.com"}},
         0.3 + 0.1,
         Bucket::fyi,
         {"New sender", "Sent directly to you"}},
        {"three recipients are not direct",
         {},
         {},
         {"me@x.com"},
         {.to = {"bo@x.com", "me@x.com", "cy@x.com"}},
         0.3,
         Bucket::fyi,
         {"New sender"}},
        {"no own addresses, nothing is direct",
         {},
         {},
         {},
         {.to = {"me@x.com"}},
         0.3,
         Bucket::fyi,
         {"New sender"}},
    };
    for (const auto &c : cases) {
        // A fresh triage for each case, so no profile carries over from the case before.
        const InboxTriage triage(c.history, c.sent, c.myAddresses);
        const MailItem mail = c.mail.item();
        const auto verdict = triage.judge(mail, kNow);
        // Exact equality of doubles, which is why the expected scores repeat the additions in the
        // order judging makes them.
        EXPECT_EQ(verdict.score, c.score) << c.what;
        EXPECT_EQ(verdict.bucket, c.bucket) << c.what;
        EXPECT_EQ(verdict.reasons, c.reasons) << c.what;
        // The verdict must carry the mail unchanged, in all its fields and not just its id.
        EXPECT_EQ(verdict.message, mail) << c.what;
        // Judging the same mail again at the same instant must give an equal verdict; hidden state
        // or a read of the real clock could break this.
        EXPECT_EQ(triage.judge(mail, kNow), verdict) << c.what;
    }
}

TEST(InboxTriage, BuildsProfilesFromInboxAndSentMail)
{
    // Ana's two mails carry different names, and the first one is expected to stay. The last two
    // mails are read, replied to and flagged, so counting either by mistake would raise several
    // numbers at once. One is recognised by the own address although its flag says otherwise, the
    // other by its flag although the address is Ana's.
    const std::vector<MailItem> history = {
        Mail{.name = "Ana Lima", .read = true}.item(),
        Mail{.name = "A. Lima", .replied = true, .flagged = true}.item(),
        // The user's own mail, by flag or by address, counts for nobody.
        MailItem("o", "Me", "ME@X.COM", {}, "", kNow, true, true, true, "", false, "INBOX"),
        MailItem("f", "Ana", "ana@x.com", {}, "", kNow, true, true, true, "", true, "INBOX"),
    };
    // Bo and the own address appear in no counted inbox mail, so their profiles come from here and
    // take the address as the name.
    const std::vector<MailItem> sent = {sentTo({"bo@x.com", "ana@x.com"}), sentTo({"me@x.com"})};
    // The capital M checks that own addresses are lowered before they are compared with the
    // lower-case addresses held by the mails.
    const InboxTriage triage(history, sent, {"Me@x.com"});

    // The numbers stand in the order received, replied, read, flagged, sentTo. Ana has 2 received
    // mails, one of them read and the other replied to and flagged, and she is a recipient once.
    const InboxTriage::Profiles expected = {
        {"ana@x.com", Profile{"ana@x.com", "Ana Lima", 2, 1, 1, 1, 1}},
        {"bo@x.com", Profile{"bo@x.com", "bo@x.com", 0, 0, 0, 0, 1}},
        // An own address among the recipients gets a profile like anyone else.
        {"me@x.com", Profile{"me@x.com", "me@x.com", 0, 0, 0, 0, 1}},
    };
    EXPECT_EQ(triage.senders(), expected);
    EXPECT_EQ(triage.myAddresses(), std::set<std::string>{"me@x.com"});
    EXPECT_EQ(expected.at("ana@x.com").replyRate(), 0.5);
    // Bo has sent nothing, so the rate must come out as 0 instead of dividing by zero.
    EXPECT_EQ(expected.at("bo@x.com").readRate(), 0);
}

TEST(InboxTriage, RanksByScoreThenNewerFirst)
{
    // With no history the scores depend on the mail alone: 0.45 for "urgent", 0.3 for "new",
    // "twin" and "old", and 0.05 for "low".
    const InboxTriage triage({}, {}, {});
    const std::vector<MailItem> mails = {
        Mail{.id = "old", .hoursAgo = 5}.item(),
        Mail{.id = "low", .address = "noreply@x.com", .hoursAgo = 0}.item(),
        Mail{.id = "new", .hoursAgo = 2}.item(),
        Mail{.id = "urgent", .snippet = "urgent", .hoursAgo = 9}.item(),
        Mail{.id = "twin", .hoursAgo = 2}.item(),
    };
    std::vector<std::string> order;
    for (const auto &verdict : triage.rank(mails, kNow))
        order.push_back(verdict.id());
    // "low" is the newest mail yet comes last, and "urgent" is the oldest yet comes first, so
    // score outweighs date. "new" and "twin" tie in both score and date and keep their input
    // order, which takes a stable sort or an equivalent tie-break.
    EXPECT_EQ(order, (std::vector<std::string>{"urgent", "new", "twin", "old", "low"}));
    EXPECT_TRUE(triage.rank({}, kNow).empty());
}

TEST(InboxTriage, InnerCircleHoldsRealCorrespondentsLargestFirst)
{
    // One reply each. Bo reaches the needed sum of 2 with one sent mail, while Cy stays at 1 and
    // drops out.
    const std::vector<MailItem> history = {
        Mail{.name = "Bo", .address = "bo@x.com", .replied = true}.item(),
        Mail{.name = "Cy", .address = "cy@x.com", .replied = true}.item(),
        Mail{.name = "News", .address = "news@x.com", .replied = true}.item(),
    };
    // Dee is written to three times and never writes back, which still qualifies. The news address
    // reaches 1 + 2 = 3 but is left out because it looks automated.
    const std::vector<MailItem> sent = {
        sentTo({"bo@x.com", "dee@x.com", "news@x.com"}),
        sentTo({"dee@x.com", "news@x.com"}),
        sentTo({"dee@x.com"}),
    };
    const InboxTriage triage(history, sent, {});
    // Dee's sum of 3 goes before Bo's 2, although address order would put Bo first.
    const std::vector<Profile> expected = {
        Profile{"dee@x.com", "dee@x.com", 0, 0, 0, 0, 3},
        Profile{"bo@x.com", "Bo", 1, 1, 0, 0, 1},
    };
    EXPECT_EQ(triage.innerCircle(), expected);
}

TEST(InboxTriage, ProfilesAndVerdictsReadBackAndReadStrictly)
{
    const InboxTriage triage({Mail{.replied = true}.item()}, {sentTo({"bo@x.com"})}, {});
    // Goes through the same encoding as a stored file, so a profile map can be saved and used
    // later without the mail it came from.
    const auto stored = JSONFileStore<InboxTriage::Profiles>::encode(triage.senders());
    EXPECT_EQ(JSONFileStore<InboxTriage::Profiles>::decode(stored), triage.senders());
    // A triage rebuilt from stored profiles must judge exactly like the one built from mail; this
    // holds as long as judging needs nothing beyond the profiles and the own addresses.
    EXPECT_EQ(InboxTriage(JSONFileStore<InboxTriage::Profiles>::decode(stored), {})
                  .judge(Mail{}.item(), kNow),
              triage.judge(Mail{}.item(), kNow));

    JSONValue profile = toJSON(triage.senders().at("ana@x.com"));
    EXPECT_EQ(fromJSON<Profile>(profile), triage.senders().at("ana@x.com"));
    // A missing count is an error and does not read as zero.
    profile.objectPointer()->erase("sentTo");
    EXPECT_THROW(fromJSON<Profile>(profile), DecodingError);

    const auto verdict = triage.judge(Mail{.snippet = "can you?"}.item(), kNow);
    const JSONValue json = toJSON(verdict);
    // The bucket is stored under its user-visible title, so rewording a title also changes the
    // stored format.
    EXPECT_EQ(*json.find("bucket"), JSONValue(InboxTriage::title(verdict.bucket)));
    EXPECT_EQ(fromJSON<InboxTriage::Verdict>(json), verdict);
    // Near misses: wrong letter case, the enumerator's own name and an empty text. None may fall
    // back to a default bucket.
    for (const char *title : {"fyi", "Fyi", "Needs Your Reply", "needsReply", ""}) {
        JSONValue wrong = json;
        wrong.set("bucket", title);
        EXPECT_THROW(fromJSON<InboxTriage::Verdict>(wrong), DecodingError) << title;
    }
    // Walks all buckets, so titles must be distinct and each must lead back to its own bucket.
    for (const auto bucket : InboxTriage::allBuckets)
        EXPECT_EQ(InboxTriage::bucketFromTitle(InboxTriage::title(bucket)), bucket);
    // Literal titles, because the round trip above would still pass if a title were reworded.
    EXPECT_EQ(InboxTriage::title(Bucket::needsReply), "Needs your reply");
    EXPECT_EQ(InboxTriage::title(Bucket::lowPriority), "Low priority");
}

} // namespace
} // namespace ondrix
