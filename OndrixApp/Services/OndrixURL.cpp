#include "OndrixApp/Services/OndrixURL.h"

#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <vector>

namespace ondrix {

namespace {

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Percent-decoded text, or nullopt for a malformed escape or bytes that are not UTF-8.
std::optional<std::string> decoded(std::string_view text)
{
    std::optional<std::string> bytes = percentDecode(text);
    if (!bytes || !isValidUTF8(*bytes))
        return std::nullopt;
    return bytes;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The "q" item of a query (without "?" and fragment), as described in the header.
std::optional<std::string> textOf(std::string_view query)
{
    std::optional<std::string> text;
    bool found = false;
    for (std::string_view item : split(query, '&')) {
        const size_t equals = item.find('=');
        const std::optional<std::string> name = decoded(item.substr(0, equals));
        std::optional<std::string> value;
        if (equals != std::string_view::npos)
            value = decoded(item.substr(equals + 1));
        // One unreadable item makes the whole query unreadable.
        if (!name || (equals != std::string_view::npos && !value))
            return std::nullopt;
        if (!found && *name == "q") {
            found = true;
            text = std::move(value);
        }
    }
    return text;
}

} // namespace

std::optional<OndrixURL> OndrixURL::parse(std::string_view url)
{
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0))
            return std::nullopt;
    }
    if (url.substr(0, colon) != kScheme)
        return std::nullopt;

    std::string_view rest = url.substr(colon + 1);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::optional<std::string_view> query;
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }

    OndrixURL result;
    if (rest.starts_with("//")) {
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find('/'));
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        // A port follows the last ":" unless the host is a bracketed address.
        if (const size_t portColon = authority.rfind(':');
            portColon != std::string_view::npos &&
            authority.find(']', portColon) == std::string_view::npos)
            authority = authority.substr(0, portColon);
        if (!authority.empty()) {
            // A host that does not decode still names no host of ours: keep it as written.
            const std::optional<std::string> host = decoded(authority);
            result.host = host ? *host : std::string(authority);
        }
    }
    if (query)
        result.text = textOf(*query);
    return result;
}

} // namespace ondrix
