#pragma once
// The key combinations the program's own menus and windows answer to, each with the action it
// names: the one list the menus and panels take their keys from, and that global shortcuts are
// held to. A global shortcut on one of them would take the key from the program itself (Ctrl+,
// would open the ask panel, not Settings). Beside it, the rule every global shortcut meets, which
// the settings' reader and the shortcut recorder both apply. Constant data and pure functions;
// thread-safe.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <optional>
#include <span>

namespace ondrix {

// The program's own commands that have keys.
enum class OwnAction {
    settings,
    quit,
    close,
    minimize,
    hide,
    undo,
    redo,
    cut,
    copy,
    paste,
    pasteAsPlainText,
    selectAll,
    newConversation,
    stop,
};

struct OwnShortcut
{
    OwnAction action;
    // The action as people read it in the program ("Settings", "Close").
    const char *title;
    // Ctrl is the Command of the Mac's menus ("Ctrl+," for Command-comma).
    HotkeySpec keys;
};

// Every key combination of the program's own. An action may have more than one (the text fields'
// Copy is Ctrl+C and Ctrl+Insert); its first is the one its menu shows.
std::span<const OwnShortcut> ownShortcuts();

// The first keys of `action`.
HotkeySpec ownShortcutKeys(OwnAction action);

// The program's own shortcut on `keys`, or null.
const OwnShortcut *ownShortcutOn(const HotkeySpec &keys);

// Why a combination cannot be a global shortcut.
struct HotkeyRefusal
{
    enum class Reason {
        // A key code that names no key, or modifier bits that are none of the four.
        outOfRange,
        // None of Ctrl, Alt or Super: the key alone, or with Shift alone, would be taken from
        // every program on the desktop (typing a capital A would open the panel).
        noModifierButShift,
        // One of the program's own (ownShortcuts()).
        ownShortcut,
    };
    Reason reason;
    // The own shortcut it is, for ownShortcut; null otherwise.
    const OwnShortcut *own = nullptr;
};

// Why `hotkey` cannot be one of the program's global shortcuts; nullopt when it can.
std::optional<HotkeyRefusal> hotkeyRefusal(const HotkeySpec &hotkey);

} // namespace ondrix
