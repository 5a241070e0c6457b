#pragma once
// The outcome of one catalogue task, written as a JSON record whose keys follow the fields in
// order. A plain value.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/OrderedJSON.h"

#include <string>

namespace ondrix {

struct TaskResult
{
    std::string id;
    std::string category;
    std::string request;
    std::string tool;
    std::string status; // "pass", "fail" or "skipped"
    std::string detail; // the shortened output, a failure message or a skip reason

    friend bool operator==(const TaskResult &, const TaskResult &) = default;
};

// The record with the keys id, category, request, tool, status and detail, in that order.
OrderedJSONObject toOrderedJSON(const TaskResult &result);

// Reads a record: all six keys must be texts (else DecodingError); other keys are ignored.
TaskResult taskResultFromJSON(const JSONValue &json);

} // namespace ondrix
