#include "OndrixApp/Models/SettingsTab.h"

namespace ondrix {

std::string toString(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::account:
        return "account";
    case SettingsTab::integrations:
        return "integrations";
    case SettingsTab::permissions:
        return "permissions";
    case SettingsTab::memory:
        return "memory";
    }
    return "general";
}

std::optional<SettingsTab> settingsTabFromString(std::string_view name)
{
    for (const SettingsTab tab : kAllSettingsTabs) {
        if (toString(tab) == name)
            return tab;
    }
    return std::nullopt;
}

} // namespace ondrix
