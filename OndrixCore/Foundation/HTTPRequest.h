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
    // streamLines() only: how much of the body of an answer whose status is not 2xx is read.
    // The body is cut after that many bytes and its lines end there normally, so an error
    // answer can never fill memory however long it is; a successful body is never cut.
    std::optional<size_t> maxErrorBodyBytes;
};

} // namespace ondrix
