/*
 * Checks the truncation helper and the four app tools, running the tools through a real URL
 * transport against a scripted fake service. A test scripts replies by method and path, runs a
 * tool, and compares its text and error flag; many then inspect the requests the service received
 * or the questions put to the approver. The fixture shares the key, the auto-approve list, the
 * opened links and the recorded pauses with the callbacks it hands to the client and provider, so
 * a test can change or read them without building a new provider. Replies must be scripted before
 * the tool that needs them runs. The request log grows over a whole test, so counts taken from it
 * are cumulative.
 */
#include "OndrixCore/Foundation/LockedValue.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Integrations/ComposioToolProvider.h"
#include "tests/support/FakeIntegrationService.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace ondrix;
using ondrix::test::FakeIntegrationService;

namespace {

// Compared in full, so the wording is part of what the tests fix. The same text is expected
// whether the guard stops the call or the request itself refuses the key.
const char kMissingKey[] = "App integrations aren't set up yet. Add a Composio API key in Ondrix "
                           "Settings → Integrations (free at https://composio.dev).";

std::string json(const JSONValue &value)
{
    return value.jsonString(false);
}

// Wraps the elements in the "items" envelope that the scripted lists of tools, auth configs and
// connected accounts share.
JSONValue items(JSONValue::Array elements)
{
    return JSONValue::object({{"items", JSONValue(std::move(elements))}});
}

// A tool output reduced to its text and error flag, so that one comparison covers both: a right
// text with the wrong flag still fails.
struct Reply
{
    std::string text;
    bool isError = false;
    friend bool operator==(const Reply &, const Reply &) = default;
};

// Lets GoogleTest print a readable text when two replies differ. It must stay in the same
// namespace as Reply to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &out, const Reply &reply)
{
    return out << (reply.isError ? "[error] " : "") << reply.text;
}

// One recorded question, held by value because approve() receives references that need not outlive
// the call.
struct ApprovalRequest
{
    std::string toolName;
    JSONValue input;
    ToolRisk risk;
    std::optional<UUID> taskID;
};

// Records every question and answers with a fixed answer.
class RecordingApprover final : public ToolApprover
{
public:
    explicit RecordingApprover(bool answer) : m_answer(answer) {}

    // Answers at once, where a real approver may wait for the user. The lock is needed because
    // tools may run on any thread, and it makes recording the question and reading the answer one
    // step.
    bool approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                 const ToolContext &context) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({toolName, input, risk, context.taskID});
        return m_answer;
    }

    void setAnswer(bool answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

    // Returns a copy taken under the lock, so a caller's list does not grow when later questions
    // arrive; a test must call this again to see them.
    std::vector<ApprovalRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    bool m_answer;
    std::vector<ApprovalRequest> m_requests;
};

// GoogleTest builds a new fixture for each test, so logs and counters start empty. Member order
// matters: the client's initializer reads the service's address, and the provider's initializer
// uses the client, the approver and the shared state, so those must be declared first.
class ComposioToolProviderTest : public ::testing::Test
{
protected:
    // The client reads this through a callback, so setting it takes effect on the next call. It
    // starts with a usable key, so that only tests about a missing key need to touch it.
    std::shared_ptr<LockedValue<std::optional<std::string>>> key =
        std::make_shared<LockedValue<std::optional<std::string>>>(std::string("test-key"));
    std::shared_ptr<LockedValue<std::set<std::string>>> allowed =
        std::make_shared<LockedValue<std::set<std::string>>>(std::set<std::string>{});
    // Counts calls of the auto-approve callback. This shows whether the list was consulted at all,
    // which the list's contents cannot show. Atomic because the callback may run on any thread.
    std::shared_ptr<std::atomic<int>> allowedReads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<LockedValue<std::vector<URL>>> opened =
        std::make_shared<LockedValue<std::vector<URL>>>(std::vector<URL>{});
    // The length in seconds of each pause asked for during a sign-in wait, in order. It stays
    // empty when a connect call returns without polling.
    std::shared_ptr<LockedValue<std::vector<double>>> pauses =
        std::make_shared<LockedValue<std::vector<double>>>(std::vector<double>{});
    std::shared_ptr<RecordingApprover> approver = std::make_shared<RecordingApprover>(true);

