#pragma once
// Where a background task stands. Stored as its case name. A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class TaskStatus { queued, running, waitingForApproval, succeeded, failed, cancelled };

// True for succeeded, failed and cancelled: no operation moves a task out of these.
bool isFinished(TaskStatus status);

// The raw value: the case name ("waitingForApproval").
std::string toString(TaskStatus status);
// The status with this exact raw value; nullopt for any other text.
std::optional<TaskStatus> taskStatusFromString(std::string_view text);

// The raw value as a JSON string; any other string does not decode.
template <> struct JSONCoder<TaskStatus>
{
    static JSONValue encode(TaskStatus status, DateCoding);
    static TaskStatus decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix
