// The mail scripts run for real: node stands in for the script runner and answers from a small
// scriptable Mail (tests/support/fixtures/insights/mail-app.js), so what the scripts select,
// order, cut and escape is seen from outside.

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Insights/MacSignals.h"
#include "tests/support/Fixtures.h"
#include "tests/support/NoCalendars.h"
#include "tests/support/RecordingRunner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using test::NoCalendars;
// Gives each test a MacSignals whose scripts run in a node process against `model`. A test fills
// the model, calls `signals`, then checks the returned mails or, for a draft, what the process
// left in state.json.
class MailScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = JSONValue::object(
            {{"running", true},
             {"accounts", JSONValue::array({JSONValue::array({"Sam@Home.example"})})},
             {"inbox", JSONValue::Array()},
             {"sentMailbox", JSONValue::Array()}});
        // Every script goes to node with the model; the recording keeps what was sent.
        runner.answer([this](const test::RunCall &call, std::stop_token stop) {
            // Written again before each run, so a test may change the model between two calls; the
            // last test turns "running" off that way.
            test::writeFile(dir / "model.json", model.jsonString());
            return runProcess("/usr/bin/env",
                              {"node", test::fixturePath("insights/mail-app.js").string(),
                               (dir / "model.json").string(), (dir / "state.json").string()},
                              30, call.input, stop);
        });
        MacSignals::Services services;
        services.run = runner.runner();
        services.isRunning = [](const std::string &id) { return id == MacSignals::kMailID; };
        services.calendars = std::make_shared<NoCalendars>();
        services.sleep = [](double, std::stop_token) {};
        signals = std::make_shared<MacSignals>(std::move(services));
    }

    // A mail received `days` days ago, with recipients and a body.
    static JSONValue mail(const std::string &id, double days, const std::string &content = "Body",
                          const std::string &dateKey = "dateReceived")
    {
        return JSONValue::object({{"messageId", id},
                                  {"sender", "Ana <Ana@X.com>"},
                                  {"subject", "About " + id},
                                  {dateKey, (Date::now() - days * 86400).iso8601()},
                                  {"readStatus", false},
                                  {"wasRepliedTo", false},
                                  {"flaggedStatus", false},
                                  {"to", JSONValue::array({"Sam@Home.example"})},
                                  {"content", content}});
    }

    void addToInbox(JSONValue mail) { model.objectPointer()->at("inbox").append(std::move(mail)); }

    // Call this after saveDraft(), which makes the script run. The parsed document is a temporary,
    // so the list is returned by value.
    JSONValue drafts() const
    {
        return *JSONValue::parse(test::readFile(dir / "state.json")).find("drafts");
    }

    // Keeps the order of `mails`, so comparing the result checks sorting as well as selection.
    static std::vector<std::string> ids(const std::vector<MailItem> &mails)
    {
        std::vector<std::string> out;
        for (const MailItem &mail : mails)
            out.push_back(mail.id);
        return out;
    }

    // Members are destroyed from the last one up: `signals` is let go first, while the runner,
    // model and directory its scripts use still exist.
    test::TempDir dir;
    JSONValue model;
    test::RecordingRunner runner;
    std::shared_ptr<MacSignals> signals;
};

TEST_F(MailScriptTest, AnIdWithQuotesAndBackslashesFindsItsMail)
{
    // Pasted as it is between single quotes in a script, this id would end after "<a". Escaping
    // only the quotes fails too: \' becomes \\', which closes the string.
    const std::string id = R"(<a'b\c\'d@x.com>)";
    // The decoy comes first and has the same sender, so only a match on the id picks the right
    // mail.
    addToInbox(mail("<other@x.com>", 1));
    addToInbox(mail(id, 1, "Original"));
    const MailItem target(id, "Ana", "ana@x.com", {}, "", Date{0}, false, false, false, "", false,
                          "INBOX");
    signals->saveDraft(target, "Sure.", {});

    const JSONValue saved = drafts();
    ASSERT_EQ(saved.arrayPointer()->size(), 1u);
    EXPECT_EQ(saved.at(0)->string("replyingTo"), id);
    EXPECT_EQ(saved.at(0)->boolean("replyToAll"), false);
    EXPECT_EQ(saved.at(0)->boolean("openingWindow"), false);
    // This is the timeout MacSignals asked for; node itself runs under the 30 given in SetUp.
    EXPECT_EQ(runner.calls().front().timeout, 60);
}

TEST_F(MailScriptTest, ABodyArrivesUnchangedAboveTheQuotedMail)
{
    addToInbox(mail("m1", 1, "Original text"));
    // Mixes real line breaks with text that merely looks like an escape, such as a backslash
    // followed by n, so a missing or an extra round of unescaping shows. Older JavaScript rules
    // treat U+2028 as a line end inside a string literal.
    const std::string body = "She said \"yes\" and 'no'\\n is not a line feed,\nC:\\temp\\x\r\n"
                             "</script> ${x} \u2028 ✓";
    signals->saveDraft(MailItem("m1", "Ana", "ana@x.com", {}, "", Date{0}, false, false, false, "",
                                false, "INBOX"),
                       body, {});
    EXPECT_EQ(drafts().at(0)->string("content"), body + "\n\n> Original text");
}

