/*
 * Talks to the local model server over plain HTTP requests sent through the transport the caller
 * passes in. One call asks for the installed models and turns their names into catalogue
 * descriptions; the other posts a request that makes the server load a model. Both catch whatever
 * is thrown while sending or reading, so callers see an empty list or false and never an exception
 * from there.
 */
#include "OndrixCore/Anthropic/OllamaModels.h"

#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <algorithm>

namespace ondrix {

const URL &OllamaModels::defaultBaseURL()
{
    // Built on the first call and shared afterwards; the initialisation of a local static is
    // thread-safe. The literal is a valid URL, so the result of parse can be dereferenced.
    static const URL url = *URL::parse("http://127.0.0.1:11434");
    return url;
}

std::vector<ModelInfo> OllamaModels::installed(const URL &baseURL, HTTPTransport &transport,
                                               std::stop_token stop)
{
    HTTPRequest request;
    request.method = "GET";
    request.url = baseURL.appendingPathComponent("api/tags");
    request.timeoutSeconds = 3;

    std::vector<std::string> names;
    try {
        const HTTPResponse response = transport.send(request, stop);
        // Stricter than prewarm, which takes the whole 2xx range: a 204 has no list to read.
        if (response.statusCode != 200)
            return {};
        const JSONValue parsed = JSONValue::parse(decodeUTF8Lossy(response.body));
        const JSONValue *models = parsed.find("models");
        if (models && models->arrayPointer()) {
            for (const JSONValue &entry : *models->arrayPointer()) {
                const JSONValue::Object *object = entry.objectPointer();
                // An odd entry is skipped by itself and does not spoil the rest of the list.
                if (!object || object->empty())
                    continue;
                if (std::optional<std::string> name = entry.string("name"))
                    names.push_back(std::move(*name));
            }
        }
    } catch (...) {
        // No server, a refused connection, a time-out or an unreadable answer all mean: no
        // local models.
        return {};
    }
    // Compares bytes, so upper-case names come before lower-case ones.
    std::sort(names.begin(), names.end());
    std::vector<ModelInfo> result;
    result.reserve(names.size());
    for (const std::string &name : names)
        result.push_back(ModelCatalog::local(name));
    return result;
}

bool OllamaModels::prewarm(const std::string &model, const std::string &keepAlive,
                           const URL &baseURL, HTTPTransport &transport, std::stop_token stop)
{
    HTTPRequest request;
    request.method = "POST";
    request.url = baseURL.appendingPathComponent("api/generate");
    request.timeoutSeconds = 30;
    request.headers.emplace_back("content-type", "application/json");
    request.body = JSONValue::object({
                                         {"model", model},
                                         {"prompt", ""},
                                         {"stream", false},
                                         {"keep_alive", keepAlive},
                                     })
                       .jsonString(false);
    try {
        const HTTPResponse response = transport.send(request, stop);
        // The status alone decides.
        return response.statusCode >= 200 && response.statusCode <= 299;
    } catch (...) {
        return false;
    }
}

} // namespace ondrix
