/*
 * Derives a task's display label from its state, and maps the record to and from a JSON object.
 * Encode and decode list the fields by hand, so a new field has to be added to both or it is lost
 * on reading back.
 */
#include "OndrixCore/Tasks/TaskRecord.h"

namespace ondrix {

std::string TaskRecord::activity() const
{
    switch (status) {
    case TaskStatus::queued:
        return "Queued";
    case TaskStatus::running:
        // isError is an optional, so this tests whether a result has been recorded, not whether
        // the call failed. A last entry with isError = false counts as finished and gives
        // "Thinking…". The empty() test must come first, as back() needs an entry.
        if (!toolLog.empty() && !toolLog.back().isError)
            return ToolLogEntry::friendlyName(toolLog.back().name) + "…";
        return "Thinking…";
    case TaskStatus::waitingForApproval:
        return "Waiting for your approval";
    case TaskStatus::succeeded:
        return "Done";
    case TaskStatus::failed:
        // An error message shows only in this status; a running record that carries one still gets
        // its progress label.
        return errorMessage.value_or("Failed");
    case TaskStatus::cancelled:
        return "Cancelled";
    }
    return {};
}

JSONValue JSONCoder<TaskRecord>::encode(const TaskRecord &record, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "id", record.id, dates);
    encodeMember(object, "title", record.title, dates);
    encodeMember(object, "prompt", record.prompt, dates);
    encodeMember(object, "origin", record.origin, dates);
    encodeMember(object, "status", record.status, dates);
    encodeMember(object, "resultText", record.resultText, dates);
    encodeMember(object, "liveText", record.liveText, dates);
    encodeMember(object, "toolLog", record.toolLog, dates);
    // An empty optional adds no key, so the optional fields need no branch here.
    encodeMember(object, "errorMessage", record.errorMessage, dates);
    encodeMember(object, "usage", record.usage, dates);
    encodeMember(object, "createdAt", record.createdAt, dates);
    encodeMember(object, "startedAt", record.startedAt, dates);
    encodeMember(object, "finishedAt", record.finishedAt, dates);
    return object;
}

TaskRecord JSONCoder<TaskRecord>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // The constructor takes the fields that have no default to start from; the rest are assigned
    // below over the queued defaults.
    TaskRecord record(decodeMember<UUID>(object, "id", dates), requireString(object, "title"),
                      requireString(object, "prompt"),
                      decodeMember<TaskOrigin>(object, "origin", dates),
                      requireDate(object, "createdAt", dates));
    record.status = decodeMember<TaskStatus>(object, "status", dates);
    record.resultText = requireString(object, "resultText");
    record.liveText = requireString(object, "liveText");
    record.toolLog = decodeMember<std::vector<ToolLogEntry>>(object, "toolLog", dates);
    record.errorMessage = optionalString(object, "errorMessage");
    record.usage = decodeMember<Usage>(object, "usage", dates);
    record.startedAt = optionalDate(object, "startedAt", dates);
    record.finishedAt = optionalDate(object, "finishedAt", dates);
    return record;
}

} // namespace ondrix
