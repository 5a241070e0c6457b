// The live check offscreen, on the real road for the model and the integrations: a real engine
// whose messages service and integration service are loopback fakes, the web tools answered by
// stand-ins (nothing leaves the machine), and the desktop's grants, screenshot, companion,
// insertion, dictation and catalogue played by the test.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixSystem/SystemTools.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/BlindDesktop.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sstream>

using namespace ondrix;
using test::AppModelHarness;
using test::FakeIntegrationService;
using test::ReplyStream;

namespace {

// The desktop's permissions as a test sets them, refused by default. Speech recognition is
// answered with true throughout, so `listening` is what a test varies for dictation.
class ScriptedGrants final : public PrivacyGrants
{
public:
    bool screenRecording() override { return screen; }
    bool accessibility() override { return typing; }
    bool microphone() override { return listening; }
    bool speechRecognition() override { return true; }

    // Set before the run; read on its workers.
    bool screen = false;
    bool typing = false;
    bool listening = false;
};

// Stands in for the on-screen companion: it notes that it was started and keeps the pointings in
// call order, so a test can check target, label and duration without a window.
class RecordingCompanion final : public CompanionMotion
{
public:
    struct Pointing
    {
        Point at;
        QString label;
        double duration = 0;
    };

    void setFollowCursor(bool) override {}
    void start() override { started = true; }
    void point(Point at, const QString &label, double duration) override
    {
        pointings.push_back({at, label, duration});
    }

    bool started = false;
    std::vector<Pointing> pointings;
};

// Gives a task without a result the value true, so that the caller can expect it from awaitTask.
// An exception in the task is rethrown at the co_await, and true is then not returned. The task is
// taken by value, which keeps it alive in this coroutine's frame until it ends.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

// Options whose stored keys are exactly those given. keys({}) therefore makes the run report its
// model and integration checks as skipped, while a run with the default options does reach the
// fake model server.
AppModelHarness::Options keys(std::unordered_map<SecretKey, std::string> stored)
{
    AppModelHarness::Options options;
    options.keys = std::move(stored);
    return options;
}

// A catalogue row answered by the probe tool, which says "probe ok".
CatalogTask probeRow(const std::string &id, const std::string &expected, bool visible = false)
{
    // The row passes when the tool's output contains `expected`. With `visible` set, the row is
    // one that the live check skips, as the first test shows.
    return CatalogTask(id, "Probe", "Say ok", "live_check_probe", JSONValue::object({}),
                       CatalogTask::Check::outputContains({expected}), {}, visible);
}

// The harness with the devices the test plays, run into a report in its folder.
struct LiveCheckRun
{
    explicit LiveCheckRun(AppModelHarness::Options options = {}) : h(std::move(options))
    {
        // The web tools as the model may call them, without leaving the machine.
        h.engine->registry()->registerTools(
            {std::make_shared<test::FakeTool>("web_search", ToolRisk::readOnly),
             std::make_shared<test::FakeTool>("web_fetch", ToolRisk::readOnly),
             std::make_shared<test::FakeTool>("live_check_probe", ToolRisk::readOnly,
                                              [](const JSONValue &, const ToolContext &) {
                                                  // The fixed output that the catalogue rows look for;
                                                  // the input is ignored.
                                                  return ToolOutput::text("probe ok");
                                              })});
    }

    void attachDesktopTools()
    {
        // One blind desktop object fills two of the places that the system tools need, and the
        // third stays null. Tests that neither call this nor set a catalogue get no
        // mac_task_catalog item.
        const auto desktop = std::make_shared<test::BlindDesktop>();
        h.model->attach(SystemTools::install(*h.engine, {desktop, desktop, nullptr}, true));
    }

