/*
 * Maps a tool log entry to a JSON object and back, and passes the progress label on to toolLabel.
 */
#include "OndrixCore/Tasks/ToolLogEntry.h"

#include "OndrixCore/Agent/ToolLabels.h"

namespace ondrix {

JSONValue JSONCoder<ToolLogEntry>::encode(const ToolLogEntry &entry, DateCoding dates)
{
    JSONValue::Object object;
    // The order of these calls does not show in the text: inputPreview is added after name but
    // printed before it.
    encodeMember(object, "id", entry.id, dates);
    encodeMember(object, "name", entry.name, dates);
    encodeMember(object, "inputPreview", entry.inputPreview, dates);
    encodeMember(object, "isError", entry.isError, dates);
    encodeMember(object, "summary", entry.summary, dates);
    encodeMember(object, "startedAt", entry.startedAt, dates);
    return object;
}

ToolLogEntry JSONCoder<ToolLogEntry>::decode(const JSONValue &json, DateCoding dates)
{
    const JSONValue::Object &object = requireObject(json);
    // Values are matched to fields by position, so they must follow the declaration order;
    // swapping two of the leading strings would still compile.
    return ToolLogEntry{
        requireString(object, "id"),           requireString(object, "name"),
        requireString(object, "inputPreview"), optionalBool(object, "isError"),
        optionalString(object, "summary"),     requireDate(object, "startedAt", dates)};
}

std::string ToolLogEntry::friendlyName(const std::string &toolName)
{
    return toolLabel(toolName);
}

} // namespace ondrix
