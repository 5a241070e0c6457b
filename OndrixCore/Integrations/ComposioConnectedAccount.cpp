#include "OndrixCore/Integrations/ComposioConnectedAccount.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Integrations/ComposioHashing.h"

namespace ondrix {

ComposioConnectedAccount ComposioConnectedAccount::fromJSON(const JSONValue &json)
{
    ComposioConnectedAccount account;
    account.id = json.string("id").value_or(json.string("nanoid").value_or(""));
    std::optional<std::string> toolkit;
    if (const JSONValue *object = json.find("toolkit"))
        toolkit = object->string("slug");
    if (!toolkit)
        toolkit = json.string("toolkit_slug");
    if (!toolkit)
        toolkit = json.string("appName");
    account.toolkitSlug = toolkit.value_or("");
    const auto status = json.string("status");
    account.status = status ? uppercased(*status) : "UNKNOWN";
    account.createdAt = json.string("created_at");
    return account;
}

} // namespace ondrix

size_t std::hash<ondrix::ComposioConnectedAccount>::operator()(
    const ondrix::ComposioConnectedAccount &account) const
{
    size_t seed = 0;
    ondrix::detail::hashCombine(seed, account.id);
    ondrix::detail::hashCombine(seed, account.toolkitSlug);
    ondrix::detail::hashCombine(seed, account.status);
    ondrix::detail::hashCombine(seed, account.createdAt.value_or(""));
    ondrix::detail::hashCombine(seed, account.createdAt.has_value());
    return seed;
}
