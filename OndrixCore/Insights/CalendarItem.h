#pragma once
// One calendar event, as the calendar source reports it or as it is handed back to be added.
// A plain value: copy it freely between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <functional>
#include <string>

namespace ondrix {

struct CalendarItem
{
    std::string title; // "" when the event has none
    Date start;
    Date end;
    bool isAllDay = false;
    std::string location; // "" when none
    std::string calendar; // the title of the calendar holding the event

    friend bool operator==(const CalendarItem &, const CalendarItem &) = default;
};

// Keys are the field names, all required.
template <> struct JSONCoder<CalendarItem>
{
    static JSONValue encode(const CalendarItem &item, DateCoding dates);
    static CalendarItem decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::CalendarItem>
{
    size_t operator()(const ondrix::CalendarItem &item) const;
};
