#pragma once
// One line of the live check's report: which check, how it went ("pass", "fail", "skipped", or
// "info" for the closing line) and what was seen. A plain value.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/OrderedJSON.h"

#include <string>

namespace ondrix {

struct LiveCheckItem
{
    // Details keep this many user-perceived characters.
    static constexpr size_t kDetailLength = 400;

    std::string name;
    std::string status;
    std::string detail;

    // The item with `detail` cut to its first kDetailLength characters.
    static LiveCheckItem make(std::string name, std::string status, std::string_view detail);

    // The record with the keys name, status and detail, in that order.
    OrderedJSONObject toOrderedJSON() const;

    // Reads a record: the three keys must be texts (else DecodingError); other keys are ignored.
    static LiveCheckItem fromJSON(const JSONValue &json);

    friend bool operator==(const LiveCheckItem &, const LiveCheckItem &) = default;
};

} // namespace ondrix
