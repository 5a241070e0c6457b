/*
 * Runs the refusal rule over a table of combinations with expected outcomes, then holds the
 * shortcut table to its own rules: every action present, no keys used twice. Key codes are written
 * here as plain numbers, not taken from the code under test, so a changed constant there makes a
 * case fail.
 */
#include "OndrixCore/Storage/OwnShortcuts.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ondrix {
namespace {

constexpr uint32_t kCtrl = HotkeySpec::kControl;
constexpr uint32_t kAlt = HotkeySpec::kOption;
constexpr uint32_t kShift = HotkeySpec::kShift;
constexpr uint32_t kSuper = HotkeySpec::kCommand;

TEST(HotkeyRefusal, RefusesKeysThatStayTypingAndTheProgramsOwnAndNamesTheAction)
{
    using Reason = HotkeyRefusal::Reason;
    const struct
    {
        const char *name;
        HotkeySpec keys;
        // nullopt means the combination must be accepted as a global shortcut.
        std::optional<Reason> refused;
        const char *action; // the own action named, for ownShortcut
    } cases[] = {
        {"the standard ask shortcut", HotkeySpec::ask, std::nullopt, nullptr},
        {"the standard look shortcut, Shift beside Alt", HotkeySpec::lookAtScreen, std::nullopt,
         nullptr},
        {"the standard dictate shortcut", HotkeySpec::dictate, std::nullopt, nullptr},
        {"Super+A", {0, kSuper}, std::nullopt, nullptr},
        {"Ctrl+Shift+K", {40, kCtrl | kShift}, std::nullopt, nullptr},
        {"Ctrl+Alt+V, Paste as Plain Text without its Shift",
         {9, kCtrl | kAlt},
         std::nullopt,
         nullptr},
        {"A alone", {0, 0}, Reason::noModifierButShift, nullptr},
        {"Shift+A", {0, kShift}, Reason::noModifierButShift, nullptr},
        {"Shift+Space", {49, kShift}, Reason::noModifierButShift, nullptr},
        {"Shift+F5", {96, kShift}, Reason::noModifierButShift, nullptr},
        {"a key code past the last", {128, kAlt}, Reason::outOfRange, nullptr},
        {"a modifier bit that is none of the four", {49, kAlt | 1024}, Reason::outOfRange, nullptr},
        {"a stray bit with Shift alone", {0, kShift | 1}, Reason::outOfRange, nullptr},
        {"Ctrl+,", {43, kCtrl}, Reason::ownShortcut, "Settings"},
        {"Ctrl+Q", {12, kCtrl}, Reason::ownShortcut, "Quit Ondrix"},
        {"Ctrl+W", {13, kCtrl}, Reason::ownShortcut, "Close"},
        {"Ctrl+Shift+Z", {6, kCtrl | kShift}, Reason::ownShortcut, "Redo"},
        {"Ctrl+Insert", {114, kCtrl}, Reason::ownShortcut, "Copy"},
        {"Ctrl+Alt+Shift+V",
         {9, kCtrl | kAlt | kShift},
         Reason::ownShortcut,
         "Paste as Plain Text"},
        {"Ctrl+N", {45, kCtrl}, Reason::ownShortcut, "New Conversation"},
        {"Ctrl+.", {47, kCtrl}, Reason::ownShortcut, "Stop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HotkeyRefusal> refusal = hotkeyRefusal(c.keys);
        // ASSERT leaves the test at the first mismatch, because the lines below read both
        // optionals and need them to agree. Rows after a mismatch are then not run.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value());
        // Of the refusals, only ownShortcut is given to a combination that is in range. Ctrl+Q is
        // in range yet refused, Shift+A is refused for being out of range, and Super+A is in range
        // and accepted.
        EXPECT_EQ(c.keys.inRange(), !refusal || refusal->reason == Reason::ownShortcut);
        if (!refusal)
            continue;
        EXPECT_EQ(refusal->reason, *c.refused);
        if (c.action) {
            ASSERT_NE(refusal->own, nullptr);
            // The std::string makes this compare the characters; two plain C strings would be
            // compared by address.
            EXPECT_EQ(std::string(refusal->own->title), c.action);
        } else {
            EXPECT_EQ(refusal->own, nullptr);
        }
    }
}

TEST(OwnShortcuts, EveryActionHasKeysAndNoKeysServeTwoActions)
{
    std::set<OwnAction> actions;
    for (const OwnShortcut &own : ownShortcuts()) {
        actions.insert(own.action);
        // Found as itself: no earlier entry has the same keys.
        EXPECT_EQ(ownShortcutOn(own.keys), &own) << own.title;
        // Each is a combination the recorder could otherwise have taken.
        EXPECT_TRUE(own.keys.inRange()) << own.title;
    }
    // Enumerators count up from 0 and stop is the last, with value 13, so 14 distinct actions are
    // expected. The set folds the second rows of copy and paste into one entry each. A new action
    // has to stand before stop to be counted here.
    EXPECT_EQ(actions.size(), size_t(OwnAction::stop) + 1);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ownShortcutKeys(OwnAction::settings), (HotkeySpec{43, kCtrl}));
    // An action's first keys are the ones its menu shows.
    EXPECT_EQ(ownShortcutKeys(OwnAction::copy), (HotkeySpec{8, kCtrl}));
}

} // namespace
} // namespace ondrix
