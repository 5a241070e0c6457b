/*
 * Runs `OndrixURL::parse` over two tables, one of links that must be read, with the exact host and
 * text expected, and one of strings that must be refused.
 */
#include "OndrixApp/Services/OndrixURL.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(OndrixURL, ReadsHostAndFirstQueryTextExactlyAsWritten)
{
    // The query is split before it is decoded, so "a%26b%3Dc" stays one item and gives "a&b=c".
    // User, port and path are dropped: "user@task:8080/path" leaves "task".
    const struct
    {
        const char *url;
        std::optional<std::string> host;
        std::optional<std::string> text;
    } cases[] = {
        {"ondrix://ask?q=What%20is%20on%20my%20screen%3F", "ask", "What is on my screen?"},
        {"ondrix://Ask?q=hi", "Ask", "hi"},
        {"ondrix://task?x=1&q=a+b", "task", "a+b"},
        {"ondrix://ask?q=a%26b%3Dc", "ask", "a&b=c"},
        {"ondrix://ask?q=caf%C3%A9#part", "ask", "caf\u00E9"},
        {"ondrix://ask?q=first&q=second", "ask", "first"},
        {"ondrix://ask?q=", "ask", ""},
        {"ondrix://ask", "ask", std::nullopt},
        {"ondrix://ask?", "ask", std::nullopt},
        // A first "q" without "=" has no value, whatever follows.
        {"ondrix://ask?q&q=later", "ask", std::nullopt},
        {"ondrix://ask?Q=upper", "ask", std::nullopt},
        // A malformed escape, or bytes that are no text, make the whole query unreadable.
        {"ondrix://ask?q=%zz", "ask", std::nullopt},
        {"ondrix://ask?q=fine&x=%2", "ask", std::nullopt},
        {"ondrix://ask?q=%FF", "ask", std::nullopt},
        {"ondrix://user@task:8080/path?q=hi", "task", "hi"},
        {"ondrix:?q=no%20host", std::nullopt, "no host"},
        {"ondrix:///path?q=x", std::nullopt, "x"},
        {"ondrix://", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<OndrixURL> url = OndrixURL::parse(c.url);
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->text, c.text) << c.url;
    }
}

TEST(OndrixURL, OnlyTheExactSchemeIsOurs)
{
    // "ask?q=hi", "" and "ondrix" have no colon, "://ask" has nothing before it, and the others
    // name a different scheme, if only by case.
    for (const char *url : {"ONDRIX://ask?q=hi", "Ondrix://ask", "ondrixx://ask", "http://ask",
                            "ask?q=hi", "://ask", "", "ondrix"})
        EXPECT_EQ(OndrixURL::parse(url), std::nullopt) << url;
}