    FakeIntegrationService service;
    // The callback captures a copy of the shared pointer instead of the fixture, so it stays valid
    // for as long as the client does. The base URL points at the fake service, so requests go
    // through the real transport but end there.
    std::shared_ptr<ComposioClient> client = std::make_shared<ComposioClient>(
        [key = key] { return key->value(); }, "user-1", std::make_shared<URLSessionTransport>(),
        URL::parse(service.baseURL()).value());

    // Builds a provider on the fixture's shared state with a pause function of the caller's
    // choice. The poll interval of 2.0 seconds fixes the expected read counts: the 120-second
    // limit allows 120 / 2 = 60 pauses, and with the read before the first pause that makes 61
    // reads.
    ComposioToolProvider makeProvider(SleepFunction sleep)
    {
        return ComposioToolProvider(
            client, approver,
            [allowed = allowed, reads = allowedReads] {
                ++*reads;
                return allowed->value();
            },
            [opened = opened](const URL &url) {
                auto urls = opened->value();
                urls.push_back(url);
                opened->set(urls);
            },
            2.0, std::move(sleep));
    }

    // The default provider's pause records its length and returns at once, so a full two-minute
    // wait costs no real time. It ignores the stop token, which is why the cancellation test
    // builds its own provider.
    ComposioToolProvider provider =
        makeProvider([pauses = pauses](double seconds, std::stop_token) {
            auto recorded = pauses->value();
            recorded.push_back(seconds);
            pauses->set(recorded);
        });

    static Reply replyOf(const ToolOutput &output)
    {
        EXPECT_EQ(output.content.size(), 1u);
        // The expectation above records a failure but does not leave the function, so this return
        // is what keeps content[0] from being read on an empty list.
        if (output.content.size() != 1)
            return {"", output.isError};
        EXPECT_EQ(output.content[0].kind, ToolResultContent::Kind::text);
        return {output.content[0].text, output.isError};
    }

    // Without a context argument the tool gets a default one, which carries no task id.
    Reply run(const std::shared_ptr<AgentTool> &tool, const JSONValue &input,
              const ToolContext &context = {})
    {
        return replyOf(tool->run(input, context));
    }

    // Scripts the two requests a connect call makes before any status read: looking up the
    // toolkit's auth config, which finds ac_1, and then creating the link. The link reply decides
    // the rest: whether there is a page to open and an account to wait for.
    void scriptConnection(const std::string &linkReply)
    {
        service.script(
            "GET", "auth_configs",
            FakeIntegrationService::json(json(items({JSONValue::object({{"id", "ac_1"}})}))));
        service.script("POST", "connected_accounts/link", FakeIntegrationService::json(linkReply));
    }

    // Successive status reads get these statuses in order, and the last one goes on answering. A
    // single "INITIATED" therefore serves a wait of 61 reads.
    void scriptStatuses(const std::vector<std::string> &statuses)
    {
        std::vector<FakeIntegrationService::Reply> replies;
        for (const std::string &status : statuses) {
            replies.push_back(FakeIntegrationService::json(
                json(JSONValue::object({{"id", "ca_1"},
                                        {"toolkit", JSONValue::object({{"slug", "gmail"}})},
                                        {"status", status}}))));
        }
        service.script("GET", "connected_accounts/ca_1", replies);
    }
};

const char kSignInReply[] =
    R"({"connected_account_id":"ca_1","redirect_url":"https://sign.in/gmail?state=1"})";

} // namespace

