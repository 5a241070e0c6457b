#include "OndrixCore/Anthropic/MessageEventStream.h"

#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

MessageEventStream::MessageEventStream(Channel<std::string> lines,
                                       std::optional<OpenAICompat::StreamTranslator> translator,
                                       std::string providerName)
    : m_lines(std::move(lines)), m_translator(std::move(translator)),
      m_providerName(std::move(providerName))
{}

MessageEventStream MessageEventStream::messages(Channel<std::string> lines)
{
    return MessageEventStream(std::move(lines), std::nullopt, {});
}

MessageEventStream MessageEventStream::chatCompletions(Channel<std::string> lines,
                                                       OpenAICompat::StreamTranslator translator,
                                                       std::string providerName)
{
    return MessageEventStream(std::move(lines), std::move(translator), std::move(providerName));
}

std::optional<JSONValue> MessageEventStream::next(std::stop_token stop)
{
    while (true) {
        if (!m_ready.empty()) {
            JSONValue event = std::move(m_ready.front());
            m_ready.pop_front();
            return event;
        }
        if (m_finished)
            return std::nullopt;
        if (m_linesEnded) {
            // The body ended without the reply's own end (message_stop; on the chat road a
            // finish reason or [DONE]): the connection was cut, and what came is only a part
            // of the answer, which must not pass for a complete one.
            if (m_translator ? !m_translator->finishReason() : !m_sawMessageStop)
                fail(AnthropicError::incomplete());
            m_finished = true;
            if (m_translator)
                finishTranslation();
            continue;
        }
        if (stop.stop_requested()) {
            cancel();
            throw Cancelled();
        }

        std::optional<std::string> line;
        try {
            line = m_lines.next(stop);
        } catch (...) {
            // A read failure or a stop ends the stream with that error.
            m_linesEnded = true;
            m_finished = true;
            m_lines.cancel();
            throw;
        }
        if (!line) {
            m_linesEnded = true;
            if (std::optional<SSEEvent> last = m_parser.flush())
                handle(*last);
            continue;
        }
        if (std::optional<SSEEvent> event = m_parser.feed(*line))
            handle(*event);
    }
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
    const std::string data = trimmingWhitespace(event.data);
    if (m_translator)
        handleChunk(data);
    else
        handleMessages(data);
}

void MessageEventStream::handleMessages(const std::string &data)
{
    if (data.empty() || data == "[DONE]")
        return;
    JSONValue event;
    try {
        // The event name is not needed: every event object carries its own type.
        event = JSONValue::parse(data);
    } catch (const JSONError &) {
        fail(AnthropicError::stream("Malformed event data: " + graphemePrefix(data, 200)));
    }
    if (event.string("type") == "message_stop")
        m_sawMessageStop = true;
    m_ready.push_back(std::move(event));
}

void MessageEventStream::handleChunk(const std::string &data)
{
    if (m_finished)
        return;
    if (data == "[DONE]") {
        finishTranslation();
        return;
    }
    if (data.empty())
        return;
    JSONValue chunk;
    try {
        chunk = JSONValue::parse(data);
    } catch (const JSONError &) {
        fail(AnthropicError::stream("Malformed " + m_providerName +
                                    " event: " + graphemePrefix(data, 200)));
    }
    if (const JSONValue *error = chunk.find("error"); error && !error->isNull()) {
        const std::optional<std::string> message = error->string("message");
        fail(AnthropicError::stream(m_providerName + ": " +
                                    (message ? *message : error->jsonString(false))));
    }
    for (JSONValue &event : m_translator->apply(chunk))
        m_ready.push_back(std::move(event));
}

void MessageEventStream::finishTranslation()
{
    // Whatever the provider still sends after the end marker is not read.
    m_lines.cancel();
    m_linesEnded = true;
    m_finished = true;
    for (JSONValue &event : m_translator->finishStream())
        m_ready.push_back(std::move(event));
}

void MessageEventStream::fail(AnthropicError error)
{
    cancel();
    throw error;
}

} // namespace ondrix
