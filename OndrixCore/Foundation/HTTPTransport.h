#pragma once
// The one way the system speaks HTTP. Implementations are thread-safe: any number of calls may
// run at once. Both calls block; never call them from the GUI thread.

#include "OndrixCore/Foundation/HTTPRequest.h"
#include "OndrixCore/Foundation/HTTPResponse.h"

#include <stop_token>

namespace ondrix {

class HTTPTransport
{
public:
    virtual ~HTTPTransport() = default;

    // Waits for the whole response. An HTTP error status is a normal response.
    // Throws TransportError on connection failures and Cancelled once `stop` is requested.
    virtual HTTPResponse send(const HTTPRequest &request, std::stop_token stop) = 0;

    // Returns as soon as the response head has arrived; the body follows as lines.
    // Dropping the returned stream, or stopping it, ends the network read at once.
    // Throws TransportError for failures before the head and Cancelled once `stop` is
    // requested; a later request of `stop` also ends the read.
    virtual HTTPLineStream streamLines(const HTTPRequest &request, std::stop_token stop) = 0;
};

} // namespace ondrix
