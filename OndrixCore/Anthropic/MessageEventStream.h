#pragma once
// The event objects of one streamed model reply, read on demand from the response body: a pull
// adaptor over the transport's line stream, with no thread of its own. Replies of the
// chat-completions providers are translated into messages-protocol events on the way.
//
// Move-only and confined to one consumer thread at a time. Dropping the stream, cancel(), or a
// stop requested while next() waits ends the network read at once.

#include "OndrixCore/Anthropic/OpenAICompat.h"
#include "OndrixCore/Anthropic/SSEParser.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <deque>
#include <optional>
#include <stop_token>
#include <string>

namespace ondrix {

class MessageEventStream final
{
public:
    // Events of the messages protocol, decoded from server-sent events (Anthropic and the
    // local model server).
    static MessageEventStream messages(Channel<std::string> lines);
    // Chat-completions chunks translated by `translator`; `providerName` goes into errors.
    static MessageEventStream chatCompletions(Channel<std::string> lines,
                                              OpenAICompat::StreamTranslator translator,
                                              std::string providerName);

    MessageEventStream(MessageEventStream &&) noexcept = default;
    MessageEventStream &operator=(MessageEventStream &&) noexcept = default;
    MessageEventStream(const MessageEventStream &) = delete;
    MessageEventStream &operator=(const MessageEventStream &) = delete;
    ~MessageEventStream() = default; // the line channel cancels the read when it goes

    // Blocks until the next event object arrives and returns it; nullopt once the reply has
    // ended. Throws AnthropicError (stream) for malformed data or a provider's error chunk,
    // AnthropicError (incomplete) when the body ends before the reply's end (no message_stop
    // event; on the chat road neither a finish reason nor [DONE]), the transport's error when
    // reading the body fails, and Cancelled when `stop` is requested. After a throw the stream
    // is over: further calls return nullopt.
    std::optional<JSONValue> next(std::stop_token stop = {});

    // Ends the stream and the network read; further calls of next() return nullopt.
    void cancel();

private:
    MessageEventStream(Channel<std::string> lines,
                       std::optional<OpenAICompat::StreamTranslator> translator,
                       std::string providerName);

    // Turns one server-sent event into ready events; throws when it ends the stream with an
    // error.
    void handle(const SSEEvent &event);
    void handleMessages(const std::string &data);
    void handleChunk(const std::string &data);
    // The chat road's closing events; ends the reading.
    void finishTranslation();
    [[noreturn]] void fail(AnthropicError error);

    Channel<std::string> m_lines;
    SSEParser m_parser;
    std::deque<JSONValue> m_ready; // events decoded and not yet returned
    std::optional<OpenAICompat::StreamTranslator> m_translator; // set on the chat road
    std::string m_providerName;
    bool m_sawMessageStop = false; // messages road: the reply's end arrived
    bool m_linesEnded = false;     // no more lines will be read
    bool m_finished = false;       // nothing is left beyond m_ready
};

} // namespace ondrix
