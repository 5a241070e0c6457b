#pragma once
// The whole visible state of one background task: status, origin, texts, tool log, usage and
// times. A plain value: copy it freely; the task manager hands out immutable shared snapshots.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Tasks/TaskOrigin.h"
#include "OndrixCore/Tasks/TaskStatus.h"
#include "OndrixCore/Tasks/ToolLogEntry.h"
#include "OndrixCore/Values/Usage.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix {

struct TaskRecord
{
    // A queued record: empty texts and tool log, no error, zero usage, no start or finish.
    TaskRecord(UUID id, std::string title, std::string prompt, TaskOrigin origin, Date createdAt)
        : id(id), title(std::move(title)), prompt(std::move(prompt)), origin(std::move(origin)),
          createdAt(createdAt)
    {}

    UUID id; // also the task id in the context of its tool calls
    std::string title;
    std::string prompt; // the full prompt the task runs
    TaskOrigin origin;
    TaskStatus status = TaskStatus::queued;
    std::string resultText; // the final answer, set when the task finishes
    std::string liveText;   // streamed answer text, "\n\n" appended when a tool call starts
    std::vector<ToolLogEntry> toolLog;       // in the order the calls started
    std::optional<std::string> errorMessage; // the last error or refusal of the run
    Usage usage;                             // summed over the run's model turns
    Date createdAt;
    std::optional<Date> startedAt;  // when a worker took the task
    std::optional<Date> finishedAt; // when it reached a finished status

    // The one-line label of the task: "Queued", the running tool's progress label followed by
    // "…", "Thinking…", "Waiting for your approval", "Done", the error message (even when
    // empty) or "Failed", "Cancelled".
    std::string activity() const;

    friend bool operator==(const TaskRecord &, const TaskRecord &) = default;
};

// "errorMessage", "startedAt" and "finishedAt" are written only when present; every other key
// is always written and required when reading.
template <> struct JSONCoder<TaskRecord>
{
    static JSONValue encode(const TaskRecord &record, DateCoding dates);
    static TaskRecord decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
