#include "OndrixCore/Anthropic/SSEParser.h"

namespace ondrix {

std::optional<SSEEvent> SSEParser::feed(std::string_view line)
{
    if (feedInPlace(line))
        return std::move(m_completed);
    return std::nullopt;
}

std::optional<SSEEvent> SSEParser::flush()
{
    if (flushInPlace())
        return std::move(m_completed);
    return std::nullopt;
}

const SSEEvent *SSEParser::feedInPlace(std::string_view line)
{
    if (line.empty())
        return flushInPlace();
    if (line.front() == ':')
        return nullptr; // a comment, such as a keep-alive

    std::string_view field = line;
    std::string_view value;
    if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
    }
    if (field == "event") {
        m_name.assign(value);
        m_hasName = true;
    } else if (field == "data") {
        // The data lines joined with line feeds as they come, rather than kept apart.
        if (m_hasData)
            m_data += '\n';
        m_data.append(value);
        m_hasData = true;
    }
    return nullptr;
}

const SSEEvent *SSEParser::flushInPlace()
{
    const bool complete = m_hasData;
    if (complete) {
        // Assigned and swapped rather than moved: every string keeps its memory for the next
        // event.
        if (!m_hasName)
            m_completed.event.reset();
        else if (m_completed.event)
            m_completed.event->assign(m_name);
        else
            m_completed.event.emplace(m_name);
        m_completed.data.swap(m_data);
    }
    m_hasName = false;
    m_data.clear();
    m_hasData = false;
    return complete ? &m_completed : nullptr;
}

} // namespace ondrix
