// The program `ondrix` itself, started as a person starts it: on a private desktop with a system
// tray, and without any desktop at all. The test reads its console and looks at the tray from
// outside.

#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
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

// The program's own console lines ("Ondrix: …") among what it wrote to standard error.
std::vector<std::string> consoleLines(const QByteArray &errorOutput)
{
    std::vector<std::string> lines;
    for (const QByteArray &line : errorOutput.split('\n')) {
        if (line.startsWith("Ondrix: "))
            lines.push_back(line.toStdString());
    }
    return lines;
}

// Makes `window` the active one and types Return into it, as a person would.
void pressReturnIn(Window window)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(window)}),
              0);
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("Return")}),
              0);
}

// Makes the waits of a tray host on `display` also end when the window manager changes what it
// says on the root window (the windows it manages, the active one, their titles' arrival in its
// list), not only when windows come and go.
void watchRootProperties(Display *display)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
    XSelectInput(display, DefaultRootWindow(display),
                 attributes.your_event_mask | PropertyChangeMask);
}

// Types `keys` (xdotool's names) into whatever window has the keyboard.
void typeKeys(const QStringList &keys)
{
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys), 0);
}

// The window the window manager has made the active one (_NET_ACTIVE_WINDOW); 0 for none.
Window activeWindow(const test::Outside &outside)
{
    const std::vector<Window> active = outside.windowsListedOnRoot("_NET_ACTIVE_WINDOW");
    return active.size() == 1 ? active.front() : 0;
}

// Waits until `done` holds, looking again every few milliseconds: for what no event of the
// test's own tells of (a request reaching the model server).
bool pollUntil(const std::function<bool()> &done)
{
    QTimer look;
    look.start(20);
    return qttest::processEventsUntil(done);
}

// The requests for an answer that reached the model server.
size_t answerRequests(const test::FakeMessagesServer &model)
{
    const auto requests = model.requests();
    return size_t(std::count_if(requests.begin(), requests.end(), [](const auto &request) {
        return request.method == "POST" && request.path == "/v1/messages";
    }));
}

// Another program opens `link` as a terminal command would: a second `ondrix` hands it to the
// running one and ends.
void openLink(const QProcessEnvironment &environment, const QString &link)
{
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.start(kProgram, {link});
    ASSERT_TRUE(opener.waitForFinished(20000));
    EXPECT_EQ(opener.exitCode(), 0) << opener.readAllStandardError().toStdString();
}

// Where the line reading `text` lies in `window` as the screen shows it, in root coordinates;
// nothing when no such line is read there.
std::optional<QRect> placeOfLine(const test::Outside &outside, Window window,
                                 const std::string &text)
{
    for (const test::Outside::ScreenLine &line : outside.linesOf(window)) {
        if (line.text.find(text) != std::string::npos)
            return line.place;
    }
    return std::nullopt;
}

// Waits until the screen shows every one of `texts` in `window`, read from the X server's picture
// of the screen where the window lies (what a person sees, not what the program thinks it drew);
// what was read last. A plain picture of the root: tools that rebuild the screen window by
// window through each window's colormap (xwd, ImageMagick's import) show a window of ours that
// lies over another of ours as blank, or as what lies beneath, though the screen shows it drawn.
std::string waitForDrawnTexts(const test::Outside &outside, Window window,
                              const std::vector<std::string> &texts)
{
    std::string read;
    pollUntil([&] {
        read = outside.textOf(window);
        return std::all_of(texts.begin(), texts.end(), [&](const std::string &text) {
            return read.find(text) != std::string::npos;
        });
    });
    return read;
}

// Closes every notification dunst shows when it goes: the desktop is shared with later tests.
struct ClosesNotifications
{
    ~ClosesNotifications()
    {
        QProcess::execute(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    }
};

// The number of notifications dunst shows.
int displayedNotifications()
{
    QProcess dunstctl;
    dunstctl.start(QStringLiteral("dunstctl"),
                   {QStringLiteral("count"), QStringLiteral("displayed")});
    if (!dunstctl.waitForFinished(10000))
        return -1;
    bool ok = false;
    const int count = dunstctl.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? count : -1;
}

// Another application, in front and with the keyboard: a zenity entry holding "typed here",
// which prints that text and ends when it gets a Return.
class OtherApplication
{
public:
    static constexpr const char *kTitle = "Other app";

