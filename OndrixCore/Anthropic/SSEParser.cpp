#include "OndrixCore/Anthropic/SSEParser.h"

namespace ondrix {

std::optional<SSEEvent> SSEParser::feed(std::string_view line)
{
    if (line.empty())
        return flush();
    if (line.front() == ':')
        return std::nullopt; // a comment, such as a keep-alive

    std::string_view field = line;
    std::string_view value;
    if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
    }
    if (field == "event")
        m_event = std::string(value);
    else if (field == "data")
        m_dataLines.emplace_back(value);
    return std::nullopt;
}

std::optional<SSEEvent> SSEParser::flush()
{
    std::optional<SSEEvent> result;
    if (!m_dataLines.empty()) {
        SSEEvent event{std::move(m_event), {}};
        for (size_t i = 0; i < m_dataLines.size(); ++i) {
            if (i > 0)
                event.data += '\n';
            event.data += m_dataLines[i];
        }
        result = std::move(event);
    }
    m_event.reset();
    m_dataLines.clear();
    return result;
}

} // namespace ondrix
