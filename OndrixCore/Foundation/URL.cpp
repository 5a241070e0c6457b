/*
 * Parses, reads and edits URLs that are kept as one normalised string. parse() lets curl check the
 * text and keeps curl's spelling of it; the accessors parse m_string again on each call and ask
 * curl for one part. The editing methods split the string by hand, change a piece, join it and
 * send it through parse() again, returning an unchanged copy when there is nothing to split or the
 * result is refused. Percent-encoding is shared between the path and query methods and the free
 * functions at the end.
 */
#include "OndrixCore/Foundation/URL.h"

#include "OndrixCore/Foundation/Hex.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace ondrix {

namespace {

// Lets unique_ptr release the curl handle on each way out, early returns and exceptions included.
struct HandleDeleter
{
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

// Parses text that has already been accepted once; never fails for a URL's own string.
Handle handleFor(const std::string &text)
{
    Handle handle(curl_url());
    if (!handle)
        throw std::bad_alloc();
    curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0);
    return handle;
}

// Returns nullopt for an empty URL and for a part the URL lacks, which curl reports as an error
// code.
std::optional<std::string> part(const std::string &text, CURLUPart which)
{
    if (text.empty())
        return std::nullopt;
    Handle handle = handleFor(text);
    char *value = nullptr;
    if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    // curl allocates the value, so it is copied first and then released with curl_free().
    std::string result(value);
    curl_free(value);
    return result;
}

// The unreserved characters of RFC 3986, compared by range so that the C locale plays no part.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string encode(std::string_view text, bool keepSlash)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Taken as unsigned so that the shift gives an index from 0 to 15 for bytes of 0x80 and above
    // too. "é" is C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Puts exactly one slash at the seam: "/v1/" and "/models" give "/v1/models". An empty component
// leaves a trailing slash, as in "/v1/".
std::string joinPath(std::string base, std::string_view component)
{
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    return base + "/" + std::string(component);
}

} // namespace

std::optional<URL> URL::parse(std::string_view text)
{
    Handle handle(curl_url());
    if (!handle)
        throw std::bad_alloc();
    // Without CURLU_DEFAULT_SCHEME or CURLU_GUESS_SCHEME a URL without a scheme is refused.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Read back from the handle rather than taken from `text`, so that the stored string is the
    // normalised one that split() and part() work on.
    char *normalised = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &normalised, 0) != CURLUE_OK || !normalised)
        return std::nullopt;
    URL url{std::string(normalised)};
    curl_free(normalised);
    return url;
}

std::string URL::scheme() const
{
    return part(m_string, CURLUPART_SCHEME).value_or("");
}

std::optional<std::string> URL::host() const
{
    return part(m_string, CURLUPART_HOST);
}

std::optional<int> URL::port() const
{
    // No default port is filled in: an https URL that names no port gives nullopt, not 443.
    auto text = part(m_string, CURLUPART_PORT);
    if (!text)
        return std::nullopt;
    // curl has already checked the port is a number from 0 to 65535.
    return std::stoi(*text);
}

std::string URL::path() const
{
    return part(m_string, CURLUPART_PATH).value_or("");
}

std::optional<std::string> URL::query() const
{
    return part(m_string, CURLUPART_QUERY);
}

namespace {

// The pieces of a normalised URL's text. Rebuilt by hand rather than through curl's setters,
// which rewrite percent-encodings in lower case.
struct Pieces
{
    std::string beforePath; // scheme and authority
    std::string path;
    std::optional<std::string> query; // without "?"
    std::string fragment;             // with "#", or empty
};

std::optional<Pieces> split(const std::string &text)
{
    const size_t separator = text.find("://");
    if (separator == std::string::npos)
        return std::nullopt;
    // A search that finds nothing returns npos; capped to the size, it makes the pieces from there
    // on empty.
    const size_t pathStart = std::min(text.find_first_of("/?#", separator + 3), text.size());
    const size_t pathEnd = std::min(text.find_first_of("?#", pathStart), text.size());
    Pieces pieces;
    pieces.beforePath = text.substr(0, pathStart);
    pieces.path = text.substr(pathStart, pathEnd - pathStart);
    size_t fragmentStart = std::min(text.find('#', pathEnd), text.size());
    // Tested at the end of the path only, so a "?" that comes after the "#" stays in the fragment.
    if (pathEnd < text.size() && text[pathEnd] == '?')
        pieces.query = text.substr(pathEnd + 1, fragmentStart - pathEnd - 1);
    pieces.fragment = text.substr(fragmentStart);
    return pieces;
}

// The reverse of split(): a query that is present but empty still gets its "?" back.
std::string join(const Pieces &pieces)
{
    return pieces.beforePath + pieces.path + (pieces.query ? "?" + *pieces.query : "") +
           pieces.fragment;
}

} // namespace

URL URL::withPath(const std::string &encodedPath) const
{
    auto pieces = split(m_string);
    if (!pieces)
        return *this;
    // Goes in as it is, so the caller must have encoded it: a bare "?" or "#" would start the
    // query or fragment when the text is parsed. The URL's own query and fragment are kept.
    pieces->path = encodedPath;
    return parse(join(*pieces)).value_or(*this);
}

URL URL::appendingPathComponent(std::string_view component) const
{
    auto pieces = split(m_string);
    // Slashes in the component are kept, so it may add several segments: "a/b c" adds "/a/b%20c".
    return pieces ? withPath(joinPath(pieces->path, encode(component, true))) : *this;
}

// Adds exactly one segment. A slash inside it is encoded before joinPath() sees it, so "a/b"
// becomes "a%2Fb" and no leading slash is stripped.
URL URL::appendingPathSegment(std::string_view segment) const
{
    auto pieces = split(m_string);
    if (!pieces)
        return *this;
    // "." and ".." are unreserved, yet as whole segments they would move the path when the
    // URL is parsed; encoded they stay one literal segment.
    std::string encoded = segment == "."    ? "%2E"
                          : segment == ".." ? "%2E%2E"
                                            : encode(segment, false);
    return withPath(joinPath(pieces->path, encoded));
}

URL URL::withQueryItems(const std::vector<std::pair<std::string, std::string>> &items) const
{
    auto pieces = split(m_string);
    // Without items the URL stays as it is, rather than gaining an empty query.
    if (items.empty() || !pieces)
        return *this;
    std::string query = pieces->query.value_or("");
    // Items are added after the existing query and replace nothing, so a name may occur twice.
    // "a=1" with the item b, "x y" becomes "a=1&b=x%20y".
    for (const auto &[name, value] : items) {
        if (!query.empty())
            query += '&';
        query += percentEncode(name) + "=" + percentEncode(value);
    }
    pieces->query = query;
    return parse(join(*pieces)).value_or(*this);
}

std::string percentEncode(std::string_view text)
{
    return encode(text, false);
}

// Decodes to raw bytes, which need not be valid UTF-8. A "+" stays a plus sign, and one malformed
// escape makes the whole result nullopt.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // An escape needs two characters after the "%": "%4" is refused here, while "%41" gives 4
        // * 16 + 1 = 65, "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return decoded;
}

} // namespace ondrix