    OtherApplication(const test::Outside &outside, test::TrayHost &events)
    {
        m_process.start(QStringLiteral("zenity"),
                        {QStringLiteral("--entry"), QStringLiteral("--title=") + kTitle,
                         QStringLiteral("--text=Type here"),
                         QStringLiteral("--entry-text=typed here")});
        events.waitUntil([&] {
            m_window = outside.windowTitled(kTitle);
            return m_window.has_value();
        });
        if (m_window) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                         QString::number(*m_window)}),
                      0);
        }
    }

    ~OtherApplication()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(20000);
        }
    }

    // Its window once it shows; nullopt when it did not come.
    std::optional<Window> window() const { return m_window; }

    // Waits for it to end by itself; what it printed when it ended with status 0 (its entry's
    // text on a Return), else nullopt.
    std::optional<std::string> answer()
    {
        if (!m_process.waitForFinished(20000) || m_process.exitStatus() != QProcess::NormalExit ||
            m_process.exitCode() != 0)
            return std::nullopt;
        return m_process.readAllStandardOutput().toStdString();
    }

private:
    QProcess m_process;
    std::optional<Window> m_window;
};

// Makes sure that the running program has handled what it was sent before, the showing of its
// windows included, and the window manager what the program asked of it: the program is sent a
// link it refuses for its text, which it says on its console once it has got to it.
void settle(test::RunningOndrix &ondrix, const QProcessEnvironment &environment,
            test::Outside &outside)
{
    static const QByteArray notice =
        "Ondrix ignored a link from another app because its text holds control characters.";
    const qsizetype told = ondrix.errorOutput.count(notice);
    openLink(environment, QStringLiteral("ondrix://ask?q=stray%1B%5B2J"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ondrix.errorOutput.count(notice) > told; }))
        << ondrix.errorOutput.toStdString();
    ASSERT_TRUE(outside.roundTripThroughWindowManager());
}

// The program started beside another application, on a desktop with a tray: the program's icon
// has a home, and the tray's watch on the root window tells of every window that comes and goes.
// The model is a server of the test's own; the notifications shown are closed at the end.
class OndrixProgramBesideAnotherApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ready()) << "trayer did not take the tray";
        watchRootProperties(outside.display());
    }

    // Starts the program with `environment` and, once its home window (which the start opens)
    // is there, the other application, in front and with the keyboard.
    void startBesideOtherApp(const QProcessEnvironment &environment)
    {
        ondrix.emplace(kProgram, environment);
        ASSERT_TRUE(ondrix->waitUntilStarted()) << ondrix->errorOutput.toStdString();
        ASSERT_TRUE(events.waitUntil([&] { return outside.windowTitled("Ondrix").has_value(); }));
        other.emplace(outside, events);
        ASSERT_TRUE(other->window().has_value()) << "zenity did not show";
    }

    // Waits for the program's newest window: one of class "ondrix" that the window manager
    // shows and that is not among `before`; nothing when none came.
    std::optional<Window> waitForNewWindow(const std::map<Window, std::string> &before)
    {
        std::optional<Window> shown;
        events.waitUntil([&] {
            for (const auto &[window, title] : outside.clientWindows()) {
                const std::vector<std::string> parts = events.classOf(window);
                if (!before.contains(window) &&
                    std::find(parts.begin(), parts.end(), "ondrix") != parts.end()) {
                    shown = window;
                    return true;
                }
            }
            return false;
        });
        return shown;
    }

    test::Outside outside;
    test::TrayHost events{outside.display()};
    const ClosesNotifications closesNotifications;
    test::TempDir dir;
    test::FakeMessagesServer model;
    std::optional<test::RunningOndrix> ondrix;
    std::optional<OtherApplication> other;
};

} // namespace

