/*
 * Runs one web search: it sends the query to the results page, has WebTools parse the HTML and
 * returns the hits as numbered text. A missing query, an HTTP failure and an empty result come
 * back as text, while a bad base address and transport errors are thrown.
 */
#include "OndrixCore/Agent/WebSearchTool.h"

#include "OndrixCore/Agent/WebTools.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Foundation/UTF8.h"

namespace ondrix {

WebSearchTool::WebSearchTool(std::shared_ptr<HTTPTransport> transport, std::string baseURL)
    : m_transport(std::move(transport)), m_baseURL(std::move(baseURL))
{}

std::string WebSearchTool::description() const
{
    return "Search the web. Returns titles, links and snippets. Use web_fetch to read a result in "
           "full.";
}

JSONValue WebSearchTool::inputSchema() const
{
    return JSONValue::schema({{"query", JSONValue::prop("string", "What to search for")}},
                             {"query"});
}

ToolOutput WebSearchTool::run(const JSONValue &input, const ToolContext &context)
{
    const auto query = input.string("query");
    if (!query || query->empty())
        return ToolOutput::text("Missing query.", true);

    // Parsed on each run, so a bad address surfaces at the first search and not at construction.
    const auto base = URL::parse(m_baseURL);
    if (!base)
        throw Error("The search address is not a valid URL: " + m_baseURL);
    HTTPRequest request;
    request.method = "GET";
    request.url = base->withQueryItems({{"q", *query}});
    request.headers = {{"user-agent", WebTools::kUserAgent}};
    request.timeoutSeconds = 20;
    const auto response = m_transport->send(request, context.stop);
    // Only 200 is accepted; even another 2xx status counts as a failed search.
    if (response.statusCode != 200)
        return ToolOutput::text("Search failed (HTTP " + std::to_string(response.statusCode) + ").",
                                true);

    const auto results = WebTools::parseDuckDuckGo(decodeUTF8Lossy(response.body), context.stop);
    // Finding nothing is an ordinary answer, so the error flag is not passed.
    if (results.empty())
        return ToolOutput::text("No results for \"" + *query + "\".");
    std::string text;
    // At most eight hits are listed, the first as "1. title" with link and snippet on indented
    // lines below.
    for (size_t i = 0; i < results.size() && i < 8; ++i) {
        if (i > 0)
            text += "\n";
        text += std::to_string(i + 1) + ". " + results[i].title + "\n   " + results[i].url +
                "\n   " + results[i].snippet;
    }
    return ToolOutput::text(text);
}

} // namespace ondrix
