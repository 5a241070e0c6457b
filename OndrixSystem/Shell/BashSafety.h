#pragma once
// How dangerous one shell command is, decided before the agent runs it. A fixed, conservative
// heuristic: a command is read-only only when every simple command in it is recognised as
// read-only; anything unrecognised is a side effect; a short list of patterns marks commands
// that cannot be undone. Stateless; its tables are built once on first use. Thread-safe.

#include "OndrixCore/Agent/ToolRisk.h"

#include <string_view>

namespace ondrix::BashSafety {

// The risk of `command` (any text, possibly several lines). Pure; never fails. A text so long
// or so contrived that a pattern search cannot finish in reasonable time counts as matching
// that pattern, i.e. as irreversible.
ToolRisk classify(std::string_view command);

} // namespace ondrix::BashSafety
