#pragma once
// The reasoning effort levels a model request can carry. A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class Effort { low, medium, high, xhigh, max };

// Every level, in order from least to most effort.
inline constexpr std::array<Effort, 5> kAllEfforts = {Effort::low, Effort::medium, Effort::high,
                                                      Effort::xhigh, Effort::max};

// The wire and file name of a level: "low", "medium", "high", "xhigh" or "max".
std::string toString(Effort effort);

// The level with exactly this name (case-sensitive); nullopt for anything else.
std::optional<Effort> effortFromString(std::string_view name);

// Written as its name; any other string fails the decoding.
template <> struct JSONCoder<Effort>
{
    static JSONValue encode(Effort effort, DateCoding) { return toString(effort); }
    static Effort decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix
