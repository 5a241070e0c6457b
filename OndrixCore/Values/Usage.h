#pragma once
// Token counters of one model reply or of a whole run. A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstdint>
#include <functional>

namespace ondrix {

struct Usage
{
    int64_t inputTokens = 0;
    int64_t outputTokens = 0;
    int64_t cacheReadInputTokens = 0;
    int64_t cacheCreationInputTokens = 0;

    // Field-by-field sum. Counters saturate at the int64 limits instead of overflowing.
    friend Usage operator+(const Usage &a, const Usage &b);
    Usage &operator+=(const Usage &other) { return *this = *this + other; }

    friend bool operator==(const Usage &, const Usage &) = default;
};

// The keys "inputTokens", "outputTokens", "cacheReadInputTokens", "cacheCreationInputTokens",
// whole numbers, always written; all four are required to read, other keys are ignored.
template <> struct JSONCoder<Usage>
{
    static JSONValue encode(const Usage &usage, DateCoding dates);
    static Usage decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::Usage>
{
    size_t operator()(const ondrix::Usage &u) const;
};
