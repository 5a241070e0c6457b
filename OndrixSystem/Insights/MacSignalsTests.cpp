// The desktop signal reader against a recording runner: the scripts' parameters, the runner's
// failures as messages, starting Mail, playing music, the now-playing sources, the power log,
// and the reader as it is built for this machine, where the macOS programs are missing.

#include "OndrixCore/Foundation/UUID.h"
#include "OndrixSystem/Insights/MacSignals.h"
#include "tests/support/NoCalendars.h"
#include "tests/support/RecordingRunner.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace ondrix {
namespace {

using test::NoCalendars;
using test::RecordingRunner;
using test::RunCall;

// Drives MacSignals through fakes placed in its Services: a runner that records program calls and
// gives set answers, a probe for running applications, a player source and a sleep that only notes
// its length. A typical test sets the runner's answer, calls a reader built by make(), and checks
// both the result and the recorded calls, since script text and time-outs are part of what is
// tested. The static parsers get literal input directly. Recorded calls add up, so loops that
// inspect them start each case with a new runner. The last test uses the real process runner and
// needs a machine without the script runner.
class FakeMediaPlayers final : public MediaPlayers
{
public:
    // Holds player names as the session bus has them, such as "spotify", not bundle identifiers;
    // mediaPlayerProbe() translates between the two.
    std::set<std::string> running;
    std::optional<MediaTrack> playing;
    // Makes nowPlaying() throw, as a lost bus connection would.
    bool fails = false;
    std::vector<std::pair<std::string, double>> asked; // preferred player, time-out

    bool isRunning(std::string_view player) override
    {
        // The set compares std::string keys only, so the view must be copied into a string for the
        // lookup.
        return running.contains(std::string(player));
    }
    std::optional<MediaTrack> nowPlaying(std::string_view preferred, double timeout,
                                         std::stop_token) override
    {
        // Recorded before the failure, so a question that throws is still noted.
        asked.emplace_back(std::string(preferred), timeout);
        if (fails)
            throw Error("The bus went away.");
        return playing;
    }
};

// A reader over the recording runner, with the applications the test says are running and the
// sleeps it took recorded instead of slept.
class MacSignalsTest : public ::testing::Test
{
protected:
    // With no players given, nowPlaying() takes the script path. The desktop stays null as well.
    // The services point back at the fixture, so a reader must not outlive it.
    std::shared_ptr<MacSignals> make(std::shared_ptr<MediaPlayers> players = nullptr)
    {
        MacSignals::Services services;
        services.run = runner.runner();
        services.isRunning = [this](const std::string &bundleID) {
            ++probes[bundleID];
            // A function set by the test decides first, which lets the answer change from one
            // check to the next; otherwise the fixed set does.
            return isRunning ? isRunning(bundleID) : running.contains(bundleID);
        };
        services.calendars = std::make_shared<NoCalendars>();
        services.mediaPlayers = std::move(players);
        services.sleep = [this](double seconds, std::stop_token) { sleeps.push_back(seconds); };
        return std::make_shared<MacSignals>(std::move(services));
    }

    // Answers the osascript runs in turn: the i-th run gets outputs[i] (the last one repeats).
    void answerScripts(std::vector<ProcessResult> results)
    {
        // Shared because copies of the answering function must use one count, and atomic because
        // the reader may run scripts from several threads.
        auto next = std::make_shared<std::atomic<size_t>>(0);
        runner.answer([results, next](const RunCall &, std::stop_token) {
            // Stays on the last result once the list is used up: with two results, three runs get
            // indexes 0, 1 and 1. The list must hold at least one result.
            const size_t index = std::min(next->fetch_add(1), results.size() - 1);
            return results[index];
        });
    }

