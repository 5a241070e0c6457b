#include "OndrixCore/Foundation/URL.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

URL url(const char *text)
{
    auto parsed = URL::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(URL());
}

} // namespace

TEST(URL, ParsesAbsoluteURLsIntoTheirParts)
{
    struct Case
    {
        const char *text;
        const char *string;
        const char *scheme;
        std::optional<std::string> host;
        std::optional<int> port;
        const char *path;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/messages", "https://api.example.com/v1/messages", "https",
         "api.example.com", std::nullopt, "/v1/messages", std::nullopt},
        {"http://127.0.0.1:11434/api/tags?x=1&y=%20", "http://127.0.0.1:11434/api/tags?x=1&y=%20",
         "http", "127.0.0.1", 11434, "/api/tags", "x=1&y=%20"},
        {"https://example.com", "https://example.com/", "https", "example.com", std::nullopt, "/",
         std::nullopt},
        {"HTTPS://example.com/a/", "https://example.com/a/", "https", "example.com", std::nullopt,
         "/a/", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        URL parsed = url(c.text);
        EXPECT_EQ(parsed.string(), c.string);
        EXPECT_EQ(parsed.scheme(), c.scheme);
        EXPECT_EQ(parsed.host(), c.host);
        EXPECT_EQ(parsed.port(), c.port);
        EXPECT_EQ(parsed.path(), c.path);
        EXPECT_EQ(parsed.query(), c.query);
    }
}

TEST(URL, RefusesTextThatIsNotAnAbsoluteURL)
{
    for (const char *text : {"", "api.example.com/v1", "/v1/messages", "not a url", "http://",
                             "https://exa mple.com/", "http://host:99999/"}) {
        EXPECT_FALSE(URL::parse(text).has_value()) << text;
    }
}

TEST(URL, AppendsPathComponentsWithExactlyOneSlash)
{
    struct Case
    {
        const char *base;
        const char *component;
        const char *expected;
    };
    const Case cases[] = {
        {"https://h/v1", "models", "https://h/v1/models"},
        {"https://h/v1/", "models", "https://h/v1/models"},
        {"https://h/v1", "/models", "https://h/v1/models"},
        {"https://h/v1/", "/models", "https://h/v1/models"},
        {"https://h", "tools", "https://h/tools"},
        {"https://h/v3", "tools/execute/GMAIL_SEND", "https://h/v3/tools/execute/GMAIL_SEND"},
        {"https://h/v1", "a b?#%é", "https://h/v1/a%20b%3F%23%25%C3%A9"},
        {"https://h/v1?x=1", "m", "https://h/v1/m?x=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.component);
        EXPECT_EQ(url(c.base).appendingPathComponent(c.component).string(), c.expected);
    }
}

TEST(URL, AppendsASegmentWithItsSlashesEncoded)
{
    EXPECT_EQ(url("https://h/connected_accounts").appendingPathSegment("ca/1 2").string(),
              "https://h/connected_accounts/ca%2F1%202");
    EXPECT_EQ(url("https://h/a/").appendingPathSegment("id").string(), "https://h/a/id");
    EXPECT_EQ(url("https://h/a/b").appendingPathSegment("..").string(), "https://h/a/b/%2E%2E");
    EXPECT_EQ(url("https://h/a/b").appendingPathSegment(".").string(), "https://h/a/b/%2E");
    EXPECT_EQ(url("https://h/a").appendingPathSegment("...").string(), "https://h/a/...");
}

TEST(URL, AppendsQueryItemsEncodedStrictly)
{
    EXPECT_EQ(url("https://h/tools")
                  .withQueryItems({{"toolkit_slug", "gmail"}, {"q", "a b&c=d/é+?"}})
                  .string(),
              "https://h/tools?toolkit_slug=gmail&q=a%20b%26c%3Dd%2F%C3%A9%2B%3F");
    EXPECT_EQ(url("https://h/t?limit=5").withQueryItems({{"cursor", "x"}}).string(),
              "https://h/t?limit=5&cursor=x");
    EXPECT_EQ(url("https://h/t").withQueryItems({{"empty", ""}}).string(), "https://h/t?empty=");
    EXPECT_EQ(url("https://h/t").withQueryItems({}), url("https://h/t"));
}

TEST(URL, PercentEncodeKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode(" !*'();:@&=+$,/?#[]%"),
              "%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25");
    EXPECT_EQ(percentEncode("é\n"), "%C3%A9%0A");
    EXPECT_EQ(percentEncode(""), "");
}

TEST(URL, EqualityComparesTheNormalisedText)
{
    EXPECT_EQ(url("HTTPS://example.com"), url("https://example.com/"));
    EXPECT_NE(url("https://example.com/a"), url("https://example.com/b"));
}
