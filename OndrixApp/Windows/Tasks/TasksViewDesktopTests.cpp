// The background tasks window of the program `ondrix` itself, used as a person uses it: opened
// from the tray menu, a request typed into its form with the keyboard and started; the finished
// task says so in a desktop notification. A task of megabytes kept from an earlier run is shown
// when its row is clicked. The model is a loopback server of the test's own; the
// notification is read back from the notification server (dunst).

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Tasks/TaskRecord.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "tests/support/DesktopOutside.h"
#include "tests/support/TrayHost.h"
// clang-format on

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

QString dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Closes every notification dunst shows when it goes: the desktop is shared with later tests.
struct ClosesNotifications
{
    ~ClosesNotifications() { dunstctl({QStringLiteral("close-all")}); }
};

// Waits until `done` holds, looking again every few milliseconds, for twenty seconds at most:
// for what no event of the test's own tells of (what another program shows).
bool pollUntil(const std::function<bool()> &done)
{
    QTimer look;
    look.start(20);
    return qttest::processEventsUntil(done);
}

// Whether another client holds the keyboard, as an open menu does: a grab of our own is refused.
bool keyboardHeldByAnother(Display *display)
{
    const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
    }
    return result == AlreadyGrabbed;
}

// Opens the tray menu on `icon` and chooses its "Background Tasks", the fifth entry of the ready
// menu (Home, Ask, Look, Dictation, Background Tasks), with the keyboard as a person may. Returns
// the window once it exists; a step that fails fails the test and returns nothing.
std::optional<Window> chooseBackgroundTasks(test::Outside &outside, test::TrayHost &tray,
                                            Window icon, const test::RunningOndrix &ondrix)
{
    const std::set<Window> before = outside.shownWindowsOf(tray, "ondrix");
    const auto [x, y] = outside.centre(icon);
    EXPECT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    if (!tray.waitUntil([&] {
            const std::set<Window> now = outside.shownWindowsOf(tray, "ondrix");
            return std::any_of(now.begin(), now.end(),
                               [&](Window window) { return !before.contains(window); });
        })) {
        ADD_FAILURE() << "no menu opened";
        return std::nullopt;
    }
    // Keys typed before the open menu holds the keyboard go elsewhere: wait until it does.
    if (!tray.waitUntil([&] { return keyboardHeldByAnother(outside.display()); })) {
        ADD_FAILURE() << "the menu never took the keyboard";
        return std::nullopt;
    }
    EXPECT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Return")}),
              0);
    std::optional<Window> window;
    if (!tray.waitUntil([&] {
            window = outside.windowTitled("Background Tasks");
            return window.has_value();
        }))
        ADD_FAILURE() << "no Background Tasks window: " << ondrix.errorOutput.toStdString();
    return window;
}

} // namespace

TEST(TasksWindowOnTheDesktop, ATaskTypedIntoTheWindowEndsWithItsNotification)
{
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";
    const ClosesNotifications closesNotifications;
    test::TempDir dir;
    test::FakeMessagesServer model;
    model.enqueueStream(
        test::ReplyStream().text("Three headlines, all calm.").stop("end_turn").sse());
    test::RunningOndrix ondrix(kProgram, test::modelEnvironment(dir, model));
    ASSERT_TRUE(ondrix.waitUntilStarted()) << ondrix.errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value()) << "no icon of ondrix in the tray";

    const std::optional<Window> window = chooseBackgroundTasks(outside, tray, *icon, ondrix);
    ASSERT_TRUE(window.has_value());

    // The form's editor has the keyboard: the request is typed, Tab reaches "Start task".
    ASSERT_EQ(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                       QString::number(*window)}),
              0);
    ASSERT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                       QStringLiteral("Summarise the news")}),
              0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")}), 0);

    // The task ran in the background and told the desktop it is done.
    EXPECT_TRUE(pollUntil([&] {
        return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt() >
               0;
    })) << ondrix.errorOutput.toStdString();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("tasks-window-on-the-desktop.png")));
    dunstctl({QStringLiteral("close-all")});
    // Each entry's fields are {"type", "data"} pairs; earlier tests on this desktop may have left
    // notifications of their own.
    const JSONValue history = JSONValue::parse(dunstctl({QStringLiteral("history")}).toStdString());
    const JSONValue *list = history.find("data") ? history.find("data")->at(0) : nullptr;
    ASSERT_TRUE(list && list->arrayPointer());
    const auto field = [](const JSONValue &entry, const char *name) {
        const JSONValue *value = entry.find(name);
        return value ? value->string("data").value_or("") : std::string();
    };
    std::vector<std::string> bodies;
    for (const JSONValue &entry : *list->arrayPointer()) {
        if (field(entry, "summary") == "\u2713 Summarise the news")
            bodies.push_back(field(entry, "body"));
    }
    EXPECT_EQ(bodies, std::vector<std::string>{"Three headlines, all calm."});

    // What the model was asked is what was typed.
    const auto requests = model.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().body.find("Summarise the news"), std::string::npos);
}

TEST(TasksWindowOnTheDesktop, ATaskWithTenMegabytesOfResultOpensItsPaneWhenItsRowIsClicked)
{
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";
    test::TempDir dir;
    // A finished task of the last run, its result ten megabytes of words on one line.
    std::string result;
    while (result.size() < 10 * 1000 * 1000)
        result += "lorem ipsum dolor sit amet ";
    TaskRecord task(UUID::random(), "Long report", "Write it all", TaskOrigin::user(),
                    Date{Date::now().secondsSince1970 - 120});
    task.status = TaskStatus::succeeded;
    task.startedAt = Date{Date::now().secondsSince1970 - 119};
    task.finishedAt = Date{Date::now().secondsSince1970 - 60};
    task.resultText = result;
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data" / "tasks.json")
        << JSONValue::array({JSONCoder<TaskRecord>::encode(task, DateCoding::iso8601)})
               .jsonString();
    test::FakeMessagesServer model;
    test::RunningOndrix ondrix(kProgram, test::modelEnvironment(dir, model));
    ASSERT_TRUE(ondrix.waitUntilStarted()) << ondrix.errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value()) << "no icon of ondrix in the tray";

    const std::optional<Window> window = chooseBackgroundTasks(outside, tray, *icon, ondrix);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(tray.waitUntil([&] { return outside.viewable(*window); }));
    ASSERT_EQ(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                       QString::number(*window)}),
              0);
    const QRect frame = outside.frame(*window).value();
    // The detail column, right of the sidebar: the new-task form until a task is shown.
    const QRect detail(frame.x() + 320, frame.y(), frame.width() - 340, 160);
    const auto shownDetail = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, detail.x(), detail.y(), detail.width(), detail.height())
            .toImage();
    };
    // Settled first: the form is drawn.
    QImage form = shownDetail();
    ASSERT_TRUE(pollUntil([&] {
        const QImage now = shownDetail();
        const bool same = now == form;
        form = now;
        return same;
    }));

    // A click on the task's row (the only one, at the top of the list) is answered with the
    // task's pane on screen, and the program lives on. The wait is generous, so that a slow
    // machine never fails it; how soon the pane comes is LargeTextBench's to measure.
    ASSERT_EQ(
        xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + 80),
                 QString::number(frame.y() + 30), QStringLiteral("click"), QStringLiteral("1")}),
        0);
    EXPECT_TRUE(pollUntil([&] { return shownDetail() != form; }))
        << ondrix.errorOutput.toStdString();
    EXPECT_EQ(ondrix.process.state(), QProcess::Running) << ondrix.errorOutput.toStdString();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("tasks-window-long-result-on-the-desktop.png")));
}
