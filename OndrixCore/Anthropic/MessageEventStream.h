#pragma once
// The event objects of one streamed model reply, read on demand from the response body: a pull
// adaptor over the transport's line stream, with no thread of its own. Replies of the
// chat-completions providers are translated into messages-protocol events on the way.
//
// Move-only and confined to one consumer thread at a time. Dropping the stream, cancel(), or a
// stop requested while next() waits ends the network read at once.

#include "OndrixCore/Anthropic/MessageAccumulator.h"
#include "OndrixCore/Anthropic/OpenAICompat.h"
#include "OndrixCore/Anthropic/SSEParser.h"
#include "OndrixCore/Foundation/JSONDocument.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/LineChannel.h"

#include <deque>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class MessageEventStream final
{
public:
    // Events of the messages protocol, decoded from server-sent events (Anthropic and the
    // local model server).
    static MessageEventStream messages(LineChannel lines);
    // Chat-completions chunks translated by `translator`; `providerName` goes into errors.
    static MessageEventStream chatCompletions(LineChannel lines,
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

    // The same read for a reader that assembles the reply: the next event is applied to
    // `accumulator` (the one every event of this stream goes to) and its deltas are returned,
    // possibly none; nullopt once the reply has ended. Exactly next() followed by
    // accumulator.apply(), but the deltas of open blocks, nearly every event of a reply, are
    // read in place without building their event object. Throws what next() throws, and the
    // accumulator's StreamError for an error event.
    std::optional<std::vector<StreamDelta>> next(MessageAccumulator &accumulator,
                                                 std::stop_token stop = {});

    // Ends the stream and the network read; further calls of next() return nullopt.
    void cancel();

private:
    MessageEventStream(LineChannel lines, std::optional<OpenAICompat::StreamTranslator> translator,
                       std::string providerName);

    // Reads one line and handles what it completes; false once nothing more will come.
    bool step(std::stop_token stop);
    // Turns one server-sent event into ready events, or applies them to m_accumulator; throws
    // when it ends the stream with an error.
    void handle(const SSEEvent &event);
    void deliver(JSONValue event);
    void collect(std::vector<StreamDelta> deltas);
    void handleMessages(std::string_view data);
    void handleChunk(std::string_view data);
    // The chat road's closing events; ends the reading.
    void finishTranslation();
    [[noreturn]] void fail(AnthropicError error);

    LineChannel m_lines;
    SSEParser m_parser;
    JSONDocument m_document;       // the event or chunk being read
    std::deque<JSONValue> m_ready; // events decoded and not yet returned
    // During next(accumulator): where events go instead of m_ready, and what they gave.
    MessageAccumulator *m_accumulator = nullptr; // Not owned.
    std::vector<StreamDelta> m_deltas;
    bool m_applied = false;
    std::optional<OpenAICompat::StreamTranslator> m_translator; // set on the chat road
    std::string m_providerName;
    std::string m_scratch;         // trimmed data, when trimming had to copy
    bool m_sawMessageStop = false; // messages road: the reply's end arrived
    bool m_linesEnded = false;     // no more lines will be read
    bool m_finished = false;       // nothing is left beyond m_ready
};

} // namespace ondrix
