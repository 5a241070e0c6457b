/*
 * Checks ComposioClient by its raw HTTP traffic: a test scripts replies on a fake service, calls
 * the client over a real transport, then compares the recorded requests and the returned values or
 * errors. Replies are scripted under a method and a path relative to the API root, and must be in
 * place before the call that needs them. Tests that need one call use the fixture's shared service
 * and client, while most table tests build a fresh pair for each case so that request counts start
 * from zero. Waiting is tested with injected pause functions, so that minutes of polling cost no
 * real time.
 */
#include "OndrixCore/Foundation/LockedValue.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Integrations/ComposioClient.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeIntegrationService.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>

using namespace ondrix;
using ondrix::test::FakeIntegrationService;
using ondrix::test::ReceivedRequest;

namespace {

std::string json(const JSONValue &value)
{
    return value.jsonString(false);
}

// Wraps elements in the "items" member from which the client's list calls read their entries.
JSONValue items(JSONValue::Array elements)
{
    return JSONValue::object({{"items", JSONValue(std::move(elements))}});
}

// Builds one connected account as the service reports it, with the toolkit as a nested object
// holding a slug and not as a plain string.
JSONValue account(const std::string &id, const std::string &toolkit, const std::string &status)
{
    return JSONValue::object(
        {{"id", id}, {"toolkit", JSONValue::object({{"slug", toolkit}})}, {"status", status}});
}

// The fake service, a real transport and a client pointed at the service, with a key the test
// can change between requests.
class ComposioClientTest : public ::testing::Test
{
protected:
    // Held through a shared pointer because the client's key function keeps its own copy of the
    // pointer. A later key->set() is therefore seen by a client that already exists.
    std::shared_ptr<LockedValue<std::optional<std::string>>> key =
        std::make_shared<LockedValue<std::optional<std::string>>>(std::string("test-key"));
    // Must stay declared ahead of the client, since members are initialised in declaration order
    // and the client's initialiser asks the service for its base URL.
    FakeIntegrationService service;
    // The init-capture copies the shared pointer, not the key, so the function returns whatever
    // the key holds at the moment it is called.
    ComposioClient client{[key = key] { return key->value(); }, "user-1",
                          std::make_shared<URLSessionTransport>(),
                          URL::parse(service.baseURL()).value()};

    // Uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that
    // returns a value. With nothing received it hands back an empty request, so the caller's
    // checks fail normally and front() is not called on an empty vector.
    ReceivedRequest onlyRequest()
    {
        const auto received = service.requests();
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? ReceivedRequest{} : received.front();
    }

    // The error a call throws; fails the test when it throws none or another kind.
    template <typename Call> std::optional<ComposioError> composioErrorOf(Call call)
    {
        // Handlers are tried in order, so the specific one stands ahead of the general one. The
        // failures added here are not fatal: the caller gets nullopt and must ASSERT on the result
        // before reading the error.
        try {
            call();
        } catch (const ComposioError &error) {
            return error;
        } catch (const std::exception &other) {
            ADD_FAILURE() << "unexpected error: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "no error thrown";
        return std::nullopt;
    }
};

} // namespace

TEST_F(ComposioClientTest, SearchSendsSortedStrictlyEncodedQueryItemsAndTheKeyHeaders)
{
    // The script names the path without a query, and still answers the request whose target
    // carries one.
    service.script("GET", "tools", FakeIntegrationService::json(json(items({}))));
    client.searchTools("fetch latest emails & more", "GMAIL", 8);

    const ReceivedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    // Three rules show in this one target: names are sorted (limit, query, toolkit_slug) whatever
    // the argument order, spaces become %20 and the ampersand %26 so that it can't start a new
    // item, and the toolkit "GMAIL" is sent in lower case.
    EXPECT_EQ(
        request.target,
        "/api/v3/tools?limit=8&query=fetch%20latest%20emails%20%26%20more&toolkit_slug=gmail");
    EXPECT_EQ(request.header("x-api-key"), "test-key");
    EXPECT_EQ(request.header("accept"), "application/json");
    // A request without a body must not claim a content type.
    EXPECT_EQ(request.header("content-type"), std::nullopt);
    EXPECT_EQ(request.body, "");
}

TEST_F(ComposioClientTest, EmptyOrAbsentFiltersAddNoQueryItem)
{
    // A single scripted reply answers repeated requests, so these two scripts serve all four calls
    // below.
    service.script("GET", "tools", FakeIntegrationService::json(json(items({}))));
    service.script("GET", "toolkits", FakeIntegrationService::json(json(items({}))));
    // An empty string and nullopt must act alike: an item such as "query=" would be sent as a
    // filter with an empty value. The limit has no such rule and stays in every target.
    client.searchTools("", std::nullopt, 8);
    client.searchTools(std::nullopt, "", 3);
    client.listToolkits("", 20);
    client.listToolkits("mail box", 20);

    const auto received = service.requests();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].target, "/api/v3/tools?limit=8");
    EXPECT_EQ(received[1].target, "/api/v3/tools?limit=3");
    EXPECT_EQ(received[2].target, "/api/v3/toolkits?limit=20");
    // Toolkits take their text filter as "search", whereas tools take it as "query".
    EXPECT_EQ(received[3].target, "/api/v3/toolkits?limit=20&search=mail%20box");
}

