/*
 * Translates effort levels to and from their names; reading tries each entry of kAllEfforts
 * against toString, so a level missing from that array could be written but not read back.
 */
#include "OndrixCore/Values/Effort.h"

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
    // Reached only by a value outside the listed cases, which is then written as "medium".
    return "medium";
}

std::optional<Effort> effortFromString(std::string_view name)
{
    for (Effort effort : kAllEfforts) {
        if (toString(effort) == name)
            return effort;
    }
    return std::nullopt;
}

Effort JSONCoder<Effort>::decode(const JSONValue &json, DateCoding)
{
    // Two failures are told apart: the number 3 gives wrongType, the string "High" gives
    // invalidValue.
    const std::string *name = json.stringPointer();
    if (!name)
        throw DecodingValueError(DecodingValueError::Reason::wrongType, "Expected a string.");
    if (std::optional<Effort> effort = effortFromString(*name))
        return *effort;
    throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                             "Cannot initialize Effort from invalid String value " + *name);
}

} // namespace ondrix