TEST(TruncateForModel, CutsUserPerceivedCharactersAndNamesHowManyWereCut)
{
    const std::string note = " characters. Narrow the request (filters, max_results) for more "
                             "detail.]";
    // "é" written as e and a combining accent is one character of three bytes.
    const std::string accented = "e\xCC\x81";
    struct Case
    {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The limit counts user-perceived characters, not bytes or code points. Three accented letters
    // take nine bytes but count as 3, so a limit of 2 cuts 1. The family emoji is several code
    // points joined together and counts as one. A text exactly at the limit, like "abc" with 3,
    // gets no note.
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\n…[truncated 1" + note},
        {accented + accented + accented, 2, accented + accented + "\n…[truncated 1" + note},
        {"👩‍👩‍👧👍", 1, "👩‍👩‍👧\n…[truncated 1" + note},
        {std::string(25000, 'x'), 20000, std::string(20000, 'x') + "\n…[truncated 5000" + note},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(truncateForModel(c.text, c.limit), c.expected);
    }
}

TEST_F(ComposioToolProviderTest, OffersFourReadOnlyToolsInOrder)
{
    const auto tools = provider.tools();
    std::vector<std::string> names;
    for (const auto &tool : tools) {
        names.push_back(tool->name());
        EXPECT_EQ(tool->risk(), ToolRisk::readOnly);
        // Even with a sending action's slug the tool reports itself as read-only. The question to
        // the user is raised inside the execute tool's run, with the action's own risk, so a
        // caller that looks only at this value does not learn that risk.
        EXPECT_EQ(tool->riskFor(JSONValue::object({{"tool_slug", "GMAIL_SEND_EMAIL"}})),
                  ToolRisk::readOnly);
        EXPECT_EQ(tool->inputSchema().string("type"), "object");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apps_search_tools", "apps_execute_tool",
                                               "apps_list_connections", "apps_connect"}));
    EXPECT_EQ(tools[1]->inputSchema().find("required")->jsonString(),
              R"(["tool_slug","arguments"])");
    // A tool without parameters still has to give a complete object schema, with "properties" and
    // "required" present but empty.
    EXPECT_EQ(tools[2]->inputSchema().jsonString(),
              R"({"properties":{},"required":[],"type":"object"})");
    EXPECT_EQ(tools[3]->inputSchema().find("properties")->find("wait")->jsonString(),
              R"({"description":"Wait for the user to complete sign-in (default true).",)"
              R"("type":"boolean"})");
}

TEST_F(ComposioToolProviderTest, EveryToolNeedsTheKeyAndSendsNothingWithoutIt)
{
    for (const std::optional<std::string> &missing :
         {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
        key->set(missing);
        // Matched to the tools by index, so the order must follow tools(). The inputs are
        // otherwise valid, which leaves the key as the only reason to fail. The second one names a
        // sending action, so the empty approver log below also shows that the key is checked
        // before the user is asked.
        const JSONValue inputs[] = {
            JSONValue::object({{"query", "mail"}}),
            JSONValue::object(
                {{"tool_slug", "GMAIL_SEND_EMAIL"}, {"arguments", JSONValue::Object{}}}),
            JSONValue::Object{},
            JSONValue::object({{"toolkit", "gmail"}}),
        };
        const auto tools = provider.tools();
        for (size_t i = 0; i < tools.size(); ++i)
            EXPECT_EQ(run(tools[i], inputs[i]), (Reply{kMissingKey, true})) << tools[i]->name();
    }
    // A key of a line break passes the guard, but the request itself still refuses it.
    key->set("\n");
    EXPECT_EQ(run(provider.listConnectionsTool(), JSONValue::Object{}), (Reply{kMissingKey, true}));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(approver->requests().empty());
    EXPECT_EQ(*allowedReads, 0);
}

TEST_F(ComposioToolProviderTest, SearchShowsEachToolWithItsRiskAndSchema)
{
    // The description is expected to be cut at 400 characters, which is 800 of its 2,000 bytes,
    // and without the truncation note that whole outputs get.
    std::string longDescription;
    for (int i = 0; i < 1000; ++i)
        longDescription += "é"; // 1,000 characters, 2,000 bytes
    service.script(
        "GET", "tools",
        FakeIntegrationService::json(json(items({
            JSONValue::object(
                {{"slug", "GMAIL_SEND_EMAIL"},
                 {"description", longDescription},
                 {"toolkit", JSONValue::object({{"slug", "gmail"}, {"name", "Gmail"}})},
                 {"input_parameters",
                  JSONValue::object(
                      {{"type", "object"}, {"properties", JSONValue::object({{"to", "x/y"}})}})}}),
            JSONValue::object({{"slug", "GMAIL_FETCH_EMAILS"}, {"description", "Reads mail."}}),
        }))));

    const Reply reply = run(provider.searchTool(),
                            JSONValue::object({{"query", "send mail"}, {"toolkit", "Gmail"}}));
    // The scripted reply carries no risk, so the provider works it out: SEND gives irreversible
    // and FETCH gives readOnly. The second tool has no toolkit and no parameters, which must show
    // as empty parentheses and an empty object schema instead of failing the whole search.
    EXPECT_EQ(reply,
              (Reply{"### GMAIL_SEND_EMAIL (Gmail)\n" + graphemePrefix(longDescription, 400) +
                         "\nrisk: irreversible\ninput_schema: "
                         R"({"properties":{"to":"x/y"},"type":"object"})"
                         "\n\n### GMAIL_FETCH_EMAILS ()\nReads mail.\nrisk: readOnly\n"
                         R"(input_schema: {"properties":{},"required":[],"type":"object"})",
                     false}));
    const auto received = service.requests();
    ASSERT_EQ(received.size(), 1u);
    // The toolkit filter is sent in lower case although the input said "Gmail", and the space in
    // the query is percent-encoded.
    EXPECT_EQ(received[0].target, "/api/v3/tools?limit=8&query=send%20mail&toolkit_slug=gmail");
}

TEST_F(ComposioToolProviderTest, SearchFiltersAreOptionalAndOnlyStrings)
{
    service.script("GET", "tools", FakeIntegrationService::json(json(items({}))));
    const JSONValue inputs[] = {
        JSONValue::object({{"toolkit", "slack"}}),
        JSONValue::Object{},
        JSONValue::object({{"query", 42}, {"toolkit", JSONValue::array({"x"})}}),
    };
    for (const JSONValue &input : inputs) {
        EXPECT_EQ(
            run(provider.searchTool(), input),
            (Reply{"No matching tools. Try different words or omit the toolkit filter.", false}));
    }
    const auto received = service.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].target, "/api/v3/tools?limit=8&toolkit_slug=slack");
    EXPECT_EQ(received[1].target, "/api/v3/tools?limit=8");
    EXPECT_EQ(received[2].target, "/api/v3/tools?limit=8");
}