TEST_F(ComposioClientTest, ExecutePostsACompactSortedBodyToTheUpperCaseSlug)
{
    // Scripted under the upper-case slug, while the call passes it in lower case, so the reply is
    // found only if the client converts it.
    service.script("POST", "tools/execute/GMAIL_SEND_EMAIL",
                   FakeIntegrationService::json(R"({"successful":true,"data":{"id":"m1"}})"));
    // The arguments are given as "to" then "body", the reverse of the order expected on the wire,
    // which makes the sorting visible.
    const ComposioExecution execution = client.executeTool(
        "gmail_send_email", JSONValue::object({{"to", "a@b.c"}, {"body", "hi\nthere"}}));

    EXPECT_TRUE(execution.successful);
    EXPECT_EQ(execution.data, JSONValue::object({{"id", "m1"}}));
    const ReceivedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    EXPECT_EQ(request.header("content-type"), "application/json");
    // In the raw string, \n is a backslash and an n: the line break in the argument must arrive as
    // a JSON escape. Keys are sorted at both levels, and the user id comes from the client and not
    // from the caller's arguments.
    EXPECT_EQ(request.body,
              R"({"arguments":{"body":"hi\nthere","to":"a@b.c"},"user_id":"user-1"})");
}

TEST_F(ComposioClientTest, IdentifiersFromOutsideStayOneEncodedSegment)
{
    // Each identifier must reach exactly this raw path, never a parent or another endpoint.
    struct Case
    {
        // Takes the client as a parameter because each case runs against its own client, built
        // inside the loop.
        std::function<void(const ComposioClient &)> call;
        std::string method;
        // Serves both as the scripted path and as the expected one, relative to the API root.
        std::string path;
    };
    // Reading a tool fails when the reply has no slug, so this one carries it. The other calls in
    // the table must accept the same reply.
    const JSONValue tool = JSONValue::object({{"slug", "X"}});
    // Tool slugs are put in upper case before they are encoded, so "a/b" becomes A%2FB, while
    // account ids keep their case. An identifier that is just "." or ".." gets its dots encoded,
    // since it would otherwise count as a relative segment; in "../toolkits" encoding the slash is
    // enough. A percent sign is encoded again: "%2e%2e" becomes %252E%252E and can't be decoded to
    // ".." in one pass.
    const Case cases[] = {
        {[](const ComposioClient &c) { c.getTool("a/b"); }, "GET", "tools/A%2FB"},
        {[](const ComposioClient &c) { c.getTool("x?limit=1#f"); }, "GET",
         "tools/X%3FLIMIT%3D1%23F"},
        {[](const ComposioClient &c) { c.getTool(".."); }, "GET", "tools/%2E%2E"},
        {[](const ComposioClient &c) { c.getTool("."); }, "GET", "tools/%2E"},
        {[](const ComposioClient &c) { c.getTool("../toolkits"); }, "GET", "tools/..%2FTOOLKITS"},
        {[](const ComposioClient &c) { c.getTool("%2e%2e"); }, "GET", "tools/%252E%252E"},
        {[](const ComposioClient &c) { c.executeTool("..", JSONValue::Object{}); }, "POST",
         "tools/execute/%2E%2E"},
        {[](const ComposioClient &c) { c.getConnectedAccount(".."); }, "GET",
         "connected_accounts/%2E%2E"},
        {[](const ComposioClient &c) { c.getConnectedAccount("link"); }, "GET",
         "connected_accounts/link"},
        {[](const ComposioClient &c) { c.deleteConnectedAccount("a b/.."); }, "DELETE",
         "connected_accounts/a%20b%2F.."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        FakeIntegrationService fresh;
        fresh.script(c.method, c.path, FakeIntegrationService::json(json(tool)));
        ComposioClient scoped([] { return std::optional<std::string>("k"); }, "user-1",
                              std::make_shared<URLSessionTransport>(),
                              URL::parse(fresh.baseURL()).value());
        EXPECT_NO_THROW(c.call(scoped));
        const auto received = fresh.requests();
        ASSERT_EQ(received.size(), 1u);
        // The raw path is compared, still encoded, because a decoded one would look the same for
        // "a/b" and "a%2Fb".
        EXPECT_EQ(FakeIntegrationService::rawPath(received[0]), "/api/v3/" + c.path);
        EXPECT_EQ(received[0].target, "/api/v3/" + c.path) << "no query may be added";
    }
}

TEST_F(ComposioClientTest, EmptyIdentifiersAreRefusedBeforeAnythingIsSent)
{
    // An empty identifier would leave the path of the collection itself, such as "tools/", so it
    // is refused. The checks expect the general Error here, and nothing has been scripted because
    // no request may go out.
    EXPECT_THROW(client.getTool(""), Error);
    EXPECT_THROW(client.executeTool("", JSONValue::Object{}), Error);
    EXPECT_THROW(client.getConnectedAccount(""), Error);
    EXPECT_THROW(client.deleteConnectedAccount(""), Error);
    EXPECT_THROW(client.waitForConnection("", 10, 1, [](double, std::stop_token) {}), Error);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ComposioClientTest, MakeRequestKeepsEveryPathInsideTheAPIRoot)
{
    struct Case
    {
        std::string path;
        std::string expected;
    };
    // Here the caller passes a whole path, so slashes separate segments and an existing escape
    // such as %41 is kept, unlike in single identifiers, where a percent sign is encoded again. In
    // "50%" no hex digits follow, so the sign itself becomes %25. Parent segments are encoded and
    // not resolved: "tools/../../admin" stays below /api/v3/tools. A question mark becomes part of
    // the path and opens no query.
    const Case cases[] = {
        {"tools/execute", "/api/v3/tools/execute"},
        {"/tools", "/api/v3/tools"},
        {"tools/../../admin", "/api/v3/tools/%2E%2E/%2E%2E/admin"},
        {"tools?x=1", "/api/v3/tools%3Fx%3D1"},
        {"tools/%41", "/api/v3/tools/%41"},
        {"a b/50%", "/api/v3/a%20b/50%25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Building a request sends nothing, so the result can be inspected without a scripted
        // reply.
        const HTTPRequest request = client.makeRequest("GET", c.path);
        EXPECT_EQ(request.url.path(), c.expected);
        EXPECT_EQ(request.url.query(), std::nullopt);
    }
}

TEST_F(ComposioClientTest, MakeRequestSetsHeadersTimeoutAndBody)
{
    // Spaces and the line break around the key must be gone from the header. A line break left
    // inside a header value would make the request malformed.
    key->set("  spaced-key \n");
    // The pairs are passed with "z" first and come out sorted. The accented letter is encoded as
    // its two UTF-8 bytes, C3 and A9.
    const HTTPRequest plain = client.makeRequest("GET", "toolkits", {{"z", "1"}, {"a", "é"}});
    EXPECT_EQ(plain.url.string(), service.baseURL() + "/toolkits?a=%C3%A9&z=1");
    EXPECT_EQ(plain.timeoutSeconds, 120);
    const std::vector<std::pair<std::string, std::string>> plainHeaders = {
        {"x-api-key", "spaced-key"}, {"accept", "application/json"}};
    // Compares the whole list, so the order of the headers counts as well as their content, and an
    // extra header fails the test.
    EXPECT_EQ(plain.headers, plainHeaders);
    EXPECT_EQ(plain.body, "");

    const HTTPRequest withBody =
        client.makeRequest("POST", "auth_configs", {}, JSONValue::object({{"b", 1}, {"a", "/"}}));
    EXPECT_EQ(withBody.url.string(), service.baseURL() + "/auth_configs");
    ASSERT_EQ(withBody.headers.size(), 3u);
    // The content type is added after the two headers every request has, and only when there is a
    // body.
    EXPECT_EQ(withBody.headers[2],
              std::make_pair(std::string("content-type"), std::string("application/json")));
    // Keys are sorted in the body too, and the slash is written plainly and not as \/.
    EXPECT_EQ(withBody.body, R"({"a":"/","b":1})");
}

TEST_F(ComposioClientTest, AMissingOrBlankKeyFailsEveryOperationWithoutSending)
{
    struct Case
    {
        std::optional<std::string> key;
        // What hasAPIKey() should answer, kept apart from the request's outcome because the two
        // differ for a key made of a line break.
        bool hasAPIKey;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"  \t ", false},
        // Line breaks count for hasAPIKey but not for the request, which trims them too.
        {"\n", true},
    };
    // Nothing is scripted for these, since each must stop at the missing key. Calls that take
    // several requests, such as ensureAuthConfig and waitForConnection, must fail at their first
    // one. An operation added to the client belongs in this list as well.
    const std::vector<std::function<void()>> operations = {
        [&] { client.searchTools("q", std::nullopt, 8); },
        [&] { client.getTool("GMAIL_SEND_EMAIL"); },
        [&] { client.executeTool("GMAIL_SEND_EMAIL", JSONValue::Object{}); },
        [&] { client.listToolkits(std::nullopt, 20); },
        [&] { client.listAuthConfigs("gmail"); },
        [&] { client.createManagedAuthConfig("gmail"); },
        [&] { client.ensureAuthConfig("gmail"); },
        [&] { client.initiateConnection("gmail", std::nullopt); },
        [&] { client.getConnectedAccount("ca_1"); },
        [&] { client.listConnectedAccounts(true); },
        [&] { client.deleteConnectedAccount("ca_1"); },
        [&] { client.waitForConnection("ca_1", 10, 1, [](double, std::stop_token) {}); },
        [&] { client.call("GET", "tools"); },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.value_or("(none)"));
        key->set(c.key);
        EXPECT_EQ(client.hasAPIKey(), c.hasAPIKey);
        // Runs 13 operations for each of 4 keys, so 52 calls must fail with the same error and
        // leave the service without a single request.
        for (const auto &operation : operations) {
            auto error = composioErrorOf(operation);
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, ComposioError::missingAPIKey());
        }
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(ComposioError::missingAPIKey().description(),
              "App integrations aren't set up yet. Add a Composio API key in Ondrix Settings → "
              "Integrations (free at https://composio.dev).");
}

