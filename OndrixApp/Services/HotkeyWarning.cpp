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

std::optional<std::string> hotkeyWarning(const std::vector<HotkeySpec> &refused,
                                         const std::vector<SharedHotkey> &shared)
{
    std::optional<std::string> warning = hotkeyWarning(refused);
    if (shared.empty())
        return warning;
    std::string text = warning ? *warning + " " : std::string();
    for (size_t i = 0; i < shared.size(); ++i) {
        const SharedHotkey &each = shared[i];
        if (i > 0)
            text += " ";
        text += hotkeyText(each.spec) + " is the shortcut of both \u201c" + each.holder +
                "\u201d and \u201c" + each.other + "\u201d: only \u201c" + each.holder +
                "\u201d works with it.";
    }
    if (!warning)
        text += " Pick different ones in Settings.";
    return text;
}

} // namespace ondrix
