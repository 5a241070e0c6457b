#pragma once
// The result of starting a connection at the app-integration service. A plain value. Its reader
// is ComposioClient::connectionRequest, which can fail.

#include "OndrixCore/Foundation/URL.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct ComposioConnectionRequest
{
    std::string connectedAccountID; // may be empty
    // The sign-in page the user must open (http or https only); absent when none is needed.
    std::optional<URL> redirectURL;
    // The reply named a sign-in link that is not an http or https URL. It was dropped rather
    // than handed to the browser opener, so the user still has to sign in somehow.
    bool redirectRefused = false;

    friend bool operator==(const ComposioConnectionRequest &,
                           const ComposioConnectionRequest &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::ComposioConnectionRequest>
{
    size_t operator()(const ondrix::ComposioConnectionRequest &request) const;
};
