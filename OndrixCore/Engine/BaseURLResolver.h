#pragma once
// Where the engine's network services are: the messages service, the app-integration service,
// the local model server, and each chat-completions provider. Environment variables override
// the built-in addresses; the custom provider follows the URL in the settings.
//
// A key travels only where nobody on the way can read it: over https, or over plain http to
// this computer (a loopback address, KeyAddress.h). providerBaseURLForKey() is the way the engine
// and its model client find where a provider's keyed request goes, so neither an address typed
// into the settings nor one set by a variable can draw a key out over the network in clear; the
// messages and integration clients hold their own base URLs to the same rule.
//
// Thread-safe: the environment is a snapshot taken once; the custom URL is read under its own
// lock on every call, so an edited custom URL applies to the next request without a restart.

#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "OndrixCore/Foundation/LockedValue.h"
#include "OndrixCore/Foundation/URL.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

class BaseURLResolver final
{
public:
    using Environment = std::map<std::string, std::string>;

    // The process's base-URL variables as they are now (every "ONDRIX_..._BASE_URL").
    static Environment currentEnvironment();

    // The integration service's public version-3 API root.
    static const URL &defaultIntegrationBaseURL();

    // `customURL` holds the custom provider's base URL as last seen in the settings; it is
    // shared with whoever keeps it up to date and must not be null.
    BaseURLResolver(Environment environment, std::shared_ptr<LockedValue<std::string>> customURL);

    // ONDRIX_ANTHROPIC_BASE_URL when it parses as a URL (used untrimmed), else the Anthropic
    // provider's public address.
    URL messagesBaseURL() const;
    // ONDRIX_COMPOSIO_BASE_URL when it parses, else defaultIntegrationBaseURL().
    URL integrationBaseURL() const;
    // ONDRIX_LOCAL_BASE_URL when it parses, else the local model server's default address.
    URL localBaseURL() const;

    // The base URL of a chat-completions provider: "ONDRIX_" + its id upper-cased + "_BASE_URL"
    // when that variable parses as a URL; else, for the custom provider, the custom URL trimmed
    // of spaces and tabs when it parses with a scheme; else the row's own base URL.
    URL providerBaseURL(const Provider &provider) const;

    // providerBaseURL() for a request that carries the provider's key. Throws UnsafeKeyAddress,
    // before anything is sent, when that address may not carry a key (mayCarryKey of KeyAddress.h);
    // its text names the variable when one set the address.
    URL providerBaseURLForKey(const Provider &provider) const;

private:
    // The variable's URL when it is set and parses; nullopt otherwise.
    std::optional<URL> fromVariable(const std::string &variable) const;
    URL overridden(const std::string &variable, const URL &fallback) const;
    static std::string providerVariable(const Provider &provider);

    const Environment m_environment;
    const std::shared_ptr<LockedValue<std::string>> m_customURL;
};

} // namespace ondrix
