#include "OndrixCore/Integrations/ComposioConnectionRequest.h"

#include "OndrixCore/Integrations/ComposioHashing.h"

size_t std::hash<ondrix::ComposioConnectionRequest>::operator()(
    const ondrix::ComposioConnectionRequest &request) const
{
    size_t seed = 0;
    ondrix::detail::hashCombine(seed, request.connectedAccountID);
    ondrix::detail::hashCombine(seed, request.redirectURL ? request.redirectURL->string()
                                                          : std::string());
    ondrix::detail::hashCombine(seed, request.redirectURL.has_value());
    ondrix::detail::hashCombine(seed, request.redirectRefused);
    return seed;
}