TEST(OndrixProgram, StartsInOrderAndShowsItsIconInTheSystemTray)
{
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";

    test::TempDir dir;
    test::RunningOndrix ondrix(kProgram, test::sessionEnvironment(dir));
    EXPECT_TRUE(ondrix.waitUntilStarted()) << ondrix.errorOutput.toStdString();
    EXPECT_EQ(
        consoleLines(ondrix.errorOutput),
        (std::vector<std::string>{"Ondrix: launching", "Ondrix: engine ready", "Ondrix: started"}))
        << ondrix.errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value()) << "no icon of ondrix in the tray";
    EXPECT_EQ(ondrix.process.state(), QProcess::Running);

    // A click on the icon opens its menu, as a person would see it; the companion follows.
    const std::set<Window> before = outside.shownWindowsOf(tray, "ondrix");
    const auto [x, y] = outside.centre(*icon);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(x),
                                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    EXPECT_TRUE(tray.waitUntil([&] {
        const std::set<Window> now = outside.shownWindowsOf(tray, "ondrix");
        return std::any_of(now.begin(), now.end(),
                           [&](Window window) { return !before.contains(window); });
    })) << "no menu opened";
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-ready-menu.png")));

    // Once started, the menu that opens is the ready one: it reads as a person reads it.
    std::string read;
    for (const Window window : outside.shownWindowsOf(tray, "ondrix")) {
        if (!before.contains(window))
            read += outside.textOf(window) + "\n";
    }
    EXPECT_NE(read.find("Ondrix Home"), std::string::npos) << read;
    EXPECT_NE(read.find("Quit Ondrix"), std::string::npos) << read;
    EXPECT_EQ(read.find("Starting"), std::string::npos) << read;

    ondrix.process.terminate();
    EXPECT_TRUE(ondrix.process.waitForFinished(20000));
}

TEST(OndrixProgram, WithoutAnXDisplayItSaysWhatItNeedsAndEnds)
{
    test::TempDir dir;
    for (const char *display : {"", ":4321"}) {
        SCOPED_TRACE(display);
        QProcessEnvironment environment = test::sessionEnvironment(dir);
        environment.remove(QStringLiteral("DISPLAY"));
        if (*display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        QProcess ondrix;
        ondrix.setProcessEnvironment(environment);
        ondrix.start(kProgram, {});
        ASSERT_TRUE(ondrix.waitForFinished(20000));
        EXPECT_EQ(ondrix.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ondrix.exitCode(), 1);
        EXPECT_EQ(ondrix.readAllStandardError().toStdString(),
                  std::string("Ondrix needs an X11 desktop: cannot open display \"") + display +
                      "\".\n");
        EXPECT_EQ(ondrix.readAllStandardOutput(), QByteArray());
    }
}

TEST(OndrixProgram, ASecondLaunchHandsOverAndEndsBeforeShowingAnIcon)
{
    test::Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";
    test::TempDir dir;
    const QProcessEnvironment environment = test::sessionEnvironment(dir);
    test::RunningOndrix first(kProgram, environment);
    ASSERT_TRUE(first.waitUntilStarted()) << first.errorOutput.toStdString();
    ASSERT_TRUE(tray.waitForIcon("ondrix").has_value());

    // The start opens the home window; Ctrl+W closes it.
    std::optional<Window> home;
    ASSERT_TRUE(tray.waitUntil([&] {
        home = outside.windowTitled("Ondrix");
        return home.has_value();
    })) << "no home window";
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(*home), QStringLiteral("key"),
                                 QStringLiteral("ctrl+w")}),
              0);
    EXPECT_TRUE(tray.waitUntil([&] { return !outside.windowTitled("Ondrix").has_value(); }));

    for (const QStringList &arguments :
         {QStringList{}, QStringList{QStringLiteral("ondrix://x")}}) {
        test::RunningOndrix second(kProgram, environment, arguments);
        ASSERT_TRUE(second.process.waitForFinished(20000));
        second.errorOutput += second.process.readAllStandardError();
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_EQ(consoleLines(second.errorOutput), std::vector<std::string>{"Ondrix: launching"})
            << second.errorOutput.toStdString();
    }
    EXPECT_EQ(tray.iconCount("ondrix"), 1u);
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // The launch without a link asked the running one to reopen: its home window is back.
    EXPECT_TRUE(tray.waitUntil([&] { return outside.windowTitled("Ondrix").has_value(); }));

    // A diagnostic variable, empty as it is, lifts the rule: the second copy starts normally.
    QProcessEnvironment diagnostic = environment;
    diagnostic.insert(QStringLiteral("ONDRIX_SNAPSHOT_DIR"), QString());
    test::RunningOndrix second(kProgram, diagnostic);
    EXPECT_TRUE(second.waitUntilStarted()) << second.errorOutput.toStdString();
    EXPECT_TRUE(tray.waitUntil([&] { return tray.iconCount("ondrix") == 2; }));
}