TEST_F(ComposioToolProviderTest, LongSearchResultsEndInTheTruncationNote)
{
    // Eight tools with 100 properties of 40 characters each give 32,000 characters of descriptions
    // alone, well over the 20,000 limit, so the cut is certain whatever the surrounding JSON adds.
    JSONValue::Array tools;
    for (int i = 0; i < 8; ++i) {
        JSONValue::Object properties;
        for (int p = 0; p < 100; ++p)
            properties.emplace("field_" + std::to_string(p),
                               JSONValue::prop("string", std::string(40, 'd')));
        tools.push_back(
            JSONValue::object({{"slug", "APP_LIST_" + std::to_string(i)},
                               {"input_parameters", JSONValue::schema(properties, {})}}));
    }
    service.script("GET", "tools", FakeIntegrationService::json(json(items(tools))));

    const Reply reply = run(provider.searchTool(), JSONValue::object({{"query", "list"}}));
    EXPECT_FALSE(reply.isError);
    const size_t cut = reply.text.find("\n…[truncated ");
    ASSERT_NE(cut, std::string::npos);
    // The limit covers the text before the note; the note itself comes on top of the 20,000
    // characters.
    EXPECT_EQ(graphemeCount(reply.text.substr(0, cut)), 20000u);
    EXPECT_TRUE(reply.text.ends_with(" characters. Narrow the request (filters, max_results) for "
                                     "more detail.]"));
}

TEST_F(ComposioToolProviderTest, ServiceFailuresBecomeErrorOutputs)
{
    service.script("GET", "connected_accounts",
                   FakeIntegrationService::json(
                       R"({"error":{"message":"Bad key","suggested_fix":"Renew it"}})", 401));
    EXPECT_EQ(run(provider.listConnectionsTool(), JSONValue::Object{}),
              (Reply{"Composio error 401: Bad key Suggested fix: Renew it", true}));
    // A success status does not make a reply usable: a body that is not JSON has to become an
    // error output too.
    service.script("GET", "tools", FakeIntegrationService::text("<html>", 200));
    EXPECT_EQ(run(provider.searchTool(), JSONValue::object({{"query", "x"}})),
              (Reply{"Unexpected Composio response: Response was not JSON", true}));
}

