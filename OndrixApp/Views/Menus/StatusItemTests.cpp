// The tray adapter of the status menu, offscreen: what the QMenu holds for a state, when it is
// refilled, and where a chosen item's command goes.

#include "OndrixApp/Views/Menus/StatusItem.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using Command = StatusMenu::Command;

struct TrayMenu
{
    TrayMenu()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::black);
        state.ready = true;
        state.modelReady = true;
        item = std::make_unique<StatusItem>(
            QIcon(pixmap), [this] { return state; },
            [this](Command command) { chosen.push_back(command); });
    }

    QList<QAction *> actions() const { return item->menu()->actions(); }

    QAction *action(const QString &text) const
    {
        for (QAction *found : actions()) {
            if (found->text() == text)
                return found;
        }
        return nullptr;
    }

    std::vector<QString> texts() const
    {
        std::vector<QString> result;
        for (QAction *found : actions())
            result.push_back(found->isSeparator() ? QStringLiteral("---") : found->text());
        return result;
    }

    StatusMenu::State state;
    std::vector<Command> chosen;
    std::unique_ptr<StatusItem> item;
};

} // namespace

TEST(StatusItem, StartsInItsStartingFormAndOpensInTheFormOfTheMoment)
{
    TrayMenu tray;
    tray.item->setUp(false);
    ASSERT_NE(tray.item->trayIcon(), nullptr);
    EXPECT_EQ(tray.item->trayIcon()->contextMenu(), tray.item->menu());
    EXPECT_EQ(tray.texts(),
              (std::vector<QString>{QStringLiteral("Starting Ondrix\u2026"), QStringLiteral("---"),
                                    QStringLiteral("Quit Ondrix")}));
    EXPECT_FALSE(tray.actions()[0]->isEnabled());
    EXPECT_EQ(tray.actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // About to open: built again from the state, in the ready form.
    emit tray.item->menu()->aboutToShow();
    EXPECT_TRUE(tray.item->menu()->toolTipsVisible());
    QAction *home = tray.action(QStringLiteral("Ondrix Home"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->toolTip(), QStringLiteral("What Ondrix can do, getting started, examples"));
    EXPECT_EQ(tray.action(QStringLiteral("Settings\u2026"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction *follow = tray.action(QStringLiteral("Companion Follows Cursor"));
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(follow->isCheckable());
    EXPECT_TRUE(follow->isChecked());
    EXPECT_FALSE(home->isCheckable());

    // Without a model the state is not ready and the starting form stays.
    tray.state.ready = false;
    emit tray.item->menu()->aboutToShow();
    EXPECT_EQ(tray.texts().size(), 3u);
}

TEST(StatusItem, ChangesOfStateReachTheClosedMenu)
{
    TrayMenu tray;
    tray.item->setUp(true);
    EXPECT_EQ(tray.action(QStringLiteral("Pending Approvals (1)")), nullptr);

    ApprovalRequest request;
    request.taskID = UUID::random();
    tray.state.pendingApprovals.push_back(request);
    tray.state.hotkeyWarning = "Tom & Jerry";
    tray.state.followCursor = false;
    tray.item->refresh();
    EXPECT_NE(tray.action(QStringLiteral("Pending Approvals (1)")), nullptr);
    // "&" stays a character, never a mnemonic; the warning cannot be chosen.
    QAction *warning = tray.action(QStringLiteral("\u26A0\uFE0E Tom && Jerry"));
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isEnabled());
    EXPECT_FALSE(tray.action(QStringLiteral("Companion Follows Cursor"))->isChecked());
}

TEST(StatusItem, AChosenItemHandsItsCommandOverOnceTheMenuIsDone)
{
    TrayMenu tray;
    tray.item->setUp(true);
    tray.action(QStringLiteral("Automations"))->trigger();
    tray.action(QStringLiteral("Show Companion"))->trigger();
    EXPECT_TRUE(tray.chosen.empty());
    ASSERT_TRUE(qttest::processEventsUntil([&] { return tray.chosen.size() == 2; }));
    EXPECT_EQ(tray.chosen,
              (std::vector<Command>{Command::automations, Command::toggleShowCompanion}));

    // A rebuild in between (the menu opening again) does not lose a choice already made.
    tray.action(QStringLiteral("Welcome Guide"))->trigger();
    emit tray.item->menu()->aboutToShow();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return tray.chosen.size() == 3; }));
    EXPECT_EQ(tray.chosen.back(), Command::welcomeGuide);
}

TEST(StatusItem, ItsKeyEquivalentsWorkInTheApplicationsWindowsOnceItIsReady)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();

    TrayMenu tray;
    // The starting form has no Settings item, so its keys do nothing yet.
    tray.item->setUp(false);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(tray.chosen.empty());

    tray.item->setUp(true);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(tray.chosen, std::vector<Command>{Command::settings});
    EXPECT_TRUE(field->text().isEmpty()) << "the keys open Settings and type nothing";
    // A comma without Ctrl is typed, and Quit's keys stay the application's own (MainMenu).
    QTest::keyClick(field, Qt::Key_Comma);
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(tray.chosen, std::vector<Command>{Command::settings});
    EXPECT_EQ(field->text(), QStringLiteral(","));

    tray.item.reset();
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(tray.chosen.size(), 1u) << "a status item gone takes its keys with it";
}
