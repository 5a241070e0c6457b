/*
 * Reads one JSON element into a value with an id and two flags, and hashes that value so it can
 * key unordered containers.
 */
#include "OndrixCore/Integrations/ComposioAuthConfig.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Integrations/ComposioHashing.h"

namespace ondrix {

std::optional<ComposioAuthConfig> ComposioAuthConfig::fromJSON(const JSONValue &json)
{
    auto id = json.string("id");
    if (!id)
        return std::nullopt;
    ComposioAuthConfig config;
    config.id = std::move(*id);
    // The Boolean is the service's newer field and wins over the status text.
    if (auto disabled = json.boolean("is_disabled"))
        config.enabled = !*disabled;
    else if (auto status = json.string("status"))
        config.enabled = uppercased(*status) != "DISABLED";
    else
        config.enabled = true;
    config.managed = json.boolean("is_composio_managed").value_or(false);
    return config;
}

} // namespace ondrix

// Mixes in the same three fields that the defaulted equality compares, so equal values hash alike;
// a field left out of the comparison must stay out of here too.
size_t
std::hash<ondrix::ComposioAuthConfig>::operator()(const ondrix::ComposioAuthConfig &config) const
{
    size_t seed = 0;
    ondrix::detail::hashCombine(seed, config.id);
    ondrix::detail::hashCombine(seed, config.managed);
    ondrix::detail::hashCombine(seed, config.enabled);
    return seed;
}
