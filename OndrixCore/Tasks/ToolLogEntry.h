#pragma once
// One tool call of a background task, and the progress label of a tool name. A plain value.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <optional>
#include <string>

namespace ondrix {

struct ToolLogEntry
{
    std::string id;                     // the tool-use id; a new UUID for a server web search
    std::string name;                   // the tool name
    std::string inputPreview;           // at most 200 characters of the input as compact JSON
    std::optional<bool> isError;        // absent while the call runs
    std::optional<std::string> summary; // the short result summary once the call finished
    Date startedAt;

    // The short label that tells the user what a tool is doing ("Running a command"): the
    // agent's toolLabel(toolName). Pure; thread-safe.
    static std::string friendlyName(const std::string &toolName);

    friend bool operator==(const ToolLogEntry &, const ToolLogEntry &) = default;
};

// The keys "id", "name", "inputPreview", "startedAt" always, "isError" and "summary" only when
// present. Reading requires the four always-present keys.
template <> struct JSONCoder<ToolLogEntry>
{
    static JSONValue encode(const ToolLogEntry &entry, DateCoding dates);
    static ToolLogEntry decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
