#pragma once
// The application's own shortcuts, which a menu-bar program gets from its main menu and which
// the desktop does not give a tray program: Ctrl+W closes the active window, Ctrl+M minimizes it,
// Ctrl+H hides every window of ours, Ctrl+Q quits, and Ctrl+Alt+Shift+V pastes the clipboard as
// plain text into the focused text field. Qt's text fields bring the other editing shortcuts
// (undo, redo, cut, copy, paste, select all) themselves. The keys come from the program's one
// list of its own (OwnShortcuts.h), which global shortcuts are held to.
//
// GUI thread only.

#include "OndrixCore/Storage/HotkeySpec.h"

#include <QKeyCombination>

class QKeyEvent;

namespace ondrix {

// The keys `event` presses as a shortcut names them: the keypad flag says where a key sits, not
// which shortcut it makes, so it is left out.
QKeyCombination keyCombinationOf(const QKeyEvent &event);

// The keys of `hotkey` as a key event presses them (Super is Qt's Meta); an empty combination for
// a key Qt has no name for.
QKeyCombination keyCombinationOf(const HotkeySpec &hotkey);

class MainMenu final
{
public:
    MainMenu() = delete;

    // Makes the shortcuts work in every window of the application, from now on. Call at launch,
    // after the application object exists and before any window is shown; a call while they
    // are installed does nothing.
    static void install();

    // Takes the shortcuts away again, as if the application had no main menu, until the next
    // install(). Editing keys the text fields handle themselves keep working. Does nothing when
    // they are not installed.
    static void remove();
};

} // namespace ondrix
