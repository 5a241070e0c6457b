#include "OndrixCore/Engine/BaseURLResolver.h"

#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <optional>
#include <string_view>

extern char **environ;

namespace ondrix {

namespace {

constexpr std::string_view kPrefix = "ONDRIX_";
constexpr std::string_view kSuffix = "_BASE_URL";

// A provider row's own address. The rows are constants written as absolute URLs; should one
// ever fail to parse, an empty URL makes the request fail visibly instead of going elsewhere.
URL rowURL(const Provider &provider)
{
    return URL::parse(provider.baseURL).value_or(URL());
}

// Whether `host` is an IPv4 address of 127.0.0.0/8 written as four decimal numbers of 0-255.
bool isLoopbackIPv4(std::string_view host)
{
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

UnsafeKeyAddress::UnsafeKeyAddress(const Provider &provider, const URL &address)
    : Error("Ondrix won't send your " + provider.name + " key to " +
            address.host().value_or(address.string()) +
            " over plain http, where anyone on the way could read it. Use an https:// base URL, "
            "or http only to this computer (localhost, 127.0.0.1 or [::1]).")
{}

BaseURLResolver::Environment BaseURLResolver::currentEnvironment()
{
    Environment environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        if (name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
            name.ends_with(kSuffix))
            environment.emplace(name, text.substr(equals + 1));
    }
    return environment;
}

const URL &BaseURLResolver::defaultIntegrationBaseURL()
{
    static const URL url = *URL::parse("https://backend.composio.dev/api/v3");
    return url;
}

BaseURLResolver::BaseURLResolver(Environment environment,
                                 std::shared_ptr<LockedValue<std::string>> customURL)
    : m_environment(std::move(environment)), m_customURL(std::move(customURL))
{}

URL BaseURLResolver::overridden(const std::string &variable, const URL &fallback) const
{
    const auto found = m_environment.find(variable);
    if (found != m_environment.end()) {
        // Used as given: a value that needs trimming to parse is not a URL.
        if (std::optional<URL> url = URL::parse(found->second))
            return *url;
    }
    return fallback;
}

URL BaseURLResolver::messagesBaseURL() const
{
    return overridden("ONDRIX_ANTHROPIC_BASE_URL", rowURL(Provider::anthropic()));
}

URL BaseURLResolver::integrationBaseURL() const
{
    return overridden("ONDRIX_COMPOSIO_BASE_URL", defaultIntegrationBaseURL());
}

URL BaseURLResolver::localBaseURL() const
{
    return overridden("ONDRIX_LOCAL_BASE_URL", OllamaModels::defaultBaseURL());
}

URL BaseURLResolver::providerBaseURL(const Provider &provider) const
{
    const std::string variable =
        std::string(kPrefix) + uppercased(provider.id) + std::string(kSuffix);
    if (const auto found = m_environment.find(variable); found != m_environment.end()) {
        if (std::optional<URL> url = URL::parse(found->second))
            return *url;
    }
    if (provider.id == Provider::custom().id) {
        const std::string custom = trimmingSpacesAndTabs(m_customURL->value());
        if (std::optional<URL> url = URL::parse(custom); url && !url->scheme().empty())
            return *url;
    }
    return rowURL(provider);
}

URL BaseURLResolver::providerBaseURLForKey(const Provider &provider) const
{
    URL url = providerBaseURL(provider);
    if (!mayCarryKey(url))
        throw UnsafeKeyAddress(provider, url);
    return url;
}

bool BaseURLResolver::mayCarryKey(const URL &url)
{
    const std::string scheme = url.scheme();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const std::optional<std::string> host = url.host();
    if (!host)
        return false;
    return lowercased(*host) == "localhost" || *host == "[::1]" || isLoopbackIPv4(*host);
}

} // namespace ondrix
