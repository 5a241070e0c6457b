#pragma once
// The titles of the program's actions that have a global shortcut, by the setting that holds each
// one's keys: the same in the settings' shortcut rows and in the warning about keys the desktop
// refused or two actions share. Each place keeps its own order of the actions. Plain constants:
// use them from any thread.

#include "OndrixCore/Storage/AppSettings.h"
#include "OndrixCore/Storage/HotkeySpec.h"

namespace ondrix {

struct HotkeyAction
{
    HotkeySpec AppSettings::*field;
    const char *title;
};

inline constexpr HotkeyAction kHotkeyActions[] = {
    {&AppSettings::askHotkey, "Ask Ondrix"},
    {&AppSettings::dictateHotkey, "Dictate anywhere (toggle)"},
    {&AppSettings::lookHotkey, "Look at my screen"},
};

// The title of the action whose keys `field` holds; empty for a field not in kHotkeyActions.
constexpr const char *hotkeyActionTitle(HotkeySpec AppSettings::*field)
{
    for (const HotkeyAction &action : kHotkeyActions) {
        if (action.field == field)
            return action.title;
    }
    return "";
}

} // namespace ondrix
