#pragma once
// How much a tool call can change. Read-only calls never go to the approver; the others do
// unless the tool is auto-approved. A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class ToolRisk { readOnly, sideEffect, irreversible };

// "readOnly", "sideEffect" or "irreversible".
std::string toString(ToolRisk risk);

// The risk with exactly this name (case-sensitive); nullopt for anything else.
std::optional<ToolRisk> toolRiskFromString(std::string_view name);

// Written as its name; any other string fails the decoding.
template <> struct JSONCoder<ToolRisk>
{
    static JSONValue encode(ToolRisk risk, DateCoding) { return toString(risk); }
    static ToolRisk decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix
