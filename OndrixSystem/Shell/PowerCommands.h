#pragma once
// The commands that switch the computer off, restart it, or end the desktop session, read by
// program and words whatever path or quoting names them: systemctl's power verbs and its
// isolate or start of a power or rescue target, loginctl's power verbs and its ending of
// sessions, telinit and init with a run level, the session-quitting programs of the desktops,
// and bus calls (busctl, gdbus, dbus-send, qdbus) of a power or logout method. A word not known
// where such a verb, target or method may stand counts as one. Pure; thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <span>
#include <string_view>

namespace ondrix::PowerCommands {

// Whether `program` (a program's name), given `args`, may switch the computer off, restart it or
// end the session.
bool endsSessionOrPower(std::string_view program, std::span<const ShellSyntax::Word> args);

} // namespace ondrix::PowerCommands
