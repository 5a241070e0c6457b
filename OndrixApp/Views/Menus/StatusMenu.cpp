/*
 * Turns a state snapshot into a flat list of menu items, appended strictly from top to bottom, so
 * the order of the push_back calls is the order on screen. Small helpers make the separators, the
 * command rows and the Quit row that ends both forms. Rows that depend on the state are left out
 * altogether when they don't apply, so the index of a later item varies and callers should look
 * items up by command.
 */
#include "OndrixApp/Views/Menus/StatusMenu.h"

#include "OndrixCore/Storage/OwnShortcuts.h"
#include "Platform/X11/HotkeyText.h"

#include <algorithm>

namespace ondrix {

namespace {

// "⚠︎": the warning sign drawn as text, not as a coloured emoji.
constexpr const char *kWarning = "\u26A0\uFE0E";

// Titles of commands with a global shortcut show it after four spaces.
std::string withHotkey(const std::string &title, const HotkeySpec &hotkey)
{
    // The keys become part of the title only; Item::shortcut stays empty for these rows, so they
    // carry no key equivalent.
    return title + "    " + hotkeyText(hotkey);
}

StatusMenu::Item separator()
{
    StatusMenu::Item item;
    // The command stays none, so enabled() is false for separators too.
    item.separator = true;
    return item;
}

// Leaves checked and shortcut unset; callers that need them set them on the returned value.
// Passing Command::none makes a disabled row.
StatusMenu::Item item(std::string title, StatusMenu::Command command,
                      std::optional<std::string> subtitle = std::nullopt)
{
    StatusMenu::Item made;
    made.title = std::move(title);
    made.command = command;
    made.subtitle = std::move(subtitle);
    return made;
}

StatusMenu::Item quitItem()
{
    StatusMenu::Item quit = item("Quit Ondrix", StatusMenu::Command::quit);
    quit.shortcut = hotkeyText(ownShortcutKeys(OwnAction::quit));
    return quit;
}

} // namespace

std::vector<StatusMenu::Item> StatusMenu::build(const State &state)
{
    // Returns before any other field is read, so a hotkeyWarning set in a state that isn't ready
    // has no effect.
    if (!state.ready)
        return {item("Starting Ondrix\u2026", Command::none), separator(), quitItem()};

    std::vector<Item> items;
    // The row and its separator go in together and push everything below down by two: Ondrix Home
    // moves from index 0 to index 2.
    if (!state.modelReady) {
        items.push_back(item(std::string(kWarning) + " Connect an AI model\u2026",
                             Command::connectModel,
                             "Ondrix can't answer until a model is connected (free options "
                             "available)"));
        items.push_back(separator());
    }
    items.push_back(
        item("Ondrix Home", Command::home, "What Ondrix can do, getting started, examples"));
    items.push_back(separator());
    items.push_back(item(withHotkey("Ask Ondrix", state.askHotkey), Command::ask,
                         "Ask anything or tell it what to do"));
    items.push_back(item(withHotkey("Look at My Screen", state.lookHotkey), Command::look,
                         "Ask about what's under your pointer"));
    // Both branches send the same command; only the title and subtitle tell which way the toggle
    // goes.
    if (state.dictationActive)
        items.push_back(item(withHotkey("Stop Dictation", state.dictateHotkey),
                             Command::toggleDictation, "Types what you said into the current app"));
    else
        items.push_back(item(withHotkey("Start Dictation", state.dictateHotkey),
                             Command::toggleDictation, "Talk instead of typing, in any app"));
    items.push_back(separator());

    if (state.canCancelDictation)
        items.push_back(item("Cancel Dictation (Discard)", Command::cancelDictation));
    // Whatever isn't finished counts as running, so one running, one queued, one waiting for
    // approval and one succeeded task give "(3 running)".
    const auto running = std::count_if(state.taskStatuses.begin(), state.taskStatuses.end(),
                                       [](TaskStatus status) { return !isFinished(status); });
    items.push_back(item(running > 0 ? "Background Tasks (" + std::to_string(running) + " running)"
                                     : std::string("Background Tasks"),
                         Command::tasks, "Bigger jobs Ondrix works on while you do other things"));
    items.push_back(item("Automations", Command::automations,
                         "Ready-made workflows: cold emails, lead research, morning brief"));
    // Only background tasks' approvals wait here; the companion's show in the ask panel.
    const auto approvals =
        std::count_if(state.pendingApprovals.begin(), state.pendingApprovals.end(),
                      [](const ApprovalRequest &request) { return request.taskID.has_value(); });
    // With a count of zero this row disappears, whereas the tasks row stays and only loses its
    // number.
    if (approvals > 0)
        items.push_back(
            item("Pending Approvals (" + std::to_string(approvals) + ")", Command::approvals));
    items.push_back(separator());

    Item follow = item("Companion Follows Cursor", Command::toggleFollowCursor);
    // A present false means an unticked check mark; an empty optional means no check mark at all.
    follow.checked = state.followCursor;
    items.push_back(follow);
    Item show = item("Show Companion", Command::toggleShowCompanion);
    show.checked = state.showCompanionWhenIdle;
    items.push_back(show);
    items.push_back(separator());

    Item settings = item("Settings\u2026", Command::settings);
    settings.shortcut = hotkeyText(ownShortcutKeys(OwnAction::settings));
    items.push_back(settings);
    items.push_back(item("Welcome Guide", Command::welcomeGuide));
    if (state.hotkeyWarning)
        items.push_back(item(std::string(kWarning) + " " + *state.hotkeyWarning, Command::none));
    items.push_back(separator());
    items.push_back(quitItem());
    return items;
}

} // namespace ondrix