    RecordingRunner runner;
    // Mail runs unless a test says otherwise, so Mail calls go straight to their script without
    // opening it first.
    std::set<std::string> running{MacSignals::kMailID};
    std::function<bool(const std::string &)> isRunning;
    std::map<std::string, int> probes;
    std::vector<double> sleeps;
};

// The number written right after `marker` in `script`; nullopt when the marker is missing.
std::optional<long> numberAfter(const std::string &script, const std::string &marker)
{
    const size_t at = script.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    // stol stops at the first character that is not part of the number, so ".slice(0, 400)" after
    // the marker ".slice(0, " gives 400. It throws when no number follows.
    return std::stol(script.substr(at + marker.size()));
}

TEST_F(MacSignalsTest, ListingScriptsCarryTheWindowCountDetailAndLengthOfEachCall)
{
    struct Case
    {
        const char *call;
        std::function<void(MacSignals &)> run;
        const char *mailbox;
        long days, count, detail, length;
    };
    // In these rows the inbox window is 90 days for 200 or 400 messages and 21 for 100 or fewer.
    // The detail count is the larger of 40 and the snippets asked for, capped by the message
    // count: (10, 3) gives 10 and (200, 50) gives 50. Sent mail takes 60 days and details for each
    // message. The length is 0 when no text is asked for.
    const std::vector<Case> cases = {
        {"inbox(400, 0)", [](MacSignals &s) { s.inbox(400, 0, {}); }, "inbox", 90, 400, 40, 0},
        {"inbox(100, 0)", [](MacSignals &s) { s.inbox(100, 0, {}); }, "inbox", 21, 100, 40, 0},
        {"inbox(60, 0)", [](MacSignals &s) { s.inbox(60, 0, {}); }, "inbox", 21, 60, 40, 0},
        {"inbox(10, 3)", [](MacSignals &s) { s.inbox(10, 3, {}); }, "inbox", 21, 10, 10, 700},
        {"inbox(200, 50)", [](MacSignals &s) { s.inbox(200, 50, {}); }, "inbox", 90, 200, 50, 700},
        {"sent(60, 40)", [](MacSignals &s) { s.sent(60, 40, {}); }, "sentMailbox", 60, 60, 60,
         1200},
        {"sent(30, 0)", [](MacSignals &s) { s.sent(30, 0, {}); }, "sentMailbox", 60, 30, 30, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        RecordingRunner fresh;
        // Drops the calls of the case before, so front() below is this case's listing.
        runner = fresh;
        runner.answerAll({0, "[]"});
        auto signals = make();
        c.run(*signals);

        const RunCall listing = runner.calls().front();
        EXPECT_EQ(listing.path, "/usr/bin/osascript");
        // The final "-" makes osascript read the script from standard input, which is why the text
        // is looked for in the call's input.
        EXPECT_EQ(listing.arguments, (std::vector<std::string>{"-l", "JavaScript", "-"}));
        EXPECT_EQ(listing.timeout, 120);
        const std::string script = listing.input.value_or("");
        EXPECT_NE(script.find(std::string("const box = Mail.") + c.mailbox + "();"),
                  std::string::npos);
        // The markers are literal pieces of the script, so rewording the script means changing
        // them here too.
        EXPECT_EQ(numberAfter(script, "Date.now() - "), c.days);
        // This marker is also part of the one for the body text below, and only the first match
        // counts, so the cut of the message list has to come first in the script.
        EXPECT_EQ(numberAfter(script, ".slice(0, "), c.count);
        EXPECT_EQ(numberAfter(script, "&& k < "), c.detail);
        // A script that reads no bodies lacks this piece altogether; the missing number then
        // counts as length 0.
        EXPECT_EQ(numberAfter(script, "content() || '').slice(0, ").value_or(0), c.length);
    }
}

TEST_F(MacSignalsTest, SentMailIsMineAndOnlyTheNewestBodiesKeepTheirText)
{
    JSONValue listing = JSONValue::Array();
    for (int i = 0; i < 60; ++i)
        listing.append(JSONValue::object({{"id", "m" + std::to_string(i)},
                                          {"sender", "Sam <sam@home.example>"},
                                          {"snippet", "body " + std::to_string(i)}}));
    // Each script run gets this same listing.
    runner.answerAll({0, listing.jsonString()});
    const auto mails = make()->sent(60, 40, {});

    ASSERT_EQ(mails.size(), 60u);
    for (size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(mails[i].isFromMe);
        EXPECT_EQ(mails[i].mailbox, "Sent");
        // The script reads details of all 60 messages, but only the 40 bodies asked for may stay:
        // index 39 keeps "body 39" and index 40 is empty.
        EXPECT_EQ(mails[i].snippet, i < 40 ? "body " + std::to_string(i) : "");
    }
}

TEST_F(MacSignalsTest, ScriptFailuresBecomeOneSentenceForTheUser)
{
    const std::string automation = MacSignals::kAutomationMessage;
    std::string accents;
    for (int i = 0; i < 400; ++i)
        accents += "é";
    struct Case
    {
        std::optional<int32_t> status;
        std::string output;
        std::string message;
    };
    // Texts that point to a missing permission, by error number or by words in any letter case,
    // become the automation message. Other text is passed on as it is, cut to 300 characters, and
    // blank text becomes "Script failed." The accents show that the cut counts characters: 300 of
    // them take 600 bytes in UTF-8, and none may be split.
    const std::vector<Case> cases = {
        {1, "execution error: Mail got an error: Something (-1743)", automation},
        {1, "Error: NOT AUTHORIZED to send Apple events to Mail.", automation},
        {1, "osascript is not allowed assistive access.", automation},
        {std::nullopt, "Working...\n[timed out after 120s]", "Working...\n[timed out after 120s]"},
        {1, accents, accents.substr(0, 600)}, // 300 characters of two bytes each
        {1, " \n\t ", "Script failed."},
        {std::nullopt, "", "Script failed."},
        {std::nullopt, "Couldn't run /usr/bin/osascript: No such file or directory",
         "Couldn't run /usr/bin/osascript: No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        runner.answerAll({c.status, c.output});
        try {
            make()->jxa("1", 5, {});
            // Without this line a call that returned normally would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const SignalError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Unreadable output is treated as "nothing found" and not as a failure, because the script itself
// ended with status 0.
TEST_F(MacSignalsTest, OutputThatIsNotJSONReadsAsNullAndAnEmptyInbox)
{
    for (const std::string output : {"plain text", "", "{\"half\": "}) {
        SCOPED_TRACE(output);
        runner.answerAll({0, output});
        auto signals = make();
        EXPECT_TRUE(signals->jxa("1", 5, {}).isNull());
        EXPECT_TRUE(signals->inbox(10, 0, {}).empty());
    }
    // White space around the JSON does no harm.
    runner.answerAll({0, " [1, \"two\"]\n"});
    EXPECT_EQ(make()->jxa("1", 5, {}), JSONValue::array({1, "two"}));
}

TEST_F(MacSignalsTest, AListingThatFindsMailStoppedFailsWithTheMailMessage)
{
    // The probe says Mail runs, yet the script finds it stopped, as when Mail quits in between.
    // The second answer serves any further script.
    answerScripts({{0, R"({"notRunning": true})"}, {0, "[]"}});
    try {
        make()->inbox(10, 0, {});
        ADD_FAILURE() << "no error";
    } catch (const SignalError &error) {
        // The message is written out here instead of taken from the constant, so a change to the
        // wording shows up.
        EXPECT_EQ(error.message(), "Mail couldn't be opened. Add your email accounts to the "
                                   "Mail app so Ondrix can read them.");
    }
}

TEST_F(MacSignalsTest, StartingMailWaitsOnlyWhenTheOpenerStartedIt)
{
    struct Case
    {
        const char *name;
        ProcessResult opened;
        int runsAfterChecks; // Mail runs from this check on; -1: never
        std::vector<double> sleeps;
    };
    // The longest wait: 20 checks half a second apart, 10 seconds in all, then the final 4 seconds
    // although Mail never came.
    std::vector<double> never(20, 0.5);
    never.push_back(4);
    // Only an opener that may have started Mail is worth waiting for. A time-out has no status,
    // just like a failed start, but Mail may be coming up, so it still waits. In the fourth row
    // checks 0, 1 and 2 fail and cost 0.5 each, check 3 succeeds, and the 4 seconds for Mail to
    // settle follow.
    const std::vector<Case> cases = {
        {"the opener cannot start",
         {std::nullopt, "Couldn't run /usr/bin/open: No such file or directory"},
         -1,
         {}},
        {"the opener refuses", {1, "xdg-open: unexpected option '-g'"}, -1, {}},
        {"Mail never comes", {0, ""}, -1, never},
        {"Mail comes at the fourth check", {0, ""}, 3, {0.5, 0.5, 0.5, 4}},
        {"the opener times out", {std::nullopt, "\n[timed out after 20s]"}, 0, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runner = RecordingRunner();
        runner.answerAll(c.opened);
        sleeps.clear();
        int checks = 0;
        isRunning = [&](const std::string &) {
            // The first question is the one before opening.
            const int check = checks++ - 1;
            // The question asked before opening is check -1, which is below 0, so even the row
            // with 0 starts with Mail stopped. Without the first condition, -1 for "never" would
            // count as running at once.
            return c.runsAfterChecks >= 0 && check >= c.runsAfterChecks;
        };
        make()->ensureMail({});

        const auto opened = runner.calls("/usr/bin/open");
        ASSERT_EQ(opened.size(), 1u);
        // The flags -g and -j start Mail in the background and hidden, so it does not come in
        // front of the user's work.
        EXPECT_EQ(opened[0].arguments, (std::vector<std::string>{"-g", "-j", "-a", "Mail"}));
        EXPECT_EQ(opened[0].timeout, 20);
        EXPECT_EQ(sleeps, c.sleeps);
    }

    runner = RecordingRunner();
    // Goes back to the fixture's set, which holds Mail. The function used in the loop refers to
    // variables that are gone by now and must not be called again.
    isRunning = nullptr;
    make()->ensureMail({});
    EXPECT_TRUE(runner.calls().empty()) << "Mail already runs: nothing is opened";
}

TEST_F(MacSignalsTest, SendersSplitIntoNameAndLowerCaseAddress)
{
    struct Case
    {
        std::string sender, name, address;
    };
    // The address is taken from the last pair of angle brackets, so the earlier one in the "Zed"
    // row stays in the name. Double quotes around a name are removed, single ones are kept.
    // Without a proper pair the whole text, trimmed and in lower case, is the address and the name
    // is empty, as in the row where ">" comes before "<".
    const std::vector<Case> cases = {
        {"\"Ana Ruiz\" <Ana.Ruiz@X.com>", "Ana Ruiz", "ana.ruiz@x.com"},
        {"Bob@Example.ORG", "", "bob@example.org"},
        {" \tbob@example.org \t", "", "bob@example.org"},
        {"b@x.com >odd< c", "", "b@x.com >odd< c"},
        {"Zed <old@x.com> via <New@X.com>", "Zed <old@x.com> via", "new@x.com"},
        {"\t'Quoted' <q@x.com>", "\t'Quoted'", "q@x.com"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(MacSignals::splitSender(c.sender), std::make_pair(c.name, c.address));
    }
}

TEST_F(MacSignalsTest, ListingElementsTakeDefaultsAndMineInAnyCase)
{
    // The first element lacks every member. The second has an id and a recipient of the wrong type
    // among good values.
    const JSONValue listing = JSONValue::parse(R"([
        {},
        {"id": 7, "sender": "Sam <SAM@Home.Example>", "subject": "Hi", "date": 1741946400.5,
         "read": false, "replied": true, "flagged": true, "to": ["A@X.com", 3, "b@y.com"],
         "snippet": "text"}
    ])");
    const auto mails = MacSignals::parseMail(listing, {"sam@home.example"}, "INBOX");

    ASSERT_EQ(mails.size(), 2u);
    // A message without a usable id gets a new UUID.
    EXPECT_TRUE(UUID::parse(mails[0].id).has_value());
    EXPECT_EQ(mails[0].id, UUID::parse(mails[0].id)->string()) << "upper-case form";
    EXPECT_EQ(mails[0].date, Date{0});
    // A message whose read flag is missing counts as read, so it is not reported as unread on a
    // guess.
    EXPECT_TRUE(mails[0].isRead);
    EXPECT_FALSE(mails[0].wasRepliedTo || mails[0].isFlagged || mails[0].isFromMe);
    EXPECT_EQ(mails[0].senderAddress, "");
    EXPECT_TRUE(UUID::parse(mails[1].id).has_value()) << "a number is no id";
    // The recipient 3 is dropped and the others are lowered, while the date keeps its half second.
    EXPECT_EQ(mails[1],
              MailItem(mails[1].id, "Sam", "sam@home.example", {"a@x.com", "b@y.com"}, "Hi",
                       Date{1741946400.5}, false, true, true, "text", true, "INBOX"));
    EXPECT_TRUE(MacSignals::parseMail(JSONValue(), {}, "INBOX").empty());
}

TEST_F(MacSignalsTest, AddressesAreCachedOnlyOnceSomeWereFound)
{
    // The third answer is a trap: if the cache were not used, the last call would run the script
    // again and return an empty list.
    answerScripts({{0, "[]"}, {0, R"(["Sam@Home.example", 5, "work@X.example"])"}, {0, "[]"}});
    auto signals = make();
    // Nothing found, so nothing is cached and the next call must ask again.
    EXPECT_TRUE(signals->myAddresses({}).empty());
    // The number 5 in the answer is skipped and the addresses are lowered.
    const std::vector<std::string> expected = {"sam@home.example", "work@x.example"};
    EXPECT_EQ(signals->myAddresses({}), expected);
    EXPECT_EQ(signals->myAddresses({}), expected);
    // Three calls but two runs: the first found nothing, the second found addresses and the third
    // came from the cache.
    ASSERT_EQ(runner.calls().size(), 2u);
    EXPECT_EQ(runner.calls()[1].timeout, 30);
}

TEST_F(MacSignalsTest, PlayChoosesSpotifyOrTheMusicPlaylistAndSaysWhat)
{
    const TrackItem musicX{"X", "Ana", "", "", 0, std::nullopt, "music:111"};
    const TrackItem musicZ{"Z", "Bea", "", "", 0, std::nullopt, "music:333"};
    const TrackItem gone{"Gone", "Cy", "", "", 0, std::nullopt, "music:999"};
    // The apostrophe would end the quoted text in the script, so it has to be removed: "2'2" is
    // sent as "22".
    const TrackItem spotifyY{"Y", "Dee", "", "", 0, std::nullopt, "spotify:track:2'2"};
    const TrackItem bare{"Bare", "Eve", "", "", 0, std::nullopt, ""};
    struct Case
    {
        const char *name;
        std::vector<TrackItem> tracks;
        bool spotifyRuns;
        std::string reply;
        std::string script; // a line the one script run must hold
        double timeout;
    };
    // Spotify plays when the list has a Spotify track and either Spotify already runs or there is
    // no Music track; otherwise the Music tracks go into a playlist. So the same two tracks lead
    // to Music in the first row and to Spotify in the third. Only references of the chosen player
    // reach the script, which is why the second track is missing from the first row's ids.
    const std::vector<Case> cases = {
        {"Music then Spotify, Spotify stopped",
         {musicX, spotifyY},
         false,
         "Playing your \"Ondrix Mix\" in Music (1 songs, starting with X.",
         "for (const id of [\"111\"]) {",
         60},
        {"Spotify alone, stopped",
         {spotifyY},
         false,
         "Playing Y by Dee in Spotify.",
         "Application('Spotify').playTrack('spotify:track:22'); JSON.stringify(true);",
         30},
        {"Music then Spotify, Spotify running",
         {musicX, spotifyY},
         true,
         "Playing Y by Dee in Spotify.",
         "playTrack('spotify:track:22')",
         30},
        {"three Music tracks, one gone",
         {musicX, gone, musicZ},
         false,
         "Playing your \"Ondrix Mix\" in Music (3 songs, starting with X.",
         "for (const id of [\"111\",\"999\",\"333\"]) {",
         60},
        {"a bare track first",
         {bare, musicZ},
         false,
         "Playing your \"Ondrix Mix\" in Music (1 songs, starting with Bare.",
         "for (const id of [\"333\"]) {",
         60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runner = RecordingRunner();
        runner.answerAll({0, "true"});
        // Replaces the whole set, so Mail does not run here either.
        running =
            c.spotifyRuns ? std::set<std::string>{MacSignals::kSpotifyID} : std::set<std::string>{};
        EXPECT_EQ(make()->play(c.tracks, {}), c.reply);
        const auto runs = runner.calls();
        // Exactly one run: playing neither opens Mail nor tries the second player.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].input.value_or("").find(c.script), std::string::npos)
            << runs[0].input.value_or("");
        EXPECT_EQ(runs[0].timeout, c.timeout);
    }

    // No track has a reference that either player could use, so the call must fail before it runs
    // a script.
    for (const auto &tracks : {std::vector<TrackItem>{}, std::vector<TrackItem>{bare}}) {
        runner = RecordingRunner();
        try {
            make()->play(tracks, {});
            ADD_FAILURE() << "no error";
        } catch (const SignalError &error) {
            EXPECT_EQ(error.message(), "Couldn't find those songs in your Music library.");
        }
        EXPECT_TRUE(runner.calls().empty());
    }
}

TEST_F(MacSignalsTest, PowerLogLinesGiveDisplayEventsAtTheirOffsets)
{
    // Bad lines are skipped one by one and reading goes on after them. The "Entering sleep" line
    // is well formed but says nothing about the display. The last line has no line break and must
    // still be read.
    const std::string log = "2025-03-03 07:10:02 +0100 Notification  Display is turned on\n"
                            "\n"
                            "2025-03-03 07:12:00 +0100 Sleep  Entering sleep\n"
                            "2025-03-03 23:59:59 -0530 Notification  Display is turned off\n"
                            "Display is turned on 2025\n"                      // 25 characters
                            "2025-02-30 07:10:02 +0100 Display is turned on\n" // no such day
                            "2025-03-03 7:10:02 +0100  Display is turned on\n" // hour too short
                            "2025-03-03 07:10:02 +01:0 Display is turned on\n" // offset malformed
                            "2025-03-04 06:00:00 +0000 Display is turned off";
    // Offsets are taken off to get UTC: 07:10:02 +0100 becomes 06:10:02, and 23:59:59 -0530 gains
    // five and a half hours and lands on the next day at 05:29:59.
    const std::vector<ScreenEvent> expected = {
        {*Date::fromISO8601("2025-03-03T06:10:02Z"), true},
        {*Date::fromISO8601("2025-03-04T05:29:59Z"), false},
        {*Date::fromISO8601("2025-03-04T06:00:00Z"), false},
    };
    EXPECT_EQ(MacSignals::parsePowerLog(log), expected);
    EXPECT_TRUE(MacSignals::parsePowerLog("").empty());
}

TEST_F(MacSignalsTest, TrackObjectsTakeDefaultsAndCapHugeCounts)
{
    // The fraction of the count is cut off and not rounded: 12.9 gives 12.
    const TrackItem full = MacSignals::track(JSONValue::parse(
        R"({"name":"N","artist":"A","album":"B","genre":"G","count":12.9,"last":1741946400,
            "ref":"music:ABC"})"));
    EXPECT_EQ(full, (TrackItem{"N", "A", "B", "G", 12, Date{1741946400}, "music:ABC"}));
    // A name that is a number and a date that is null are both treated as missing.
    EXPECT_EQ(MacSignals::track(JSONValue::parse(R"({"name": 5, "last": null})")), TrackItem{});
    // 1e300 does not fit a 64-bit integer, and converting it directly is undefined in C++, so it
    // must be limited to the largest value first.
    EXPECT_EQ(MacSignals::track(JSONValue::parse(R"({"count": 1e300})")).playCount,
              std::numeric_limits<int64_t>::max());
}

TEST_F(MacSignalsTest, NowPlayingScriptRunsOnlyForPlayersThatRun)
{
    // Removes Mail, which the fixture has running by default; neither player is in the set.
    running.clear();
    EXPECT_EQ(make()->nowPlaying({}), std::nullopt);
    EXPECT_TRUE(runner.calls().empty()) << "no player runs: no script";

    struct Case
    {
        std::set<std::string> running;
        bool asksSpotify, asksMusic;
    };
    // On macOS a script that talks to a stopped application can start it, so the script may only
    // name players that run. Each row therefore checks both that the running player is named and
    // that the stopped one is not.
    for (const Case &c :
         std::vector<Case>{{{MacSignals::kSpotifyID}, true, false},
                           {{MacSignals::kMusicID}, false, true},
                           {{MacSignals::kSpotifyID, MacSignals::kMusicID}, true, true}}) {
        runner = RecordingRunner();
        runner.answerAll({0, R"({"name":"Song","artist":"Ana","album":"LP","ref":"spotify:x"})"});
        running = c.running;
        EXPECT_EQ(make()->nowPlaying({}),
                  (TrackItem{"Song", "Ana", "LP", "", 0, std::nullopt, "spotify:x"}));
        const RunCall run = runner.calls().at(0);
        EXPECT_EQ(run.timeout, 10);
        const std::string script = run.input.value_or("");
        // Compares presence with the expected flag, so a line that should be absent fails the test
        // too.
        EXPECT_EQ(script.find("now('Spotify', true)") != std::string::npos, c.asksSpotify);
        EXPECT_EQ(script.find("now('Music', false)") != std::string::npos, c.asksMusic);
    }

    // Both players still run from the last row, so the script does run here. Nothing playing, a
    // failed script and a time-out all read as no track, never as an error.
    for (const ProcessResult &result : {ProcessResult{0, "null"}, ProcessResult{1, "boom"},
                                        ProcessResult{std::nullopt, "[timed out after 10s]"}}) {
        runner.answerAll(result);
        EXPECT_EQ(make()->nowPlaying({}), std::nullopt) << result.output;
    }
}

TEST_F(MacSignalsTest, MediaPlayersGiveTheTrackWithSpotifysOwnReference)
{
    struct Case
    {
        MediaTrack playing;
        std::string ref;
    };
    // The id may come from the bus path, from a Spotify reference or, when the path names no
    // track, from the web address with its query cut off. An advertisement has no track id, and a
    // player other than Spotify gets no reference at all.
    const std::vector<Case> cases = {
        {{"spotify", "Song", "Ana, Bea", "LP", "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC", ""},
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {{"spotify", "Song", "Ana, Bea", "LP", "spotify:track:4uLU6hMCjMI75M1A2tKUQC", ""},
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {{"spotify", "Song", "Ana, Bea", "LP", "/org/mpris/MediaPlayer2/TrackList/NoTrack",
          "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1"},
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {{"spotify", "Ad", "", "", "/com/spotify/ad/123", ""}, ""},
        {{"mpv", "Song", "Ana, Bea", "LP", "/io/mpv", "file:///music/song.ogg"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.playing.trackID);
        auto players = std::make_shared<FakeMediaPlayers>();
        players->playing = c.playing;
        auto signals = make(players);
        EXPECT_EQ(signals->nowPlaying({}),
                  (TrackItem{c.playing.title, c.playing.artist, c.playing.album, "", 0,
                             std::nullopt, c.ref}));
        // One question, which prefers Spotify and allows 10 seconds, the same limit the script
        // path has.
        EXPECT_EQ(players->asked, (std::vector<std::pair<std::string, double>>{{"spotify", 10}}));
        // Given media players replace the script completely.
        EXPECT_TRUE(runner.calls().empty());
    }

    auto players = std::make_shared<FakeMediaPlayers>();
    EXPECT_EQ(make(players)->nowPlaying({}), std::nullopt) << "nothing plays";
    // The exception must not reach the caller: a lost bus reads as nothing playing.
    players->fails = true;
    EXPECT_EQ(make(players)->nowPlaying({}), std::nullopt) << "the bus fails";
}

TEST(MacSignalsProbe, SpotifyRunsWhileItsPlayerIsOnTheBusAndAppleAppsNever)
{
    auto players = std::make_shared<FakeMediaPlayers>();
    const auto probe = MacSignals::mediaPlayerProbe(players);
    // "Music" and "mail" are on the bus here, yet the Apple applications must still read as
    // stopped, so matching by a similar name would fail.
    players->running = {"spotify", "Music", "mail", "mpv"};
    EXPECT_TRUE(probe("com.spotify.client"));
    for (const char *apple : {"com.apple.mail", "com.apple.Music"})
        EXPECT_FALSE(probe(apple)) << apple;
    // The set changes after the probe was made, so the probe has to ask the players each time and
    // keep no answer.
    players->running = {"mpv"};
    EXPECT_FALSE(probe("com.spotify.client"));
    // Without a player source nothing counts as running, and the probe must accept null.
    EXPECT_FALSE(MacSignals::mediaPlayerProbe(nullptr)("com.spotify.client"));
}

// The reader as this machine builds it, but with no session bus, no desktop and the real process
// runner: mail and playback name the missing script runner, at once; the library, the display
// history and the current track are empty.
TEST(MacSignalsOnLinux, MailAndPlaybackNameTheMissingScriptRunner)
{
    auto players = std::make_shared<FakeMediaPlayers>();
    // With Spotify running, the two play calls differ only by their track's reference: the first
    // goes to Spotify, the second has no Spotify track and goes to Music.
    players->running = {"spotify"};
    std::vector<double> sleeps;
    MacSignals::Services services;
    services.run = MacSignals::processRunner();
    services.isRunning = MacSignals::mediaPlayerProbe(players);
    services.calendars = std::make_shared<NoCalendars>();
    services.mediaPlayers = players;
    services.sleep = [&](double seconds, std::stop_token) { sleeps.push_back(seconds); };
    MacSignals signals(std::move(services));

    // The end of this text is the system's own message for a missing file, so the test holds only
    // where osascript does not exist.
    const std::string missing = "Couldn't run /usr/bin/osascript: No such file or directory";
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"inbox", [&] { signals.inbox(30, 0, {}); }},
        {"sent", [&] { signals.sent(30, 0, {}); }},
        {"saveDraft",
         [&] {
             signals.saveDraft(MailItem("m1", "", "a@x.com", {}, "", Date{0}, false, false, false,
                                        "", false, "INBOX"),
                               "Hi", {});
         }},
        {"play in Spotify",
         [&] {
             signals.play({TrackItem{"Y", "Dee", "", "", 0, std::nullopt, "spotify:track:1"}}, {});
         }},
        {"play in Music",
         [&] {
             signals.play({TrackItem{"X", "Ana", "", "", 0, std::nullopt, "music:1"}}, {});
         }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const SignalError &error) {
            EXPECT_EQ(error.message(), missing);
        }
    }
    // Opening Mail fails as well, and after a failed opener there is nothing to wait for, so the
    // calls end at once.
    EXPECT_TRUE(sleeps.empty()) << "nothing waits for a Mail that cannot start";
    // Top tracks and the display history swallow the runner's failure and return empty lists,
    // unlike the calls above, which report it.
    EXPECT_TRUE(signals.topTracks(200, {}).empty());
    EXPECT_TRUE(signals.screenHistory({}).empty());
    EXPECT_EQ(signals.frontmost(), std::make_pair(std::string(), std::string()));
    // With no desktop the idle time is infinite and not 0, which would mean that the user is
    // active right now.
    EXPECT_EQ(signals.idleSeconds(), std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace ondrix
