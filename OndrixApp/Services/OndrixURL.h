#pragma once
// A link of the program's own scheme, `ondrix://<host>?q=<text>`, as other programs send it: the
// host says what to do, the first "q" query item carries the text. Read by our own parser: the
// scheme and the host are compared exactly as written (a general URL parser lower-cases both),
// the text is percent-decoded and a "+" stays a "+".
//
// A plain value; parsing is a pure function, safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

struct OndrixURL
{
    // The scheme, exactly.
    static constexpr std::string_view kScheme = "ondrix";

    // The host, percent-decoded; nullopt when the link has none ("ondrix:?q=x",
    // "ondrix:///path").
    std::optional<std::string> host;
    // The value of the first query item named exactly "q", percent-decoded; nullopt when there
    // is no such item, when it has no "=", or when the query cannot be read (a malformed "%"
    // escape anywhere in it, or text that does not decode to UTF-8).
    std::optional<std::string> text;

    // The link read from `url`; nullopt when it has no scheme or another one than exactly
    // "ondrix" ("ONDRIX://ask" included).
    static std::optional<OndrixURL> parse(std::string_view url);

    friend bool operator==(const OndrixURL &, const OndrixURL &) = default;
};

} // namespace ondrix
