/*
 * Converts a tool risk to and from its name, for text and for JSON. toString() holds the only
 * spelling of the names, and both ways back go through it.
 */
#include "OndrixCore/Agent/ToolRisk.h"

namespace ondrix {

std::string toString(ToolRisk risk)
{
    switch (risk) {
    case ToolRisk::readOnly:
        return "readOnly";
    case ToolRisk::sideEffect:
        return "sideEffect";
    case ToolRisk::irreversible:
        return "irreversible";
    }
    return "sideEffect";
}

std::optional<ToolRisk> toolRiskFromString(std::string_view name)
{
    // A new enumerator must be added to this list too, or its name would be written but not read
    // back.
    for (ToolRisk risk : {ToolRisk::readOnly, ToolRisk::sideEffect, ToolRisk::irreversible}) {
        if (toString(risk) == name)
            return risk;
    }
    return std::nullopt;
}

ToolRisk JSONCoder<ToolRisk>::decode(const JSONValue &json, DateCoding)
{
    const std::string *name = json.stringPointer();
    // A non-string value and an unknown name fail with different reasons.
    if (!name)
        throw DecodingValueError(DecodingValueError::Reason::wrongType, "Expected a string.");
    if (std::optional<ToolRisk> risk = toolRiskFromString(*name))
        return *risk;
    throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                             "Cannot initialize ToolRisk from invalid String value " + *name);
}

} // namespace ondrix
