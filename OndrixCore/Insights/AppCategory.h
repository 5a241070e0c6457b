#pragma once
// Sorts an application into one of five kinds by words in its name and bundle identifier, for
// finding deep-work and message hours and what the user listens to while working. Pure
// functions; safe from any thread.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix::AppCategory {

enum class Kind { deepWork, communication, browsing, entertainment, other };

// Every kind, in this order.
inline constexpr std::array<Kind, 5> allKinds = {Kind::deepWork, Kind::communication,
                                                 Kind::browsing, Kind::entertainment, Kind::other};

// The raw value: the case name ("deepWork").
std::string toString(Kind kind);
// The kind with this exact raw value; nullopt for any other text.
std::optional<Kind> kindFromString(std::string_view text);

// Looks for the words of the category table, in table order (communication, entertainment,
// deep work, browsing), as plain substrings of the lower-cased name, a space and the bundle
// identifier; the first word found decides. `other` when none occurs. Never fails.
Kind classify(std::string_view app, std::string_view bundleID);

} // namespace ondrix::AppCategory

namespace ondrix {

// The raw value as a JSON string; any other string does not decode.
template <> struct JSONCoder<AppCategory::Kind>
{
    static JSONValue encode(AppCategory::Kind kind, DateCoding);
    static AppCategory::Kind decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
