/*
 * Turns a task origin into a one-key JSON object and back. Both directions spell out the same key
 * names, so a key changed in encode must change in decode too, or stored origins no longer read.
 */
#include "OndrixCore/Tasks/TaskOrigin.h"

namespace ondrix {

JSONValue JSONCoder<TaskOrigin>::encode(const TaskOrigin &origin, DateCoding)
{
    switch (origin.kind) {
    case TaskOrigin::Kind::user:
        return JSONValue::object({{"user", JSONValue::Object{}}});
    case TaskOrigin::Kind::companion:
        return JSONValue::object({{"companion", JSONValue::Object{}}});
    case TaskOrigin::Kind::automation:
        return JSONValue::object(
            {{"automation", JSONValue::object({{"id", origin.automationID.string()},
                                               {"name", origin.automationName}})}});
    }
    // Reached only if kind holds a value outside the enumerators, as each of them returns above.
    return {};
}

TaskOrigin JSONCoder<TaskOrigin>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // This must come before begin() is dereferenced, which is undefined for an empty object.
    if (object.size() != 1)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Invalid number of keys found, expected one.");
    const auto &[key, value] = *object.begin();
    if (key == "user") {
        // Only the value's type matters here: {"user":true} throws, while members inside the
        // object are ignored.
        requireObject(value);
        return TaskOrigin::user();
    }
    if (key == "companion") {
        requireObject(value);
        return TaskOrigin::companion();
    }
    if (key == "automation") {
        const auto &fields = requireObject(value);
        return TaskOrigin::automation(decodeMember<UUID>(fields, "id", dates),
                                      requireString(fields, "name"));
    }
    throw DecodingValueError(DecodingValueError::Reason::invalidValue, "Not a task origin: " + key);
}

} // namespace ondrix
