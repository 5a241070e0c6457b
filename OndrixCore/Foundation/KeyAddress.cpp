/*
 * Decides from a URL's scheme and host text whether a key may be sent there, and words the error
 * for a refusal. mayCarryKey() settles the scheme first and reads the host only for http; no name
 * is resolved. UnsafeKeyAddress does not repeat that check, so its caller must have made it.
 */
#include "OndrixCore/Foundation/KeyAddress.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <string>

namespace ondrix {

namespace {

// Whether `host` is an IPv4 address of 127.0.0.0/8 written as four decimal numbers of 0-255.
bool isLoopbackIPv4(std::string_view host)
{
    int parts = 0;
    size_t start = 0;
    // With no dot left, `dot` is host.size(), so `start` lands one past it and the loop ends. The
    // `<=` gives a trailing dot one more pass: "127.0.0.1." yields an empty fifth part and is
    // refused.
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        // Only one to three digits reach std::stoi, so it cannot throw.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        start = dot + 1;
    }
    // Short forms fail here: "127.1" has two parts.
    return parts == 4;
}

std::string describe(std::string_view owner, const URL &address, std::string_view variable)
{
    const std::string start = "Ondrix won't send your " + std::string(owner) + " key to " +
                              address.host().value_or(address.string()) +
                              " over plain http, where anyone on the way could read it. ";
    const std::string loopback = "http only to this computer (localhost, 127.0.0.1 or [::1]).";
    if (variable.empty())
        return start + "Use an https:// base URL, or " + loopback;
    return start + std::string(variable) + " sets that address: make it an https:// base URL, or " +
           loopback;
}

// Whether `host` (as URL::host() gives it) is this computer.
bool isLoopbackHost(std::string_view host)
{
    return lowercased(std::string(host)) == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

} // namespace

bool mayCarryKey(const URL &url)
{
    const std::string scheme = url.scheme();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const std::optional<std::string> host = url.host();
    // An http URL without a host is refused.
    return host && isLoopbackHost(*host);
}

UnsafeKeyAddress::UnsafeKeyAddress(std::string_view owner, const URL &address,
                                   std::string_view variable)
    : Error(describe(owner, address, variable))
{}

} // namespace ondrix
