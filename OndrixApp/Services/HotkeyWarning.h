#pragma once
// The warning shown when the desktop refused some of the global shortcuts (as a rule because
// another program holds them). Pure function; thread-safe.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix {

// nullopt when nothing was refused; else "These shortcuts are used by another app: ", the
// refused shortcuts as hotkeyText shows them, joined with ", ", and ". Pick different ones in
// Settings."
std::optional<std::string> hotkeyWarning(const std::vector<HotkeySpec> &refused);

} // namespace ondrix