TEST_F(ComposioToolProviderTest, ExecuteChecksSlugAndArgumentsBeforeAnything)
{
    service.script("POST", "tools/execute/GMAIL_FETCH_EMAILS",
                   FakeIntegrationService::json(R"({"successful":true,"data":{"ok":1}})"));
    struct Case
    {
        JSONValue input;
        Reply reply;
        std::optional<std::string> sentBody; // the body posted, when the action runs
    };
    const Reply missingSlug{"Missing tool_slug.", true};
    const Reply notAnObject{"'arguments' must be a JSON object.", true};
    const Reply ran{R"({"ok":1})", false};
    // Arguments may be an object or a string holding one. "[1,2]" and "7" parse as JSON but are
    // refused because they are not objects. Leaving arguments out means an empty object, while an
    // explicit null is refused. The slug is trimmed and upper-cased before use, so "
    // gmail_fetch_emails\t" reaches the scripted GMAIL_FETCH_EMAILS path.
    const Case cases[] = {
        {JSONValue::object({{"arguments", JSONValue::Object{}}}), missingSlug, std::nullopt},
        {JSONValue::object({{"tool_slug", " \t "}}), missingSlug, std::nullopt},
        {JSONValue::object({{"tool_slug", 12}}), missingSlug, std::nullopt},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"}, {"arguments", "[1,2]"}}),
         notAnObject, std::nullopt},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"}, {"arguments", "7"}}), notAnObject,
         std::nullopt},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"}, {"arguments", "{oops"}}),
         notAnObject, std::nullopt},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"}, {"arguments", 3}}), notAnObject,
         std::nullopt},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"}, {"arguments", JSONValue()}}),
         notAnObject, std::nullopt},
        {JSONValue::object({{"tool_slug", "  gmail_fetch_emails\t"}}), ran,
         R"({"arguments":{},"user_id":"user-1"})"},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"},
                            {"arguments", R"({"max_results": 5, "q": "from:x"})"}}),
         ran, R"({"arguments":{"max_results":5,"q":"from:x"},"user_id":"user-1"})"},
        {JSONValue::object({{"tool_slug", "GMAIL_FETCH_EMAILS"},
                            {"arguments", JSONValue::object({{"q", "is:unread"}})}}),
         ran, R"({"arguments":{"q":"is:unread"},"user_id":"user-1"})"},
    };
    size_t expectedRequests = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.jsonString());
        EXPECT_EQ(run(provider.executeTool(), c.input), c.reply);
        const auto received = service.requests();
        if (c.sentBody) {
            ++expectedRequests;
            // Must be an assertion that ends the test: the next line reads the last request, which
            // does not exist if nothing was sent.
            ASSERT_EQ(received.size(), expectedRequests);
            EXPECT_EQ(received.back().body, *c.sentBody);
        }
        // For refused inputs this is the real check: the count has not moved since the last case
        // that ran, so nothing was sent.
        EXPECT_EQ(received.size(), expectedRequests);
    }
    // Read-only actions never consult the auto-approve list or the approver.
    EXPECT_EQ(*allowedReads, 0);
    EXPECT_TRUE(approver->requests().empty());
}

