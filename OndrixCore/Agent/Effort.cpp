/*
 * Converts effort levels to lower-case names and back; parsing compares against the output of
 * toString, so each spelling is written in one place.
 */
#include "OndrixCore/Agent/Effort.h"

namespace ondrix {

std::string toString(Effort effort)
{
    switch (effort) {
    case Effort::low:
        return "low";
    case Effort::medium:
        return "medium";
    case Effort::high:
        return "high";
    case Effort::xhigh:
        return "xhigh";
    case Effort::max:
        return "max";
    }
    return "medium";
}

std::optional<Effort> effortFromString(std::string_view name)
{
    // The match is exact and case-sensitive: "High" gives nullopt.
    for (Effort effort : kAllEfforts) {
        if (toString(effort) == name)
            return effort;
    }
    return std::nullopt;
}

} // namespace ondrix
