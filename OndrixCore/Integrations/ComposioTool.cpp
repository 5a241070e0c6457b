#include "OndrixCore/Integrations/ComposioTool.h"

#include "OndrixCore/Integrations/ComposioHashing.h"

namespace ondrix {

ComposioTool ComposioTool::fromJSON(const JSONValue &json)
{
    ComposioTool tool;
    tool.slug = json.string("slug").value_or("");
    tool.name = json.string("name").value_or(tool.slug);
    tool.description = json.string("description").value_or("");
    const JSONValue *toolkit = json.find("toolkit");
    if (toolkit) {
        tool.toolkitSlug = toolkit->string("slug").value_or("");
        tool.toolkitName = toolkit->string("name").value_or(tool.toolkitSlug);
    }
    // Whatever the service sends, null included, goes to the model unchanged.
    const JSONValue *parameters = json.find("input_parameters");
    tool.inputSchema = parameters ? *parameters : JSONValue::schema({}, {});
    tool.noAuth = json.boolean("no_auth").value_or(false);
    tool.isDeprecated =
        json.boolean("is_deprecated").value_or(json.boolean("deprecated").value_or(false));
    return tool;
}

} // namespace ondrix

size_t std::hash<ondrix::ComposioTool>::operator()(const ondrix::ComposioTool &tool) const
{
    size_t seed = 0;
    ondrix::detail::hashCombine(seed, tool.slug);
    ondrix::detail::hashCombine(seed, tool.name);
    ondrix::detail::hashCombine(seed, tool.description);
    ondrix::detail::hashCombine(seed, tool.toolkitSlug);
    ondrix::detail::hashCombine(seed, tool.toolkitName);
    ondrix::detail::hashCombine(seed, tool.inputSchema);
    ondrix::detail::hashCombine(seed, tool.noAuth);
    ondrix::detail::hashCombine(seed, tool.isDeprecated);
    return seed;
}
