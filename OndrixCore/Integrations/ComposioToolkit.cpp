/*
 * Builds a toolkit value from one JSON element, filling gaps with fallbacks instead of failing,
 * and hashes it over the same five fields that the defaulted equality compares, so equal toolkits
 * hash alike.
 */
#include "OndrixCore/Integrations/ComposioToolkit.h"

#include "OndrixCore/Integrations/ComposioHashing.h"

namespace ondrix {

ComposioToolkit ComposioToolkit::fromJSON(const JSONValue &json)
{
    ComposioToolkit toolkit;
    toolkit.slug = json.string("slug").value_or("");
    // Needs the slug set first: {"slug": "gmail"} without a name gives the name "gmail".
    toolkit.name = json.string("name").value_or(toolkit.slug);
    const JSONValue *meta = json.find("meta");
    // Stands in for a missing meta, so the lookups below need no null check; it is a named local
    // because metaObject may refer to it until the return.
    const JSONValue none;
    const JSONValue &metaObject = meta ? *meta : none;
    toolkit.description =
        metaObject.string("description").value_or(json.string("description").value_or(""));
    // A logo string inside meta decides, even when it does not parse.
    if (auto logo = metaObject.string("logo"))
        toolkit.logoURL = URL::parse(*logo);
    else if (auto topLogo = json.string("logo"))
        toolkit.logoURL = URL::parse(*topLogo);
    // Truncated toward zero; a count outside the 64-bit range, or not finite, reads as absent.
    toolkit.toolsCount = metaObject.integer("tools_count");
    return toolkit;
}

} // namespace ondrix

size_t std::hash<ondrix::ComposioToolkit>::operator()(const ondrix::ComposioToolkit &toolkit) const
{
    size_t seed = 0;
    ondrix::detail::hashCombine(seed, toolkit.slug);
    ondrix::detail::hashCombine(seed, toolkit.name);
    ondrix::detail::hashCombine(seed, toolkit.description);
    ondrix::detail::hashCombine(seed, toolkit.logoURL ? toolkit.logoURL->string() : std::string());
    ondrix::detail::hashCombine(seed, toolkit.logoURL.has_value());
    ondrix::detail::hashCombine(seed, toolkit.toolsCount.value_or(0));
    // An absent count and a count of 0 both feed 0 above; this flag, false or true, tells them
    // apart.
    ondrix::detail::hashCombine(seed, toolkit.toolsCount.has_value());
    return seed;
}
