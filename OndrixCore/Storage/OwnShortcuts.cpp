/*
 * Keeps one constant table of key combinations and looks it up by action or by keys with linear
 * scans. The refusal rule for global shortcuts tests the range first and searches the table only
 * for combinations that pass. Pointers and spans handed out refer to the table itself, which has
 * static storage, so they stay valid while the program runs.
 */
#include "OndrixCore/Storage/OwnShortcuts.h"

#include <cstdlib>

namespace ondrix {

namespace {

// macOS virtual key codes (the ANSI layout's).
constexpr uint32_t kA = 0, kC = 8, kH = 4, kM = 46, kN = 45, kQ = 12, kV = 9, kW = 13, kX = 7,
                   kZ = 6, kComma = 43, kPeriod = 47, kInsert = 114;
constexpr uint32_t kCtrl = HotkeySpec::kControl;

// The status menu's, the main menu's (with the editing keys the text fields bring, as the desktop
// binds them) and the ask panel's.
constexpr OwnShortcut kOwn[] = {
    {OwnAction::settings, "Settings", {kComma, kCtrl}},
    {OwnAction::quit, "Quit Ondrix", {kQ, kCtrl}},
    {OwnAction::close, "Close", {kW, kCtrl}},
    {OwnAction::minimize, "Minimize", {kM, kCtrl}},
    {OwnAction::hide, "Hide Ondrix", {kH, kCtrl}},
    {OwnAction::undo, "Undo", {kZ, kCtrl}},
    {OwnAction::redo, "Redo", {kZ, kCtrl | HotkeySpec::kShift}},
    {OwnAction::cut, "Cut", {kX, kCtrl}},
    {OwnAction::copy, "Copy", {kC, kCtrl}},
    {OwnAction::copy, "Copy", {kInsert, kCtrl}},
    {OwnAction::paste, "Paste", {kV, kCtrl}},
    {OwnAction::paste, "Paste", {kInsert, kCtrl | HotkeySpec::kShift}},
    {OwnAction::pasteAsPlainText,
     "Paste as Plain Text",
     {kV, kCtrl | HotkeySpec::kOption | HotkeySpec::kShift}},
    {OwnAction::selectAll, "Select All", {kA, kCtrl}},
    {OwnAction::newConversation, "New Conversation", {kN, kCtrl}},
    {OwnAction::stop, "Stop", {kPeriod, kCtrl}},
};

} // namespace

std::span<const OwnShortcut> ownShortcuts()
{
    return kOwn;
}

HotkeySpec ownShortcutKeys(OwnAction action)
{
    // The first match wins, so row order matters: copy yields Ctrl+C because that row stands above
    // Ctrl+Insert.
    for (const OwnShortcut &own : kOwn) {
        if (own.action == action)
            return own.keys;
    }
    // Every action is in the list.
    std::abort();
}

const OwnShortcut *ownShortcutOn(const HotkeySpec &keys)
{
    for (const OwnShortcut &own : kOwn) {
        if (own.keys == keys)
            return &own;
    }
    return nullptr;
}

std::optional<HotkeyRefusal> hotkeyRefusal(const HotkeySpec &hotkey)
{
    if (!hotkey.inRange()) {
        // inRange() fails for more than one reason, so the parts are tested again to tell them
        // apart. Shift+A has a valid key code and no stray bits, which leaves the missing modifier
        // as the cause; a stray bit beside Shift gives outOfRange instead.
        const bool onlyModifiers = (hotkey.modifiers & ~HotkeySpec::kModifierMask) == 0;
        if (hotkey.keyCode <= HotkeySpec::kLastKeyCode && onlyModifiers)
            return HotkeyRefusal{HotkeyRefusal::Reason::noModifierButShift, nullptr};
        return HotkeyRefusal{HotkeyRefusal::Reason::outOfRange, nullptr};
    }
    if (const OwnShortcut *own = ownShortcutOn(hotkey))
        return HotkeyRefusal{HotkeyRefusal::Reason::ownShortcut, own};
    return std::nullopt;
}

} // namespace ondrix
