/*
 * Builds the canned HTTP replies of three fake model services on top of ScriptedHTTPServer. The
 * enqueue calls hand finished replies to the server under a method and path, and a request that
 * finds none queued there reaches that fake's fallback(), which computes an answer from the
 * request and the fake's settings. Those settings are shared between the test and the fallbacks,
 * so they are read and written under m_mutex. The Ollama fake differs in one point: it keeps
 * scripted message replies in a queue of its own, which its fallback empties.
 */
#include "tests/support/FakeModelServers.h"

#include <nlohmann/json.hpp>

namespace ondrix::test {

namespace {

using json = nlohmann::json;

// The "model" of a JSON request body; empty when the body has none.
std::string requestedModel(const std::string &body)
{
    // With exceptions off, a malformed body parses to a discarded value, which is not an object,
    // so it ends as an empty name like a body without a string "model".
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("model") && parsed["model"].is_string())
        return parsed["model"].get<std::string>();
    return {};
}

// dump() without an indent writes one line and escapes line breaks inside strings, so a single
// "data: " prefix covers the whole value; the blank line ends the event.
std::string dataEvent(const json &value)
{
    return "data: " + value.dump() + "\n\n";
}

} // namespace

// Collects lines into `current` and cuts after each empty line. "a\r\n\r\nb" gives "a\n\n" and
// "b\n": line ends come out as LF whatever came in. A second blank line in a row becomes an event
// of its own, "\n".
std::vector<std::string> sseEvents(const std::string &text)
{
    std::vector<std::string> events;
    std::string current;
    size_t start = 0;
    // A text that ends in a line break leaves start == text.size(), so no extra empty line is read
    // after it.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        std::string line = text.substr(start, last ? std::string::npos : end - start);
        start = last ? text.size() : end + 1;
        // The CR must go before the empty-line test below, or a CR LF blank line would hold "\r"
        // and never close an event.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        current += line + "\n";
        if (line.empty()) {
            events.push_back(std::move(current));
            current.clear();
        }
    }
    // Text after the last blank line is kept as a final event, without a closing blank line added.
    if (!current.empty())
        events.push_back(std::move(current));
    return events;
}

ScriptedReply eventStreamReply(const std::string &sseText)
{
    ScriptedReply reply = ScriptedReply::streamed(200);
    reply.header("Content-Type", "text/event-stream");
    for (auto &event : sseEvents(sseText))
        reply.write(std::move(event));
    return reply;
}

// ---- FakeMessagesServer ----------------------------------------------------------------

FakeMessagesServer::FakeMessagesServer()
    : m_server([this](const ReceivedRequest &request) { return fallback(request); })
{}

void FakeMessagesServer::enqueue(ScriptedReply reply)
{
    m_server.enqueue("POST", "/v1/messages", std::move(reply));
}

void FakeMessagesServer::enqueueError(int status, const std::string &type,
                                      const std::string &message,
                                      std::vector<std::pair<std::string, std::string>> headers)
{
    ScriptedReply reply =
        ScriptedReply::whole(status, errorBody(type, message), "application/json");
    // `headers` is this function's own copy, so its strings can be moved out.
    for (auto &[name, value] : headers)
        reply.header(std::move(name), std::move(value));
    enqueue(std::move(reply));
}

std::string FakeMessagesServer::errorBody(const std::string &type, const std::string &message)
{
    return json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump();
}

// nullopt turns the check off. The key is compared in fallback(), so a reply queued with enqueue()
// does not depend on it.
void FakeMessagesServer::setAcceptedKey(std::optional<std::string> key)
{
    MutexLock lock(m_mutex);
    m_acceptedKey = std::move(key);
}

ScriptedReply FakeMessagesServer::fallback(const ReceivedRequest &request)
{
    // The key is copied out so that the lock is not held while the reply is built.
    std::optional<std::string> accepted;
    {
        MutexLock lock(m_mutex);
        accepted = m_acceptedKey;
    }
    if (accepted && request.header("x-api-key") != accepted)
        return ScriptedReply::whole(401, errorBody("authentication_error", "invalid x-api-key"),
                                    "application/json");
    if (request.method == "GET" && request.path == "/v1/models") {
        const json list = {
            {"data",
             {{{"type", "model"}, {"id", "claude-opus-5"}, {"display_name", "Claude Opus 5"}}}},
            {"has_more", false}};
        return ScriptedReply::whole(200, list.dump(), "application/json");
    }
    // Reached when the queue for this path is empty: a test that scripted too few turns gets an
    // error that says so, not an invented answer.
    if (request.method == "POST" && request.path == "/v1/messages")
        return ScriptedReply::whole(400, errorBody("invalid_request_error", "no reply scripted"),
                                    "application/json");
    return ScriptedReply::whole(404, errorBody("not_found_error", "Not found"), "application/json");
}

