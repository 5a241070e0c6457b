// The application's shortcuts, offscreen: key presses sent to our windows and text fields the
// way the window system delivers them.

#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixCore/Storage/OwnShortcuts.h"
#include "tests/support/QtTestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A window of ours with a text field, shown and active.
struct ShownWindow
{
    // Installs the shortcuts as well, so a test has them even if an earlier one took them away.
    // Waiting for exposure comes before the focus and the first key press.
    explicit ShownWindow(Qt::WindowFlags flags = Qt::Window) : window(nullptr, flags)
    {
        MainMenu::install();
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }

    // Held by value: the field and layout are its children and are destroyed with it.
    QWidget window;
    QLineEdit *field;
};

} // namespace

TEST(MainMenu, CtrlWClosesTheWindowAndCtrlHHidesEveryWindowOfOurs)
{
    ShownWindow first;
    // Sent to the field, not the window: the filter finds the window to close from the focused
    // widget.
    QTest::keyClick(first.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(first.window.isVisible());
    EXPECT_TRUE(first.field->text().isEmpty());

    ShownWindow second;
    ShownWindow panel(Qt::Tool);
    // Windows outside the window manager (the companion's) are not ours to hide.
    ShownWindow overlay(Qt::Tool | Qt::X11BypassWindowManagerHint);
    // Pressed in one window, yet it reaches the panel too, since hiding goes through all top-level
    // windows. The overlay is also a Qt::Tool, so only its bypass flag spares it.
    QTest::keyClick(second.field, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(second.window.isVisible());
    EXPECT_FALSE(panel.window.isVisible());
    EXPECT_TRUE(overlay.window.isVisible());
}

// The same key in both: the window type alone decides.
TEST(MainMenu, CtrlMMinimizesAWindowButNotAPanel)
{
    ShownWindow window;
    QTest::keyClick(window.field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window.window.isMinimized());

    ShownWindow panel(Qt::Tool);
    QTest::keyClick(panel.field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(panel.window.isMinimized());
}

TEST(MainMenu, CtrlAltShiftVPastesTheClipboardAsPlainText)
{
    // The two formats hold different words, so the result shows which one was pasted. The
    // clipboard takes ownership of `data`.
    auto *data = new QMimeData;
    data->setText(QStringLiteral("plain words"));
    data->setHtml(QStringLiteral("<b>bold words</b>"));
    QGuiApplication::clipboard()->setMimeData(data);

    ShownWindow window;
    // The mark shows that pasting inserts at the cursor, which setText() leaves at the end, and
    // doesn't replace what is there.
    window.field->setText(QStringLiteral(">"));
    QTest::keyClick(window.field, Qt::Key_V,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral(">plain words"));

    // A rich text field would take the HTML on an ordinary paste, so here the plain format has to
    // be chosen on purpose.
    auto *rich = new QTextEdit(&window.window);
    window.window.layout()->addWidget(rich);
    rich->show();
    rich->setFocus();
    QTest::keyClick(rich, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("plain words"));
    QTextCursor inside(rich->document());
    // Position 3 lies within the pasted words, so the format read is theirs.
    inside.setPosition(3);
    EXPECT_NE(inside.charFormat().fontWeight(), QFont::Bold);

    // Read-only refuses the paste, so the text stays as the first paste left it.
    window.field->setReadOnly(true);
    window.field->setFocus();
    QTest::keyClick(window.field, Qt::Key_V,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral(">plain words"));
}

// Covers the full round: the key does nothing after remove() and closes the same window again
// after install().
TEST(MainMenu, RemoveTakesTheShortcutsAwayUntilTheyAreInstalledAgain)
{
    ShownWindow window;
    MainMenu::remove();
    QTest::keyClick(window.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window.window.isVisible());
    // The field's own editing keys do not come from the menu.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // QLineEdit handles this one itself, so it works with no filter installed.
    QTest::keyClick(window.field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral("pasted"));

    MainMenu::install();
    QTest::keyClick(window.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.window.isVisible());
}

TEST(MainMenu, AShortcutsKeysAreTheCombinationAKeyEventPresses)
{
    // Each row gives a key code with modifiers and what Qt should see: 9 with control, option and
    // shift becomes Ctrl+Alt+Shift+V, and kCommand becomes Meta. The last row expects the control
    // modifier to be dropped along with the nameless key.
    const struct
    {
        HotkeySpec keys;
        QKeyCombination expected;
    } cases[] = {
        {{43, HotkeySpec::kControl}, Qt::CTRL | Qt::Key_Comma},
        {{47, HotkeySpec::kControl}, Qt::CTRL | Qt::Key_Period},
        {{9, HotkeySpec::kControl | HotkeySpec::kOption | HotkeySpec::kShift},
         Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_V},
        {{114, HotkeySpec::kControl}, Qt::CTRL | Qt::Key_Insert},
        {{0, HotkeySpec::kCommand | HotkeySpec::kOption}, Qt::META | Qt::ALT | Qt::Key_A},
        {{49, HotkeySpec::kOption}, Qt::ALT | Qt::Key_Space},
        {{116, HotkeySpec::kControl}, Qt::CTRL | Qt::Key_PageUp},
        // Fn has no key on a PC keyboard, so no name either.
        {{63, HotkeySpec::kControl}, QKeyCombination()},
    };
    // A failure prints the key code, which tells the rows apart.
    for (const auto &c : cases)
        EXPECT_EQ(keyCombinationOf(c.keys), c.expected) << c.keys.keyCode;

    // Each of the program's own is one Qt can match.
    for (const OwnShortcut &own : ownShortcuts())
        EXPECT_NE(keyCombinationOf(own.keys).key(), Qt::Key_unknown) << own.title;
}
