#include "OndrixApp/Services/HotkeyWarning.h"

#include "Platform/X11/HotkeyText.h"

namespace ondrix {

std::optional<std::string> hotkeyWarning(const std::vector<HotkeySpec> &refused)
{
    if (refused.empty())
        return std::nullopt;
    std::string list;
    for (const HotkeySpec &spec : refused) {
        if (!list.empty())
            list += ", ";
        list += hotkeyText(spec);
    }
    return "These shortcuts are used by another app: " + list +
           ". Pick different ones in Settings.";
}

} // namespace ondrix