// ---- FakeChatCompletionsServer ---------------------------------------------------------

FakeChatCompletionsServer::FakeChatCompletionsServer(std::string basePath)
    : m_basePath(std::move(basePath)),
      m_server([this](const ReceivedRequest &request) { return fallback(request); })
{}

// The queue is matched on the full path, base path included: "/v1/chat/completions" by default,
// "/chat/completions" for an empty base path.
void FakeChatCompletionsServer::enqueue(ScriptedReply reply)
{
    m_server.enqueue("POST", chatPath(), std::move(reply));
}

void FakeChatCompletionsServer::enqueueChunks(const std::vector<std::string> &chunks, bool done)
{
    enqueue(chunkStream(chunks, done));
}

void FakeChatCompletionsServer::enqueueError(
    int status, const std::string &body, std::vector<std::pair<std::string, std::string>> headers)
{
    ScriptedReply reply = ScriptedReply::whole(status, body, "application/json");
    for (auto &[name, value] : headers)
        reply.header(std::move(name), std::move(value));
    enqueue(std::move(reply));
}

// Chunks are sent verbatim, without being parsed, so a test can stream broken JSON. A chunk should
// hold no line break, as only its first line would carry the "data: " prefix.
ScriptedReply FakeChatCompletionsServer::chunkStream(const std::vector<std::string> &chunks,
                                                     bool done)
{
    ScriptedReply reply = ScriptedReply::streamed(200);
    reply.header("Content-Type", "text/event-stream");
    for (const auto &chunk : chunks)
        reply.write("data: " + chunk + "\n\n");
    if (done)
        reply.write("data: [DONE]\n\n");
    return reply;
}

std::string FakeChatCompletionsServer::errorBody(const std::string &type,
                                                 const std::string &message)
{
    return json{{"error", {{"message", message}, {"type", type}}}}.dump();
}

void FakeChatCompletionsServer::setModels(std::vector<std::string> ids)
{
    MutexLock lock(m_mutex);
    m_models = std::move(ids);
}

void FakeChatCompletionsServer::setAcceptedKey(std::optional<std::string> key)
{
    MutexLock lock(m_mutex);
    m_acceptedKey = std::move(key);
}

ScriptedReply FakeChatCompletionsServer::fallback(const ReceivedRequest &request)
{
    std::vector<std::string> models;
    std::optional<std::string> accepted;
    {
        MutexLock lock(m_mutex);
        models = m_models;
        accepted = m_acceptedKey;
    }
    // The whole header value is compared, so the scheme must be spelled exactly "Bearer " with one
    // space.
    if (accepted && request.header("authorization") != "Bearer " + *accepted) {
        // Built by hand because errorBody() has no "code" field.
        const json body = {{"error",
                            {{"message", "Incorrect API key provided."},
                             {"type", "invalid_request_error"},
                             {"code", "invalid_api_key"}}}};
        return ScriptedReply::whole(401, body.dump(), "application/json");
    }
    if (request.method == "GET" && request.path == modelsPath()) {
        // Starts as an explicit array, so that with no models set "data" is [] and not null.
        json data = json::array();
        for (const auto &id : models)
            data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "fake"}});
        return ScriptedReply::whole(200, json{{"object", "list"}, {"data", data}}.dump(),
                                    "application/json");
    }
    if (request.method == "POST" && request.path == chatPath()) {
        const std::string model = requestedModel(request.body);
        // Every chunk is a copy of this base, so id and model, echoed from the request, stay the
        // same through the stream.
        const json base = {
            {"id", "chatcmpl-fake"}, {"object", "chat.completion.chunk"}, {"model", model}};
        json first = base;
        first["choices"] = {{{"index", 0},
                             {"delta", {{"role", "assistant"}, {"content", "OK"}}},
                             {"finish_reason", nullptr}}};
        // The finish reason comes in a chunk of its own with an empty delta; the content chunk
        // before it carries null there.
        json last = base;
        last["choices"] = {{{"index", 0}, {"delta", json::object()}, {"finish_reason", "stop"}}};
        json usage = base;
        // The usage chunk has no choices, so a client that reads choices[0] unconditionally fails
        // on it.
        usage["choices"] = json::array();
        usage["usage"] = {{"prompt_tokens", 5}, {"completion_tokens", 1}, {"total_tokens", 6}};
        // `done` is left at its default, so "data: [DONE]" follows the three chunks.
        return chunkStream({first.dump(), last.dump(), usage.dump()});
    }
    return ScriptedReply::whole(404, errorBody("invalid_request_error", "Unknown request URL"),
                                "application/json");
}

// ---- FakeOllamaServer ------------------------------------------------------------------

FakeOllamaServer::FakeOllamaServer(std::vector<std::string> installed)
    : m_installed(std::move(installed)),
      m_server([this](const ReceivedRequest &request) { return fallback(request); })
{}

