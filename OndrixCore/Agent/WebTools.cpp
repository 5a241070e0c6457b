#include "OndrixCore/Agent/WebTools.h"

#include "OndrixCore/Agent/WebFetchTool.h"
#include "OndrixCore/Agent/WebSearchTool.h"
#include "OndrixCore/Foundation/Regex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URL.h"

namespace ondrix::WebTools {

const char *const kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                               "(KHTML, like Gecko) Version/18.0 Safari/605.1.15";

namespace {

const char *const kSearchDomain = "duckduckgo.com";

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The value of the first query item called `name`, percent-decoded; nullopt when there is no
// such item or it has no value.
std::optional<std::string> queryItem(std::string_view link, std::string_view name)
{
    const auto question = link.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    auto query = link.substr(question + 1);
    if (const auto hash = query.find('#'); hash != std::string_view::npos)
        query = query.substr(0, hash);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        const auto equals = item.find('=');
        if (percentDecode(item.substr(0, equals)) == std::string(name)) {
            if (equals == std::string_view::npos)
                return std::nullopt;
            // A value that does not decode counts as no value: the link stays as it is.
            return percentDecode(item.substr(equals + 1));
        }
        if (amp == std::string_view::npos)
            break;
        query = query.substr(amp + 1);
    }
    return std::nullopt;
}

} // namespace

const std::set<std::string> &names()
{
    static const std::set<std::string> kNames{"web_search", "web_fetch"};
    return kNames;
}

std::vector<std::shared_ptr<AgentTool>> make(std::shared_ptr<HTTPTransport> transport)
{
    return {std::make_shared<WebSearchTool>(transport), std::make_shared<WebFetchTool>(transport)};
}

std::string decodeEntities(const std::string &text)
{
    std::string out = text;
    replaceAll(out, "&nbsp;", " ");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&#39;", "'");
    replaceAll(out, "&#x27;", "'");
    replaceAll(out, "&apos;", "'");
    replaceAll(out, "&amp;", "&");
    return out;
}

std::string textFromHTML(const std::string &html)
{
    static const std::vector<Regex> kElements = [] {
        std::vector<Regex> elements;
        for (const char *element : {"script", "style", "noscript", "svg", "head"})
            elements.emplace_back(std::string("<") + element + "\\b[^>]*>[\\s\\S]*?</" + element + ">",
                                  Regex::caseInsensitive);
        return elements;
    }();
    static const Regex kBreaks("<(br|/p|/div|/li|/h[1-6]|/tr)\\b[^>]*>", Regex::caseInsensitive);
    static const Regex kTags("<[^>]+>");
    static const Regex kBlanks("[ \\t\\r\\f]+");
    static const Regex kLineBreaks("\\s*\\n\\s*");

    std::string text = html;
    for (const auto &element : kElements)
        text = element.replaceAll(text, " ");
    text = kBreaks.replaceAll(text, "\n");
    text = kTags.replaceAll(text, " ");
    text = decodeEntities(text);
    text = kBlanks.replaceAll(text, " ");
    text = kLineBreaks.replaceAll(text, "\n");
    return trimmingWhitespaceAndNewlines(text);
}

std::vector<SearchResult> parseDuckDuckGo(const std::string &html)
{
    static const auto kResult = Regex::compile(
        "class=\"result__a\"[^>]*href=\"([^\"]+)\"[^>]*>([\\s\\S]*?)</a>[\\s\\S]*?"
        "class=\"result__snippet\"[^>]*>([\\s\\S]*?)</a>");
    if (!kResult)
        return {};
    std::vector<SearchResult> results;
    for (const auto &match : kResult->findAll(html)) {
        std::string link = decodeEntities(match[1]);
        if (link.find(std::string(kSearchDomain) + "/y.js") != std::string::npos)
            continue; // sponsored
        if (link.rfind("//", 0) == 0)
            link = "https:" + link;
        if (const auto url = URL::parse(link); url && endsWith(url->host().value_or(""), kSearchDomain)) {
            if (auto target = queryItem(link, "uddg"))
                link = *target;
        }
        results.push_back({textFromHTML(match[2]), link, textFromHTML(match[3])});
    }
    return results;
}

} // namespace ondrix::WebTools
