#pragma once
// An HTTP request as the caller sets it up. A plain value; copies may go to any thread.

#include "OndrixCore/Foundation/URL.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

struct HTTPRequest
{
    std::string method = "GET";
    URL url;
    // Header fields in the order they are sent. Names and values must not contain CR or LF.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Idle time-out: how long connecting, or a pause in the exchange, may last. Not a limit on
    // the whole exchange, so a long streamed reply is never cut while data keeps coming.
    double timeoutSeconds = 60;
    // The largest body send() accepts; a larger one aborts the request with a TransportError.
    std::optional<size_t> maxBodyBytes;
};

} // namespace ondrix