    // The callbacks hold `this` and read the members when they are called, so a test may set
    // grants, frames and answers until run() starts. The LiveCheckRun must outlive the task, which
    // holds because run() waits for its end.
    LiveCheck::Devices devices()
    {
        LiveCheck::Devices devices;
        devices.grants = &grants;
        // A throw from `capture` happens inside the coroutine, so it reaches the live check
        // through the awaited task, as a failed screenshot would.
        devices.capture = [this]() -> QCoro::Task<ScreenSnapshot> { co_return capture(); };
        devices.companion = &companion;
        devices.companionFrame = [this] { return companionFrame; };
        // The marker is noted before the answer is made, so tests can put the run's own marker
        // into the texts they expect.
        devices.insertIntoEditor = [this](QString marker) -> QCoro::Task<LiveCheck::Insertion> {
            markers.push_back(marker);
            co_return insertion(marker);
        };
        devices.removeLeftovers = [this] { leftoversRemoved = true; };
        devices.listen = [this]() -> QCoro::Task<QString> { co_return heard; };
        // Called with the sandbox's path, which is kept because the folder is gone by the time the
        // test can look.
        devices.catalogue = [this](const std::string &sandbox) {
            sandboxes.push_back(sandbox);
            return catalogue;
        };
        // Waits end at once, so the pauses of the live check cost the tests no time.
        devices.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        return devices;
    }

    // Drives the whole live check to its end, then returns the items read back from the report
    // file. The tests thus judge what someone reading the report would see.
    std::vector<LiveCheckItem> run()
    {
        EXPECT_TRUE(
            qttest::awaitTask(finished(LiveCheck::run(h.engine, *h.model, report, devices()))));
        std::vector<LiveCheckItem> items;
        const std::optional<JSONValue::Array> elements =
            JSONValue::parse(test::readFile(report)).arrayValue();
        // Fails when the file holds JSON that is not an array; value_or then lets the function
        // return an empty list instead of reading an empty optional.
        EXPECT_TRUE(elements);
        for (const JSONValue &element : elements.value_or(JSONValue::Array()))
            items.push_back(LiveCheckItem::fromJSON(element));
        return items;
    }

    // The item named `name`; a failed expectation when there is not exactly one.
    static LiveCheckItem item(const std::vector<LiveCheckItem> &items, const std::string &name)
    {
        // Collects all matches, so that a check reported twice fails just as a missing one does.
        std::vector<LiveCheckItem> found;
        std::copy_if(items.begin(), items.end(), std::back_inserter(found),
                     [&](const LiveCheckItem &item) { return item.name == name; });
        EXPECT_EQ(found.size(), 1u) << name;
        // front() on an empty vector would be undefined, so a missing item comes back blank and
        // the caller's comparison fails as well.
        return found.empty() ? LiveCheckItem{} : found.front();
    }

    static std::vector<std::string> names(const std::vector<LiveCheckItem> &items)
    {
        std::vector<std::string> names;
        for (const LiveCheckItem &item : items)
            names.push_back(item.name);
        return names;
    }

    // Must stay above `report`: members are initialised in the order of their declaration, and the
    // initialiser of `report` reads h.dir. It is also destroyed after the members below it.
    AppModelHarness h;
    std::filesystem::path report = h.dir / "live.json";
    ScriptedGrants grants;
    RecordingCompanion companion;
    Rect companionFrame;
    // Unless a test replaces it, a capture fails with this text. The tests that leave it alone
    // also leave the screen grant off or do not look at the capture item.
    std::function<ScreenSnapshot()> capture = []() -> ScreenSnapshot {
        throw Error("No picture in this test.");
    };
    // By default the editor is read back as empty, which does not match the marker; a test that
    // wants a pass has to set its own answer.
    std::function<LiveCheck::Insertion(const QString &marker)> insertion = [](const QString &) {
        return LiveCheck::Insertion{LiveCheck::Insertion::Outcome::readBack, QString()};
    };
    // Atomic, so that the callback may set it on another thread than the one the test reads it
    // from.
    std::atomic<bool> leftoversRemoved = false;
    std::vector<QString> markers;
    QString heard;
    std::vector<CatalogTask> catalogue;
    std::vector<std::string> sandboxes;
};

// A picture of the given pixel size from a screen of 1920 × 1080 points at the origin. The text is
// just a run of the letter A: the details use its length and not its content.
ScreenSnapshot snapshotOf(Size pixels, size_t base64Length)
{
    return ScreenSnapshot{std::string(base64Length, 'A'),
                          ScreenMapping(pixels, Rect(0, 0, 1920, 1080)), Date()};
}

} // namespace