TEST_F(OndrixProgramBesideAnotherApp,
       ALinkFromAnotherProgramStartsATaskOnceConfirmedAndItsApprovalWaitsInAWindow)
{
    const QProcessEnvironment environment = test::modelEnvironment(dir, model);
    // The task asks to run a command that changes something, then answers.
    model.enqueueStream(test::ReplyStream()
                            .toolUse("call1", "bash", R"({"command":"touch approved.txt"})")
                            .stop("tool_use")
                            .sse());
    model.enqueueStream(test::ReplyStream().text("Made the file.").stop("end_turn").sse());

    // The program registers its links as it starts: the desktop finds its entry.
    const QString entry =
        QString::fromStdString((dir / "share" / "applications" / "ondrix.desktop").string());
    QFileSystemWatcher applications(
        {QString::fromStdString((dir / "share" / "applications").string())});
    ASSERT_NO_FATAL_FAILURE(startBesideOtherApp(environment));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return QFile::exists(entry); }))
        << ondrix->errorOutput.toStdString();

    // Another program opens a link: the desktop starts a second `ondrix`, which hands it over.
    const std::map<Window, std::string> before = outside.clientWindows();
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.start(QStringLiteral("xdg-open"), {QStringLiteral("ondrix://task?q=hello")});
    ASSERT_TRUE(opener.waitForFinished(20000));
    EXPECT_EQ(opener.exitCode(), 0) << opener.readAllStandardError().toStdString();

    std::optional<Window> alert = waitForNewWindow(before);
    ASSERT_TRUE(alert.has_value()) << "no confirmation";
    settle(*ondrix, environment, outside);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-task-confirmation.png")));
    const std::string asked = outside.textOf(*alert);
    EXPECT_NE(asked.find("Start a background task?"), std::string::npos) << asked;
    EXPECT_NE(asked.find("hello"), std::string::npos) << asked;

    // The question is in front, but the keyboard stays with the application the user types in:
    // the Return typed there is that application's.
    EXPECT_EQ(activeWindow(outside), *other->window());
    typeKeys({QStringLiteral("Return")});
    EXPECT_EQ(other->answer(), "typed here\n");
    EXPECT_TRUE(outside.clientWindows().contains(*alert));

    // Turned to, the question takes Return as "Cancel": nothing starts.
    pressReturnIn(*alert);
    EXPECT_TRUE(events.waitUntil([&] { return !outside.clientWindows().contains(*alert); }));

    // Asked again, "Start" starts the task, which soon asks for approval.
    openLink(environment, QStringLiteral("ondrix://task?q=hello"));
    alert = waitForNewWindow(before);
    ASSERT_TRUE(alert.has_value()) << "no confirmation";
    EXPECT_EQ(answerRequests(model), 0u);
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(*alert)}),
              0);
    typeKeys({QStringLiteral("Tab"), QStringLiteral("space")});
    std::optional<Window> approvals;
    ASSERT_TRUE(events.waitUntil([&] {
        approvals = outside.windowTitled("Ondrix \u2014 Approvals");
        return approvals.has_value();
    })) << ondrix->errorOutput.toStdString();
    EXPECT_TRUE(events.waitUntil([] { return displayedNotifications() >= 1; }));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-background-approval.png")));
    EXPECT_FALSE(std::filesystem::exists(dir / "home" / "OndrixProjects" / "approved.txt"));

    // "Allow once" is the card's main button: Return lets the task go on, and the window goes.
    pressReturnIn(*approvals);
    EXPECT_TRUE(events.waitUntil(
        [&] { return !outside.windowTitled("Ondrix \u2014 Approvals").has_value(); }));

    // The finished task is kept in tasks.json, titled with the link's text, started by the user.
    const QString tasksFile = QString::fromStdString((dir / "data" / "tasks.json").string());
    QFileSystemWatcher dataFolder({QString::fromStdString((dir / "data").string())});
    std::vector<QJsonObject> tasks;
    const auto finishedTask = [&] {
        QFile file(tasksFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        tasks.clear();
        for (const QJsonValue record : QJsonDocument::fromJson(file.readAll()).array())
            tasks.push_back(record.toObject());
        return tasks.size() == 1 &&
               tasks[0][QStringLiteral("status")] == QStringLiteral("succeeded");
    };
    EXPECT_TRUE(qttest::processEventsUntil(finishedTask)) << ondrix->errorOutput.toStdString();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0][QStringLiteral("title")], QStringLiteral("hello"));
    EXPECT_EQ(tasks[0][QStringLiteral("prompt")], QStringLiteral("hello"));
    EXPECT_TRUE(tasks[0][QStringLiteral("origin")].toObject().contains(QStringLiteral("user")));
    EXPECT_TRUE(std::filesystem::exists(dir / "home" / "OndrixProjects" / "approved.txt"));
    const auto requests = model.requests();
    ASSERT_EQ(answerRequests(model), 2u);
    EXPECT_NE(requests.back().body.find("tool_result"), std::string::npos);
}

