#include "OndrixCore/Integrations/ComposioAuthConfig.h"
#include "OndrixCore/Integrations/ComposioClient.h"
#include "OndrixCore/Integrations/ComposioConnectedAccount.h"
#include "OndrixCore/Integrations/ComposioExecution.h"
#include "OndrixCore/Integrations/ComposioTool.h"
#include "OndrixCore/Integrations/ComposioToolkit.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

JSONValue parse(const char *text)
{
    return JSONValue::parse(text);
}

} // namespace

TEST(ComposioTool, ReadsLenientlyWithDefaults)
{
    struct Case
    {
        const char *json;
        ComposioTool expected;
    };
    const JSONValue emptySchema = JSONValue::schema({}, {});
    const Case cases[] = {
        {R"({"slug":"GMAIL_FETCH_EMAILS","name":"Fetch emails","description":"Fetches.",
             "toolkit":{"slug":"gmail","name":"Gmail"},"input_parameters":{"type":"object"},
             "no_auth":true,"is_deprecated":false})",
         {"GMAIL_FETCH_EMAILS", "Fetch emails", "Fetches.", "gmail", "Gmail",
          JSONValue::object({{"type", "object"}}), true, false}},
        {R"({"slug":"S"})", {"S", "S", "", "", "", emptySchema, false, false}},
        {R"({"slug":"S","toolkit":{"slug":"gmail"}})",
         {"S", "S", "", "gmail", "gmail", emptySchema}},
        {R"({"slug":"S","toolkit":"gmail","input_parameters":null})",
         {"S", "S", "", "", "", JSONValue(), false, false}},
        {R"({"slug":"S","is_deprecated":false,"deprecated":true})",
         {"S", "S", "", "", "", emptySchema, false, false}},
        {R"({"slug":"S","is_deprecated":"yes","deprecated":true})",
         {"S", "S", "", "", "", emptySchema, false, true}},
        {R"({"slug":7,"name":["x"],"no_auth":"true"})", {"", "", "", "", "", emptySchema}},
        {R"("not an object")", {"", "", "", "", "", emptySchema}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ComposioTool::fromJSON(parse(c.json)), c.expected);
    }
}

TEST(ComposioToolkit, ReadsMetaFirstAndTruncatesTheCount)
{
    struct Case
    {
        const char *json;
        ComposioToolkit expected;
    };
    const Case cases[] = {
        {R"({"slug":"gmail","name":"Gmail","description":"top",
             "meta":{"description":"inner","logo":"https://logos.example/gmail.png","tools_count":12.9}})",
         {"gmail", "Gmail", "inner", URL::parse("https://logos.example/gmail.png"), 12}},
        {R"({"slug":"slack","description":"top","logo":"https://logos.example/s.png","tools_count":5})",
         {"slack", "slack", "top", URL::parse("https://logos.example/s.png"), std::nullopt}},
        // A logo string inside meta decides even when it is no URL.
        {R"({"slug":"x","logo":"https://logos.example/x.png","meta":{"logo":"not a url"}})",
         {"x", "x", "", std::nullopt, std::nullopt}},
        {R"({"slug":"x","logo":"https://logos.example/x.png","meta":{"logo":3}})",
         {"x", "x", "", URL::parse("https://logos.example/x.png"), std::nullopt}},
        {R"({"slug":"x","meta":{"tools_count":-2.5}})", {"x", "x", "", std::nullopt, -2}},
        {R"({"slug":"x","meta":{"tools_count":1e300}})",
         {"x", "x", "", std::nullopt, std::nullopt}},
        {R"({"slug":"x","meta":{"tools_count":"12"}})", {"x", "x", "", std::nullopt, std::nullopt}},
        {R"([1,2])", {"", "", "", std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ComposioToolkit::fromJSON(parse(c.json)), c.expected);
    }
}

