#include "OndrixCore/Anthropic/MessageEventStream.h"

#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Foundation/Text.h"

#include <iterator>

namespace ondrix {

namespace {

// The data without white space other than line breaks at either end, as trimmingWhitespace()
// gives it; without a copy in the usual case of data that starts and ends with something else.
std::string_view trimmedData(const std::string &data, std::string &scratch)
{
    const auto plainEnd = [](char c) {
        // Tab and space are the only ASCII characters trimmed; any other byte below 0x80 ends
        // the trimming, and bytes above need the full Unicode test.
        return static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '\t';
    };
    if (data.empty() || (plainEnd(data.front()) && plainEnd(data.back())))
        return data;
    scratch = trimmingWhitespace(data);
    return scratch;
}

} // namespace

MessageEventStream::MessageEventStream(LineChannel lines,
                                       std::optional<OpenAICompat::StreamTranslator> translator,
                                       std::string providerName)
    : m_lines(std::move(lines)), m_translator(std::move(translator)),
      m_providerName(std::move(providerName))
{}

MessageEventStream MessageEventStream::messages(LineChannel lines)
{
    return MessageEventStream(std::move(lines), std::nullopt, {});
}

MessageEventStream MessageEventStream::chatCompletions(LineChannel lines,
                                                       OpenAICompat::StreamTranslator translator,
                                                       std::string providerName)
{
    return MessageEventStream(std::move(lines), std::move(translator), std::move(providerName));
}

std::optional<JSONValue> MessageEventStream::next(std::stop_token stop)
{
    while (m_ready.empty()) {
        if (!step(stop))
            return std::nullopt;
    }
    JSONValue event = std::move(m_ready.front());
    m_ready.pop_front();
    return event;
}

std::optional<std::vector<StreamDelta>> MessageEventStream::next(MessageAccumulator &accumulator,
                                                                 std::stop_token stop)
{
    if (!m_ready.empty()) { // decoded by next() before
        JSONValue event = std::move(m_ready.front());
        m_ready.pop_front();
        return accumulator.apply(event);
    }
    struct Target
    {
        MessageEventStream &stream;
        Target(MessageEventStream &s, MessageAccumulator &accumulator) : stream(s)
        {
            stream.m_accumulator = &accumulator;
            stream.m_applied = false;
            stream.m_deltas.clear();
        }
        ~Target() { stream.m_accumulator = nullptr; }
    } target(*this, accumulator);
    while (!m_applied) {
        if (!step(stop))
            return std::nullopt;
    }
    return std::move(m_deltas);
}

bool MessageEventStream::step(std::stop_token stop)
{
    if (m_finished)
        return false;
    if (m_linesEnded) {
        // The body ended without the reply's own end (message_stop; on the chat road a finish
        // reason or [DONE]): the connection was cut, and what came is only a part of the
        // answer, which must not pass for a complete one.
        if (m_translator ? !m_translator->finishReason() : !m_sawMessageStop)
            fail(AnthropicError::incomplete());
        m_finished = true;
        if (m_translator)
            finishTranslation();
        return true;
    }
    if (stop.stop_requested()) {
        cancel();
        throw Cancelled();
    }

    std::optional<std::string_view> line;
    try {
        line = m_lines.nextLine(stop);
    } catch (...) {
        // A read failure or a stop ends the stream with that error.
        m_linesEnded = true;
        m_finished = true;
        m_lines.cancel();
        throw;
    }
    if (!line) {
        m_linesEnded = true;
        if (const SSEEvent *last = m_parser.flushInPlace())
            handle(*last);
        return true;
    }
    if (const SSEEvent *event = m_parser.feedInPlace(*line))
        handle(*event);
    return true;
}

void MessageEventStream::deliver(JSONValue event)
{
    if (!m_accumulator) {
        m_ready.push_back(std::move(event));
        return;
    }
    collect(m_accumulator->apply(event));
}

void MessageEventStream::collect(std::vector<StreamDelta> deltas)
{
    m_applied = true;
    if (m_deltas.empty())
        m_deltas = std::move(deltas);
    else
        std::move(deltas.begin(), deltas.end(), std::back_inserter(m_deltas));
}

void MessageEventStream::cancel()
{
    m_lines.cancel();
    m_ready.clear();
    m_linesEnded = true;
    m_finished = true;
}

void MessageEventStream::handle(const SSEEvent &event)
{
    // Only line breaks may be part of the data; surrounding spaces are the sender's padding.
    const std::string_view data = trimmedData(event.data, m_scratch);
    if (m_translator)
        handleChunk(data);
    else
        handleMessages(data);
}

void MessageEventStream::handleMessages(std::string_view data)
{
    if (data.empty() || data == "[DONE]")
        return;
    JSONDocument::Value event;
    try {
        // The event name is not needed: every event object carries its own type.
        event = m_document.parse(data);
    } catch (const JSONError &) {
        fail(AnthropicError::stream("Malformed event data: " + graphemePrefix(data, 200)));
    }
    if (event.string("type") == "message_stop")
        m_sawMessageStop = true;
    if (m_accumulator)
        collect(m_accumulator->apply(event)); // read in place
    else
        m_ready.push_back(event.value());
}

void MessageEventStream::handleChunk(std::string_view data)
{
    if (m_finished)
        return;
    if (data == "[DONE]") {
        finishTranslation();
        return;
    }
    if (data.empty())
        return;
    // A chunk carries much the translator does not read (ids, timestamps, fingerprints): it is
    // read in place rather than built as a JSONValue.
    JSONDocument::Value chunk;
    try {
        chunk = m_document.parse(data);
    } catch (const JSONError &) {
        fail(AnthropicError::stream("Malformed " + m_providerName +
                                    " event: " + graphemePrefix(data, 200)));
    }
    if (const std::optional<JSONDocument::Value> error = chunk.find("error");
        error && !error->isNull()) {
        const std::optional<std::string_view> message = error->string("message");
        fail(AnthropicError::stream(
            m_providerName + ": " +
            (message ? std::string(*message) : error->value().jsonString(false))));
    }
    if (m_accumulator) {
        // Text deltas go straight to the accumulator, without an event object between.
        struct ToAccumulator final : OpenAICompat::StreamTranslator::Sink
        {
            MessageEventStream &stream;
            explicit ToAccumulator(MessageEventStream &s) : stream(s) {}
            void event(JSONValue event) override
            {
                stream.collect(stream.m_accumulator->apply(event));
            }
            void textDelta(int64_t index, std::string_view text) override
            {
                stream.collect(stream.m_accumulator->applyTextDelta(index, text));
            }
        } sink(*this);
        m_translator->apply(chunk, sink);
        return;
    }
    for (JSONValue &event : m_translator->apply(chunk))
        deliver(std::move(event));
}

void MessageEventStream::finishTranslation()
{
    // Whatever the provider still sends after the end marker is not read.
    m_lines.cancel();
    m_linesEnded = true;
    m_finished = true;
    for (JSONValue &event : m_translator->finishStream())
        deliver(std::move(event));
}

void MessageEventStream::fail(AnthropicError error)
{
    cancel();
    throw error;
}

} // namespace ondrix
