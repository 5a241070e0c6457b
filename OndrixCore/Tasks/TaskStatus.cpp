/*
 * Converts task statuses to and from their stored names. One table serves both directions: encode
 * writes what toString finds there, and decode looks the text up in the same table through
 * taskStatusFromString, so a listed status reads back as itself.
 */
#include "OndrixCore/Tasks/TaskStatus.h"

#include <array>
#include <utility>

namespace ondrix {

namespace {

// A new enumerator needs a row here and a larger array size; without the row toString returns an
// empty string, which decode then rejects.
constexpr std::array<std::pair<TaskStatus, const char *>, 6> kStatusNames = {{
    {TaskStatus::queued, "queued"},
    {TaskStatus::running, "running"},
    {TaskStatus::waitingForApproval, "waitingForApproval"},
    {TaskStatus::succeeded, "succeeded"},
    {TaskStatus::failed, "failed"},
    {TaskStatus::cancelled, "cancelled"},
}};

} // namespace

bool isFinished(TaskStatus status)
{
    return status == TaskStatus::succeeded || status == TaskStatus::failed ||
           status == TaskStatus::cancelled;
}

std::string toString(TaskStatus status)
{
    for (const auto &[value, name] : kStatusNames) {
        if (value == status)
            return name;
    }
    return {};
}

std::optional<TaskStatus> taskStatusFromString(std::string_view text)
{
    for (const auto &[value, name] : kStatusNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

JSONValue JSONCoder<TaskStatus>::encode(TaskStatus status, DateCoding)
{
    return toString(status);
}

TaskStatus JSONCoder<TaskStatus>::decode(const JSONValue &json, DateCoding dates)
{
    // Matching is exact, so "Running" with a capital ends in the throw below.
    const auto status = taskStatusFromString(fromJSON<std::string>(json, dates));
    if (!status)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Not a task status: " + json.jsonString());
    return *status;
}

} // namespace ondrix