TEST_F(ComposioClientTest, TheKeyIsReadAgainForEveryRequest)
{
    service.script("GET", "connected_accounts", FakeIntegrationService::json(json(items({}))));
    client.listConnectedAccounts(false);
    key->set("second-key");
    client.listConnectedAccounts(false);
    // Removing the key makes the third call throw before it sends, which is why two requests are
    // expected and not three.
    key->set(std::nullopt);
    EXPECT_THROW(client.listConnectedAccounts(false), ComposioError);

    const auto received = service.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].header("x-api-key"), "test-key");
    EXPECT_EQ(received[1].header("x-api-key"), "second-key");
}

TEST_F(ComposioClientTest, TheSecretStoreIsAskedAtEveryRequest)
{
    auto store = std::make_shared<InMemorySecretStore>();
    // The client is built while the store is still empty, so a key function that read the store
    // once at construction would fail the checks below.
    ComposioClient stored(ComposioClient::keyFrom(store), "user-1",
                          std::make_shared<URLSessionTransport>(),
                          URL::parse(service.baseURL()).value());
    service.script("GET", "toolkits", FakeIntegrationService::json(json(items({}))));

    EXPECT_FALSE(stored.hasAPIKey());
    EXPECT_THROW(stored.listToolkits(std::nullopt, 20), ComposioError);
    store->set("stored-key", SecretKey::composioAPIKey);
    // A second secret under another name shows that the lookup goes by name. It stays in the store
    // after the Composio key is removed, and the last call must still fail.
    store->set("other-key", SecretKey::anthropicAPIKey);
    EXPECT_TRUE(stored.hasAPIKey());
    stored.listToolkits(std::nullopt, 20);
    // Setting nullopt takes the stored key away.
    store->set(std::nullopt, SecretKey::composioAPIKey);
    EXPECT_THROW(stored.listToolkits(std::nullopt, 20), ComposioError);

    const auto received = service.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("x-api-key"), "stored-key");
}