TEST_F(ComposioToolProviderTest, ChangingActionsAskTheUserUnlessAutoApproved)
{
    service.script("POST", "tools/execute/GMAIL_SEND_EMAIL",
                   FakeIntegrationService::json(R"({"successful":true,"data":{"id":"m1"}})"));
    service.script("POST", "tools/execute/NOTION_CREATE_PAGE",
                   FakeIntegrationService::json(R"({"successful":true,"data":null})"));
    const JSONValue arguments = JSONValue::object({{"to", "a@b.c"}});
    const UUID task = UUID::random();
    const ToolContext context{task, true, {}};

    EXPECT_EQ(run(provider.executeTool(),
                  JSONValue::object({{"tool_slug", "gmail_send_email"}, {"arguments", arguments}}),
                  context),
              (Reply{R"({"id":"m1"})", false}));
    // With no arguments and no context given, the approver must still see an empty object. A null
    // result counts as success and is shown as the text "null".
    EXPECT_EQ(run(provider.executeTool(), JSONValue::object({{"tool_slug", "notion_create_page"}})),
              (Reply{"null", false}));
    // The approver is asked about the action itself: its upper-case slug, its own arguments and
    // its own risk, not the outer tool's name and input. SEND is classed as irreversible and
    // CREATE as a side effect.
    auto asked = approver->requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].toolName, "GMAIL_SEND_EMAIL");
    EXPECT_EQ(asked[0].input, arguments);
    EXPECT_EQ(asked[0].risk, ToolRisk::irreversible);
    EXPECT_EQ(asked[0].taskID, task);
    EXPECT_EQ(asked[1].toolName, "NOTION_CREATE_PAGE");
    EXPECT_EQ(asked[1].input, JSONValue(JSONValue::Object{}));
    EXPECT_EQ(asked[1].risk, ToolRisk::sideEffect);

    // Auto-approved by the action's upper-case slug, or by the tool's own name.
    for (const char *name : {"GMAIL_SEND_EMAIL", "apps_execute_tool"}) {
        allowed->set({name});
        EXPECT_EQ(run(provider.executeTool(), JSONValue::object({{"tool_slug", "gmail_send_email"},
                                                                 {"arguments", arguments}})),
                  (Reply{R"({"id":"m1"})", false}));
    }
    // Still the two questions from before the loop, so neither auto-approved run asked. The list
    // was read four times, once for each action, since it is consulted before the decision to ask.
    EXPECT_EQ(approver->requests().size(), 2u);
    EXPECT_EQ(service.requests().size(), 4u);
    EXPECT_EQ(*allowedReads, 4);
}

TEST_F(ComposioToolProviderTest, ADeclinedActionSendsNothing)
{
    approver->setAnswer(false);
    // Names are compared with exact case, so the lower-case entry does not match and the user is
    // still asked, once.
    allowed->set({"gmail_send_email", "OTHER_TOOL"}); // not the upper-case slug
    EXPECT_EQ(run(provider.executeTool(),
                  JSONValue::object({{"tool_slug", "GMAIL_SEND_EMAIL"}, {"arguments", "{}"}})),
              (Reply{"The user declined this action.", true}));
    EXPECT_EQ(approver->requests().size(), 1u);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ComposioToolProviderTest, FailedActionsExplainThemselves)
{
    const std::string bigData(30000, 'z');
    struct Case
    {
        std::string reply;
        Reply expected;
    };
    const std::string hint = "\nThe app isn't connected. Call apps_connect with the toolkit slug "
                             "so the user can sign in.";
    // Longer than the output limit on purpose. The expected text is the whole message followed by
    // the hint, so a not-connected error is not shortened and the advice to call apps_connect
    // stays at the end.
    const std::string longMessage = "No Connected Account for this user " + std::string(25000, 'm');
    // The first two replies must be recognized as a missing connection from their wording, in
    // different letter case. Other failures show error and data, with "The action failed." for a
    // missing error and null for missing data. The limit applies to the finished text, quotes
    // included: 30,000 letters become 30,002 characters, so the note on the successful reply names
    // 10002 as cut. Shortening does not set the error flag.
    const Case cases[] = {
        {json(JSONValue::object({{"error", JSONValue::object({{"message", longMessage}})}})),
         {longMessage + hint, true}},
        {R"({"successful":false,"error":"There is no connection yet"})",
         {"There is no connection yet" + hint, true}},
        {R"({"successful":false,"data":{"detail":"x"}})",
         {"Action failed: The action failed.\nData: {\"detail\":\"x\"}", true}},
        {R"({"successful":false,"error":"Quota"})", {"Action failed: Quota\nData: null", true}},
        {json(JSONValue::object({{"successful", false}, {"error", "Big"}, {"data", bigData}})),
         {truncateForModel("Action failed: Big\nData: \"" + bigData + "\"", 20000), true}},
        {json(JSONValue::object({{"successful", true}, {"data", bigData}})),
         {truncateForModel("\"" + bigData + "\"", 20000), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 80));
        service.script("POST", "tools/execute/SHEETS_GET_ROWS",
                       FakeIntegrationService::json(c.reply));
        EXPECT_EQ(
            run(provider.executeTool(), JSONValue::object({{"tool_slug", "SHEETS_GET_ROWS"}})),
            c.expected);
    }
}

