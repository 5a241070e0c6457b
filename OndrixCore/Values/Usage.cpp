/*
 * Adds, stores and hashes token counters. Each sum passes through saturatingAdd, also for
 * operator+=, which is built on operator+. The sum and decode fill the four counters by position;
 * all have the same type, so a wrong order would compile and silently exchange them.
 */
#include "OndrixCore/Values/Usage.h"

#include <limits>

namespace ondrix {

namespace {

// Counters come from the network; a hostile or broken reply must not make the sum overflow,
// which is undefined behaviour for signed integers.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t result = 0;
    // Overflow needs two operands of the same sign, so the sign of b alone picks the limit: the
    // maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum. On overflow result
    // holds the wrapped value and is not used.
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return result;
}

} // namespace

Usage operator+(const Usage &a, const Usage &b)
{
    return Usage{saturatingAdd(a.inputTokens, b.inputTokens),
                 saturatingAdd(a.outputTokens, b.outputTokens),
                 saturatingAdd(a.cacheReadInputTokens, b.cacheReadInputTokens),
                 saturatingAdd(a.cacheCreationInputTokens, b.cacheCreationInputTokens)};
}

JSONValue JSONCoder<Usage>::encode(const Usage &usage, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "inputTokens", usage.inputTokens, dates);
    encodeMember(object, "outputTokens", usage.outputTokens, dates);
    encodeMember(object, "cacheReadInputTokens", usage.cacheReadInputTokens, dates);
    encodeMember(object, "cacheCreationInputTokens", usage.cacheCreationInputTokens, dates);
    return object;
}

Usage JSONCoder<Usage>::decode(const JSONValue &json, DateCoding)
{
    const JSONValue::Object &object = requireObject(json);
    return Usage{requireInt(object, "inputTokens"), requireInt(object, "outputTokens"),
                 requireInt(object, "cacheReadInputTokens"),
                 requireInt(object, "cacheCreationInputTokens")};
}

} // namespace ondrix

size_t std::hash<ondrix::Usage>::operator()(const ondrix::Usage &u) const
{
    // Covers the same four fields as the defaulted operator==, so equal values hash alike. Each
    // step depends on the seed so far, so the same numbers in different counters normally give
    // different hashes.
    size_t seed = 0;
    for (int64_t value :
         {u.inputTokens, u.outputTokens, u.cacheReadInputTokens, u.cacheCreationInputTokens})
        seed ^= std::hash<int64_t>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
