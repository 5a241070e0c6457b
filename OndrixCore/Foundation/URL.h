#pragma once
// An absolute URL as a value: parsed and normalised by curl's URL parser, compared by its text.
// Immutable; copies may be used from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrix {

class URL final
{
public:
    // An empty URL, only useful as a placeholder before a real one is assigned.
    URL() = default;

    // Parses an absolute URL with a scheme. Returns nullopt for relative or malformed text.
    static std::optional<URL> parse(std::string_view text);

    // The normalised text of the URL.
    const std::string &string() const { return m_string; }

    // The scheme, lower-cased ("https").
    std::string scheme() const;
    // The host name or address; nullopt when the URL has none.
    std::optional<std::string> host() const;
    // The port written in the URL; nullopt when it uses the scheme's default.
    std::optional<int> port() const;
    // The percent-encoded path ("/" at least for HTTP URLs).
    std::string path() const;
    // The percent-encoded query without "?"; nullopt when there is none.
    std::optional<std::string> query() const;

    // Returns this URL with `component` appended to its path, joined by exactly one slash.
    // The component is percent-encoded except for unreserved characters and "/", so a
    // component may add several segments ("tools/execute").
    URL appendingPathComponent(std::string_view component) const;

    // As appendingPathComponent, but "/" is encoded too: an identifier stays one segment.
    URL appendingPathSegment(std::string_view segment) const;

    // Returns this URL with the items appended to its query as name=value pairs, each name and
    // value percent-encoded strictly (see percentEncode). No items: the URL unchanged.
    URL withQueryItems(const std::vector<std::pair<std::string, std::string>> &items) const;

    bool operator==(const URL &other) const = default;

private:
    explicit URL(std::string text) : m_string(std::move(text)) {}
    URL withPath(const std::string &encodedPath) const;

    std::string m_string;
};

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~
// (upper-case hex digits).
std::string percentEncode(std::string_view text);

// Decodes %XX escapes. Returns nullopt when an escape is malformed ("%" not followed by two
// hexadecimal digits). The result is bytes: it need not be valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace ondrix
