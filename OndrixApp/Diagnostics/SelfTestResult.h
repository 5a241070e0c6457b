#pragma once
// One outcome of the self-test and the report that lists them: a JSON array of records whose keys
// follow the fields in order (name, passed, detail). A plain value; the report is written by
// whoever calls writeSelfTestReport, on a worker (it touches the disk).

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/OrderedJSON.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ondrix {

struct SelfTestResult
{
    std::string name; // the check's fixed name
    bool passed = false;
    std::string detail; // what was observed; empty when there is nothing to add

    friend bool operator==(const SelfTestResult &, const SelfTestResult &) = default;
};

// The record with the keys name, passed and detail, in that order.
OrderedJSONObject toOrderedJSON(const SelfTestResult &result);

// Reads a record: name and detail must be texts and passed a flag (else DecodingError); other
// keys are ignored.
SelfTestResult selfTestResultFromJSON(const JSONValue &json);

// Writes `results` as one pretty JSON array to `path`, replacing any file there; a reader sees
// the old report or the new one, never part of one. A folder that does not exist is not
// made: nothing is written then. Returns whether the report was written; never throws. Blocks on
// the disk.
bool writeSelfTestReport(const std::filesystem::path &path,
                         const std::vector<SelfTestResult> &results);

} // namespace ondrix
