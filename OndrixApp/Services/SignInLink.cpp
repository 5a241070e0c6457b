/*
 * Filters an optional link by its scheme; the missing-link test runs first, since the scheme check
 * dereferences the link.
 */
#include "OndrixApp/Services/SignInLink.h"

namespace ondrix {

bool isWebLink(const URL &url)
{
    const std::string scheme = url.scheme();
    return scheme == "http" || scheme == "https";
}

std::optional<URL> signInPageToOpen(const ComposioConnectionRequest &request)
{
    if (!request.redirectURL || !isWebLink(*request.redirectURL))
        return std::nullopt;
    return request.redirectURL;
}

} // namespace ondrix
