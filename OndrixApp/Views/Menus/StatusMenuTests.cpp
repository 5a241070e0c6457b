/*
 * Checks the menu as plain data, without a widget or an application model: each test starts from a
 * ready state, changes a few fields, builds the items and compares titles, commands and positions.
 * The helpers flatten the items to titles for order checks and find single items by command, since
 * indexes shift with the state.
 */
#include "OndrixApp/Views/Menus/StatusMenu.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using Command = StatusMenu::Command;

// The menu's titles top to bottom, separators as "---".
std::vector<std::string> titles(const std::vector<StatusMenu::Item> &items)
{
    // Adds exactly one entry per item, so an index into the titles is also valid for the items
    // they came from.
    std::vector<std::string> result;
    for (const auto &item : items)
        result.push_back(item.separator ? "---" : item.title);
    return result;
}

// Returns a reference into `items`, so the vector must outlive its use. Passing a temporary works
// only within the same full expression, as the tasks test does. Separators and disabled rows share
// Command::none, so looking for that finds just the first of them.
const StatusMenu::Item &itemWith(const std::vector<StatusMenu::Item> &items, Command command)
{
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const auto &item) { return item.command == command; });
    // Throwing makes the test fail with a message instead of dereferencing the end iterator.
    if (found == items.end())
        throw std::runtime_error("no such item");
    return *found;
}

StatusMenu::State readyState()
{
    StatusMenu::State state;
    state.ready = true;
    state.modelReady = true;
    return state;
}

// An empty `taskID` stands for a request of the companion conversation, a set one for a background
// task's.
ApprovalRequest approval(std::optional<UUID> taskID)
{
    ApprovalRequest request;
    request.id = UUID::random();
    request.toolName = "bash";
    request.taskID = taskID;
    return request;
}

} // namespace

TEST(StatusMenu, BeforeTheModelExistsOnlyTheStartingFormShows)
{
    // Everything but `ready` is set as for the full menu, so the short list can only come from
    // that flag.
    StatusMenu::State state = readyState();
    state.ready = false;
    state.hotkeyWarning = "ignored";
    const auto items = StatusMenu::build(state);
    EXPECT_EQ(titles(items),
              (std::vector<std::string>{"Starting Ondrix\u2026", "---", "Quit Ondrix"}));
    EXPECT_FALSE(items[0].enabled());
    EXPECT_EQ(items[2].command, Command::quit);
    EXPECT_EQ(items[2].shortcut, "Ctrl+Q");
}

TEST(StatusMenu, TheReadyFormListsEveryCommandWithItsShortcutAndSubtitle)
{
    const auto items = StatusMenu::build(readyState());
    // Compares the whole list, so a row added, removed or moved in the ready form has to be
    // changed here too. The shortcuts in the titles are the defaults of State.
    EXPECT_EQ(titles(items), (std::vector<std::string>{
                                 "Ondrix Home",
                                 "---",
                                 "Ask Ondrix    Alt+Space",
                                 "Look at My Screen    Alt+Shift+Space",
                                 "Start Dictation    Ctrl+Alt+Space",
                                 "---",
                                 "Background Tasks",
                                 "Automations",
                                 "---",
                                 "Companion Follows Cursor",
                                 "Show Companion",
                                 "---",
                                 "Settings\u2026",
                                 "Welcome Guide",
                                 "---",
                                 "Quit Ondrix",
                             }));
    EXPECT_EQ(itemWith(items, Command::home).subtitle,
              "What Ondrix can do, getting started, examples");
    EXPECT_EQ(itemWith(items, Command::ask).subtitle, "Ask anything or tell it what to do");
    EXPECT_EQ(itemWith(items, Command::look).subtitle, "Ask about what's under your pointer");
    EXPECT_EQ(itemWith(items, Command::toggleDictation).subtitle,
              "Talk instead of typing, in any app");
    EXPECT_EQ(itemWith(items, Command::tasks).subtitle,
              "Bigger jobs Ondrix works on while you do other things");
    EXPECT_EQ(itemWith(items, Command::automations).subtitle,
              "Ready-made workflows: cold emails, lead research, morning brief");
    EXPECT_EQ(itemWith(items, Command::settings).subtitle, std::nullopt);

    // Only Settings and Quit have key equivalents.
    for (const auto &item : items) {
        // Separators go through this check as well and must have an empty shortcut.
        const std::string expected = item.command == Command::settings ? "Ctrl+,"
                                     : item.command == Command::quit   ? "Ctrl+Q"
                                                                       : "";
        EXPECT_EQ(item.shortcut, expected) << item.title;
        // Separators carry Command::none and would fail the enabled check.
        if (!item.separator) {
            EXPECT_TRUE(item.enabled()) << item.title;
        }
    }
}

TEST(StatusMenu, WithoutAUsableModelTheConnectItemAndASeparatorComeFirst)
{
    StatusMenu::State state = readyState();
    // Ready but without a usable model: the full menu still follows after the two extra rows.
    state.modelReady = false;
    const auto items = StatusMenu::build(state);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].title, "\u26A0\uFE0E Connect an AI model\u2026");
    EXPECT_EQ(items[0].subtitle,
              "Ondrix can't answer until a model is connected (free options available)");
    EXPECT_EQ(items[0].command, Command::connectModel);
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].title, "Ondrix Home");
}