TEST_F(ComposioToolProviderTest, ListConnectionsNamesEachAppOnceInOrder)
{
    service.script("GET", "connected_accounts", FakeIntegrationService::json(json(items({}))));
    EXPECT_EQ(
        run(provider.listConnectionsTool(), JSONValue::Object{}),
        (Reply{"No apps connected yet. Use apps_connect to connect one (e.g. 'gmail').", false}));

    auto account = [](const char *id, const char *toolkit) {
        return JSONValue::object({{"id", id}, {"toolkit_slug", toolkit}, {"status", "ACTIVE"}});
    };
    // Scripting the same path again replaces the empty list. The accounts arrive as slack, gmail,
    // slack, so the expected "gmail, slack" needs both sorting and the removal of duplicates.
    service.script("GET", "connected_accounts",
                   FakeIntegrationService::json(json(items(
                       {account("1", "slack"), account("2", "gmail"), account("3", "slack")}))));
    EXPECT_EQ(run(provider.listConnectionsTool(), JSONValue::Object{}),
              (Reply{"Connected apps: gmail, slack", false}));
    EXPECT_EQ(service.requests().back().target,
              "/api/v3/connected_accounts?limit=100&statuses=ACTIVE&user_ids=user-1");
}

TEST_F(ComposioToolProviderTest, ConnectUsesTheLowerCaseTrimmedToolkit)
{
    EXPECT_EQ(run(provider.connectTool(), JSONValue::object({{"toolkit", " \t"}})),
              (Reply{"Missing toolkit.", true}));
    EXPECT_EQ(run(provider.connectTool(), JSONValue::object({{"toolkit", true}})),
              (Reply{"Missing toolkit.", true}));
    EXPECT_TRUE(service.requests().empty());

    // A reply with no redirect_url means that no sign-in page is needed: the tool reports success
    // without opening or polling anything.
    scriptConnection(R"({"connected_account_id":"ca_7"})");
    EXPECT_EQ(run(provider.connectTool(), JSONValue::object({{"toolkit", "  GMail "}})),
              (Reply{"Connection for gmail created (id ca_7); no sign-in was needed.", false}));
    EXPECT_EQ(service.requests().front().target, "/api/v3/auth_configs?toolkit_slug=gmail");
    EXPECT_TRUE(opened->value().empty());
}

TEST_F(ComposioToolProviderTest, ConnectRefusesASignInLinkThatIsNoWebPage)
{
    // The link comes from the service and would go to the application's link opener, so its scheme
    // is checked first. The test covers a local file, a script and a text that is no URL; none may
    // reach the opener or start the status reads.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "not a url"}) {
        SCOPED_TRACE(link);
        scriptConnection(json(JSONValue::object(
            {{"connected_account_id", "ca_1"}, {"redirect_url", std::string(link)}})));
        EXPECT_EQ(run(provider.connectTool(), JSONValue::object({{"toolkit", "gmail"}})),
                  (Reply{"The gmail sign-in link was refused because it is not an http or https "
                         "address; nothing was opened and the app is not connected.",
                         true}));
    }
    EXPECT_TRUE(opened->value().empty());
    EXPECT_TRUE(service.requests("GET", "connected_accounts/ca_1").empty());
}

