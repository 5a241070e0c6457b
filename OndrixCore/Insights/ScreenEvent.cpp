/*
 * Writes a display event as a JSON object, reads it back and hashes it. The hash takes in both
 * fields that equality compares, so equal events hash alike.
 */
#include "OndrixCore/Insights/ScreenEvent.h"

#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

JSONValue JSONCoder<ScreenEvent>::encode(const ScreenEvent &event, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "date", event.date, dates);
    encodeMember(object, "isOn", event.isOn, dates);
    return object;
}

ScreenEvent JSONCoder<ScreenEvent>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // The values must follow the order of the struct's fields.
    return ScreenEvent{requireDate(object, "date", dates), requireBool(object, "isOn")};
}

} // namespace ondrix

size_t std::hash<ondrix::ScreenEvent>::operator()(const ondrix::ScreenEvent &event) const
{
    return ondrix::insights_detail::Hasher().add(event.date).add(event.isOn).value();
}