TEST_F(ComposioClientTest, ErrorRepliesBecomeHTTPErrorsWithTheServicesWording)
{
    const std::string html(1000, 'h');
    // 299 ASCII bytes and a two-byte character: the 300-byte cut splits the character.
    const std::string cutCharacter = std::string(299, 'a') + "é and more";
    struct Case
    {
        FakeIntegrationService::Reply reply;
        std::string message;
        // An absent suggestion and an empty one are different values in the error, though both
        // leave the description without a "Suggested fix" part.
        std::optional<std::string> fix;
        std::string description;
    };
    // The message is taken from the first of these that is usable: the message inside "error",
    // "error" itself when it is a string, the top-level "message", and last the start of the raw
    // body. So {"error":{"code":7},"message":"Fallback"} gives "Fallback", and 1000 bytes of text
    // are cut to 300. Where the cut splits a character, its first byte turns into U+FFFD, written
    // here as EF BF BD. A 301 is an error like any status outside the successful ones.
    const Case cases[] = {
        {FakeIntegrationService::json(
             R"({"error":{"message":"Invalid API key","suggested_fix":"Create a new key"}})", 401),
         "Invalid API key", "Create a new key",
         "Composio error 401: Invalid API key Suggested fix: Create a new key"},
        {FakeIntegrationService::json(R"({"error":{"message":"Invalid","suggested_fix":""}})", 401),
         "Invalid", "", "Composio error 401: Invalid"},
        {FakeIntegrationService::json(R"({"error":"Plain words","message":"not this"})", 400),
         "Plain words", std::nullopt, "Composio error 400: Plain words"},
        {FakeIntegrationService::json(R"({"message":"Top level"})", 400), "Top level", std::nullopt,
         "Composio error 400: Top level"},
        {FakeIntegrationService::json(R"({"error":{"code":7},"message":"Fallback"})", 422),
         "Fallback", std::nullopt, "Composio error 422: Fallback"},
        {FakeIntegrationService::text(html, 502), std::string(300, 'h'), std::nullopt,
         "Composio error 502: " + std::string(300, 'h')},
        {FakeIntegrationService::text(cutCharacter, 500, "text/plain"),
         std::string(299, 'a') + "\xEF\xBF\xBD", std::nullopt,
         "Composio error 500: " + std::string(299, 'a') + "\xEF\xBF\xBD"},
        {FakeIntegrationService::text("", 503), "", std::nullopt, "Composio error 503: "},
        {FakeIntegrationService::json(R"({"error":{"message":"Moved"}})", 301), "Moved",
         std::nullopt, "Composio error 301: Moved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Scripted anew for each case, so the next request gets this case's reply although the
        // service is shared.
        service.script("GET", "toolkits", c.reply);
        auto error = composioErrorOf([&] { client.listToolkits(std::nullopt, 20); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, ComposioError::http(c.reply.status, c.message, c.fix));
        EXPECT_EQ(error->description(), c.description);
    }
}

TEST_F(ComposioClientTest, SuccessfulRepliesMustBeJSONUnlessEmpty)
{
    // An empty body with a successful status reads as a default JSONValue, from which a list call
    // yields no entries and no error.
    service.script("GET", "connected_accounts", FakeIntegrationService::text("", 200));
    EXPECT_TRUE(client.listConnectedAccounts(false).empty());
    EXPECT_EQ(client.call("GET", "connected_accounts"), JSONValue());

    service.script("DELETE", "connected_accounts/ca_1", FakeIntegrationService::text("", 204));
    EXPECT_NO_THROW(client.deleteConnectedAccount("ca_1"));
    // A delete returns nothing to its caller, yet its reply is still parsed: a page of HTML with
    // status 200 must not pass for a completed deletion.
    service.script("DELETE", "connected_accounts/ca_2",
                   FakeIntegrationService::text("<p>deleted</p>", 200));
    auto error = composioErrorOf([&] { client.deleteConnectedAccount("ca_2"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ComposioError::decoding("Response was not JSON"));
    EXPECT_EQ(error->description(), "Unexpected Composio response: Response was not JSON");
}

TEST_F(ComposioClientTest, ListsDropWhatTheyCannotUse)
{
    // Two usable tools stand among four that must go: one marked "is_deprecated", one marked
    // "deprecated", one without a slug and one that is not an object. A bad entry is dropped by
    // itself and does not fail the list, and the rest keep their order.
    service.script("GET", "tools",
                   FakeIntegrationService::json(json(items({
                       JSONValue::object({{"slug", "GMAIL_FETCH_EMAILS"}}),
                       JSONValue::object({{"slug", "GMAIL_OLD"}, {"is_deprecated", true}}),
                       JSONValue::object({{"slug", "GMAIL_OLDER"}, {"deprecated", true}}),
                       JSONValue::object({{"name", "no slug"}}),
                       "not an object",
                       JSONValue::object({{"slug", "GMAIL_SEND_EMAIL"}}),
                   }))));
    std::vector<std::string> slugs;
    for (const ComposioTool &tool : client.searchTools("mail", std::nullopt, 8))
        slugs.push_back(tool.slug);
    EXPECT_EQ(slugs, (std::vector<std::string>{"GMAIL_FETCH_EMAILS", "GMAIL_SEND_EMAIL"}));

    service.script("GET", "toolkits",
                   FakeIntegrationService::json(json(items(
                       {JSONValue::object({{"slug", "gmail"}}), JSONValue::object({{"name", "x"}}),
                        JSONValue::object({{"slug", "slack"}})}))));
    const auto toolkits = client.listToolkits(std::nullopt, 20);
    ASSERT_EQ(toolkits.size(), 2u);
    EXPECT_EQ(toolkits[1].slug, "slack");

    // An "items" member that is not an array counts as an empty list, not as a decoding error.
    service.script("GET", "auth_configs",
                   FakeIntegrationService::json(R"({"items":{"not":"an array"}})"));
    EXPECT_TRUE(client.listAuthConfigs("gmail").empty());
}

TEST_F(ComposioClientTest, ConnectedAccountsAreListedForTheUserAndFilteredWhenActiveOnly)
{
    // The service returns the same four accounts whatever the query asks, so the shorter second
    // list can come only from the client's own filter. That filter ignores case, which keeps
    // "active", and drops the account without a status, which reads as "UNKNOWN".
    service.script("GET", "connected_accounts",
                   FakeIntegrationService::json(json(items({
                       account("ca_1", "gmail", "ACTIVE"),
                       account("ca_2", "slack", "INITIATED"),
                       account("ca_3", "notion", "active"),
                       JSONValue::object({{"id", "ca_4"}}),
                   }))));
    const auto all = client.listConnectedAccounts(false);
    const auto active = client.listConnectedAccounts(true);

    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].status, "UNKNOWN");
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].id, "ca_1");
    EXPECT_EQ(active[1].id, "ca_3");
    const auto received = service.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/api/v3/connected_accounts?limit=100&user_ids=user-1");
    // The active filter is also sent to the service, in addition to the check on the reply.
    EXPECT_EQ(received[1].target,
              "/api/v3/connected_accounts?limit=100&statuses=ACTIVE&user_ids=user-1");
}