// The report is compared whole, so this also fixes the order of the checks and what is absent:
// without a model key there is no claude_web_search item, and without the screen there is no
// pointing item. The catalogue needs neither: its probe row runs and passes, the visible row is
// skipped, and the result is still a pass with 1/2.
TEST(LiveCheck, WithoutKeysOrGrantsEveryCheckSaysWhyItWasSkipped)
{
    LiveCheckRun run(keys({}));
    run.attachDesktopTools();
    run.catalogue = {probeRow("probe-says-ok", "probe ok"),
                     probeRow("probe-opens-a-window", "probe ok", true)};

    const std::vector<LiveCheckItem> items = run.run();

    const std::vector<LiveCheckItem> expected = {
        {"claude_basic", "skipped", "No Anthropic API key saved in Ondrix."},
        {"composio", "skipped", "No Composio API key saved (Settings → Apps)."},
        {"screen_capture", "skipped",
         "Screen not visible to Ondrix (it sees the screen through the X11 display; under "
         "Wayland it cannot)."},
        {"insert_into_other_app", "skipped",
         "Typing into other apps not available to Ondrix (it needs the X server's XTEST "
         "extension)."},
        {"mic_dictation", "skipped",
         "No microphone for Ondrix (dictation needs a sound server with an input: check the "
         "desktop's sound settings)."},
        {"mac_task_catalog", "pass", "1/2 passed; failed: none; skipped: probe-opens-a-window"},
        {"done", "info", "Live check finished"},
    };
    EXPECT_EQ(items, expected);
    // A skipped check must not have tried its service: neither fake saw a request.
    EXPECT_TRUE(run.h.modelServer.requests().empty());
    EXPECT_TRUE(run.h.integrations.requests().empty());
    EXPECT_FALSE(run.companion.started);
    // What killed runs left of the devices' went first.
    EXPECT_TRUE(run.leftoversRemoved);

    // The catalogue ran in a sandbox of the workspace that is gone again.
    ASSERT_EQ(run.sandboxes.size(), 1u);
    // The sandbox was named by the live check itself, so its path is known just from the catalogue
    // callback.
    const std::filesystem::path sandbox = run.sandboxes.front();
    EXPECT_EQ(sandbox.parent_path(), run.h.dir / "workspace");
    EXPECT_EQ(sandbox.filename().string().rfind("ondrix-live-check-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(sandbox));
    // The workspace was made for the run, and went with it.
    EXPECT_FALSE(std::filesystem::exists(run.h.dir / "workspace"));
}

// The basic check looks for the token in the reply, with its capitals. The web check needs two
// things: a search by the provider or a fetched page, and an answer in text.
TEST(LiveCheck, TheModelChecksJudgeTheReplyAndTheWebByWhatTheRunShowed)
{
    struct Case
    {
        const char *name;
        // Queues the replies in the order in which the run asks for them: first the basic check's,
        // then those of the web check. A tool call takes two replies, the call and then the text
        // that follows the tool's result.
        std::function<void(test::FakeMessagesServer &)> script;
        LiveCheckItem basic;
        LiveCheckItem web;
    };
    // The same answer is used whether the web was searched or not, so in the cases that end with
    // it the verdict depends on how the model got there.
    const std::string story = "BBC: Top story https://www.bbc.com/news/1";
    const Case cases[] = {
        {"the token in a sentence; the provider's own search",
         [&](test::FakeMessagesServer &server) {
             // The token stands within a sentence: containing it is enough, and the detail keeps
             // the whole reply.
             server.enqueueStream(ReplyStream().text("Sure: ONDRIX_OK, as asked.").sse());
             server.enqueueStream(
                 ReplyStream().serverWebSearch("s1", "top story").text(story).sse());
         },
         {"claude_basic", "pass", "Sure: ONDRIX_OK, as asked."},
         {"claude_web_search", "pass", story}},
        {"the token in lower case; a tool named web_search is no search",
         [&](test::FakeMessagesServer &server) {
             server.enqueueStream(ReplyStream().text("ondrix_ok").sse());
             server.enqueueStream(ReplyStream()
                                      .toolUse("t1", "web_search", R"({"query":"news"})")
                                      .stop("tool_use")
                                      .sse());
             server.enqueueStream(ReplyStream().text(story).sse());
         },
         {"claude_basic", "fail", "ondrix_ok"},
         {"claude_web_search", "fail", story}},
        {"a page fetched with an answer",
         [&](test::FakeMessagesServer &server) {
             server.enqueueStream(ReplyStream().text("ONDRIX_OK").sse());
             // Fetching a page counts as using the web, although this too goes through a tool of
             // the registry.
             server.enqueueStream(
                 ReplyStream()
                     .toolUse("t1", "web_fetch", R"({"url":"https://www.bbc.com/news"})")
                     .stop("tool_use")
                     .sse());
             server.enqueueStream(ReplyStream().text(story).sse());
         },
         {"claude_basic", "pass", "ONDRIX_OK"},
         {"claude_web_search", "pass", story}},
        {"a search without an answer",
         [&](test::FakeMessagesServer &server) {
             server.enqueueStream(ReplyStream().text("ONDRIX_OK").sse());
             // The search took place but no text came, so the check fails with an empty detail.
             server.enqueueStream(ReplyStream().serverWebSearch("s1", "top story").sse());
         },
         {"claude_basic", "pass", "ONDRIX_OK"},
         {"claude_web_search", "fail", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveCheckRun run;
        // The replies must be queued before run(), which starts asking at once.
        c.script(run.h.modelServer);
        const std::vector<LiveCheckItem> items = run.run();
        EXPECT_EQ(LiveCheckRun::item(items, "claude_basic"), c.basic);
        EXPECT_EQ(LiveCheckRun::item(items, "claude_web_search"), c.web);
        // The search was asked in a conversation of its own, naming the news page.
        const auto requests = run.h.modelServer.requests();
        // Two requests when the web check needs no local tool, three when the model calls one.
        // Either way requests[1] is the first of the web check; the assertion keeps that index in
        // range.
        ASSERT_GE(requests.size(), 2u);
        const JSONValue asked = JSONValue::parse(requests[1].body);
        // A single message means that the basic check's question and reply were not carried over.
        EXPECT_EQ(asked.find("messages")->arrayValue().value_or(JSONValue::Array()).size(), 1u);
        EXPECT_NE(asked.jsonString().find("Use web search to find today's top story on "
                                          "https://www.bbc.com/news. Answer in one line with "
                                          "the source link."),
                  std::string::npos);
    }
}

TEST(LiveCheck, AModelErrorIsTheDetailOfAFailedReply)
{
    LiveCheckRun run;
    // One error for each check. The second check must still run after the first has failed, and
    // each must ask once: a repeated first request would use up the second error, and the texts
    // below would no longer match.
    run.h.modelServer.enqueueError(400, "invalid_request_error", "Prompt refused by the test");
    run.h.modelServer.enqueueError(400, "invalid_request_error", "Search refused by the test");
    const std::vector<LiveCheckItem> items = run.run();

    const LiveCheckItem basic = LiveCheckRun::item(items, "claude_basic");
    EXPECT_EQ(basic.status, "fail");
    // The detail need not be the service's text alone, so the test looks for that text inside it.
    EXPECT_NE(basic.detail.find("Prompt refused by the test"), std::string::npos) << basic.detail;
    const LiveCheckItem web = LiveCheckRun::item(items, "claude_web_search");
    EXPECT_EQ(web.status, "fail");
    EXPECT_NE(web.detail.find("Search refused by the test"), std::string::npos) << web.detail;
}

// The integration checks run in the order accounts, search, fetch. A service error ends them with
// one failed "composio" item and keeps the items recorded before it, whereas an empty search
// result is just a failed item and the fetch still follows.
TEST(LiveCheck, TheIntegrationChecksFollowTheAccountsAndStopAtTheFirstError)
{
    // Builds the accounts reply from app names separated by spaces: "slack GMAIL" gives the active
    // accounts ca_slack and ca_GMAIL with a comma between them, and an empty text gives an empty
    // list.
    const auto listing = [](const std::string &apps) {
        std::string items;
        std::string app;
        for (std::istringstream words(apps); words >> app;)
            items += std::string(items.empty() ? "" : ",") + R"({"id":"ca_)" + app +
                     R"(","toolkit":{"slug":")" + app + R"("},"status":"ACTIVE"})";
        return FakeIntegrationService::json(R"({"items":[)" + items + "]}");
    };
    const FakeIntegrationService::Reply found = FakeIntegrationService::json(
        R"({"items":[{"slug":"GMAIL_FETCH_EMAILS"},{"slug":"GMAIL_LIST_THREADS"}]})");
    const FakeIntegrationService::Reply nothingFound =
        FakeIntegrationService::json(R"({"items":[]})");
    // Longer than the fetch's detail may be. The opening {"text":" has 9 characters, and with 191
    // of the 300 letters the expected detail comes to 200, so this cut is made by the check, well
    // below the 400 that LiveCheckItem keeps.
    const std::string longText(300, 'x');

    struct Case
    {
        const char *name;
        FakeIntegrationService::Reply accounts;
        FakeIntegrationService::Reply search;
        // Empty when the run must not fetch at all: no reply is scripted then, and the test
        // requires that no such request was made.
        std::optional<FakeIntegrationService::Reply> execution;
        std::vector<LiveCheckItem> expected;
    };
    // Searching goes ahead even with no account connected; just the fetch depends on Gmail. The
    // comparison of the app's name ignores case, while the detail shows it as the service wrote
    // it.
    const Case cases[] = {
        {"none connected",
         listing(""),
         found,
         std::nullopt,
         {{"composio_connections", "pass", "none connected"},
          {"composio_search", "pass", "GMAIL_FETCH_EMAILS, GMAIL_LIST_THREADS"},
          {"gmail_fetch_latest", "skipped",
           "Gmail not connected (Settings → Apps → Gmail → Connect)."}}},
        {"Gmail in capitals counts; nothing found does not stop the fetch",
         listing("slack GMAIL"),
         nothingFound,
         FakeIntegrationService::json(R"({"successful":true,"data":{"text":")" + longText +
                                      R"("}})"),
         {{"composio_connections", "pass", "slack, GMAIL"},
          {"composio_search", "fail", ""},
          {"gmail_fetch_latest", "pass", R"({"text":")" + std::string(191, 'x')}}},
        {"a fetch the service refuses",
         listing("gmail"),
         found,
         FakeIntegrationService::json(R"({"successful":false,"error":"Gmail said no"})"),
         {{"composio_connections", "pass", "gmail"},
          {"composio_search", "pass", "GMAIL_FETCH_EMAILS, GMAIL_LIST_THREADS"},
          {"gmail_fetch_latest", "fail", "Gmail said no"}}},
        {"an error while listing",
         FakeIntegrationService::json(R"({"error":{"message":"Service down"}})", 500),
         found,
         std::nullopt,
         {{"composio", "fail", "Composio error 500: Service down"}}},
        {"an error while searching keeps the accounts",
         listing("gmail"),
         FakeIntegrationService::json(R"({"error":{"message":"Search down"}})", 502),
         std::nullopt,
         {{"composio_connections", "pass", "gmail"},
          {"composio", "fail", "Composio error 502: Search down"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Storing the integration key alone leaves the model checks without theirs, so this test
        // needs no model replies.
        LiveCheckRun run(keys({{SecretKey::composioAPIKey, "ck_0123456789abcdef"}}));
        run.h.integrations.script("GET", "connected_accounts", c.accounts);
        run.h.integrations.script("GET", "tools", c.search);
        if (c.execution)
            run.h.integrations.script("POST", "tools/execute/GMAIL_FETCH_EMAILS", *c.execution);

        const std::vector<LiveCheckItem> items = run.run();

        std::vector<LiveCheckItem> integration;
        // Keeps the items whose name begins with "composio", which takes in the bare name used for
        // errors, and the Gmail fetch. The rest of the run is left out of the comparison.
        std::copy_if(items.begin(), items.end(), std::back_inserter(integration),
                     [](const LiveCheckItem &item) {
                         return item.name.rfind("composio", 0) == 0 ||
                                item.name == "gmail_fetch_latest";
                     });
        EXPECT_EQ(integration, c.expected);
        // An error in these checks does not end the run: the closing item still comes last.
        EXPECT_EQ(LiveCheckRun::names(items).back(), "done");

        const auto executions =
            run.h.integrations.requests("POST", "tools/execute/GMAIL_FETCH_EMAILS");
        // Checks both directions: a fetch where one is expected and none elsewhere. It has to be
        // an assertion, because front() is read next.
        ASSERT_EQ(executions.empty(), !c.execution);
        if (c.execution) {
            const JSONValue body = JSONValue::parse(executions.front().body);
            // The arguments are compared whole, so the fetch asks for one message and passes
            // nothing else.
            EXPECT_EQ(*body.find("arguments"), JSONValue::object({{"max_results", 1}}));
        }
    }
}

TEST(LiveCheck, TheDesktopChecksReportWhatTheScreenCompanionEditorAndMicrophoneDid)
{
    // The centre of a 1920 × 1080 screen in global points (y up) is 960, 540; the orb sits 20
    // points inside the panel's edge.
    struct Case
    {
        const char *name;
        std::function<ScreenSnapshot()> capture;
        // Whether `capture` yields a picture. Without one there is no screen to point at: the
        // report has no pointing item and the companion is not started.
        bool pictured;
        Rect companionFrame;
        std::function<QString(const QString &marker)> readBack;
        QString heard;
        std::vector<LiveCheckItem> expected;
    };
    // 2047 characters are shown as 1 KB and the 2048 of the second case as 2 KB, since the
    // division by 1024 drops the rest.
    const auto picture = [] { return snapshotOf(Size(1568, 882), 2047); };
    const auto typed = [](const QString &marker) { return marker; };
    // The first panel starts at 945, so its left orb is at 965, 5 points from the centre. The
    // second ends at 980.5, so its right orb is at 960.5. The third starts at 1000 with orbs at
    // 1020 and 1340: the nearer is exactly 60 away, which is too far. The details show the panel's
    // left edge and its top, 440 + 150 = 590, with fractions dropped.
    const Case cases[] = {
        {"all went well",
         picture,
         true,
         Rect(945, 440, 360, 150),
         typed,
         QStringLiteral("testing on drugs dictation one to three"),
         {{"screen_capture", "pass", "1568×882 px, 1 KB"},
          {"pointing", "pass", "target 960,540; companion at 945,590"},
          {"insert_into_other_app", "pass", "The editor contains: <marker>"},
          {"mic_dictation", "pass", "Heard: testing on drugs dictation one to three"}}},
        {"the companion on the left, the editor elsewhere, nothing heard",
         [] { return snapshotOf(Size(1568.7, 882.2), 2048); },
         true,
         Rect(620.5, 440, 360, 150),
         [](const QString &) { return QStringLiteral("another document"); },
         QString(),
         {{"screen_capture", "pass", "1568×882 px, 2 KB"},
          {"pointing", "pass", "target 960,540; companion at 620,590"},
          {"insert_into_other_app", "fail", "The editor contains: another document"},
          {"mic_dictation", "fail", "Heard nothing (muted speakers or headphones?)"}}},
        // Every error text of dictation names dictation or Ondrix: it must not count as heard.
        {"the companion too far, the engine's error",
         picture,
         true,
         Rect(1000, 440, 360, 150),
         typed,
         QStringLiteral("ERROR: Ondrix needs a microphone for dictation."),
         {{"screen_capture", "pass", "1568×882 px, 1 KB"},
          {"pointing", "fail", "target 960,540; companion at 1000,590"},
          {"insert_into_other_app", "pass", "The editor contains: <marker>"},
          {"mic_dictation", "fail", "Heard: ERROR: Ondrix needs a microphone for dictation."}}},
        {"no picture",
         []() -> ScreenSnapshot { throw Error("Ondrix can't see the screen."); },
         false,
         Rect(),
         typed,
         QStringLiteral("ONDRIX"),
         {{"screen_capture", "fail", "Ondrix can't see the screen."},
          {"insert_into_other_app", "pass", "The editor contains: <marker>"},
          {"mic_dictation", "pass", "Heard: ONDRIX"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveCheckRun run(keys({}));
        // All three grants are on, so each desktop check is decided by what its device does and
        // not by a missing permission.
        run.grants.screen = run.grants.typing = run.grants.listening = true;
        run.capture = c.capture;
        run.companionFrame = c.companionFrame;
        // Holds its own copy of the case's function; the marker is known only when the run calls
        // it.
        run.insertion = [readBack = c.readBack](const QString &marker) {
            return LiveCheck::Insertion{LiveCheck::Insertion::Outcome::readBack, readBack(marker)};
        };
        run.heard = c.heard;

        std::vector<LiveCheckItem> items = run.run();

        // One insertion for each run; front() below relies on it.
        ASSERT_EQ(run.markers.size(), 1u);
        const std::string marker = run.markers.front().toStdString();
        EXPECT_EQ(marker.rfind("Ondrix insertion test ", 0), 0u);
        const std::string digits = marker.substr(std::string("Ondrix insertion test ").size());
        // The digits differ from run to run, so the test checks their number and kind and not
        // their value.
        EXPECT_EQ(digits.size(), 4u) << marker;
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << marker;

        std::vector<LiveCheckItem> expected = c.expected;
        for (LiveCheckItem &item : expected) {
            // The 8 is the length of "<marker>". The placeholder gives way to the marker this run
            // used, and details without it stay as they are.
            if (const size_t at = item.detail.find("<marker>"); at != std::string::npos)
                item.detail.replace(at, 8, marker);
        }
        // Drops the two checks skipped for want of a key and the closing item. What is left must
        // match exactly, so an unexpected extra item fails the case.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const LiveCheckItem &item) {
                                       return item.name == "claude_basic" ||
                                              item.name == "composio" || item.name == "done";
                                   }),
                    items.end());
        EXPECT_EQ(items, expected);

        // The companion was started and sent to the centre, for four seconds, only with a picture.
        EXPECT_EQ(run.companion.started, c.pictured);
        // Guards front(): without a picture the list of pointings is empty.
        if (c.pictured) {
            ASSERT_EQ(run.companion.pointings.size(), 1u);
            EXPECT_EQ(run.companion.pointings.front().at, Point(960, 540));
            EXPECT_EQ(run.companion.pointings.front().label, "Ondrix live check: pointing works");
            EXPECT_EQ(run.companion.pointings.front().duration, 4);
        }
    }
}

// A pass needs the text read back to equal the marker and the earlier clipboard to be restored. An
// insertion that was declined is reported as skipped, one that failed as failed, both with the
// device's own text as the detail.
TEST(LiveCheck, TheInsertionPassesOnlyOnExactlyTheChecksTextAndSaysWhyNothingWasPasted)
{
    using Insertion = LiveCheck::Insertion;
    const struct
    {
        const char *what;
        // The third value, written out just in the clipboard case, is false there: the text
        // matches, and the check fails all the same, with the clipboard named first in the detail.
        Insertion insertion; // "<marker>" stands for the run's marker
        LiveCheckItem expected;
    } cases[] = {
        {"exactly the marker",
         {Insertion::Outcome::readBack, "<marker>"},
         {"insert_into_other_app", "pass", "The editor contains: <marker>"}},
        // The check's document was empty: more text is a document of the person's.
        {"the marker in a document of the person's",
         {Insertion::Outcome::readBack, "<marker>person notes"},
         {"insert_into_other_app", "fail", "The editor contains: <marker>person notes"}},
        {"the earlier clipboard not put back",
         {Insertion::Outcome::readBack, "<marker>", false},
         {"insert_into_other_app", "fail",
          "The clipboard could not be put back whole. The editor contains: <marker>"}},
        {"declined",
         {Insertion::Outcome::declined, "Not run, nothing pasted: because."},
         {"insert_into_other_app", "skipped", "Not run, nothing pasted: because."}},
        {"nothing pasted",
         {Insertion::Outcome::failed, "Nothing pasted: the editor's own window did not come to "
                                      "the front."},
         {"insert_into_other_app", "fail",
          "Nothing pasted: the editor's own window did not come to the front."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LiveCheckRun run(keys({}));
        // Typing is the one grant that this check needs; the other desktop checks stay skipped.
        run.grants.typing = true;
        run.insertion = [&c](const QString &marker) {
            // Works on a copy, because the case is const and the placeholder has to be replaced by
            // this run's marker.
            Insertion insertion = c.insertion;
            insertion.text.replace(QStringLiteral("<marker>"), marker);
            return insertion;
        };
        const LiveCheckItem item = LiveCheckRun::item(run.run(), "insert_into_other_app");
        ASSERT_EQ(run.markers.size(), 1u);
        LiveCheckItem expected = c.expected;
        if (const size_t at = expected.detail.find("<marker>"); at != std::string::npos)
            expected.detail.replace(at, 8, run.markers.front().toStdString());
        EXPECT_EQ(item, expected);
    }
}

TEST(LiveCheck, SmallFiguresOfTheDetails)
{
    // The size in KB is that of the base64 text and not of the decoded picture: 2048 characters
    // hold 1536 bytes but are shown as 2 KB. Pixel sizes lose their fractions, so 1200.9 × 800.5
    // becomes 1200×800.
    EXPECT_EQ(LiveCheck::captureDetail(snapshotOf(Size(1568, 882), 2047)), "1568×882 px, 1 KB");
    EXPECT_EQ(LiveCheck::captureDetail(snapshotOf(Size(1568, 882), 2048)), "1568×882 px, 2 KB");
    EXPECT_EQ(LiveCheck::captureDetail(snapshotOf(Size(1200.9, 800.5), 0)), "1200×800 px, 0 KB");

    // The summary is checked through ids and statuses; the other fields are the same in each
    // result.
    const auto result = [](const char *id, const char *status) {
        return TaskResult{id, "Files", "", "bash", status, ""};
    };
    struct Catalogue
    {
        std::vector<TaskResult> results;
        const char *detail;
    };
    // The second number counts all rows, skipped ones included: one pass among five gives 1/5. Ids
    // are listed in the order of the results. With nothing to list, "failed" says none, while
    // "skipped" ends after its colon and space.
    for (const Catalogue &c : {
             Catalogue{{result("a", "pass"), result("b", "pass")},
                       "2/2 passed; failed: none; skipped: "},
             Catalogue{{result("a", "fail"), result("b", "skipped"), result("c", "fail"),
                        result("d", "pass"), result("e", "skipped")},
                       "1/5 passed; failed: a, c; skipped: b, e"},
             Catalogue{{}, "0/0 passed; failed: none; skipped: "},
         })
        EXPECT_EQ(LiveCheck::catalogueDetail(c.results), c.detail);

    // Only the horizontal distance counts, strictly under 60 points from either orb position.
    struct Pointing
    {
        Rect panel;
        Point target;
        bool landed;
    };
    // With orbs 20 points inside each side, a panel at 999.9 has its left orb at 1019.9, 59.9 from
    // the target, and lands; at 1000 the distance is 60 and it does not. On the other side a panel
    // at 560 has its right orb at 560 + 360 - 20 = 900, again 60 away, while 560.1 gives 59.9. The
    // first case's height of 9999 changes nothing.
    for (const Pointing &p : {
             Pointing{Rect(940, 0, 360, 150), Point(960, 9999), true},
             Pointing{Rect(999.9, 0, 360, 150), Point(960, 540), true},
             Pointing{Rect(1000, 0, 360, 150), Point(960, 540), false},
             Pointing{Rect(560, 0, 360, 150), Point(960, 540), false},
             Pointing{Rect(560.1, 0, 360, 150), Point(960, 540), true},
         })
        EXPECT_EQ(LiveCheck::pointingLanded(p.panel, p.target), p.landed)
            << p.panel.minX() << " for " << p.target.x;

    // Dictation may mishear most of the sentence: one expected word is enough, in capitals or not.
    // A text that starts with ERROR: fails although it contains "Dictation", and so does silence.
    for (const auto &[heard, status] : std::vector<std::pair<const char *, const char *>>{
             {"testing on drugs dictation one to three", "pass"},
             {"Hello ONDRIX", "pass"},
             {"ERROR: Dictation isn't available: no microphone input", "fail"},
             {"one two three", "fail"},
             {"", "fail"},
         })
        EXPECT_EQ(LiveCheck::dictationStatus(QString::fromUtf8(heard)), status) << heard;
}
