#pragma once
// Server-sent events: the event type and the line parser that collects them. Plain values; one
// parser belongs to one response body and is used by one thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

struct SSEEvent
{
    std::optional<std::string> event; // the last "event" field of the event
    std::string data;                 // the data lines joined with a line feed

    friend bool operator==(const SSEEvent &, const SSEEvent &) = default;
};

class SSEParser final
{
public:
    // Takes one line without its terminator. Returns the event an empty line completes;
    // nullopt for every other line, and for an empty line when no data was collected.
    std::optional<SSEEvent> feed(std::string_view line);

    // Returns the event still being collected, if any, and starts afresh; call it when the
    // line stream ends so a last event without a closing empty line is not lost.
    std::optional<SSEEvent> flush();

    // feed() and flush() for a reader of many events: the event completed stays in the parser,
    // valid until the next call, and the memory of its strings is used again for later events.
    // nullptr where those return nullopt.
    const SSEEvent *feedInPlace(std::string_view line);
    const SSEEvent *flushInPlace();

private:
    // The event being collected: its name and its data lines joined so far. Kept as plain
    // strings whose memory serves event after event.
    std::string m_name;
    bool m_hasName = false;
    std::string m_data;
    bool m_hasData = false; // whether a data line was collected (its value may be empty)
    SSEEvent m_completed;   // the last event completed
};

} // namespace ondrix

template <> struct std::hash<ondrix::SSEEvent>
{
    size_t operator()(const ondrix::SSEEvent &event) const
    {
        const size_t name = event.event ? std::hash<std::string>()(*event.event) : 0x5bd1e995;
        return name ^ (std::hash<std::string>()(event.data) + 0x9e3779b97f4a7c15ULL + (name << 6) +
                       (name >> 2));
    }
};