TEST_F(ComposioToolProviderTest, ConnectWithoutWaitingHandsTheLinkOverAndReturns)
{
    scriptConnection(kSignInReply);
    EXPECT_EQ(
        run(provider.connectTool(), JSONValue::object({{"toolkit", "gmail"}, {"wait", false}})),
        (Reply{"Opened the gmail sign-in page in the browser: https://sign.in/gmail?state=1",
               false}));
    // The link goes both to the opener and into the reply text, so the user can still follow it by
    // hand.
    EXPECT_EQ(opened->value(),
              (std::vector<URL>{URL::parse("https://sign.in/gmail?state=1").value()}));
    EXPECT_TRUE(service.requests("GET", "connected_accounts/ca_1").empty());

    // Without an account id there is nothing to wait for.
    scriptConnection(R"({"redirect_url":"https://sign.in/x"})");
    EXPECT_EQ(run(provider.connectTool(), JSONValue::object({{"toolkit", "gmail"}})),
              (Reply{"Opened the gmail sign-in page in the browser: https://sign.in/x", false}));
    EXPECT_TRUE(pauses->value().empty());
}

TEST_F(ComposioToolProviderTest, ConnectWaitsForTheSignIn)
{
    struct Case
    {
        const char *name;
        JSONValue wait;
        std::vector<std::string> statuses;
        Reply expected;
        size_t reads;
    };
    const auto notCompleted = [](const std::string &status) {
        return Reply{"The gmail sign-in wasn't completed yet (status: " + status +
                         "). Ask the user to finish signing in, then try again.",
                     true};
    };
    const Reply connected{"gmail is connected. You can use its tools now.", false};
    // Only a real boolean false turns waiting off, so the text "no" still waits. Status letter
    // case does not matter: "active" counts as connected. EXPIRED ends the wait at once after 2
    // reads, while INITIATED and UNKNOWN are polled up to the limit, which gives 61 reads.
    const Case cases[] = {
        {"active at once", true, {"ACTIVE"}, connected, 1},
        {"completed during the first pause", JSONValue(), {"INITIATED", "ACTIVE"}, connected, 2},
        {"wait given as text", "no", {"INITIATED", "INITIATED", "active"}, connected, 3},
        {"expired", true, {"INITIATED", "EXPIRED"}, notCompleted("EXPIRED"), 2},
        {"never completed", true, {"INITIATED"}, notCompleted("INITIATED"), 61},
        {"no status", true, {"UNKNOWN"}, notCompleted("UNKNOWN"), 61},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pauses->set({});
        scriptConnection(kSignInReply);
        scriptStatuses(c.statuses);
        // The request log is not cleared between cases, so the reads of one case are found by
        // subtracting this count.
        const size_t readsBefore = service.requests("GET", "connected_accounts/ca_1").size();
        JSONValue input = JSONValue::object({{"toolkit", "gmail"}});
        if (!c.wait.isNull())
            input.set("wait", c.wait);

        EXPECT_EQ(run(provider.connectTool(), input), c.expected);
        EXPECT_EQ(service.requests("GET", "connected_accounts/ca_1").size() - readsBefore, c.reads);
        // Pauses fall between reads, with none before the first or after the last, so 61 reads go
        // with 60 pauses of 2.0 seconds.
        EXPECT_EQ(pauses->value(), std::vector<double>(c.reads - 1, 2.0));
    }
    EXPECT_EQ(opened->value().size(), std::size(cases));
}

TEST_F(ComposioToolProviderTest, StoppingTheRunEndsTheWaitForASignIn)
{
    scriptConnection(kSignInReply);
    scriptStatuses({"INITIATED"});
    // The real pause: only the stop request ends it.
    ComposioToolProvider waiting = makeProvider(realSleep());
    std::stop_source stop;
    // The lambda borrows the provider and the stop source by reference. That holds because the
    // future is declared after both, so it is destroyed first, and the destructor of a std::async
    // future waits for the task to finish.
    auto output = std::async(std::launch::async, [&] {
        return waiting.connectTool()->run(JSONValue::object({{"toolkit", "gmail"}}),
                                          ToolContext{std::nullopt, false, stop.get_token()});
    });
    // Stopping before the third request could cancel the call before it has polled at all. Once
    // the first status read has arrived, the stop must end the wait without a second read, as the
    // count below checks.
    ASSERT_TRUE(service.waitForRequests(3)); // auth configs, link, first read
    stop.request_stop();
    EXPECT_EQ(replyOf(output.get()), (Reply{"Cancelled", true}));
    EXPECT_EQ(service.requests("GET", "connected_accounts/ca_1").size(), 1u);
}

TEST_F(ComposioToolProviderTest, RefusesAPollIntervalThatNeverEndsTheWait)
{
    // NaN compares false with everything, so a check written as interval <= 0 would let it
    // through; the constructor has to require that the interval is greater than zero.
    for (double interval : {0.0, -2.0, std::nan("")}) {
        EXPECT_THROW(ComposioToolProvider(
                         client, approver, [] { return std::set<std::string>(); },
                         [](const URL &) {}, interval),
                     Error);
    }
}
