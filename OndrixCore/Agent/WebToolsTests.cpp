/*
 * Exercises the web tools at two levels: the text functions are called directly on strings and a
 * saved results page, and the tools run through the real transport against a loopback server. The
 * fixture registers its routes in SetUp, so each server test starts with its own server and
 * request log. Handlers choose their answer from the path or the query, which lets one search
 * address serve results, an empty page, a 503 or a megabyte of malformed markup. The same large
 * pages are read twice, once to the end and once with a stop requested on arrival, to cover both
 * the one-pass reading and its cancellation.
 */
#include "OndrixCore/Agent/WebFetchTool.h"
#include "OndrixCore/Agent/WebSearchTool.h"
#include "OndrixCore/Agent/WebTools.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/TransportError.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>
#include <vector>

using namespace ondrix;
using ondrix::test::LoopbackServer;

namespace {

// Gives an empty string for output without content, so a comparison fails with a readable message
// where front() on an empty container would be undefined behaviour. Only the first content item is
// looked at.
std::string textOf(const ToolOutput &output)
{
    return output.content.empty() ? std::string() : output.content.front().text;
}

// Real HTML that nobody here wrote: Python's documentation as Debian ships it.
const std::filesystem::path kPythonDocs = "/usr/share/doc/python3/html";

// The count is of pieces, not bytes: repeated("<br", 4000) is 12000 bytes long.
std::string repeated(const std::string &piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::string resultsPage()
{
    return test::readFile(std::filesystem::path(ONDRIX_FIXTURES_DIR) / "web" /
                          "duckduckgo_results.html");
}

// Pages of about a megabyte on which a pattern that rescans the rest of the page from every
// candidate never finishes: unclosed elements, tags without an end, results without snippets.
constexpr size_t kHostileBytes = 1 << 20;

// One route with the page it serves and the exact text expected from it, so that a new page needs
// only a new entry in hostilePages().
struct HostilePage
{
    const char *path;
    // Sized by dividing kHostileBytes by the length of the piece: "<script>x" has 9 bytes, so
    // 1048576 / 9 gives 116508 copies.
    std::string body;
    // Each expected text is 12000 characters before the marker: 6000 times "x ", 6000 times "<p"
    // or 4000 times "<br". An unclosed script keeps its content and its tag becomes a blank, while
    // a tag that never ends stays as plain text.
    std::string text; // what web_fetch returns for it
};

// Returns a reference to one static vector. The route handlers in SetUp keep references to its
// elements, which would dangle if this returned a copy or if the vector were changed later.
const std::vector<HostilePage> &hostilePages()
{
    static const std::vector<HostilePage> pages = {
        {"/hostile/script", repeated("<script>x", kHostileBytes / 9),
         repeated("x ", 6000) + "\n\n[Truncated]"},
        {"/hostile/tag", repeated("<p", kHostileBytes / 2),
         repeated("<p", 6000) + "\n\n[Truncated]"},
        {"/hostile/break", repeated("<br", kHostileBytes / 3),
         repeated("<br", 4000) + "\n\n[Truncated]"},
    };
    return pages;
}

// Result links that are complete but have no snippet anywhere after them, so looking for a snippet
// from every link would scan the rest of the page each time, about 11650 times over.
std::string resultsWithoutSnippets()
{
    return repeated(
        "<div class=\"result\"><a class=\"result__a\" href=\"https://example.com/page\">"
        "Title</a></div>\n",
        kHostileBytes / 90);
}

// The real transport, and a stop requested as soon as each response has arrived: whatever the
// tool does with the page afterwards happens after the user asked to stop.
class StopOnArrival final : public HTTPTransport
{
public:
    // The stop comes after the inner send has returned, so the request itself completes and a
    // Cancelled seen by the test must come from the work done on the page.
    HTTPResponse send(const HTTPRequest &request, std::stop_token stop) override
    {
        auto response = m_inner.send(request, stop);
        source.request_stop();
        return response;
    }

    // Passes straight through without requesting a stop; only send() triggers one.
    HTTPLineStream streamLines(const HTTPRequest &request, std::stop_token stop) override
    {
        return m_inner.streamLines(request, stop);
    }

    // Public because the test must hand this source's token to the tool; with a token from another
    // source, the request made in send() would never reach the tool. A stop cannot be withdrawn,
    // so an instance serves one run.
    std::stop_source source;

private:
    URLSessionTransport m_inner;
};

} // namespace

TEST(WebTools, ParsesResultsSkippingAdsAndUnwrappingRedirects)
{
    const auto results = WebTools::parseDuckDuckGo(resultsPage());
    // The saved page holds more results than the search tool lists, which lets the later search
    // test see the cut from 12 to 8.
    ASSERT_EQ(results.size(), 12u);
    EXPECT_EQ(results[0].title, "Example Docs &lt; guide") << "entities are decoded once";
    EXPECT_EQ(results[0].url, "https://example.org/docs?page=1&lang=en");
    EXPECT_EQ(results[0].snippet, "The <b> official \"docs\" 'here' now");
    // Having a "uddg" parameter is not enough to be unwrapped: this link has the form of a
    // redirect but sits on another host, so its address stays as it is.
    EXPECT_EQ(results[1].url,
              "https://other.example.com/l/?uddg=https%3A%2F%2Fnot-unwrapped.example");
    EXPECT_EQ(results[2].title, "Result 3");
    EXPECT_EQ(results[2].snippet, "Snippet number\n3");
    // A page without any result markup gives an empty list, not an exception.
    EXPECT_TRUE(WebTools::parseDuckDuckGo("<html>blocked</html>").empty());
}

TEST(WebTools, ParsesOddMarkupAsTheResultExpressionDoes)
{
    // A link whose quoted value holds ">", and a second href with an empty value that the
    // expression passes over for the first one.
    const auto inside = WebTools::parseDuckDuckGo(
        "<a class=\"result__a\" data-x=\"1\" href=\"https://one.example/?q=a>b\">One</a>"
        "<a class=\"result__snippet\">First</a>");
    EXPECT_EQ(inside, (std::vector<SearchResult>{{"One", "https://one.example/?q=a>b", "First"}}));
    const auto twice = WebTools::parseDuckDuckGo(
        "<a class=\"result__a\" href=\"https://two.example/\" href=\"\">Two</a> "
        "<a class=\"result__snippet\">Second</a>");
    EXPECT_EQ(twice, (std::vector<SearchResult>{{"Two", "https://two.example/", "Second"}}));
}

TEST(WebTools, DecodesTheEightEntitiesAmpersandLast)
{
    // "&amp;lt;" must end as "&lt;". Were "&amp;" replaced first, it would become "&lt;" early and
    // then "<". "&copy;" is not among the eight and stays untouched.
    EXPECT_EQ(WebTools::decodeEntities("&nbsp;&lt;&gt;&quot;&#39;&#x27;&apos;&amp;&amp;lt;&copy;"),
              " <>\"'''&&lt;&copy;");
}

TEST(WebTools, HTMLToTextDropsInvisibleElementsAndBreaksBlocks)
{
    // Mixes upper and lower case in tag names, puts a tag inside a script string, and places CR,
    // LF and tab between blocks. The script must go as a whole, since removing only its tags would
    // leave its code in the text.
    const std::string html = "<HTML><Head><title>T</title></head><body>"
                             "<script type='x'>var a = '<p>';</script><STYLE>p{}</STYLE>"
                             "<noscript>no</noscript><svg><text>drawn</text></svg>"
                             "<p>First   para</p><p>Second<br/>line</p>\r\n\t<div> x &amp; y </div>"
                             "<ul><li>one</li><li>two</li></ul><h2>Head</h2>tail</body></HTML>";
    EXPECT_EQ(WebTools::textFromHTML(html),
              "First para\nSecond\nline\nx & y\none\ntwo\nHead\ntail");
}

class WebToolsAgainstServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The query picks the answer, so tests select a case by what they search for; any other
        // query gets the saved results page.
        server.get("/html/", [](const httplib::Request &request, httplib::Response &response) {
            const auto query = request.get_param_value("q");
            if (query == "fail")
                response.status = 503;
            else if (query == "hostile")
                response.set_content(resultsWithoutSnippets(), "text/html");
            else if (query == "nothing")
                response.set_content("<html><body>No results.</body></html>", "text/html");
            else
                response.set_content(resultsPage(), "text/html; charset=utf-8");
        });
        // The part of the path after /docs/ is taken as a file below the installed documentation,
        // so these tests depend on that directory being present on the machine.
        server.get("/docs/(.*)", [](const httplib::Request &request, httplib::Response &response) {
            const auto file = kPythonDocs / request.matches[1].str();
            response.set_content(test::readFile(file), "text/html");
        });
        // Declared as plain text although the body is HTML, so only a look at the content can show
        // that it needs converting.
        server.get("/plain", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("<!doctype x><HTML><p>Shouted</p></HTML>", "text/plain");
        });
        // The reverse case: the body contains a tag, but the page must come back unchanged.
        server.get("/json", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("{\"a\": \"<b>\"}", "application/json");
        });
        // "é" takes two bytes in UTF-8 but is one character, so a limit counted in bytes would cut
        // this page at half the intended length.
        server.get("/long", [](const httplib::Request &request, httplib::Response &response) {
            const auto count = std::stoul(request.get_param_value("n"));
            std::string body;
            for (size_t i = 0; i < count; ++i)
                body += "é";
            response.set_content(body, "text/plain; charset=utf-8");
        });
        // One byte over the limit, the smallest page that must be refused.
        server.get("/huge", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string(WebFetchTool::kMaxPageBytes + 1, 'a'), "text/plain");
        });
        for (const auto &page : hostilePages()) {
            // Captures the element by reference, which is valid because hostilePages() returns a
            // static vector.
            server.get(page.path, [&page](const httplib::Request &, httplib::Response &response) {
                response.set_content(page.body, "text/html");
            });
        }
        server.get("/missing", [](const httplib::Request &, httplib::Response &response) {
            response.status = 404;
            response.set_content("<html>Not here</html>", "text/html");
        });
        server.start();
    }

    ToolOutput fetch(const std::string &url)
    {
        // Builds a fresh tool for each call over the shared transport, with a default context and
        // therefore no stop request.
        return WebFetchTool(transport).run(JSONValue::object({{"url", url}}), {});
    }

    LoopbackServer server;
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
};