TEST_F(OndrixProgramBesideAnotherApp,
       AnAskLinkFillsThePanelWithoutTakingTheKeyboardFromTheApplicationInFront)
{
    const QProcessEnvironment environment = test::modelEnvironment(dir, model);
    model.enqueueStream(test::ReplyStream().text("Hello.").stop("end_turn").sse());
    ASSERT_NO_FATAL_FAILURE(startBesideOtherApp(environment));

    const std::map<Window, std::string> before = outside.clientWindows();
    openLink(environment, QStringLiteral("ondrix://ask?q=hi"));
    const std::optional<Window> panel = waitForNewWindow(before);
    ASSERT_TRUE(panel.has_value()) << "no ask panel";
    // (The link that settles the program is refused: it leaves the box as it is.)
    settle(*ondrix, environment, outside);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-ask-link.png")));

    // The panel shows the question, but the Return typed in the other application is its own.
    EXPECT_EQ(activeWindow(outside), *other->window());
    typeKeys({QStringLiteral("Return")});
    EXPECT_EQ(other->answer(), "typed here\n");
    EXPECT_EQ(answerRequests(model), 0u);

    // Once the user turns to the panel, Return sends the link's text.
    pressReturnIn(*panel);
    ASSERT_TRUE(pollUntil([&] { return answerRequests(model) == 1; }));
    const std::string body = model.requests().back().body;
    EXPECT_NE(body.find(R"("hi")"), std::string::npos) << body;
    EXPECT_EQ(body.find("stray"), std::string::npos) << body;
}

TEST_F(OndrixProgramBesideAnotherApp,
       AHomeLinkRaisesTheHomeWindowWithoutTakingTheKeyboardFromTheApplicationInFront)
{
    const QProcessEnvironment environment = test::modelEnvironment(dir, model);
    ASSERT_NO_FATAL_FAILURE(startBesideOtherApp(environment));
    const Window typedIn = *other->window();
    // Whether the window manager stacks `window` above the application the user types in.
    const auto above = [&](Window window) {
        const std::vector<Window> stacking =
            outside.windowsListedOnRoot("_NET_CLIENT_LIST_STACKING");
        const auto at = [&](Window w) { return std::find(stacking.begin(), stacking.end(), w); };
        return at(window) != stacking.end() && at(typedIn) != stacking.end() &&
               at(window) > at(typedIn);
    };

    // The home window the start opened lies behind the other application; closed, it is shown
    // anew. Either way the link brings it up front and the keyboard stays where it was.
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed first" : "left open");
        std::optional<Window> home = outside.windowTitled("Ondrix");
        ASSERT_TRUE(home.has_value());
        if (closedFirst) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                         QString::number(*home), QStringLiteral("key"),
                                         QStringLiteral("ctrl+w")}),
                      0);
            ASSERT_TRUE(
                events.waitUntil([&] { return !outside.windowTitled("Ondrix").has_value(); }));
            EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                         QString::number(typedIn)}),
                      0);
        }
        ASSERT_TRUE(outside.roundTripThroughWindowManager());
        ASSERT_EQ(activeWindow(outside), typedIn);
        ASSERT_FALSE(above(*home)) << "the home window is in front already";

        openLink(environment, QStringLiteral("ondrix://home"));
        ASSERT_TRUE(events.waitUntil([&] {
            home = outside.windowTitled("Ondrix");
            return home.has_value();
        }));
        settle(*ondrix, environment, outside);
        EXPECT_TRUE(above(*home));
        EXPECT_EQ(activeWindow(outside), typedIn);
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-home-link.png")));

    // The Return typed next is the other application's.
    typeKeys({QStringLiteral("Return")});
    EXPECT_EQ(other->answer(), "typed here\n");
}

