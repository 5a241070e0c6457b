#pragma once
// The client-side web tools (search and page reading) for models whose provider offers no web
// tools of its own, and the text functions they share. Pure functions; thread-safe. Pages come
// from anywhere: the text functions run in time linear in the page and stop on request.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Foundation/HTTPTransport.h"

#include <memory>
#include <set>
#include <stop_token>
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
// redirect links unwrapped. Takes time linear in the page; throws Cancelled once `stop` is
// requested.
std::vector<SearchResult> parseDuckDuckGo(const std::string &html, std::stop_token stop = {});

// The readable text of an HTML page: head, scripts, styles and drawings removed, block ends
// on their own lines, blanks collapsed. Takes time linear in the page; throws Cancelled once
// `stop` is requested.
std::string textFromHTML(const std::string &html, std::stop_token stop = {});

// Replaces the eight common entities, "&amp;" last so double encoding is undone only once.
std::string decodeEntities(const std::string &text);

// The user agent both tools present.
extern const char *const kUserAgent;

} // namespace WebTools

} // namespace ondrix
