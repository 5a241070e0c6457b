#pragma once
// Who started a background task: the user, an automation (its id and its name at the time the
// task was made), or the companion agent. A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/UUID.h"

#include <string>

namespace ondrix {

struct TaskOrigin
{
    enum class Kind { user, automation, companion };

    Kind kind = Kind::user;
    UUID automationID;          // automation only
    std::string automationName; // automation only

    static TaskOrigin user() { return TaskOrigin{}; }
    static TaskOrigin automation(UUID id, std::string name)
    {
        return TaskOrigin{Kind::automation, id, std::move(name)};
    }
    static TaskOrigin companion() { return TaskOrigin{Kind::companion, {}, {}}; }

    // By kind and, for an automation, by its id and name.
    friend bool operator==(const TaskOrigin &a, const TaskOrigin &b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind != Kind::automation ||
               (a.automationID == b.automationID && a.automationName == b.automationName);
    }
};

// An object with exactly one key, the case name: {"user": {}}, {"companion": {}} or
// {"automation": {"id": "<UUID>", "name": "..."}}. Anything else does not decode.
template <> struct JSONCoder<TaskOrigin>
{
    static JSONValue encode(const TaskOrigin &origin, DateCoding);
    static TaskOrigin decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix
