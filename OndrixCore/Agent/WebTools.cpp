#include "OndrixCore/Agent/WebTools.h"

#include "OndrixCore/Agent/WebFetchTool.h"
#include "OndrixCore/Agent/WebSearchTool.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace ondrix::WebTools {

const char *const kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
    "(KHTML, like Gecko) Version/18.0 Safari/605.1.15";

namespace {

const char *const kSearchDomain = "duckduckgo.com";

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

void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

// The page text is read in single passes with plain searches, never with a backtracking
// expression: on a hostile page (thousands of unclosed tags, results without snippets) a
// pattern that rescans the rest of the page from every candidate takes minutes. Each function
// below gives the result of the expression named in its comment, over the whole text, in time
// linear in the text; those that search check the stop token as they go.

constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"&nbsp;", " "}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
    {"&#39;", "'"},  {"&#x27;", "'"}, {"&apos;", "'"}, {"&amp;", "&"},
};

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, copied)) {
        out.append(text, copied, at - copied);
        out.append(to);
        copied = at + from.size();
    }
    out.append(text, copied);
    return out;
}

// Whether `text` holds `lowerWord` at `at`, ignoring the case of ASCII letters. (Tag names are
// ASCII; the rare letters that only Unicode case folding maps onto them, such as the long s,
// do not count.)
bool holdsIgnoringCase(std::string_view text, size_t at, std::string_view lowerWord)
{
    if (at > text.size() || text.size() - at < lowerWord.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        if (lowerASCII(text[at + i]) != lowerWord[i])
            return false;
    }
    return true;
}

// The first place at or after `from` that holds `lowerWord` (which starts with "<"), ignoring
// the case of ASCII letters.
size_t findIgnoringCase(std::string_view text, std::string_view lowerWord, size_t from)
{
    for (size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (holdsIgnoringCase(text, at, lowerWord))
            return at;
    }
    return std::string_view::npos;
}

UChar32 codePointAt(std::string_view text, size_t at)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data() + at);
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size() - at, 4));
    int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    return c < 0 ? 0xFFFD : c;
}

// "\b" after a name that ends in a letter: the next character is no word character (letters,
// marks, digits, connector punctuation, the joiners) and no combining or format character,
// which the boundary looks through. The end of the text is a boundary.
bool wordEndsAt(std::string_view text, size_t at)
{
    if (at >= text.size())
        return true;
    const UChar32 c = codePointAt(text, at);
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR)
        return false;
    const bool isWord = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                        (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 ||
                        c == 0x200C || c == 0x200D;
    return !isWord;
}

// "<name\b[^>]*>[\s\S]*?</name>" (ignoring case) replaced by one space: each element from its
// opening tag to its first closing tag.
std::string removingElements(std::string_view text, std::string_view name,
                             const std::stop_token &stop)
{
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        throwIfStopped(stop);
        if (!holdsIgnoringCase(text, at, open) || !wordEndsAt(text, at + open.size()))
            continue;
        // Without a ">" or a closing tag further on, no later element can match either.
        const size_t tagEnd = text.find('>', at + open.size());
        if (tagEnd == std::string_view::npos)
            break;
        const size_t closing = findIgnoringCase(text, close, tagEnd + 1);
        if (closing == std::string_view::npos)
            break;
        out.append(text, copied, at - copied);
        out.push_back(' ');
        copied = closing + close.size();
        at = copied - 1;
    }
    if (copied == 0)
        return std::string(text);
    out.append(text, copied);
    return out;
}

// "<(br|/p|/div|/li|/h[1-6]|/tr)\b[^>]*>" (ignoring case) replaced by a line break.
std::string replacingBreaks(std::string_view text, const std::stop_token &stop)
{
    static constexpr std::string_view kNames[] = {"br",  "/p",  "/div", "/li", "/h1", "/h2",
                                                  "/h3", "/h4", "/h5",  "/h6", "/tr"};
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        throwIfStopped(stop);
        const bool opens = std::any_of(std::begin(kNames), std::end(kNames), [&](auto name) {
            return holdsIgnoringCase(text, at + 1, name) && wordEndsAt(text, at + 1 + name.size());
        });
        if (!opens)
            continue;
        const size_t tagEnd = text.find('>', at + 1);
        if (tagEnd == std::string_view::npos)
            break;
        out.append(text, copied, at - copied);
        out.push_back('\n');
        copied = tagEnd + 1;
        at = tagEnd;
    }
    out.append(text, copied);
    return out;
}

