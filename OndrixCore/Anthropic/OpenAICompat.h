#pragma once
// Translation between the provider-neutral model request and OpenAI-compatible chat
// completions: request options, the chat/completions body, relaxing options a provider refuses,
// reading a provider's error body, listing a provider's models, and translating the streamed
// chunks back into events of the messages protocol (StreamTranslator).
//
// The free functions are pure (listModels aside, which blocks on the network) and thread-safe.
// A StreamTranslator is a plain value owned by the one thread that reads one response.

#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Anthropic/MessageParam.h"
#include "OndrixCore/Anthropic/MessagesRequest.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/JSONDocument.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/URL.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class HTTPTransport;

namespace OpenAICompat {

// What a chat-completions body may carry besides the conversation; each can be given up when a
// provider refuses it.
struct Options
{
    std::optional<std::string> tokenParameter;  // body key of the output limit; none: no limit
    std::optional<std::string> reasoningEffort; // "reasoning_effort" value; none: not sent
    bool includeUsage = true;                   // ask for token usage in the stream

    friend bool operator==(const Options &, const Options &) = default;
};

// The provider's token parameter; a reasoning effort only where the provider takes one and the
// request has an effort (xhigh and max are sent as "high"); usage on.
Options defaultOptions(const MessagesRequest &request, const Provider &provider);

// The chat/completions body for `request` under `options`: model (the wire id), messages,
// "stream": true, and the options; "tools" only when some tool translates.
JSONValue body(const MessagesRequest &request, const Provider &provider, const Options &options);

// The chat messages for a system text and a conversation; one conversation message may give
// several chat messages (tool results first, then their images, then the user's own content).
std::vector<JSONValue> messages(const std::string &system,
                                const std::vector<MessageParam> &conversation, bool supportsImages);

// The chat-completions tool definitions for messages-protocol tool definitions: the shell and
// editor tools get their own schemas, other typed (server) tools are dropped, plain tools keep
// name, description and input schema.
std::vector<JSONValue> tools(const std::vector<JSONValue> &definitions);

// {"type": "function", "function": {name, description (first 1024 characters), parameters}}
JSONValue function(const std::string &name, const std::string &description,
                   const JSONValue &parameters);

// {"type": "image_url", "image_url": {"url": "data:<media type>;base64,<data>"}}
JSONValue dataURL(const std::string &base64, const std::string &mediaType);

// The parameters of the shell and editor tools. Built once, shared.
const JSONValue &bashSchema();
const JSONValue &editorSchema();

// `options` with the one setting that `errorMessage` names given up; nullopt when the refusal
// is not about a setting that is still there.
std::optional<Options> relaxed(const Options &options, const std::string &errorMessage);

// The provider error for a failed chat-completions answer: the provider's message and type
// where the body has them, else the trimmed body or the status's text; at most 500 characters.
AnthropicError parseError(int64_t status, std::string_view body, const Provider &provider);

// Asks the provider at `baseURL` for its models (GET models, 30-second time-out, a bearer
// header only for a non-empty key) and returns the chat model names, sorted, without any
// "models/" prefix. Blocks. Throws the transport's error, the provider error of parseError()
// for a non-2xx status, or JSONError for a body that is not JSON; Cancelled when `stop` is
// requested; UnsafeKeyAddress, before anything is sent, for a key and a plain http address on
// another computer.
std::vector<std::string> listModels(const Provider &provider, const URL &baseURL,
                                    const std::optional<std::string> &apiKey,
                                    HTTPTransport &transport, std::stop_token stop = {});

// Turns the chunks of one streamed chat-completions answer into messages-protocol events:
// message start, text and tool-use blocks with their deltas, and at the end the message delta
// (stop reason and usage) and message stop. Never fails: odd chunks give fewer events.
class StreamTranslator final
{
public:
    // `model` is the wire model id reported in the message start.
    explicit StreamTranslator(std::string model);

    // The events for one parsed chunk, in order; possibly none.
    std::vector<JSONValue> apply(const JSONValue &chunk);
    // The same for a chunk read in place from its parsed text (exactly apply(chunk.value())).
    std::vector<JSONValue> apply(const JSONDocument::Value &chunk);

    // Where the events of a chunk go, one by one in order, for a reader that takes them as
    // they come: text deltas, most of a reply, as their block index and text only (the event
    // {"type": "content_block_delta", "index": index, "delta": {"type": "text_delta",
    // "text": text}}), every other event whole.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void event(JSONValue event) = 0;
        virtual void textDelta(int64_t index, std::string_view text) = 0;
    };
    // apply() into `sink`.
    void apply(const JSONDocument::Value &chunk, Sink &sink);

    // The closing events; call once, after the last chunk.
    std::vector<JSONValue> finishStream();

    // Emits the message start once, with `id` or "chatcmpl".
    void ensureStarted(const std::optional<std::string> &id, std::vector<JSONValue> &into);
    // Stops the open text block, if any.
    void closeText(std::vector<JSONValue> &into);

    // The last finish reason a chunk gave; none while the provider has not said the answer is
    // over.
    const std::optional<std::string> &finishReason() const { return m_finish; }

private:
    // The events of `chunk` into `events`; with a sink, text deltas go to it directly, after
    // the events before them.
    template <typename Value>
    void applyChunk(const Value &chunk, std::vector<JSONValue> &events, Sink *sink);
    void startTool(std::string_view id, std::string_view name, int64_t key,
                   std::vector<JSONValue> &into);

    bool m_started = false;
    int64_t m_nextIndex = 0;
    std::optional<int64_t> m_textIndex;
    std::map<int64_t, int64_t> m_toolIndex; // provider's tool-call key -> block index
    std::vector<int64_t> m_openBlocks;      // in start order
    std::optional<std::string> m_finish;
    int64_t m_inputTokens = 0;
    int64_t m_outputTokens = 0;
    std::string m_model; // set once, at construction
};

} // namespace OpenAICompat
} // namespace ondrix
