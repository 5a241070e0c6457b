#pragma once
// The variables that may be set in front of a reading command: the locale, the time zone, the
// terminal's size and colours, and what a program's table lists as harmless for it (git's pager
// set to cat). Any other variable may make the program load or run code, write a trace, or
// change what it reads. Stateless; thread-safe.

#include "OndrixSystem/Shell/CommandTree.h"

#include <string_view>

namespace ondrix::HarmlessVariables {

// Whether `assignment` (standing before `program`'s name) sets only what is harmless for that
// program: a listed name given an understood value, or a listed NAME=value exactly. "+=" appends
// to whatever the shell holds, an array or a subscript is no setting of a program's, and a value
// holding "$", a backquote or "[" may run code where the variable is an integer (COLUMNS,
// LINES, or one an earlier command declared so): none of them is harmless.
bool isHarmless(const ShellSyntax::Assignment &assignment, std::string_view program);

} // namespace ondrix::HarmlessVariables
