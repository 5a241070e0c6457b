/*
 * Checks where BaseURLResolver sends each service and provider, and which addresses may carry a
 * key. Most tests build resolvers from a made-up environment map and a custom URL held by the
 * fixture, so they do not depend on the variables of the machine they run on. The last test is the
 * exception: it sets real process variables and reads them back through currentEnvironment().
 * Addresses are only parsed and compared; no request is sent.
 */
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Engine/BaseURLResolver.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

class BaseURLResolverTest : public ::testing::Test
{
protected:
    // Resolvers made here share the fixture's customURL, so a later set() reaches those that
    // already exist.
    BaseURLResolver resolver(BaseURLResolver::Environment environment = {})
    {
        return BaseURLResolver(std::move(environment), customURL);
    }

    std::shared_ptr<LockedValue<std::string>> customURL =
        std::make_shared<LockedValue<std::string>>("");
};

TEST_F(BaseURLResolverTest, ServiceAddressesFollowTheirVariablesWhenTheyAreURLs)
{
    const auto defaults = resolver();
    EXPECT_EQ(defaults.messagesBaseURL(), *URL::parse(Provider::anthropic().baseURL));
    // Only the path is compared, which leaves the host of the default address unchecked here.
    EXPECT_EQ(defaults.integrationBaseURL().path(), "/api/v3");
    EXPECT_EQ(defaults.localBaseURL(), OllamaModels::defaultBaseURL());

    const auto overridden = resolver({{"ONDRIX_ANTHROPIC_BASE_URL", "http://127.0.0.1:9001"},
                                      {"ONDRIX_COMPOSIO_BASE_URL", "http://127.0.0.1:9002/api/v3"},
                                      {"ONDRIX_LOCAL_BASE_URL", "http://127.0.0.1:9003"}});
    EXPECT_EQ(overridden.messagesBaseURL(), *URL::parse("http://127.0.0.1:9001"));
    EXPECT_EQ(overridden.integrationBaseURL(), *URL::parse("http://127.0.0.1:9002/api/v3"));
    EXPECT_EQ(overridden.localBaseURL(), *URL::parse("http://127.0.0.1:9003"));

    // An empty value, plain words and a host with a port but no scheme are three ways of not being
    // a URL. Each must give the default address, not an error or an empty URL.
    const auto notURLs = resolver({{"ONDRIX_ANTHROPIC_BASE_URL", ""},
                                   {"ONDRIX_COMPOSIO_BASE_URL", "no scheme here"},
                                   {"ONDRIX_LOCAL_BASE_URL", "127.0.0.1:11434"}});
    EXPECT_EQ(notURLs.messagesBaseURL(), defaults.messagesBaseURL());
    EXPECT_EQ(notURLs.integrationBaseURL(), defaults.integrationBaseURL());
    EXPECT_EQ(notURLs.localBaseURL(), defaults.localBaseURL());
}

