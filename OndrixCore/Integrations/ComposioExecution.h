#pragma once
// The result of running one action at the app-integration service. A plain value.

#include "OndrixCore/Foundation/JSONValue.h"

#include <optional>
#include <string>

namespace ondrix {

struct ComposioExecution
{
    bool successful = false;
    JSONValue data;                   // the action's result; null when the reply has none
    std::optional<std::string> error; // the service's message; an empty one counts as present

    // Reads an execution reply leniently. Never throws.
    static ComposioExecution fromJSON(const JSONValue &json);
};

} // namespace ondrix