TEST_F(ComposioClientTest, ReadingAToolUpperCasesTheSlugAndNeedsOneBack)
{
    service.script("GET", "tools/GMAIL_FETCH_EMAILS",
                   FakeIntegrationService::json(R"({"slug":"GMAIL_FETCH_EMAILS","name":"Fetch"})"));
    EXPECT_EQ(client.getTool("gmail_fetch_emails").name, "Fetch");

    service.script("GET", "tools/GMAIL_GONE", FakeIntegrationService::json(R"({"name":"Gone"})"));
    auto error = composioErrorOf([&] { client.getTool("gmail_gone"); });
    ASSERT_TRUE(error);
    // The message quotes the slug as the caller wrote it, not the upper-case form that was
    // requested.
    EXPECT_EQ(*error, ComposioError::decoding("Tool gmail_gone has no slug"));
}

TEST_F(ComposioClientTest, EnsureAuthConfigPrefersEnabledManagedConfigurations)
{
    struct Case
    {
        const char *name;
        JSONValue list;
        std::optional<std::string> created; // the reply to the creation, when one is expected
        std::string expected;
    };
    // Enabled configurations are the candidates, and a managed one wins over an earlier one that
    // is not. Without a managed one the first enabled entry is taken, and with none at all one is
    // created. An entry is disabled by "is_disabled" or by the status "disabled"; one that has
    // neither counts as enabled, as "ac_own" in the second case does. The id of a new
    // configuration may stand inside "auth_config" or at the top of the reply.
    const Case cases[] = {
        {"managed second",
         items({JSONValue::object({{"id", "ac_own"}, {"is_composio_managed", false}}),
                JSONValue::object({{"id", "ac_managed"}, {"is_composio_managed", true}})}),
         std::nullopt, "ac_managed"},
        {"no managed one",
         items({JSONValue::object({{"id", "ac_off"}, {"is_disabled", true}}),
                JSONValue::object({{"id", "ac_own"}})}),
         std::nullopt, "ac_own"},
        {"disabled managed one skipped",
         items({JSONValue::object(
                    {{"id", "ac_m"}, {"is_composio_managed", true}, {"status", "disabled"}}),
                JSONValue::object({{"id", "ac_own"}, {"status", "ENABLED"}})}),
         std::nullopt, "ac_own"},
        {"all disabled", items({JSONValue::object({{"id", "ac_off"}, {"is_disabled", true}})}),
         R"({"auth_config":{"id":"ac_new"}})", "ac_new"},
        {"none, id at the top", items({}), R"({"id":"ac_top"})", "ac_top"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeIntegrationService fresh;
        fresh.script("GET", "auth_configs", FakeIntegrationService::json(json(c.list)));
        // The creation is scripted only where it is expected. The count of POST requests further
        // down catches a needless one in the other cases.
        if (c.created)
            fresh.script("POST", "auth_configs", FakeIntegrationService::json(*c.created, 201));
        ComposioClient scoped([] { return std::optional<std::string>("k"); }, "user-1",
                              std::make_shared<URLSessionTransport>(),
                              URL::parse(fresh.baseURL()).value());

        // The mixed-case name must reach both the list query and the creation body in lower case.
        EXPECT_EQ(scoped.ensureAuthConfig("GMail"), c.expected);
        const auto listed = fresh.requests("GET", "auth_configs");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].target, "/api/v3/auth_configs?toolkit_slug=gmail");
        const auto posted = fresh.requests("POST", "auth_configs");
        ASSERT_EQ(posted.size(), c.created ? 1u : 0u);
        if (c.created) {
            EXPECT_EQ(posted[0].body, R"({"auth_config":{"type":"use_composio_managed_auth"},)"
                                      R"("toolkit":{"slug":"gmail"}})");
        }
    }
}