TEST_F(BaseURLResolverTest, ProviderAddresses)
{
    // What the custom row falls back to when neither the variable nor the settings give a usable
    // address.
    const URL customDefault = *URL::parse(Provider::custom().baseURL);
    struct Case
    {
        const char *what;
        BaseURLResolver::Environment environment;
        std::string customURL;
        const Provider &provider;
        std::string expected;
    };
    // The rows cover the order of the sources (variable, then settings, then the row's own
    // address) and the limits of each: a variable counts only for the provider whose id it
    // carries, and the settings only for the custom provider. Where two sources compete they use
    // different ports, as 7007 and 7008 do, so the result shows which one won.
    const Case cases[] = {
        {"row default", {}, "", Provider::openAI(), Provider::openAI().baseURL},
        {"variable named after the id",
         {{"ONDRIX_OPENAI_BASE_URL", "http://127.0.0.1:7001/v1"}},
         "",
         Provider::openAI(),
         "http://127.0.0.1:7001/v1"},
        {"multi-letter id upper-cased",
         {{"ONDRIX_OPENROUTER_BASE_URL", "http://127.0.0.1:7002/api/v1"}},
         "",
         Provider::openRouter(),
         "http://127.0.0.1:7002/api/v1"},
        {"empty variable ignored",
         {{"ONDRIX_OPENAI_BASE_URL", ""}},
         "",
         Provider::openAI(),
         Provider::openAI().baseURL},
        {"another provider's variable ignored",
         {{"ONDRIX_GROQ_BASE_URL", "http://127.0.0.1:7003"}},
         "",
         Provider::openAI(),
         Provider::openAI().baseURL},
        {"custom URL from the settings",
         {},
         "http://127.0.0.1:7004/v1",
         Provider::custom(),
         "http://127.0.0.1:7004/v1"},
        {"custom URL trimmed of spaces and tabs",
         {},
         " \thttp://127.0.0.1:7005/v1 \t",
         Provider::custom(),
         "http://127.0.0.1:7005/v1"},
        {"custom URL without a scheme",
         {},
         "127.0.0.1:7006/v1",
         Provider::custom(),
         customDefault.string()},
        {"custom URL of spaces", {}, "   ", Provider::custom(), customDefault.string()},
        {"variable beats the settings",
         {{"ONDRIX_CUSTOM_BASE_URL", "http://127.0.0.1:7007/v1"}},
         "http://127.0.0.1:7008/v1",
         Provider::custom(),
         "http://127.0.0.1:7007/v1"},
        {"custom URL only for the custom row",
         {},
         "http://127.0.0.1:7009/v1",
         Provider::groq(),
         Provider::groq().baseURL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, including the empty ones, so that no case sees the custom URL of the
        // one before.
        customURL->set(c.customURL);
        EXPECT_EQ(resolver(c.environment).providerBaseURL(c.provider), *URL::parse(c.expected));
    }
}

TEST_F(BaseURLResolverTest, AnEditedCustomURLAppliesToTheNextResolution)
{
    // One resolver serves both checks; building a new one after each set() would not show that the
    // value is read on every call.
    const auto resolve = resolver();
    customURL->set("http://127.0.0.1:7100/v1");
    EXPECT_EQ(resolve.providerBaseURL(Provider::custom()), *URL::parse("http://127.0.0.1:7100/v1"));
    customURL->set("http://127.0.0.1:7200/v1");
    EXPECT_EQ(resolve.providerBaseURL(Provider::custom()), *URL::parse("http://127.0.0.1:7200/v1"));
}

TEST(BaseURLResolverKeys, AKeyTravelsOverHTTPSOrToALoopbackAddressOnly)
{
    struct Case
    {
        const char *url;
        bool mayCarryKey;
    };
    const Case cases[] = {
        {"https://api.openai.com/v1", true},
        {"https://192.0.2.1:8443/v1", true},
        {"HTTPS://example.com", true},
        {"http://127.0.0.1:1234/v1", true},
        {"http://127.255.3.4/v1", true},
        {"http://localhost:1234/v1", true},
        {"http://LocalHost/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://192.0.2.1/v1", false},
        {"http://10.0.0.2:1234/v1", false},
        {"http://128.0.0.1/v1", false},
        {"http://0.0.0.0:1234/v1", false},
        {"http://api.openai.com/v1", false},
        {"http://localhost.example.com/v1", false},
        {"http://127.0.0.1.example.com/v1", false},
        {"http://127.0.0.1@192.0.2.1/v1", false},
        {"http://[::ffff:127.0.0.1]/v1", false},
        {"http://[fe80::1]/v1", false},
        {"ftp://127.0.0.1/v1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<URL> url = URL::parse(c.url);
        // Stops the test if the URL does not parse, because the next line dereferences it.
        ASSERT_TRUE(url);
        EXPECT_EQ(mayCarryKey(*url), c.mayCarryKey);
    }
}

TEST_F(BaseURLResolverTest, AKeyedAddressIsRefusedWhereverTheAddressComesFrom)
{
    // From the settings and from a variable alike.
    customURL->set("http://192.0.2.1/v1");
    EXPECT_THROW(resolver().providerBaseURLForKey(Provider::custom()), UnsafeKeyAddress);
    // The same address is still returned when no key is involved; only the keyed call refuses it.
    EXPECT_EQ(resolver().providerBaseURL(Provider::custom()), *URL::parse("http://192.0.2.1/v1"));
    const auto overridden = resolver({{"ONDRIX_GROQ_BASE_URL", "http://192.0.2.1:7001"}});
    try {
        overridden.providerBaseURLForKey(Provider::groq());
        // Reached only when nothing was thrown; without it a missing refusal would pass unnoticed.
        ADD_FAILURE() << "not refused";
    } catch (const UnsafeKeyAddress &error) {
        EXPECT_EQ(error.description(),
                  "Ondrix won't send your Groq key to 192.0.2.1 over plain http, where anyone on "
                  "the way could read it. ONDRIX_GROQ_BASE_URL sets that address: make it an "
                  "https:// base URL, or http only to this computer (localhost, 127.0.0.1 or "
                  "[::1]).");
    }
    // The variable is named only where it set the address: the custom provider's address
    // typed into the settings is the one refused.
    try {
        // The variable is present but empty, so the lookup falls through to the custom URL set at
        // the top of this test, and the message must leave the variable out.
        resolver({{"ONDRIX_CUSTOM_BASE_URL", ""}}).providerBaseURLForKey(Provider::custom());
        ADD_FAILURE() << "not refused";
    } catch (const UnsafeKeyAddress &error) {
        EXPECT_EQ(error.description(),
                  "Ondrix won't send your Custom (OpenAI-compatible) key to 192.0.2.1 over plain "
                  "http, where anyone on the way could read it. Use an https:// base URL, or http "
                  "only to this computer (localhost, 127.0.0.1 or [::1]).");
    }
    // The rows' own addresses are https.
    for (const Provider &provider : Provider::all()) {
        SCOPED_TRACE(provider.id);
        // Clears the refused address set above, which would otherwise make the custom provider
        // throw in this loop.
        customURL->set("");
        EXPECT_EQ(resolver().providerBaseURLForKey(provider), resolver().providerBaseURL(provider));
    }
}

TEST(BaseURLResolverEnvironment, SnapshotsTheBaseURLVariablesOnly)
{
    test::ScopedEnv set("ONDRIX_MISTRAL_BASE_URL", "http://127.0.0.1:7300");
    test::ScopedEnv empty("ONDRIX_GEMINI_BASE_URL", "");
    test::ScopedEnv key("ONDRIX_SECRET_THING", "not a URL variable");
    // The snapshot also holds whatever other base-URL variables the process has, so the checks
    // look up single names and do not compare the whole map.
    const auto environment = BaseURLResolver::currentEnvironment();
    EXPECT_EQ(environment.at("ONDRIX_MISTRAL_BASE_URL"), "http://127.0.0.1:7300");
    // Empty values are kept in the snapshot; it is the later lookup that passes over them.
    EXPECT_EQ(environment.at("ONDRIX_GEMINI_BASE_URL"), "");
    EXPECT_FALSE(environment.contains("ONDRIX_SECRET_THING"));
}

} // namespace
} // namespace ondrix
