/*
 * Builds the two preset configurations, converts a configuration to and from JSON, and hashes it
 * for unordered containers. The presets and decode fill the struct by position, so a change to its
 * field order has to be repeated in each of them. A new field also belongs in encode and the hash.
 */
#include "OndrixCore/Values/AgentConfiguration.h"

namespace ondrix {

AgentConfiguration AgentConfiguration::companion()
{
    return AgentConfiguration{"claude-opus-5", Effort::medium, 16000, true, 25};
}

AgentConfiguration AgentConfiguration::background()
{
    return AgentConfiguration{"claude-opus-5", Effort::high, 64000, true, 60};
}

JSONValue JSONCoder<AgentConfiguration>::encode(const AgentConfiguration &configuration,
                                                DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "model", configuration.model, dates);
    encodeMember(object, "effort", configuration.effort, dates);
    encodeMember(object, "maxTokens", configuration.maxTokens, dates);
    encodeMember(object, "enableWebSearch", configuration.enableWebSearch, dates);
    encodeMember(object, "maxIterations", configuration.maxIterations, dates);
    return object;
}

AgentConfiguration JSONCoder<AgentConfiguration>::decode(const JSONValue &json, DateCoding dates)
{
    const JSONValue::Object &object = requireObject(json);
    // maxTokens and maxIterations share a type, so the compiler would not notice if they were
    // swapped.
    return AgentConfiguration{
        requireString(object, "model"), decodeMember<Effort>(object, "effort", dates),
        requireInt(object, "maxTokens"), requireBool(object, "enableWebSearch"),
        requireInt(object, "maxIterations")};
}

} // namespace ondrix

size_t std::hash<ondrix::AgentConfiguration>::operator()(const ondrix::AgentConfiguration &c) const
{
    size_t seed = std::hash<std::string>()(c.model);
    auto mix = [&seed](size_t value) {
        // The shifts bring in the earlier seed, so the order of the mix calls affects the result.
        // Unsigned arithmetic wraps here, which is well defined.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<int>()(static_cast<int>(c.effort)));
    mix(std::hash<int64_t>()(c.maxTokens));
    mix(std::hash<bool>()(c.enableWebSearch));
    mix(std::hash<int64_t>()(c.maxIterations));
    return seed;
}