TEST(StatusMenu, TheTasksTitleCountsUnfinishedTasks)
{
    // The first case mixes three unfinished statuses with a finished one, the second has only
    // finished ones, and the third has no tasks. The last two must give the same plain title,
    // without "(0 running)".
    const struct
    {
        std::vector<TaskStatus> statuses;
        const char *title;
    } cases[] = {
        {{TaskStatus::running, TaskStatus::queued, TaskStatus::waitingForApproval,
          TaskStatus::succeeded},
         "Background Tasks (3 running)"},
        {{TaskStatus::succeeded, TaskStatus::failed, TaskStatus::cancelled}, "Background Tasks"},
        {{}, "Background Tasks"},
    };
    for (const auto &c : cases) {
        StatusMenu::State state = readyState();
        state.taskStatuses = c.statuses;
        EXPECT_EQ(itemWith(StatusMenu::build(state), Command::tasks).title, c.title);
    }
}

TEST(StatusMenu, PendingApprovalsCountOnlyBackgroundRequests)
{
    // Each request is given by its task ID alone. A case without a title expects no approvals row,
    // even when companion requests are waiting, as in the second case.
    const struct
    {
        std::vector<std::optional<UUID>> requests;
        std::optional<std::string> title;
    } cases[] = {
        {{std::nullopt, UUID::random(), UUID::random()}, "Pending Approvals (2)"},
        {{std::nullopt, std::nullopt}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases) {
        StatusMenu::State state = readyState();
        for (const auto &taskID : c.requests)
            state.pendingApprovals.push_back(approval(taskID));
        const auto items = StatusMenu::build(state);
        const auto found = std::find_if(items.begin(), items.end(), [](const auto &item) {
            return item.command == Command::approvals;
        });
        // The loop moves on here because `found` is the end iterator and must not be dereferenced
        // below.
        if (!c.title) {
            EXPECT_EQ(found, items.end());
            continue;
        }
        ASSERT_NE(found, items.end());
        EXPECT_EQ(found->title, *c.title);
        // Right after Automations.
        EXPECT_EQ((found - 1)->command, Command::automations);
    }
}

TEST(StatusMenu, RunningDictationCanBeStoppedOrDiscarded)
{
    StatusMenu::State state = readyState();
    // Keys other than the default show that the title follows the state: these come out as
    // "Ctrl+Super+A".
    state.dictateHotkey = HotkeySpec{0, HotkeySpec::kControl | HotkeySpec::kCommand};
    state.dictationActive = true;
    state.canCancelDictation = true;
    const auto items = StatusMenu::build(state);
    const auto titlesNow = titles(items);
    const auto stop =
        std::find(titlesNow.begin(), titlesNow.end(), "Stop Dictation    Ctrl+Super+A");
    ASSERT_NE(stop, titlesNow.end());
    // The distance from the start of the titles gives the item's index; two further on, past the
    // separator, is the cancel row.
    EXPECT_EQ(items[stop - titlesNow.begin()].subtitle, "Types what you said into the current app");
    EXPECT_EQ(items[stop - titlesNow.begin()].command, Command::toggleDictation);
    // Directly after the separator that follows the dictation item, above the tasks.
    EXPECT_EQ(*(stop + 1), "---");
    EXPECT_EQ(*(stop + 2), "Cancel Dictation (Discard)");
    EXPECT_EQ(*(stop + 3), "Background Tasks");
    EXPECT_EQ(items[stop - titlesNow.begin() + 2].command, Command::cancelDictation);
    EXPECT_EQ(items[stop - titlesNow.begin() + 2].subtitle, std::nullopt);

    // Listening without the offer to discard: no cancel item.
    state.canCancelDictation = false;
    // Dictation is still active here, so the cancel row depends on its own flag and not on
    // dictationActive.
    for (const auto &item : StatusMenu::build(state))
        EXPECT_NE(item.command, Command::cancelDictation);
}

TEST(StatusMenu, CheckMarksFollowTheSettingsAndTheShortcutWarningCannotBeChosen)
{
    StatusMenu::State state = readyState();
    // The two settings get opposite values, so mixing them up in the build would fail the checks
    // below.
    state.followCursor = false;
    state.showCompanionWhenIdle = true;
    state.hotkeyWarning = "These shortcuts are used by another app: Alt+Space. Pick different "
                          "ones in Settings.";
    const auto items = StatusMenu::build(state);
    // An empty optional doesn't equal false, so this also proves that the check mark is present.
    EXPECT_EQ(itemWith(items, Command::toggleFollowCursor).checked, false);
    EXPECT_EQ(itemWith(items, Command::toggleShowCompanion).checked, true);
    EXPECT_EQ(itemWith(items, Command::home).checked, std::nullopt);

    const auto welcome = std::find_if(items.begin(), items.end(), [](const auto &item) {
        return item.command == Command::welcomeGuide;
    });
    ASSERT_NE(welcome + 1, items.end());
    // The warning is found by its place after Welcome Guide, because its command, none, is shared
    // with the separators.
    const StatusMenu::Item &warning = *(welcome + 1);
    EXPECT_EQ(warning.title, "\u26A0\uFE0E These shortcuts are used by another app: Alt+Space. "
                             "Pick different ones in Settings.");
    EXPECT_FALSE(warning.enabled());
    // The separator above Quit still follows the warning.
    EXPECT_TRUE((welcome + 2)->separator);
}
