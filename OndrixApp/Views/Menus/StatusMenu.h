#pragma once
// The status item's menu as data: which items it shows, in which order, with which titles,
// subtitles, check marks and commands, built from a snapshot of the application's state. Two
// forms: the starting form while the application model does not exist yet, and the ready form.
// The tray adapter (StatusItem) turns the items into a QMenu; the commands are carried out by the
// application delegate.
//
// Pure functions over plain values: safe from any thread.

#include "OndrixApp/Services/ApprovalRequest.h"
#include "OndrixCore/Storage/HotkeySpec.h"
#include "OndrixCore/Tasks/TaskStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix {

class StatusMenu final
{
public:
    StatusMenu() = delete;

    // What choosing an item does; `none` for items that cannot be chosen.
    enum class Command {
        none,
        connectModel,    // the settings window on its account tab
        home,            // the home window
        ask,             // the ask panel
        look,            // the ask panel with a screenshot
        toggleDictation, // dictation into the front app, started or stopped
        cancelDictation, // the running dictation, discarded
        tasks,           // the background tasks window
        automations,     // the automations window
        approvals,       // the background approvals window
        toggleFollowCursor,
        toggleShowCompanion,
        settings,     // the settings window on its current tab
        welcomeGuide, // the onboarding window
        quit,
    };

    // The state the menu is built from, read once per build.
    struct State
    {
        // The application model exists; without it the menu has its starting form and nothing
        // below is read.
        bool ready = false;
        // A model that can answer is connected.
        bool modelReady = false;
        HotkeySpec askHotkey = HotkeySpec::ask;
        HotkeySpec lookHotkey = HotkeySpec::lookAtScreen;
        HotkeySpec dictateHotkey = HotkeySpec::dictate;
        // The dictation controller is listening.
        bool dictationActive = false;
        // The companion offers to discard the running dictation.
        bool canCancelDictation = false;
        // The status of every background task the application shows.
        std::vector<TaskStatus> taskStatuses;
        // Every pending approval, of the companion conversation and of background tasks.
        std::vector<ApprovalRequest> pendingApprovals;
        bool followCursor = true;
        bool showCompanionWhenIdle = true;
        // Why some global shortcuts are not registered.
        std::optional<std::string> hotkeyWarning;
    };

    struct Item
    {
        bool separator = false;
        std::string title; // UTF-8, as shown (no mnemonics)
        std::optional<std::string> subtitle;
        Command command = Command::none;
        // Items without a command are shown disabled.
        bool enabled() const { return command != Command::none; }
        // Present for items with a check mark: whether it is set.
        std::optional<bool> checked;
        // The key equivalent, as a portable key sequence ("Ctrl+Q"); empty for none.
        std::string shortcut;

        friend bool operator==(const Item &, const Item &) = default;
    };

    // The items for `state`, top to bottom.
    static std::vector<Item> build(const State &state);
};

} // namespace ondrix