// "<[^>]+>" replaced by one space.
std::string replacingTags(std::string_view text, const std::stop_token &stop)
{
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        throwIfStopped(stop);
        if (at + 1 < text.size() && text[at + 1] == '>')
            continue; // "<>" holds no tag name
        const size_t tagEnd = text.find('>', at + 1);
        if (tagEnd == std::string_view::npos)
            break;
        out.append(text, copied, at - copied);
        out.push_back(' ');
        copied = tagEnd + 1;
        at = tagEnd;
    }
    out.append(text, copied);
    return out;
}

// "[ \t\r\f]+" replaced by one space.
std::string collapsingBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\f';
        if (!blank)
            out.push_back(c);
        else if (!inRun)
            out.push_back(' ');
        inRun = blank;
    }
    return out;
}

// "\s" of the expressions: the characters with the Unicode White_Space property.
bool isExpressionSpace(UChar32 c)
{
    return u_isUWhiteSpace(c);
}

// "\s*\n\s*" replaced by one line break: a run of white space that holds a line break becomes
// that line break; a run without one stays as it is.
std::string collapsingLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t runStart = at;
        bool holdsLineBreak = false;
        while (at < text.size()) {
            const UChar32 c = codePointAt(text, at);
            if (!isExpressionSpace(c))
                break;
            holdsLineBreak = holdsLineBreak || c == '\n';
            at += static_cast<size_t>(U8_LENGTH(c));
        }
        if (holdsLineBreak)
            out.push_back('\n');
        else
            out.append(text, runStart, at - runStart);
        if (at < text.size()) {
            const auto length = static_cast<size_t>(U8_LENGTH(codePointAt(text, at)));
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

// A results page, searched for the matches of this expression, with three groups (link, title,
// snippet):
//   class="result__a"[^>]*href="([^"]+)"[^>]*>([\s\S]*?)</a>[\s\S]*?
//   class="result__snippet"[^>]*>([\s\S]*?)</a>
// The expression backtracks into each quantifier in turn; the search below reaches the same
// match from the same start without retrying what cannot succeed:
// - From the end of the link's tag on, the rest (title, "</a>", snippet, "</a>") takes the
//   first occurrence of each part. If it fails from a position it fails from every later one,
//   since each part's next occurrence only moves on.
// - [^>]* stops at the first ">" after class="result__a", and href=" is tried from the last
//   one before that ">". The link of that last one may run past the ">" (a quoted value holds
//   any character), so its tag may end at a later ">". Every earlier href=" with a non-empty
//   value ends its link before the last one's quote, so its tag ends at that first ">".
//
// Confined to the call that reads the page; it remembers what it found for the next match.
class ResultsPage final
{
public:
    struct Match
    {
        std::string_view link;
        std::string_view title;
        std::string_view snippet;
        size_t end; // just after the match
    };

    ResultsPage(std::string_view text, const std::stop_token &stop) : m_text(text), m_stop(stop)
    {
        for (size_t at = text.find(kEndOfLink); at != std::string_view::npos;
             at = text.find(kEndOfLink, at + kEndOfLink.size())) {
            throwIfStopped(stop);
            m_linkEnds.push_back(at);
        }
        size_t tagEnd = 0;
        for (size_t at = text.find(kSnippet); at != std::string_view::npos;
             at = text.find(kSnippet, at + kSnippet.size())) {
            throwIfStopped(stop);
            if (tagEnd != std::string_view::npos && tagEnd < at + kSnippet.size())
                tagEnd = text.find('>', at + kSnippet.size());
            const size_t end = tagEnd == std::string_view::npos ? tagEnd : nextLinkEnd(tagEnd + 1);
            m_snippets.push_back({at, tagEnd + 1, end});
        }
    }

    // The first match at or after `from`.
    std::optional<Match> nextMatch(size_t from)
    {
        for (size_t start = m_text.find(kResultLink, from); start != std::string_view::npos;
             start = m_text.find(kResultLink, start + 1)) {
            throwIfStopped(m_stop);
            const size_t attributes = start + kResultLink.size();
            const size_t tagEnd = m_tagEnds.next(attributes);
            if (tagEnd == std::string_view::npos)
                return std::nullopt; // no later start has a ">" either
            const auto &links = linksBefore(attributes, tagEnd);
            // The last href=" before the ">": its value may run past it.
            if (links.last != std::string_view::npos && links.last >= attributes &&
                m_text[links.last + kHref.size()] != '"') {
                const size_t quote = m_quotes.next(links.last + kHref.size() + 1);
                const size_t linkTagEnd =
                    quote == std::string_view::npos ? quote : m_linkTagEnds.next(quote + 1);
                if (linkTagEnd != std::string_view::npos) {
                    if (const auto rest = restFrom(linkTagEnd + 1))
                        return makeMatch(links.last + kHref.size(), quote, linkTagEnd, *rest);
                }
            }
            // An earlier href=" with a value: its tag ends at the first ">".
            if (links.earlier != std::string_view::npos && links.earlier >= attributes) {
                if (const auto rest = restFrom(tagEnd + 1)) {
                    const size_t valueStart = links.earlier + kHref.size();
                    return makeMatch(valueStart, m_text.find('"', valueStart + 1), tagEnd, *rest);
                }
            }
            if (m_failsFrom <= tagEnd + 1)
                return std::nullopt; // every later start's rest begins further on and fails
        }
        return std::nullopt;
    }

private:
    static constexpr std::string_view kResultLink = "class=\"result__a\"";
    static constexpr std::string_view kHref = "href=\"";
    static constexpr std::string_view kEndOfLink = "</a>";
    static constexpr std::string_view kSnippet = "class=\"result__snippet\"";

    // Next occurrences of one character for positions that mostly grow: a position inside the
    // stretch searched last is answered from it, so a growing sequence reads each byte once.
    class Finder
    {
    public:
        Finder(std::string_view text, char wanted) : m_text(text), m_wanted(wanted) {}

        size_t next(size_t from)
        {
            if (!m_searched || from < m_from ||
                (m_found != std::string_view::npos && from > m_found)) {
                m_from = from;
                m_found = m_text.find(m_wanted, from);
                m_searched = true;
            }
            return m_found;
        }

    private:
        std::string_view m_text;
        char m_wanted;
        bool m_searched = false;
        size_t m_from = 0;
        size_t m_found = std::string_view::npos;
    };

    struct Snippet
    {
        size_t at;        // where class="result__snippet" starts
        size_t textStart; // after its tag's ">"
        size_t textEnd;   // where the "</a>" after it starts; npos when there is none
    };

    struct Rest
    {
        size_t titleEnd;
        const Snippet *snippet;
    };

    // The href=" occurrences between a start and its first ">": the last one, and the last
    // one before it whose value is not empty. Computed once for every start before one ">".
    struct Links
    {
        size_t last = std::string_view::npos;
        size_t earlier = std::string_view::npos;
    };

    const Links &linksBefore(size_t from, size_t tagEnd)
    {
        if (m_linksTagEnd == tagEnd)
            return m_links;
        m_linksTagEnd = tagEnd;
        m_links = {};
        const auto stretch = m_text.substr(0, tagEnd);
        for (size_t at = stretch.find(kHref, from); at != std::string_view::npos;
             at = stretch.find(kHref, at + kHref.size())) {
            throwIfStopped(m_stop);
            if (m_links.last != std::string_view::npos &&
                m_text[m_links.last + kHref.size()] != '"')
                m_links.earlier = m_links.last;
            m_links.last = at;
        }
        return m_links;
    }

    size_t nextLinkEnd(size_t from) const
    {
        const auto found = std::lower_bound(m_linkEnds.begin(), m_linkEnds.end(), from);
        return found == m_linkEnds.end() ? std::string_view::npos : *found;
    }

    // The title's end and the snippet of the rest of a match whose title starts at `from`.
    std::optional<Rest> restFrom(size_t from)
    {
        if (from >= m_failsFrom)
            return std::nullopt;
        const size_t titleEnd = nextLinkEnd(from);
        const auto snippet =
            titleEnd == std::string_view::npos
                ? m_snippets.end()
                : std::lower_bound(m_snippets.begin(), m_snippets.end(),
                                   titleEnd + kEndOfLink.size(),
                                   [](const Snippet &s, size_t at) { return s.at < at; });
        if (snippet == m_snippets.end() || snippet->textEnd == std::string_view::npos) {
            m_failsFrom = from;
            return std::nullopt;
        }
        return Rest{titleEnd, &*snippet};
    }

    Match makeMatch(size_t linkStart, size_t linkEnd, size_t tagEnd, const Rest &rest) const
    {
        return {
            m_text.substr(linkStart, linkEnd - linkStart),
            m_text.substr(tagEnd + 1, rest.titleEnd - tagEnd - 1),
            m_text.substr(rest.snippet->textStart, rest.snippet->textEnd - rest.snippet->textStart),
            rest.snippet->textEnd + kEndOfLink.size()};
    }

    std::string_view m_text;
    const std::stop_token &m_stop;
    std::vector<size_t> m_linkEnds;              // every "</a>", in order
    std::vector<Snippet> m_snippets;             // every snippet, in order
    Finder m_tagEnds{m_text, '>'};               // the first ">" after a start
    Finder m_quotes{m_text, '"'};                // the end of the last link's value
    Finder m_linkTagEnds{m_text, '>'};           // the first ">" after that value
    size_t m_failsFrom = std::string_view::npos; // the rest fails from here on
    size_t m_linksTagEnd = std::string_view::npos;
    Links m_links;
};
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
    // One pass per entity, each building a new text: replacing in place would move the rest
    // of a large page once per entity.
    std::string out = text;
    for (const auto &[entity, character] : kEntities)
        out = replacingAll(out, entity, character);
    return out;
}

