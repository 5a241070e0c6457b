/*
 * Finds the base URL of a service by trying its environment variable first and a built-in address
 * last, with the settings in between for the custom provider. Lookups read the map given to the
 * constructor, through fromVariable(), which reports an unset variable and an unparsable one
 * alike, so both fall through to the next source. A keyed provider request goes through the same
 * lookup and then a check of the address it found.
 */
#include "OndrixCore/Engine/BaseURLResolver.h"

#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Integrations/ComposioClient.h"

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

} // namespace

BaseURLResolver::Environment BaseURLResolver::currentEnvironment()
{
    Environment environment;
    // `environ` can itself be null, for example after clearenv(); otherwise a null entry ends it.
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splitting at the first '=' leaves any later one in the value, such as one in a URL's
        // query.
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        // The length check demands at least one character between prefix and suffix. Without it
        // "ONDRIX_BASE_URL" would pass: its 15 characters satisfy both tests by sharing an
        // underscore, while the two parts together need 16.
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

std::optional<URL> BaseURLResolver::fromVariable(const std::string &variable) const
{
    const auto found = m_environment.find(variable);
    if (found == m_environment.end())
        return std::nullopt;
    // Used as given: a value that needs trimming to parse is not a URL.
    return URL::parse(found->second);
}

URL BaseURLResolver::overridden(const std::string &variable, const URL &fallback) const
{
    return fromVariable(variable).value_or(fallback);
}

std::string BaseURLResolver::providerVariable(const Provider &provider)
{
    return std::string(kPrefix) + uppercased(provider.id) + std::string(kSuffix);
}

URL BaseURLResolver::messagesBaseURL() const
{
    return overridden(AnthropicClient::kBaseURLVariable, rowURL(Provider::anthropic()));
}

URL BaseURLResolver::integrationBaseURL() const
{
    return overridden(ComposioClient::kBaseURLVariable, defaultIntegrationBaseURL());
}

URL BaseURLResolver::localBaseURL() const
{
    return overridden("ONDRIX_LOCAL_BASE_URL", OllamaModels::defaultBaseURL());
}

URL BaseURLResolver::providerBaseURL(const Provider &provider) const
{
    if (std::optional<URL> url = fromVariable(providerVariable(provider)))
        return *url;
    if (provider.id == Provider::custom().id) {
        const std::string custom = trimmingSpacesAndTabs(m_customURL->value());
        // A custom URL without a scheme is ignored, like one that does not parse, and the row's
        // address is used.
        if (std::optional<URL> url = URL::parse(custom); url && !url->scheme().empty())
            return *url;
    }
    return rowURL(provider);
}

URL BaseURLResolver::providerBaseURLForKey(const Provider &provider) const
{
    // Resolved once, so the address checked is the address returned even if the custom URL is
    // edited meanwhile.
    const URL url = providerBaseURL(provider);
    if (mayCarryKey(url))
        return url;
    // The variable is named only when it is what set the address.
    const std::string variable = providerVariable(provider);
    // An unset or unparsable variable gives nullopt, which equals no URL, so the error then gets
    // an empty name.
    const bool fromEnvironment = fromVariable(variable) == url;
    throw UnsafeKeyAddress(provider.name, url, fromEnvironment ? variable : std::string());
}

} // namespace ondrix
