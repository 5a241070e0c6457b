/*
 * Converts calendar events to and from JSON and hashes them for unordered containers. Encoding and
 * decoding use the same six keys, so what encode writes decode can read, provided both are given
 * the same date coding.
 */
#include "OndrixCore/Insights/CalendarItem.h"

#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

JSONValue JSONCoder<CalendarItem>::encode(const CalendarItem &item, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "title", item.title, dates);
    encodeMember(object, "start", item.start, dates);
    encodeMember(object, "end", item.end, dates);
    encodeMember(object, "isAllDay", item.isAllDay, dates);
    encodeMember(object, "location", item.location, dates);
    encodeMember(object, "calendar", item.calendar, dates);
    return object;
}

CalendarItem JSONCoder<CalendarItem>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // Values are matched to fields by position, so keep this in the struct's declaration order.
    // Swapping start and end, or location and calendar, would still compile.
    return CalendarItem{requireString(object, "title"),    requireDate(object, "start", dates),
                        requireDate(object, "end", dates), requireBool(object, "isAllDay"),
                        requireString(object, "location"), requireString(object, "calendar")};
}

} // namespace ondrix

size_t std::hash<ondrix::CalendarItem>::operator()(const ondrix::CalendarItem &item) const
{
    return ondrix::insights_detail::Hasher()
        .add(item.title)
        .add(item.start)
        .add(item.end)
        .add(item.isAllDay)
        .add(item.location)
        .add(item.calendar)
        .value();
}
