#pragma once
// The client-side web tools (search and page reading) for models whose provider offers no web
// tools of its own, and the text functions they share. Pure functions; thread-safe.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Foundation/HTTPTransport.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ondrix {

struct SearchResult
{
    std::string title;
    std::string url;
    std::string snippet;

    bool operator==(const SearchResult &) const = default;
};

namespace WebTools {

// The names of the two tools: hidden from models that have server-side web tools.
const std::set<std::string> &names();

// [web_search, web_fetch], in that order, over the shared transport.
std::vector<std::shared_ptr<AgentTool>> make(std::shared_ptr<HTTPTransport> transport);

// The results of a search results page, in page order; sponsored results are dropped and
// redirect links unwrapped.
std::vector<SearchResult> parseDuckDuckGo(const std::string &html);

// The readable text of an HTML page: head, scripts, styles and drawings removed, block ends
// on their own lines, blanks collapsed.
std::string textFromHTML(const std::string &html);

// Replaces the eight common entities, "&amp;" last so double encoding is undone only once.
std::string decodeEntities(const std::string &text);

// The user agent both tools present.
extern const char *const kUserAgent;

} // namespace WebTools

} // namespace ondrix
