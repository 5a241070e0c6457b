#pragma once
// The two forms of an HTTP response: whole (HTTPResponse) and streamed as lines (HTTPLineStream).
// HTTPResponse is a plain value. HTTPLineStream is move-only; its `lines` are read by one consumer.

#include "OndrixCore/Foundation/LineChannel.h"

#include <cstdint>
#include <map>
#include <string>

namespace ondrix {

struct HTTPResponse
{
    int64_t statusCode = 0;                     // 0 when the response is not an HTTP response
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;                           // bytes, as received
};

struct HTTPLineStream
{
    int64_t statusCode = 0;
    std::map<std::string, std::string> headers; // names lower-cased
    // The body split into lines without their terminators, each valid UTF-8. Ends normally
    // with the body, or with the TransportError that broke the read. Dropping it, cancelling
    // it or stopping a next() call ends the network read; a reader that falls behind holds the
    // network read back.
    LineChannel lines;
};

} // namespace ondrix
