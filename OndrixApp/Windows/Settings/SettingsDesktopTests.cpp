// The settings window of the program `ondrix` itself, on a private desktop with a system tray:
// opened from the tray's menu and used as a person uses it, read back from the screen and from
// settings.json.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/Text.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "tests/support/DesktopOutside.h"
#include "tests/support/TrayHost.h"
#include <X11/keysym.h>
// clang-format on

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);

using ScreenLine = test::Outside::ScreenLine;

// The lines a person reads in `window`, recognised from the screen.
std::vector<ScreenLine> linesOf(const test::Outside &outside, Window window)
{
    return outside.linesOf(window);
}

std::string textOf(const std::vector<ScreenLine> &lines)
{
    std::string text;
    for (const ScreenLine &line : lines)
        text += line.text + "\n";
    return text;
}

// Looks again every few milliseconds until `done` holds: for what no event of the test's own
// tells of (a window's text, a file).
bool pollUntil(const std::function<bool()> &done)
{
    QTimer look;
    look.start(20);
    return qttest::processEventsUntil(done, std::chrono::seconds(60));
}

void clickAt(int x, int y)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(x),
                                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")}),
              0);
}

void typeKeys(const QString &keys)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

// The ask shortcut's button: the right end of the line that reads "Ask Ondrix" (the button's
// text, whether the recogniser joins it to the title or reads it apart).
std::optional<QPoint> askButton(const std::vector<ScreenLine> &lines)
{
    std::optional<QRect> row;
    for (const ScreenLine &line : lines) {
        if (line.text.find("Ask Ondrix") != std::string::npos)
            row = line.place;
    }
    if (!row)
        return std::nullopt;
    QRect end = *row;
    for (const ScreenLine &line : lines) {
        const int middle = line.place.center().y();
        if (middle > row->top() && middle < row->bottom() && line.place.right() > end.right())
            end = line.place;
    }
    return QPoint(end.right() - 8, end.center().y());
}

} // namespace

TEST(OndrixSettingsWindow, RecordsTheAskShortcutWhileItsShortcutsAreLetGoAndWarnsOfATakenOne)
{
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";
    test::TempDir dir;
    test::RunningOndrix ondrix(kProgram, test::sessionEnvironment(dir));
    ASSERT_TRUE(ondrix.waitUntilStarted()) << ondrix.errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value());

    // The tray's menu, "Settings…".
    const std::set<Window> beforeMenu = outside.shownWindowsOf(tray, "ondrix");
    const auto [iconX, iconY] = outside.centre(*icon);
    clickAt(iconX, iconY);
    std::optional<Window> menu;
    ASSERT_TRUE(tray.waitUntil([&] {
        for (const Window window : outside.shownWindowsOf(tray, "ondrix")) {
            if (!beforeMenu.contains(window))
                menu = window;
        }
        return menu.has_value();
    }));
    std::vector<ScreenLine> lines;
    std::optional<QRect> settingsItem;
    ASSERT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *menu);
        for (const ScreenLine &line : lines) {
            if (line.text.find("Settings") != std::string::npos &&
                line.text.find("Pick") == std::string::npos)
                settingsItem = line.place;
        }
        return settingsItem.has_value();
    })) << textOf(lines);
    clickAt(settingsItem->center().x(), settingsItem->center().y());
    std::optional<Window> settings;
    ASSERT_TRUE(tray.waitUntil([&] {
        settings = outside.windowTitled("Ondrix Settings");
        return settings.has_value();
    }));
    ASSERT_TRUE(outside.roundTripThroughWindowManager());

    ASSERT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *settings);
        return askButton(lines).has_value();
    })) << textOf(lines);
    const QPoint button = *askButton(lines);
    const std::set<Window> ours = outside.shownWindowsOf(tray, "ondrix");

    // A click records: the application lets go of its shortcuts, so a second program can now
    // take the dictation shortcut (Ctrl+Alt+Space).
    clickAt(button.x(), button.y());
    ASSERT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *settings);
        return textOf(lines).find("Press keys") != std::string::npos;
    })) << textOf(lines);
    test::OwnDisplay secondClient;
    Display *second = secondClient.get();
    {
        XRequestCheck check(second);
        XGrabKey(second, XKeysymToKeycode(second, XK_space), ControlMask | Mod1Mask,
                 DefaultRootWindow(second), True, GrabModeAsync, GrabModeAsync);
        ASSERT_EQ(check.sync(), 0) << "the dictation shortcut is still held";
    }

    // The ask shortcut pressed while recording opens no panel: it is recorded, unchanged. The
    // shortcuts are registered again, and the one the second program holds is named.
    typeKeys(QStringLiteral("alt+space"));
    ASSERT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *settings);
        return textOf(lines).find("used by another app") != std::string::npos;
    })) << textOf(lines);
    EXPECT_NE(textOf(lines).find("Ctrl+Alt+Space"), std::string::npos) << textOf(lines);
    ASSERT_TRUE(outside.roundTripThroughWindowManager());
    EXPECT_EQ(outside.shownWindowsOf(tray, "ondrix"), ours);

    // Recorded again, Ctrl+Shift+K is stored and shown.
    clickAt(button.x(), button.y());
    ASSERT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *settings);
        return textOf(lines).find("Press keys") != std::string::npos;
    })) << textOf(lines);
    typeKeys(QStringLiteral("ctrl+shift+k"));
    const std::filesystem::path file = dir / "data" / "settings.json";
    std::optional<int64_t> keyCode;
    std::optional<int64_t> modifiers;
    EXPECT_TRUE(pollUntil([&] {
        try {
            const JSONValue stored = JSONValue::parse(test::readFile(file));
            const JSONValue *ask = stored.find("askHotkey");
            keyCode = ask ? ask->integer("keyCode") : std::nullopt;
            modifiers = ask ? ask->integer("modifiers") : std::nullopt;
        } catch (const std::exception &) {
        }
        return keyCode == 40 && modifiers == 4608;
    })) << test::readFile(file);
    // (The recogniser reads the monospaced K as either case.)
    EXPECT_TRUE(pollUntil([&] {
        lines = linesOf(outside, *settings);
        return lowerASCII(textOf(lines)).find("ask ondrix ctrl+shift+k") != std::string::npos;
    })) << textOf(lines);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-settings-recorded.png")));
    XUngrabKey(second, XKeysymToKeycode(second, XK_space), ControlMask | Mod1Mask,
               DefaultRootWindow(second));
}