TEST(ComposioConnectedAccount, ReadsAlternativesAndUpperCasesTheStatus)
{
    struct Case
    {
        const char *json;
        ComposioConnectedAccount expected;
        bool active;
    };
    const Case cases[] = {
        {R"({"id":"ca_1","toolkit":{"slug":"gmail"},"status":"active","created_at":"2025-01-02"})",
         {"ca_1", "gmail", "ACTIVE", "2025-01-02"},
         true},
        {R"({"nanoid":"n1","toolkit":"gmail","toolkit_slug":"slack","status":"Initiated"})",
         {"n1", "slack", "INITIATED", std::nullopt},
         false},
        {R"({"id":"ca_2","toolkit":{"name":"Gmail"},"appName":"notion"})",
         {"ca_2", "notion", "UNKNOWN", std::nullopt},
         false},
        {R"({"id":5,"nanoid":"n2","status":3,"created_at":1})",
         {"n2", "", "UNKNOWN", std::nullopt},
         false},
        {R"(null)", {"", "", "UNKNOWN", std::nullopt}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto account = ComposioConnectedAccount::fromJSON(parse(c.json));
        EXPECT_EQ(account, c.expected);
        EXPECT_EQ(account.isActive(), c.active);
    }
}

TEST(ComposioAuthConfig, TheBooleanDecidesWhetherAConfigurationIsEnabled)
{
    struct Case
    {
        const char *json;
        std::optional<ComposioAuthConfig> expected;
    };
    const Case cases[] = {
        {R"({"id":"a","is_disabled":false,"status":"DISABLED"})",
         ComposioAuthConfig{"a", false, true}},
        {R"({"id":"a","is_disabled":true,"status":"ENABLED"})",
         ComposioAuthConfig{"a", false, false}},
        {R"({"id":"a","status":"Disabled"})", ComposioAuthConfig{"a", false, false}},
        {R"({"id":"a","status":"ENABLED"})", ComposioAuthConfig{"a", false, true}},
        {R"({"id":"a"})", ComposioAuthConfig{"a", false, true}},
        {R"({"id":"a","is_composio_managed":true})", ComposioAuthConfig{"a", true, true}},
        {R"({"id":"a","is_composio_managed":"true"})", ComposioAuthConfig{"a", false, true}},
        {R"({"id":12})", std::nullopt},
        {R"({"name":"no id"})", std::nullopt},
        {R"("a")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ComposioAuthConfig::fromJSON(parse(c.json)), c.expected);
    }
}

TEST(ComposioConnectionRequest, ReadsTheIdAndTheSignInPage)
{
    struct Case
    {
        const char *json;
        std::string id;
        std::optional<URL> redirect;
        bool refused = false;
    };
    const Case cases[] = {
        {R"({"connected_account_id":"ca_1","id":"other","redirect_url":"https://a.example/1"})",
         "ca_1", URL::parse("https://a.example/1")},
        {R"({"id":"ca_2","redirect_uri":"https://a.example/2"})", "ca_2",
         URL::parse("https://a.example/2")},
        {R"({"connectionData":{"val":{"redirectUrl":"https://a.example/3"}}})", "",
         URL::parse("https://a.example/3")},
        {R"({"id":"ca_4"})", "ca_4", std::nullopt},
        // A redirect text that is no URL still counts as one: the reply is usable, but the link
        // is refused.
        {R"({"redirect_url":"not a url"})", "", std::nullopt, true},
        // Only web pages are handed to the browser opener.
        {R"({"id":"ca_5","redirect_url":"file:///etc/passwd"})", "ca_5", std::nullopt, true},
        {R"({"id":"ca_6","redirect_url":"ftp://a.example/x"})", "ca_6", std::nullopt, true},
        {R"({"id":"ca_7","redirect_url":"http://a.example/7"})", "ca_7",
         URL::parse("http://a.example/7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto request = ComposioClient::connectionRequest(parse(c.json));
        EXPECT_EQ(request.connectedAccountID, c.id);
        EXPECT_EQ(request.redirectURL, c.redirect);
        EXPECT_EQ(request.redirectRefused, c.refused);
    }
}

TEST(ComposioConnectionRequest, AReplyWithoutIdOrRedirectFails)
{
    for (const char *json : {R"({})", R"({"id":"","redirect_url":5})", R"([])"}) {
        SCOPED_TRACE(json);
        try {
            ComposioClient::connectionRequest(parse(json));
            ADD_FAILURE() << "no error";
        } catch (const ComposioError &error) {
            EXPECT_EQ(error,
                      ComposioError::decoding("connection response had no id or redirect URL"));
        }
    }
}

TEST(ComposioExecution, ReadsSuccessErrorAndData)
{
    struct Case
    {
        const char *json;
        bool successful;
        std::optional<std::string> error;
        JSONValue data;
    };
    const Case cases[] = {
        {R"({"data":{"n":1}})", true, std::nullopt, JSONValue::object({{"n", 1}})},
        {R"({"error":{"message":"No connected account found"}})", false,
         "No connected account found", JSONValue()},
        {R"({"successful":true,"error":"warning","data":[1]})", true, "warning",
         JSONValue::array({1})},
        {R"({"successfull":false,"data":"x"})", false, std::nullopt, "x"},
        {R"({"successful":"yes","successfull":true})", true, std::nullopt, JSONValue()},
        {R"({"error":""})", false, "", JSONValue()},
        {R"({"error":{"code":3},"data":null})", true, std::nullopt, JSONValue()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto execution = ComposioExecution::fromJSON(parse(c.json));
        EXPECT_EQ(execution.successful, c.successful);
        EXPECT_EQ(execution.error, c.error);
        EXPECT_EQ(execution.data, c.data);
    }
}

TEST(ComposioError, DescriptionsJoinTheirParts)
{
    EXPECT_EQ(ComposioError::http(401, "Bad key", "Make a new one").description(),
              "Composio error 401: Bad key Suggested fix: Make a new one");
    EXPECT_EQ(ComposioError::http(500, "", "").description(), "Composio error 500: ");
    EXPECT_EQ(ComposioError::decoding("auth config id missing").description(),
              "Unexpected Composio response: auth config id missing");
    EXPECT_EQ(ComposioError::toolFailed("It broke.").description(), "It broke.");
    EXPECT_NE(ComposioError::http(401, "a"), ComposioError::http(402, "a"));
    EXPECT_NE(ComposioError::http(401, "a", "f"), ComposioError::http(401, "a"));
}
