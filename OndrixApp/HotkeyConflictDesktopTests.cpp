// The program `ondrix` started after a window manager that already holds its ask shortcut
// (openbox's shipped configuration binds Alt+Space to its window menu): the status menu says
// which shortcut another program has, as a person reads it.

#include "tests/support/QtTestEnvironment.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "tests/support/DesktopOutside.h"
#include "tests/support/TrayHost.h"
// clang-format on

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);

// Opens the menu of the tray icon `icon` with a click, as a person does, and reads it, the pale
// text of its disabled items too; the menu is closed again (Escape) before the text is returned.
// Empty when no menu opened.
std::string readMenuOf(test::Outside &outside, test::TrayHost &tray, Window icon,
                       const QString &picture)
{
    const std::set<Window> before = outside.shownWindowsOf(tray, "ondrix");
    const auto [x, y] = outside.centre(icon);
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(x),
                                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    std::set<Window> opened;
    tray.waitUntil([&] {
        opened.clear();
        for (const Window window : outside.shownWindowsOf(tray, "ondrix")) {
            if (!before.contains(window))
                opened.insert(window);
        }
        return !opened.empty();
    });
    QGuiApplication::primaryScreen()->grabWindow(0).save(qttest::outputPath(picture));
    std::string read;
    for (const Window window : opened)
        read += outside.textOf(window, test::Outside::Shades::faintAsDark) + "\n";
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    return read;
}

} // namespace

TEST(OndrixProgramOnShippedOpenbox, TheStatusMenuWarnsThatTheWindowManagerHoldsTheAskShortcut)
{
    if (qEnvironmentVariable("ONDRIX_DESKTOP_OPENBOX_RC") != QLatin1String("shipped"))
        GTEST_SKIP() << "runs on the desktop with openbox's shipped configuration";
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";

    // The settings are the defaults: Alt+Space asks, Control+Alt+Space dictates.
    test::TempDir dir;
    test::RunningOndrix ondrix(kProgram, test::sessionEnvironment(dir));
    ASSERT_TRUE(ondrix.waitUntilStarted()) << ondrix.errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value()) << "no icon of ondrix in the tray";

    const std::string read =
        readMenuOf(outside, tray, *icon, QStringLiteral("ondrix-shortcut-conflict-menu.png"));
    EXPECT_NE(read.find("Ondrix Home"), std::string::npos) << read;
    EXPECT_NE(read.find("These shortcuts are used by another app"), std::string::npos) << read;
    EXPECT_NE(read.find("Pick different ones in Settings"), std::string::npos) << read;
}
