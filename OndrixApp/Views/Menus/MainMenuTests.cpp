// The application's shortcuts, offscreen: key presses sent to our windows and text fields the
// way the window system delivers them.

#include "OndrixApp/Views/Menus/MainMenu.h"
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

    QWidget window;
    QLineEdit *field;
};

} // namespace

TEST(MainMenu, CtrlWClosesTheWindowAndCtrlHHidesEveryWindowOfOurs)
{
    ShownWindow first;
    QTest::keyClick(first.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(first.window.isVisible());
    EXPECT_TRUE(first.field->text().isEmpty());

    ShownWindow second;
    ShownWindow panel(Qt::Tool);
    // Windows outside the window manager (the companion's) are not ours to hide.
    ShownWindow overlay(Qt::Tool | Qt::X11BypassWindowManagerHint);
    QTest::keyClick(second.field, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(second.window.isVisible());
    EXPECT_FALSE(panel.window.isVisible());
    EXPECT_TRUE(overlay.window.isVisible());
}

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
    auto *data = new QMimeData;
    data->setText(QStringLiteral("plain words"));
    data->setHtml(QStringLiteral("<b>bold words</b>"));
    QGuiApplication::clipboard()->setMimeData(data);

    ShownWindow window;
    window.field->setText(QStringLiteral(">"));
    QTest::keyClick(window.field, Qt::Key_V,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral(">plain words"));

    auto *rich = new QTextEdit(&window.window);
    window.window.layout()->addWidget(rich);
    rich->show();
    rich->setFocus();
    QTest::keyClick(rich, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("plain words"));
    QTextCursor inside(rich->document());
    inside.setPosition(3);
    EXPECT_NE(inside.charFormat().fontWeight(), QFont::Bold);

    window.field->setReadOnly(true);
    window.field->setFocus();
    QTest::keyClick(window.field, Qt::Key_V,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral(">plain words"));
}

TEST(MainMenu, RemoveTakesTheShortcutsAwayUntilTheyAreInstalledAgain)
{
    ShownWindow window;
    MainMenu::remove();
    QTest::keyClick(window.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window.window.isVisible());
    // The field's own editing keys do not come from the menu.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(window.field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.field->text(), QStringLiteral("pasted"));

    MainMenu::install();
    QTest::keyClick(window.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.window.isVisible());
}
