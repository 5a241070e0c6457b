#pragma once
// What a confined command needs beyond the sandbox's defaults: the network for programs that read
// from it, and docker's socket for docker's reading rows, as the reading tables know them. Pure;
// thread-safe.

#include "OndrixSystem/Shell/ReadOnlyCommands.h"

#include <string_view>

namespace ondrix {

using SandboxNeeds = ReadOnlyCommands::Needs;

// The needs of `command` (any text), together over its simple commands as the command tree reads
// them. A text that cannot be read whole needs nothing: it then runs with the defaults, the safer
// side.
SandboxNeeds sandboxNeeds(std::string_view command);

} // namespace ondrix
