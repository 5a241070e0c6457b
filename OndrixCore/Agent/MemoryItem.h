#pragma once
// One remembered fact about the user. A plain value.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/UUID.h"

#include <string>

namespace ondrix {

struct MemoryItem
{
    UUID id;
    std::string fact; // trimmed of surrounding white space and line breaks
    Date createdAt;

    bool operator==(const MemoryItem &) const = default;
};

template <> struct JSONCoder<MemoryItem>
{
    static JSONValue encode(const MemoryItem &item, DateCoding dates);
    static MemoryItem decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
