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
    for (ToolRisk risk : {ToolRisk::readOnly, ToolRisk::sideEffect, ToolRisk::irreversible}) {
        if (toString(risk) == name)
            return risk;
    }
    return std::nullopt;
}

} // namespace ondrix