void FakeOllamaServer::setInstalled(std::vector<std::string> names)
{
    MutexLock lock(m_mutex);
    m_installed = std::move(names);
}

// Kept here and not in m_server, whose queue would answer before fallback() could look at the
// model. A request for a model that is not installed thus gets its 404 and leaves the queued reply
// for the next one.
void FakeOllamaServer::enqueueMessages(ScriptedReply reply)
{
    MutexLock lock(m_mutex);
    m_messageReplies.push_back(std::move(reply));
}

void FakeOllamaServer::holdNextListing(std::shared_ptr<Pause> pause, bool answered)
{
    ScriptedReply reply = ScriptedReply::streamed(200);
    reply.header("content-type", "application/json").pause(std::move(pause));
    // listing() runs now, not when the pause is released, so a later setInstalled() does not
    // change the held answer.
    if (answered)
        reply.write(listing());
    else
        reply.drop();
    m_server.enqueue("GET", "/api/tags", std::move(reply));
}

// Takes m_mutex itself, so it must be called without the lock; the same holds for isInstalled().
std::string FakeOllamaServer::listing() const
{
    std::vector<std::string> names;
    {
        MutexLock lock(m_mutex);
        names = m_installed;
    }
    json models = json::array();
    for (const auto &name : names)
        models.push_back({{"name", name}, {"model", name}, {"size", 4683087332LL}});
    return json{{"models", models}}.dump();
}

// The tag is optional in one direction: with "m:latest" installed, both "m" and "m:latest" match,
// but with only "m" installed, "m:latest" does not.
bool FakeOllamaServer::isInstalled(const std::string &name) const
{
    MutexLock lock(m_mutex);
    for (const auto &installed : m_installed) {
        // The server also knows a model by its name without the ":latest" tag.
        if (installed == name || installed == name + ":latest")
            return true;
    }
    return false;
}

ScriptedReply FakeOllamaServer::fallback(const ReceivedRequest &request)
{
    if (request.method == "GET" && request.path == "/api/tags")
        return ScriptedReply::whole(200, listing(), "application/json");
    if (request.method == "POST" && request.path == "/api/generate") {
        const std::string model = requestedModel(request.body);
        // This endpoint reports errors as a plain string under "error"; the messages endpoint
        // below uses the nested error object for the same case.
        if (!isInstalled(model))
            return ScriptedReply::whole(
                404, json{{"error", "model '" + model + "' not found"}}.dump(), "application/json");
        return ScriptedReply::whole(200,
                                    json{{"model", model}, {"response", ""}, {"done", true}}.dump(),
                                    "application/json");
    }
    if (request.method == "POST" && request.path == "/v1/messages") {
        const std::string model = requestedModel(request.body);
        if (!isInstalled(model))
            return ScriptedReply::whole(
                404,
                FakeMessagesServer::errorBody("not_found_error", "model '" + model + "' not found"),
                "application/json");
        {
            // Taking the front and popping it under one lock keeps two concurrent requests from
            // getting the same reply. isInstalled() has released the mutex by now.
            MutexLock lock(m_mutex);
            if (!m_messageReplies.empty()) {
                ScriptedReply reply = std::move(m_messageReplies.front());
                m_messageReplies.pop_front();
                return reply;
            }
        }
        ScriptedReply reply = ScriptedReply::streamed(200);
        reply.header("Content-Type", "text/event-stream");
        // One complete turn in protocol order: the text block is opened, filled and closed under
        // the same index 0 before the stop reason and the final token count arrive.
        const std::vector<json> events = {
            {{"type", "message_start"},
             {"message",
              {{"id", "msg_ollama"},
               {"type", "message"},
               {"role", "assistant"},
               {"model", model},
               {"content", json::array()},
               {"usage", {{"input_tokens", 3}, {"output_tokens", 0}}}}}},
            {{"type", "content_block_start"},
             {"index", 0},
             {"content_block", {{"type", "text"}, {"text", ""}}}},
            {{"type", "content_block_delta"},
             {"index", 0},
             {"delta", {{"type", "text_delta"}, {"text", "Hello from " + model}}}},
            {{"type", "content_block_stop"}, {"index", 0}},
            {{"type", "message_delta"},
             {"delta", {{"stop_reason", "end_turn"}}},
             {"usage", {{"output_tokens", 3}}}},
            {{"type", "message_stop"}},
        };
        // Each event is named after its own "type", so the two cannot drift apart; the last one
        // goes out as "event: message_stop\ndata: {"type":"message_stop"}\n\n".
        for (const auto &event : events)
            reply.write("event: " + event["type"].get<std::string>() + "\n" + dataEvent(event));
        return reply;
    }
    // Plain text, unlike the JSON errors above, so a client has to cope with an error body it
    // cannot parse.
    return ScriptedReply::whole(404, "404 page not found", "text/plain");
}

} // namespace ondrix::test
