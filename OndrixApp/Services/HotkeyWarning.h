#pragma once
// The warning shown when the desktop refused some of the global shortcuts (as a rule because
// another program holds them), or when two of the program's own actions are stored with the same
// keys (settings written before the recorder refused that). Pure functions; thread-safe.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix {

// nullopt when nothing was refused; else "These shortcuts are used by another app: ", the
// refused shortcuts as hotkeyText shows them, joined with ", ", and ". Pick different ones in
// Settings."
std::optional<std::string> hotkeyWarning(const std::vector<HotkeySpec> &refused);

// Keys stored for two of the program's actions: only `holder`, registered first, has them.
struct SharedHotkey
{
    HotkeySpec spec;
    std::string holder;
    std::string other;
};

// As above, followed (after a blank) by a sentence for each shared shortcut: "Alt+Shift+Space is
// the shortcut of both “Ask Ondrix” and “Look at my screen”: only “Ask Ondrix” works with it."
// and, when any is shared and no shortcut was refused, " Pick different ones in Settings." once
// at the end. nullopt when nothing was refused or shared.
std::optional<std::string> hotkeyWarning(const std::vector<HotkeySpec> &refused,
                                         const std::vector<SharedHotkey> &shared);

} // namespace ondrix