TEST_F(OndrixProgramBesideAnotherApp, TheTaskQuestionAndTheSettingsOfTheAskPanelShowTheirTexts)
{
    // No key: the ask panel offers to connect a model, which opens the settings the way the
    // panel's gear does.
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    environment.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    environment.remove(QStringLiteral("ONDRIX_ALLOW_URL_AUTORUN"));
    ASSERT_NO_FATAL_FAILURE(startBesideOtherApp(environment));
    const std::optional<Window> home = outside.windowTitled("Ondrix");
    ASSERT_TRUE(home.has_value());
    // Both windows open over the home window, whose texts must not show through them.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(*home)}),
              0);

    // The question a task link asks, over the windows of the program.
    std::map<Window, std::string> before = outside.clientWindows();
    openLink(environment, QStringLiteral("ondrix://task?q=hello"));
    const std::optional<Window> alert = waitForNewWindow(before);
    ASSERT_TRUE(alert.has_value()) << "no confirmation";
    const std::string asked = waitForDrawnTexts(
        outside, *alert, {"Start a background task?", "hello", "Cancel", "Start"});
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-task-question-drawn.png")));
    EXPECT_NE(asked.find("Start a background task?"), std::string::npos) << asked;
    EXPECT_NE(asked.find("hello"), std::string::npos) << asked;
    pressReturnIn(*alert);
    ASSERT_TRUE(events.waitUntil([&] { return !outside.clientWindows().contains(*alert); }));

    // The settings window opened from the ask panel.
    before = outside.clientWindows();
    openLink(environment, QStringLiteral("ondrix://ask"));
    const std::optional<Window> panel = waitForNewWindow(before);
    ASSERT_TRUE(panel.has_value()) << "no ask panel";
    // "Connect a model", white on blue, is the button just before "What can Ondrix do?".
    std::optional<QRect> nextButton;
    ASSERT_TRUE(pollUntil([&] {
        nextButton = placeOfLine(outside, *panel, "What can Ondrix do?");
        return nextButton.has_value();
    })) << outside.textOf(*panel);
    const QPoint connect(nextButton->left() - 30, nextButton->center().y());
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(connect.x()),
                                 QString::number(connect.y()), QStringLiteral("click"),
                                 QStringLiteral("1")}),
              0);
    std::optional<Window> settings;
    ASSERT_TRUE(events.waitUntil([&] {
        settings = outside.windowTitled("Ondrix Settings");
        return settings.has_value();
    })) << ondrix->errorOutput.toStdString();
    // (The selected tab, white on blue, is left out: the recogniser reads dark text.)
    const std::string shown = waitForDrawnTexts(
        outside, *settings, {"General", "Apps", "Permissions", "Memory", "Provider"});
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        qttest::outputPath(QStringLiteral("ondrix-settings-from-panel-drawn.png")));
    for (const char *tab : {"General", "Apps", "Permissions", "Memory", "Provider"})
        EXPECT_NE(shown.find(tab), std::string::npos) << tab << " in\n" << shown;
}