TEST_F(ComposioClientTest, CreatingAnAuthConfigNeedsAnIdInTheReply)
{
    // The id is present but is a number. It counts as missing, because an id has to be a string.
    service.script("POST", "auth_configs",
                   FakeIntegrationService::json(R"({"auth_config":{"id":7},"ok":true})"));
    auto error = composioErrorOf([&] { client.createManagedAuthConfig("gmail"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ComposioError::decoding("auth config id missing"));
}

TEST_F(ComposioClientTest, ConnectionsStartAtTheLinkEndpoint)
{
    // Starting a connection first settles the auth configuration. This list offers an enabled one,
    // so the id "ac_1" goes straight into the link request and nothing is created.
    service.script(
        "GET", "auth_configs",
        FakeIntegrationService::json(json(items({JSONValue::object({{"id", "ac_1"}})}))));
    service.script("POST", "connected_accounts/link",
                   FakeIntegrationService::json(
                       R"({"connected_account_id":"ca_9","redirect_url":"https://sign.in/x"})"));

    const auto request =
        client.initiateConnection("gmail", URL::parse("https://back.example/done"));
    EXPECT_EQ(request.connectedAccountID, "ca_9");
    EXPECT_EQ(request.redirectURL, URL::parse("https://sign.in/x"));
    const auto posted = service.requests("POST", "connected_accounts/link");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].body,
              R"({"auth_config_id":"ac_1","callback_url":"https://back.example/done",)"
              R"("user_id":"user-1"})");
    // Requests are matched by exact path, so the one sent to "connected_accounts/link" is not
    // counted here.
    EXPECT_TRUE(service.requests("POST", "connected_accounts").empty());
}

TEST_F(ComposioClientTest, OnlyAMissingLinkEndpointFallsBackOnce)
{
    struct Case
    {
        int linkStatus;
        bool fallsBack;
    };
    // 404 and 405 say that the endpoint does not exist or does not take the method, so the other
    // endpoint is tried. After a 400 or a 500 the endpoint is there and has failed, so its error
    // goes to the caller unchanged.
    for (const Case c : {Case{404, true}, Case{405, true}, Case{500, false}, Case{400, false}}) {
        SCOPED_TRACE(c.linkStatus);
        FakeIntegrationService fresh;
        fresh.script(
            "GET", "auth_configs",
            FakeIntegrationService::json(json(items({JSONValue::object({{"id", "ac_1"}})}))));
        fresh.script("POST", "connected_accounts/link",
                     FakeIntegrationService::json(R"({"error":{"message":"nope"}})", c.linkStatus));
        // Scripted in the cases without a fallback too, so that a wrong fallback would succeed and
        // be noticed by the checks and not hidden behind another error.
        fresh.script("POST", "connected_accounts",
                     FakeIntegrationService::json(R"({"id":"ca_old"})"));
        ComposioClient scoped([] { return std::optional<std::string>("k"); }, "user-1",
                              std::make_shared<URLSessionTransport>(),
                              URL::parse(fresh.baseURL()).value());

        if (c.fallsBack) {
            const auto request = scoped.initiateConnection("gmail", std::nullopt);
            EXPECT_EQ(request.connectedAccountID, "ca_old");
            EXPECT_EQ(request.redirectURL, std::nullopt);
            const auto fallback = fresh.requests("POST", "connected_accounts");
            ASSERT_EQ(fallback.size(), 1u);
            // This endpoint takes a different body: the configuration id sits in an "auth_config"
            // object and the user id in a "connection" object, where the link endpoint takes both
            // at the top level.
            EXPECT_EQ(fallback[0].body,
                      R"({"auth_config":{"id":"ac_1"},"connection":{"user_id":"user-1"}})");
        } else {
            auto error = composioErrorOf([&] { scoped.initiateConnection("gmail", std::nullopt); });
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, ComposioError::http(c.linkStatus, "nope"));
            EXPECT_TRUE(fresh.requests("POST", "connected_accounts").empty());
        }
        // The link endpoint is tried exactly once in every case, so neither kind of failure leads
        // to a retry.
        EXPECT_EQ(fresh.requests("POST", "connected_accounts/link").size(), 1u);
    }
}

TEST_F(ComposioClientTest, TheFallbackCarriesTheCallbackInsideTheConnection)
{
    service.script(
        "GET", "auth_configs",
        FakeIntegrationService::json(json(items({JSONValue::object({{"id", "ac_1"}})}))));
    service.script("POST", "connected_accounts/link", FakeIntegrationService::json("{}", 405));
    // The reply names the address "redirect_uri" where the link endpoint says "redirect_url", and
    // it has no id. The address must still be read, and the missing id becomes an empty string,
    // not an error.
    service.script("POST", "connected_accounts",
                   FakeIntegrationService::json(R"({"redirect_uri":"https://sign.in/y"})"));

    const auto request = client.initiateConnection("gmail", URL::parse("https://back.example/"));
    EXPECT_EQ(request.connectedAccountID, "");
    EXPECT_EQ(request.redirectURL, URL::parse("https://sign.in/y"));
    const auto fallback = service.requests("POST", "connected_accounts");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].body, R"({"auth_config":{"id":"ac_1"},"connection":)"
                                R"({"callback_url":"https://back.example/","user_id":"user-1"}})");
}

namespace {

// Counts the pauses of a wait instead of sleeping.
struct CountingSleep
{
    // Shared, because the function handed to the client is a separate copy. Its pauses must land
    // in the vector that the test reads afterwards.
    std::shared_ptr<std::vector<double>> pauses = std::make_shared<std::vector<double>>();
    // May stay empty, in which case a pause is just recorded.
    std::function<void()> onPause;

    // Copies onPause when it is called, so a hook has to be set beforehand. The returned function
    // ignores its stop token and returns at once.
    SleepFunction function() const
    {
        return [pauses = pauses, onPause = onPause](double seconds, std::stop_token) {
            pauses->push_back(seconds);
            if (onPause)
                onPause();
        };
    }
};

} // namespace

TEST_F(ComposioClientTest, WaitingReadsUntilAFinalStatusOrTheCountedTimeout)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> statuses; // one reply per read; the last repeats
        double timeout;
        double interval;
        // The number of requests expected, the first read included.
        size_t reads;
        std::string finalStatus;
    };
    // The time-out is counted in pauses and not by a clock: 180 seconds at 2 give 90 pauses and 91
    // reads. With 5 at 2, reads come at 0, 2, 4 and 6 counted seconds, so 4 reads. A time-out of
    // zero still reads once, and then needs no valid interval because it has no pause. ACTIVE,
    // EXPIRED, FAILED and INACTIVE end the wait in any case of letters, and a time-out returns the
    // last account read instead of throwing.
    const Case cases[] = {
        {"never final", {"INITIATED"}, 180, 2, 91, "INITIATED"},
        {"expired at once", {"EXPIRED"}, 180, 2, 1, "EXPIRED"},
        {"time-out zero", {"INITIATED"}, 0, 2, 1, "INITIATED"},
        {"time-out zero, no interval", {"INITIATED"}, 0, 0, 1, "INITIATED"},
        {"active on the third read", {"INITIATED", "initiated", "active"}, 180, 2, 3, "ACTIVE"},
        {"failed", {"INITIATED", "FAILED"}, 180, 2, 2, "FAILED"},
        {"inactive", {"INACTIVE"}, 180, 2, 1, "INACTIVE"},
        {"uneven interval", {"INITIATED"}, 5, 2, 4, "INITIATED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeIntegrationService fresh;
        std::vector<FakeIntegrationService::Reply> replies;
        for (const std::string &status : c.statuses)
            replies.push_back(FakeIntegrationService::json(json(account("ca_1", "gmail", status))));
        fresh.script("GET", "connected_accounts/ca_1", replies);
        ComposioClient scoped([] { return std::optional<std::string>("k"); }, "user-1",
                              std::make_shared<URLSessionTransport>(),
                              URL::parse(fresh.baseURL()).value());
        CountingSleep sleep;

        const auto last = scoped.waitForConnection("ca_1", c.timeout, c.interval, sleep.function());
        EXPECT_EQ(last.status, c.finalStatus);
        EXPECT_EQ(fresh.requests().size(), c.reads);
        // Pauses lie between reads, so none may follow the last one, whether a final status or the
        // time-out ended the wait.
        EXPECT_EQ(sleep.pauses->size(), c.reads - 1);
        // Each pause has the full interval, even the last. In the uneven case it is 2 seconds
        // although 1 second of the time-out is left.
        for (double pause : *sleep.pauses)
            EXPECT_EQ(pause, c.interval);
    }
}

TEST_F(ComposioClientTest, WaitingRefusesAnIntervalThatNeverEndsTheWait)
{
    // A zero or negative interval would never bring the counted time up to 180. NaN is listed
    // separately because each ordering comparison with it is false, so a check written as
    // "interval <= 0" would let it through.
    for (double interval : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(interval);
        // Written out in place of EXPECT_THROW because the message is compared and a ComposioError
        // must count as wrong. Its handler has to come ahead of the one for Error, which would
        // otherwise hide the difference if it matched as well.
        try {
            client.waitForConnection("ca_1", 180, interval, [](double, std::stop_token) {});
            ADD_FAILURE() << "no error";
        } catch (const ComposioError &) {
            ADD_FAILURE() << "wrong error";
        } catch (const Error &error) {
            EXPECT_EQ(error.description(), "The polling interval must be greater than zero.");
        }
    }
    // A NaN time-out is refused for the same reason: no counted time would ever compare as having
    // reached it.
    EXPECT_THROW(client.waitForConnection("ca_1", std::nan(""), 2, [](double, std::stop_token) {}),
                 Error);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ComposioClientTest, WaitingEndsWithTheFailureOfAReadOrAPause)
{
    // The first read leaves the wait pending, and the second fails. The failure ends the wait with
    // the service's own error and is not taken as one more pending status, even with most of the
    // 180 seconds left.
    service.script("GET", "connected_accounts/ca_1",
                   {FakeIntegrationService::json(json(account("ca_1", "gmail", "INITIATED"))),
                    FakeIntegrationService::json(R"({"error":{"message":"gone"}})", 404)});
    auto error = composioErrorOf(
        [&] { client.waitForConnection("ca_1", 180, 2, [](double, std::stop_token) {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ComposioError::http(404, "gone"));

    service.script("GET", "connected_accounts/ca_1",
                   FakeIntegrationService::json(json(account("ca_1", "gmail", "INITIATED"))));
    // An exception thrown by the pause function must come out with its type unchanged, since that
    // is how a cancelled pause ends the wait.
    EXPECT_THROW(client.waitForConnection("ca_1", 180, 2,
                                          [](double, std::stop_token) { throw Cancelled(); }),
                 Cancelled);
}

TEST_F(ComposioClientTest, StoppingAWaitEndsTheDefaultPauseAtOnce)
{
    service.script("GET", "connected_accounts/ca_1",
                   FakeIntegrationService::json(json(account("ca_1", "gmail", "INITIATED"))));
    std::stop_source stop;
    // Needs std::launch::async: a deferred call would not start until get(), and this thread would
    // wait for a request that could not come.
    auto waiting = std::async(std::launch::async, [&] {
        // An hour's pause: only the stop request can end it.
        return client.waitForConnection("ca_1", 7200, 3600, realSleep(), stop.get_token());
    });
    // Makes sure that the wait has sent its first read before the stop is requested, so that the
    // stop doesn't arrive ahead of any request.
    ASSERT_TRUE(service.waitForRequests(1));
    stop.request_stop();
    // get() rethrows what the other thread threw, so the cancellation is checked here.
    EXPECT_THROW(waiting.get(), Cancelled);
    // After the stop no further read may be sent, so the count stays at the one request awaited
    // above.
    EXPECT_EQ(service.requests().size(), 1u);
}