TEST_F(WebToolsAgainstServer, SearchListsTheFirstEightResultsAndSendsTheQueryEncoded)
{
    WebSearchTool search(transport, server.baseURL() + "/html/");
    const auto output = search.run(JSONValue::object({{"query", "a b&c"}}), {});
    EXPECT_FALSE(output.isError);
    const auto text = textOf(output);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // text starts with this prefix.
    EXPECT_EQ(text.rfind("1. Example Docs &lt; guide\n   https://example.org/docs?page=1&lang=en\n"
                         "   The <b> official \"docs\" 'here' now\n2. Other host\n",
                         0),
              0u)
        << text;
    // Ending at number 8 shows that the remaining four results of the page are left out.
    EXPECT_TRUE(
        text.ends_with("\n8. Result 8\n   https://site8.example.com/page\n   Snippet number\n8"))
        << text;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The "&" must be sent as %26; left bare, it would end the parameter, and the server would see
    // the query "a b" plus a second parameter "c".
    EXPECT_EQ(requests[0].target, "/html/?q=a%20b%26c");
    EXPECT_EQ(requests[0].header("user-agent"), WebTools::kUserAgent);
}

TEST_F(WebToolsAgainstServer, SearchReportsRefusalsAndEmptyPages)
{
    WebSearchTool search(transport, server.baseURL() + "/html/");
    struct Case
    {
        JSONValue input;
        std::string text;
        bool isError;
    };
    // An absent, an empty and a non-string query are refused alike. Finding nothing is an ordinary
    // answer, so only the last case has isError false.
    const Case cases[] = {
        {JSONValue::object({}), "Missing query.", true},
        {JSONValue::object({{"query", ""}}), "Missing query.", true},
        {JSONValue::object({{"query", 3}}), "Missing query.", true},
        {JSONValue::object({{"query", "fail"}}), "Search failed (HTTP 503).", true},
        {JSONValue::object({{"query", "nothing"}}), "No results for \"nothing\".", false},
    };
    for (const auto &c : cases) {
        const auto output = search.run(c.input, {});
        EXPECT_EQ(textOf(output), c.text) << c.input.jsonString();
        EXPECT_EQ(output.isError, c.isError) << c.input.jsonString();
    }
}

