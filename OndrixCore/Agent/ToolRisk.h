#pragma once
// How much a tool call can change. Read-only calls never go to the approver; the others do
// unless the tool is auto-approved. A plain value.

#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class ToolRisk { readOnly, sideEffect, irreversible };

// "readOnly", "sideEffect" or "irreversible".
std::string toString(ToolRisk risk);

// The risk with exactly this name (case-sensitive); nullopt for anything else.
std::optional<ToolRisk> toolRiskFromString(std::string_view name);

} // namespace ondrix
