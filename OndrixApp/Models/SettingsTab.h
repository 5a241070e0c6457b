#pragma once
// The panes of the settings window, in the order the window lists them. A plain value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class SettingsTab { general, account, integrations, permissions, memory };

// Every pane, in order.
inline constexpr std::array<SettingsTab, 5> kAllSettingsTabs = {
    SettingsTab::general, SettingsTab::account, SettingsTab::integrations, SettingsTab::permissions,
    SettingsTab::memory};

// The pane's name: "general", "account", "integrations", "permissions" or "memory". Also its
// identity in lists.
std::string toString(SettingsTab tab);

// The pane with exactly this name (case-sensitive); nullopt for any other text.
std::optional<SettingsTab> settingsTabFromString(std::string_view name);

} // namespace ondrix