std::string textFromHTML(const std::string &html, std::stop_token stop)
{
    // Scanned as UTF-8 code points below; ill-formed bytes read as U+FFFD.
    std::string text = decodeUTF8Lossy(html);
    for (const char *element : {"script", "style", "noscript", "svg", "head"})
        text = removingElements(text, element, stop);
    text = replacingBreaks(text, stop);
    text = replacingTags(text, stop);
    for (const auto &[entity, character] : kEntities) { // as decodeEntities, stopping between
        throwIfStopped(stop);
        text = replacingAll(text, entity, character);
    }
    throwIfStopped(stop);
    text = collapsingBlanks(text);
    throwIfStopped(stop);
    text = collapsingLineBreaks(text);
    throwIfStopped(stop);
    return trimmingWhitespaceAndNewlines(text);
}

std::vector<SearchResult> parseDuckDuckGo(const std::string &html, std::stop_token stop)
{
    const std::string text = decodeUTF8Lossy(html);
    ResultsPage page(text, stop);
    std::vector<SearchResult> results;
    size_t from = 0;
    while (const auto match = page.nextMatch(from)) {
        from = match->end;
        std::string link = decodeEntities(std::string(match->link));
        if (link.find(std::string(kSearchDomain) + "/y.js") != std::string::npos)
            continue; // sponsored
        if (link.rfind("//", 0) == 0)
            link = "https:" + link;
        if (const auto url = URL::parse(link);
            url && endsWith(url->host().value_or(""), kSearchDomain)) {
            if (auto target = queryItem(link, "uddg"))
                link = *target;
        }
        results.push_back({textFromHTML(std::string(match->title), stop), link,
                           textFromHTML(std::string(match->snippet), stop)});
    }
    return results;
}

} // namespace ondrix::WebTools
