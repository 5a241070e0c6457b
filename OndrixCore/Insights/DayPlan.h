#pragma once
// The plan of one day: the day and its time blocks, each a calendar event or a suggestion (a
// slow start, an inbox block, lunch, deep work, a break, winding down), with a one-line-per-block
// Markdown rendering. A plain value: copy it freely between threads.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct DayPlan
{
    struct Block
    {
        // The raw values are the JSON form; note "break" for breakTime and the capital D of
        // "windDown".
        enum class Kind { event, focus, email, routine, lunch, breakTime, windDown };

        Date start;
        Date end; // equal to start for a block without duration (an all-day event)
        std::string title;
        Kind kind = Kind::event;
        std::string note; // shown after the title; "" for none

        // "event", "focus", "email", "routine", "lunch", "break", "windDown".
        static std::string toString(Kind kind);
        // The kind with exactly this raw value (case-sensitive); nullopt for any other text.
        static std::optional<Kind> kindFromString(std::string_view text);
        // The symbol printed for the kind: 📅 🎯 ✉️ ☀️ 🍽 ☕️ 🌙 (the mail, sun
        // and coffee symbols carry the emoji variation selector U+FE0F, the others none).
        static std::string_view marker(Kind kind);

        friend bool operator==(const Block &, const Block &) = default;
    };

    Date date;                 // the start of the planned day
    std::vector<Block> blocks; // sorted by start, then end; rendering keeps this order

    // One line per block, "- HH:mm–HH:mm <marker> <title>[ — <note>]", the times in the
    // calendar's zone and locale (production passes Calendar::current()), joined by line feeds
    // with none after the last; "" for a plan without blocks. Nothing is escaped or trimmed.
    std::string markdown(const Calendar &calendar) const;

    friend bool operator==(const DayPlan &, const DayPlan &) = default;
};

// The raw value as a JSON string; any other string does not decode.
template <> struct JSONCoder<DayPlan::Block::Kind>
{
    static JSONValue encode(DayPlan::Block::Kind kind, DateCoding);
    static DayPlan::Block::Kind decode(const JSONValue &json, DateCoding dates);
};

// {"start", "end", "title", "kind", "note"}, all required; the note is written also when "".
template <> struct JSONCoder<DayPlan::Block>
{
    static JSONValue encode(const DayPlan::Block &block, DateCoding dates);
    static DayPlan::Block decode(const JSONValue &json, DateCoding dates);
};

// {"date", "blocks"}, both required.
template <> struct JSONCoder<DayPlan>
{
    static JSONValue encode(const DayPlan &plan, DateCoding dates);
    static DayPlan decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::DayPlan::Block>
{
    size_t operator()(const ondrix::DayPlan::Block &block) const;
};

template <> struct std::hash<ondrix::DayPlan>
{
    size_t operator()(const ondrix::DayPlan &plan) const;
};
