#pragma once
// Sorts a script (AppleScript or JavaScript for Automation) into a risk class by the words it
// holds, so that only scripts that may change something go to the user for approval. Matching is
// by plain substrings of the lower-cased script, also as the compiler reads it (blanks folded,
// "¬" continuations joined): crude on purpose, and it errs towards asking. Anything that can run
// any code at all (a shell, Terminal, raw event codes, the Objective-C bridge) is irreversible.
// Pure functions; thread-safe.

#include "OndrixCore/Agent/ToolRisk.h"

#include <string_view>

namespace ondrix {

namespace AppleScriptSafety {

// irreversible when the script holds any irreversible entry, else sideEffect for any side-effect
// entry, else readOnly for any read-only entry, else sideEffect.
ToolRisk classify(std::string_view script);

} // namespace AppleScriptSafety

} // namespace ondrix