TEST_F(MailScriptTest, AMailThatIsGoneFailsWithTheScriptsOwnError)
{
    addToInbox(mail("m1", 1));
    try {
        signals->saveDraft(MailItem("gone", "", "a@x.com", {}, "", Date{0}, false, false, false, "",
                                    false, "INBOX"),
                           "Hi", {});
        ADD_FAILURE() << "no error";
    } catch (const SignalError &error) {
        EXPECT_NE(error.message().find("That email is no longer in the inbox."), std::string::npos)
            << error.message();
    }
}

TEST_F(MailScriptTest, TheListingKeepsTheNewestMailsOfItsWindow)
{
    // Out of date order, one outside 21 days, one outside 90.
    for (const auto &[id, days] : std::vector<std::pair<std::string, double>>{
             {"d30", 30}, {"d1", 1}, {"d100", 100}, {"d5", 5}, {"d10", 10}, {"d2", 2}})
        addToInbox(mail(id, days));

    struct Case
    {
        int limit, snippets;
        std::vector<std::string> ids;
    };
    // With a limit of 2 the answer is d1 and d2, although d30 and d1 were added first: cutting
    // before sorting would return the wrong pair. The limit also decides the window, so d30 is
    // present for 400 and missing for 100.
    const std::vector<Case> cases = {
        {400, 0, {"d1", "d2", "d5", "d10", "d30"}}, // 90 days
        {100, 0, {"d1", "d2", "d5", "d10"}},        // 21 days
        {2, 0, {"d1", "d2"}},
        {0, 0, {}},
        {-3, 0, {}}, // a negative count keeps none, not all but the last three
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        const auto mails = signals->inbox(c.limit, c.snippets, {});
        EXPECT_EQ(ids(mails), c.ids);
        for (const MailItem &mail : mails) {
            EXPECT_EQ(mail.senderName, "Ana");
            EXPECT_EQ(mail.senderAddress, "ana@x.com");
            EXPECT_EQ(mail.subject, "About " + mail.id);
            EXPECT_EQ(mail.to, std::vector<std::string>{"sam@home.example"});
            EXPECT_EQ(mail.snippet, "");
            EXPECT_EQ(mail.mailbox, "INBOX");
        }
    }
}

TEST_F(MailScriptTest, RecipientsAndSnippetsGoToTheFirstKMailsOnly)
{
    // 45 mails an hour apart; bodies of 800 characters, emoji among them.
    std::string body;
    // Makes 200 letters and 200 emoji in turn. A prefix of 700 characters therefore holds all 400
    // of these and 300 of the b's; counted in UTF-16 units, where an emoji takes two, it would
    // hold only 100 b's.
    for (int i = 0; i < 400; ++i)
        body += i % 2 ? "😀" : "a";
    body += std::string(400, 'b');
    for (int i = 0; i < 45; ++i)
        addToInbox(mail("m" + std::to_string(i), i / 24.0, body));

    const auto plain = signals->inbox(45, 0, {});
    ASSERT_EQ(plain.size(), 45u);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain[i].id, "m" + std::to_string(i));
        // m0 to m39 carry recipients and m40 to m44 come back without, even though the limit of 45
        // lets them all through.
        EXPECT_EQ(plain[i].to.empty(), i >= 40);
        EXPECT_EQ(plain[i].snippet, "");
    }

    const auto withText = signals->inbox(10, 3, {});
    ASSERT_EQ(withText.size(), 10u);
    for (const MailItem &mail : withText) {
        EXPECT_FALSE(mail.to.empty());
        EXPECT_EQ(mail.snippet, graphemePrefix(body, 700));
    }
}

TEST_F(MailScriptTest, SentMailComesFromTheSentMailboxByDateSent)
{
    auto &sent = model.objectPointer()->at("sentMailbox");
    // Added out of date order, so the result must be sorted. The inbox mail i1 is newer than these
    // three and would come first if the inbox were read as well.
    sent.append(mail("s2", 2, "Second", "dateSent"));
    sent.append(mail("s1", 1, "First", "dateSent"));
    sent.append(mail("s90", 90, "Old", "dateSent"));
    addToInbox(mail("i1", 0.5));

    const auto mails = signals->sent(10, 1, {});
    EXPECT_EQ(ids(mails), (std::vector<std::string>{"s1", "s2"}));
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].snippet, "First");
    EXPECT_EQ(mails[1].snippet, "");
    // The sender of these mails is Ana, not the account's own address, so coming from the sent
    // mailbox is enough to count as mine.
    EXPECT_TRUE(mails[0].isFromMe && mails[1].isFromMe);
}

TEST_F(MailScriptTest, MailFromMyOwnAddressIsMineAndAStoppedMailSaysSo)
{
    JSONValue own = mail("mine", 1);
    own.set("sender", "Me <SAM@home.EXAMPLE>");
    addToInbox(own);
    addToInbox(mail("theirs", 2));
    const auto mails = signals->inbox(10, 0, {});
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(mails[0].isFromMe);
    EXPECT_FALSE(mails[1].isFromMe);
    EXPECT_EQ(signals->myAddresses({}), std::vector<std::string>{"sam@home.example"});

    // The isRunning service still answers true for Mail, so the error has to come from what the
    // script finds in the model.
    model.set("running", false);
    try {
        signals->inbox(10, 0, {});
        ADD_FAILURE() << "no error";
    } catch (const SignalError &error) {
        EXPECT_EQ(error.message(), MacSignals::kMailNotRunningMessage);
    }
}

} // namespace
} // namespace ondrix
