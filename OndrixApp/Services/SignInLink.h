#pragma once
// Which sign-in page of an app connection the browser may open. The link comes from a remote
// service and the desktop's opener hands any scheme to a local program (a file: link would open
// a local file, other schemes start other programs), so only http and https links are opened.
// Pure functions; thread-safe.

#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Integrations/ComposioConnectionRequest.h"

#include <optional>

namespace ondrix {

// Whether `url` is an http or https link.
bool isWebLink(const URL &url);

// The request's sign-in page when it has one that is a web link; nullopt otherwise, and the
// connection then waits as one without a sign-in page.
std::optional<URL> signInPageToOpen(const ComposioConnectionRequest &request);

} // namespace ondrix