TEST_F(OndrixProgramBesideAnotherApp,
       ABackgroundApprovalWaitsWithoutTakingTheKeyboardFromTheApplicationInFront)
{
    // Links start tasks at once here: only the approval waits for the user.
    const QProcessEnvironment environment = test::modelEnvironment(dir, model, true);
    model.enqueueStream(test::ReplyStream()
                            .toolUse("call1", "bash", R"({"command":"touch approved.txt"})")
                            .stop("tool_use")
                            .sse());
    model.enqueueStream(test::ReplyStream().text("Made the file.").stop("end_turn").sse());
    ASSERT_NO_FATAL_FAILURE(startBesideOtherApp(environment));

    openLink(environment, QStringLiteral("ondrix://task?q=make%20the%20file"));
    std::optional<Window> approvals;
    ASSERT_TRUE(events.waitUntil([&] {
        approvals = outside.windowTitled("Ondrix \u2014 Approvals");
        return approvals.has_value();
    })) << ondrix->errorOutput.toStdString();
    settle(*ondrix, environment, outside);

    // The card waits in front; the Return typed in the other application approves nothing.
    EXPECT_EQ(activeWindow(outside), *other->window());
    typeKeys({QStringLiteral("Return")});
    EXPECT_EQ(other->answer(), "typed here\n");
    EXPECT_TRUE(outside.windowTitled("Ondrix \u2014 Approvals").has_value());
    EXPECT_EQ(answerRequests(model), 1u);
    const std::filesystem::path made = dir / "home" / "OndrixProjects" / "approved.txt";
    EXPECT_FALSE(std::filesystem::exists(made));

    // Once the user turns to the window, Return is "Allow once": the command runs.
    pressReturnIn(*approvals);
    EXPECT_TRUE(events.waitUntil(
        [&] { return !outside.windowTitled("Ondrix \u2014 Approvals").has_value(); }));
    EXPECT_TRUE(pollUntil([&] { return answerRequests(model) == 2; }));
    EXPECT_TRUE(std::filesystem::exists(made));
}

TEST(OndrixProgram, TheDictationTestWritesWhatItHeardOrWhyItCouldNot)
{
    test::TempDir dir;
    const QString speech = QString::fromStdString((dir / "speech.wav").string());
    QProcess synthesizer;
    synthesizer.start(QStringLiteral("text2wave"), {QStringLiteral("-o"), speech});
    ASSERT_TRUE(synthesizer.waitForStarted());
    synthesizer.write("hello world");
    synthesizer.closeWriteChannel();
    ASSERT_TRUE(synthesizer.waitForFinished(60000));
    ASSERT_EQ(synthesizer.exitCode(), 0);

    // Without ONDRIX_DICTATION_OUT the transcript goes to standard output, and nothing else is
    // built.
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    environment.insert(QStringLiteral("ONDRIX_DICTATION_TEST"), speech);
    QProcess heard;
    heard.setProcessEnvironment(environment);
    heard.start(kProgram, {});
    ASSERT_TRUE(heard.waitForFinished(120000));
    EXPECT_EQ(heard.exitCode(), 0);
    EXPECT_FALSE(heard.readAllStandardOutput().trimmed().isEmpty());
    EXPECT_EQ(consoleLines(heard.readAllStandardError()),
              std::vector<std::string>{"Ondrix: launching"});

    // A file that is no sound: the error's description, after "ERROR: ", in the output file.
    const std::string notSound = (dir / "notes.wav").string();
    test::writeFile(notSound, "these are not samples");
    // The output's name is a link to a file of the user's: the link is replaced, the file kept.
    const std::string out = (dir / "transcript.txt").string();
    test::writeFile(dir / "notes.txt", "the user's notes");
    std::filesystem::create_symlink(dir / "notes.txt", out);
    environment.insert(QStringLiteral("ONDRIX_DICTATION_TEST"), QString::fromStdString(notSound));
    environment.insert(QStringLiteral("ONDRIX_DICTATION_OUT"), QString::fromStdString(out));
    QProcess failed;
    failed.setProcessEnvironment(environment);
    failed.start(kProgram, {});
    ASSERT_TRUE(failed.waitForFinished(120000));
    EXPECT_EQ(failed.exitCode(), 0);
    const std::string written = test::readFile(out);
    EXPECT_TRUE(written.starts_with("ERROR: ")) << written;
    EXPECT_NE(written.find(notSound), std::string::npos) << written;
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(test::readFile(dir / "notes.txt"), "the user's notes");
    EXPECT_EQ(failed.readAllStandardOutput(), QByteArray());
}
