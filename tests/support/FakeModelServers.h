#pragma once
// Loopback fakes of the model services, speaking their real wire protocols on 127.0.0.1:
//   FakeMessagesServer         the messages protocol (POST v1/messages with server-sent events,
//                              GET v1/models);
//   FakeChatCompletionsServer  an OpenAI-compatible service (POST chat/completions streamed as
//                              chunks ending in [DONE], GET models);
//   FakeOllamaServer           the local model server (GET api/tags, POST api/generate, and
//                              the messages protocol with 404 for a model it does not have).
// Each answers scripted replies first (queued per request, see ScriptedHTTPServer.h) and
// otherwise behaves like the service; each records every request it read. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "tests/support/ScriptedHTTPServer.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

// The events of a server-sent-event text (a fixture file), each with its closing blank line,
// so a reply can send one event per chunk. Accepts LF or CR LF line ends.
std::vector<std::string> sseEvents(const std::string &text);

// A 200 reply of type text/event-stream that sends `sseText` one event per chunk.
ScriptedReply eventStreamReply(const std::string &sseText);

class FakeMessagesServer final
{
public:
    FakeMessagesServer();

    // "http://127.0.0.1:<port>": the base URL the client appends "v1/messages" to.
    std::string baseURL() const { return m_server.baseURL(); }

    // Queues the reply to the next POST /v1/messages.
    void enqueue(ScriptedReply reply);
    // Queues a 200 event stream replaying `sseText` (a fixture's content), one event per chunk.
    void enqueueStream(const std::string &sseText) { enqueue(eventStreamReply(sseText)); }
    // Queues an error answer with the protocol's error body and optional extra headers.
    void enqueueError(int status, const std::string &type, const std::string &message,
                      std::vector<std::pair<std::string, std::string>> headers = {});

    // {"type":"error","error":{"type":type,"message":message}}
    static std::string errorBody(const std::string &type, const std::string &message);

    // When set, requests whose "x-api-key" differs get the protocol's 401 answer.
    void setAcceptedKey(std::optional<std::string> key);

    // Unscripted POST /v1/messages answers 400 "no reply scripted"; GET /v1/models answers a
    // short model list.
    ScriptedHTTPServer &server() { return m_server; }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }

private:
    ScriptedReply fallback(const ReceivedRequest &request);

    mutable Mutex m_mutex;
    std::optional<std::string> m_acceptedKey ONDRIX_GUARDED_BY(m_mutex);
    ScriptedHTTPServer m_server; // last: stops before the state above goes
};

class FakeChatCompletionsServer final
{
public:
    // Serves under `basePath` ("/v1" like most providers; "" for none).
    explicit FakeChatCompletionsServer(std::string basePath = "/v1");

    // "http://127.0.0.1:<port>" + base path: what a provider's base URL would be.
    std::string baseURL() const { return m_server.baseURL() + m_basePath; }
    // The path of the chat endpoint ("/v1/chat/completions"), as recorded in requests.
    std::string chatPath() const { return m_basePath + "/chat/completions"; }
    std::string modelsPath() const { return m_basePath + "/models"; }

    // Queues the reply to the next POST chat/completions.
    void enqueue(ScriptedReply reply);
    // Queues a 200 stream of "data: <chunk>" events, one per chunk and per network write,
    // closed by "data: [DONE]" when `done`.
    void enqueueChunks(const std::vector<std::string> &chunks, bool done = true);
    // Queues an error answer with `body` as JSON and optional extra headers.
    void enqueueError(int status, const std::string &body,
                      std::vector<std::pair<std::string, std::string>> headers = {});

    // The reply enqueueChunks() queues, for scripts that add pauses or drops.
    static ScriptedReply chunkStream(const std::vector<std::string> &chunks, bool done = true);
    // {"error":{"message":message,"type":type}}
    static std::string errorBody(const std::string &type, const std::string &message);

    // The ids GET models lists (as {"object":"list","data":[{"id":...}]}).
    void setModels(std::vector<std::string> ids);
    // When set, requests whose bearer token differs get a 401 "Incorrect API key" answer.
    void setAcceptedKey(std::optional<std::string> key);

    // Unscripted chat requests get a short text reply ("OK") with usage and [DONE].
    ScriptedHTTPServer &server() { return m_server; }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }

private:
    ScriptedReply fallback(const ReceivedRequest &request);

    const std::string m_basePath;
    mutable Mutex m_mutex;
    std::vector<std::string> m_models ONDRIX_GUARDED_BY(m_mutex);
    std::optional<std::string> m_acceptedKey ONDRIX_GUARDED_BY(m_mutex);
    ScriptedHTTPServer m_server; // last: stops before the state above goes
};

class FakeOllamaServer final
{
public:
    explicit FakeOllamaServer(std::vector<std::string> installed = {});

    // "http://127.0.0.1:<port>" (the server has no base path).
    std::string baseURL() const { return m_server.baseURL(); }

    // The installed models, as GET /api/tags lists them (in the order given).
    void setInstalled(std::vector<std::string> names);
    // Queues the reply to the next POST /v1/messages for an installed model.
    void enqueueMessages(ScriptedReply reply);
    // Holds the answer to the next GET /api/tags until `pause` is released: then the installed
    // models are listed, or, when `answered` is false, the connection ends without an answer
    // (a server that went away).
    void holdNextListing(std::shared_ptr<Pause> pause, bool answered);

    // Unscripted: GET /api/tags lists the installed models; POST /api/generate loads an
    // installed model (200) or answers 404; POST /v1/messages answers 404 not_found_error for
    // a model that is not installed, else a short text stream "Hello from <model>".
    ScriptedHTTPServer &server() { return m_server; }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }

private:
    ScriptedReply fallback(const ReceivedRequest &request);
    bool isInstalled(const std::string &name) const;
    // The body of GET /api/tags.
    std::string listing() const;

    mutable Mutex m_mutex;
    std::vector<std::string> m_installed ONDRIX_GUARDED_BY(m_mutex);
    std::deque<ScriptedReply> m_messageReplies ONDRIX_GUARDED_BY(m_mutex);
    ScriptedHTTPServer m_server; // last: stops before the state above goes
};

} // namespace ondrix::test
