// The program's own keys against what Qt's text fields answer to on a real X server
// (xvfb-run, the xcb platform and its key bindings, which differ from other platforms'): every
// binding of an editing command the program names, but for those held with Shift alone (which no
// global shortcut can have), is in the program's one list of its own, under that command.

#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixCore/Storage/OwnShortcuts.h"
#include "tests/support/QtTestEnvironment.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <gtest/gtest.h>

using namespace ondrix;

TEST(MainMenuOnX11, EveryEditingKeyOfTheTextFieldsIsAmongTheProgramsOwn)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct
    {
        QKeySequence::StandardKey key;
        OwnAction action;
    } commands[] = {
        {QKeySequence::Undo, OwnAction::undo},   {QKeySequence::Redo, OwnAction::redo},
        {QKeySequence::Cut, OwnAction::cut},     {QKeySequence::Copy, OwnAction::copy},
        {QKeySequence::Paste, OwnAction::paste}, {QKeySequence::SelectAll, OwnAction::selectAll},
    };
    constexpr auto kHolding = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    for (const auto &command : commands) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(command.key);
        EXPECT_FALSE(bindings.isEmpty());
        for (const QKeySequence &binding : bindings) {
            const QKeyCombination keys = binding[0];
            if (!(keys.keyboardModifiers() & kHolding))
                continue;
            bool listed = false;
            for (const OwnShortcut &own : ownShortcuts())
                listed =
                    listed || (own.action == command.action && keyCombinationOf(own.keys) == keys);
            EXPECT_TRUE(listed) << binding.toString().toStdString();
        }
    }
}
