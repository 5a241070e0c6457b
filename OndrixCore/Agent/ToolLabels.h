#pragma once
// The short progress label that tells the user what a tool is doing ("Running a command"), for
// the loop guard of a turn, the activity line of a background task and the interface. It lives
// with the agent, which owns the tool names; everything above reads it from here. Pure;
// thread-safe.

#include <string>
#include <string_view>

namespace ondrix {

// The label of `toolName`: the fixed label of a known tool or action name (exact,
// case-sensitive), else the name with each "_" made a space and every word capitalized:
// "list_automations" gives "List Automations".
std::string toolLabel(std::string_view toolName);

} // namespace ondrix
