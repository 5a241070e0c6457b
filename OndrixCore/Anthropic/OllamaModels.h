#pragma once
// The local model server: its default address, the list of installed models and the warm-up
// request that loads a model ahead of use. Neither call ever throws: an absent server simply
// has no models. Thread-safe; both calls block on the network.

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Foundation/URL.h"

#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class HTTPTransport;

class OllamaModels final
{
public:
    OllamaModels() = delete;

    // Plain HTTP on the IPv4 loopback address, port 11434, no path.
    static const URL &defaultBaseURL();

    // The installed models (GET api/tags, 3-second time-out) as local model descriptions,
    // sorted by name. Any failure, a stop request included, gives an empty list.
    static std::vector<ModelInfo> installed(const URL &baseURL, HTTPTransport &transport,
                                            std::stop_token stop = {});

    // Loads `model` (a name without the "local:" prefix) and keeps it loaded for `keepAlive`
    // (POST api/generate, 30-second time-out). True for a 2xx answer; false for any other
    // answer or failure. The answer's body is not read.
    static bool prewarm(const std::string &model, const std::string &keepAlive, const URL &baseURL,
                        HTTPTransport &transport, std::stop_token stop = {});
};

} // namespace ondrix