TEST_F(WebToolsAgainstServer, FetchReadsRealDocumentationPages)
{
    const auto about = textOf(fetch(server.baseURL() + "/docs/about.html"));
    // The blank before the comma belongs to the expected text.
    EXPECT_NE(
        about.find("These documents are generated from reStructuredText sources by Sphinx , a\n"),
        std::string::npos)
        << about;
    EXPECT_NE(about.find("\nMany thanks go to:\n"), std::string::npos);
    for (const char *hidden : {"<", "@media", "full-width-table", "&#8212;"})
        EXPECT_EQ(about.find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(about.find("\n\n"), std::string::npos) << "blank lines collapse";

    const auto json = textOf(fetch(server.baseURL() + "/docs/library/json.html"));
    EXPECT_TRUE(json.ends_with("\n\n[Truncated]"));
    // The count is 12000 characters of the page, two line feeds and the 11 characters of the
    // marker, 12013 in all.
    EXPECT_EQ(graphemeCount(json), 12000u + 2 + std::string("[Truncated]").size());
    EXPECT_NE(json.find("JSON encoder and decoder"), std::string::npos);
}

TEST_F(WebToolsAgainstServer, FetchDecidesHTMLByTypeOrContent)
{
    EXPECT_EQ(textOf(fetch(server.baseURL() + "/plain")), "Shouted");
    EXPECT_EQ(textOf(fetch(server.baseURL() + "/json")), "{\"a\": \"<b>\"}");
}

TEST_F(WebToolsAgainstServer, FetchCutsAfter12000Characters)
{
    // Exactly 12000 characters pass uncut and without a marker; one more brings the cut and the
    // marker.
    EXPECT_EQ(textOf(fetch(server.baseURL() + "/long?n=12000")), repeated("é", 12000));
    EXPECT_EQ(textOf(fetch(server.baseURL() + "/long?n=12001")),
              repeated("é", 12000) + "\n\n[Truncated]");
}

TEST_F(WebToolsAgainstServer, FetchRefusalsAndFailures)
{
    struct Case
    {
        JSONValue input;
        std::string text;
    };
    // Every case here is an error, so the table has no isError column. An address without a scheme
    // and schemes other than http and https get the same refusal, while a 404 reports its status
    // and not the page's own text.
    const Case cases[] = {
        {JSONValue::object({}), "Give a full http(s) URL."},
        {JSONValue::object({{"url", "example.com/page"}}), "Give a full http(s) URL."},
        {JSONValue::object({{"url", "ftp://example.com/file"}}), "Give a full http(s) URL."},
        {JSONValue::object({{"url", "file:///etc/passwd"}}), "Give a full http(s) URL."},
        {JSONValue::object({{"url", server.baseURL() + "/missing"}}),
         "Couldn't read the page (HTTP 404)."},
        {JSONValue::object({{"url", server.baseURL() + "/huge"}}),
         "Couldn't read the page: it is larger than 10 MB."},
    };
    for (const auto &c : cases) {
        const auto output = WebFetchTool(transport).run(c.input, {});
        EXPECT_EQ(textOf(output), c.text) << c.input.jsonString();
        EXPECT_TRUE(output.isError);
    }
    // An upper-case scheme is accepted; the plain-HTTP server then fails the TLS handshake,
    // which reaches the caller as a transport error rather than a refusal.
    const auto secure = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/plain";
    EXPECT_THROW(fetch(secure), TransportError);
}

TEST_F(WebToolsAgainstServer, HostilePagesAreReadInOnePass)
{
    for (const auto &page : hostilePages())
        EXPECT_EQ(textOf(fetch(server.baseURL() + page.path)), page.text) << page.path;

    WebSearchTool search(transport, server.baseURL() + "/html/");
    // A link without a snippet does not count as a result, so a page full of them is reported as
    // empty.
    EXPECT_EQ(textOf(search.run(JSONValue::object({{"query", "hostile"}}), {})),
              "No results for \"hostile\".");
}

TEST_F(WebToolsAgainstServer, AStopEndsTheReadingOfAHostilePage)
{
    for (const auto &page : hostilePages()) {
        // A new transport for each page, because its stop source stays stopped after the first
        // response.
        auto stopping = std::make_shared<StopOnArrival>();
        const auto input = JSONValue::object({{"url", server.baseURL() + page.path}});
        EXPECT_THROW(
            WebFetchTool(stopping).run(input, {std::nullopt, false, stopping->source.get_token()}),
            Cancelled)
            << page.path;
    }

    auto stopping = std::make_shared<StopOnArrival>();
    WebSearchTool search(stopping, server.baseURL() + "/html/");
    EXPECT_THROW(search.run(JSONValue::object({{"query", "hostile"}}),
                            {std::nullopt, false, stopping->source.get_token()}),
                 Cancelled);
}

TEST(WebTools, MakeGivesSearchThenFetch)
{
    const auto tools = WebTools::make(std::make_shared<URLSessionTransport>());
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0]->name(), "web_search");
    EXPECT_EQ(tools[1]->name(), "web_fetch");
    // The set must match the names the tools report themselves, since it is what decides which
    // tools are hidden from a model.
    EXPECT_EQ(WebTools::names(), (std::set<std::string>{"web_search", "web_fetch"}));
    for (const auto &tool : tools) {
        EXPECT_EQ(tool->risk(), ToolRisk::readOnly);
        EXPECT_FALSE(tool->wireDefinition());
    }
}
