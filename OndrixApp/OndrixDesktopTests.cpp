// The program `ondrix` itself, started as a person starts it: on a private desktop with a system
// tray, and without any desktop at all. The test reads its console and looks at the tray from
// outside.

#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Xlib last: its macros (None, Bool, KeyPress) clash with Qt's and GoogleTest's names.
// clang-format off
#include "Platform/X11/XlibConnection.h"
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

// The environment of a person's session: the test's own platform choice left out, data and
// keys kept in the test's folder.
QProcessEnvironment sessionEnvironment(const test::TempDir &dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("ONDRIX_DATA_DIR"),
                       QString::fromStdString((dir / "data").string()));
    environment.insert(QStringLiteral("ONDRIX_NO_KEYCHAIN"), QStringLiteral("1"));
    return environment;
}

class Outside
{
public:
    Outside() : m_display(openOwnDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("no X display");
    }
    ~Outside() { closeOwnDisplay(m_display); }

    Display *display() const { return m_display; }

    // The middle of the window, in root coordinates.
    std::pair<int, int> centre(Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        return {x, y};
    }

    // The viewable windows of `windowClass` directly on the root: the program's top-level
    // windows, its companion and its pop-up menus (which no window manager frames).
    std::set<Window> shownWindowsOf(const test::TrayHost &tray,
                                    const std::string &windowClass) const
    {
        std::set<Window> shown;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            const std::vector<std::string> parts = tray.classOf(children[i]);
            if (std::find(parts.begin(), parts.end(), windowClass) != parts.end() &&
                XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                shown.insert(children[i]);
        }
        if (children)
            XFree(children);
        return shown;
    }

private:
    Display *m_display;
};

} // namespace

TEST(OndrixProgram, StartsInOrderAndShowsItsIconInTheSystemTray)
{
    Outside outside;
    test::TrayHost tray(outside.display());
    ASSERT_TRUE(tray.ready()) << "trayer did not take the tray";

    test::TempDir dir;
    QProcess ondrix;
    ondrix.setProcessEnvironment(sessionEnvironment(dir));
    QByteArray errorOutput;
    QObject::connect(&ondrix, &QProcess::readyReadStandardError,
                     [&] { errorOutput += ondrix.readAllStandardError(); });
    ondrix.start(kProgram, {});
    ASSERT_TRUE(ondrix.waitForStarted());

    const bool started = qttest::processEventsUntil([&] {
        return errorOutput.contains("Ondrix: started\n") || ondrix.state() == QProcess::NotRunning;
    });
    EXPECT_TRUE(started) << errorOutput.toStdString();
    EXPECT_EQ(
        consoleLines(errorOutput),
        (std::vector<std::string>{"Ondrix: launching", "Ondrix: engine ready", "Ondrix: started"}))
        << errorOutput.toStdString();
    const std::optional<Window> icon = tray.waitForIcon("ondrix");
    ASSERT_TRUE(icon.has_value()) << "no icon of ondrix in the tray";
    EXPECT_EQ(ondrix.state(), QProcess::Running);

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
        qttest::outputPath(QStringLiteral("ondrix-starting-menu.png")));

    ondrix.terminate();
    EXPECT_TRUE(ondrix.waitForFinished(20000));
}

TEST(OndrixProgram, WithoutAnXDisplayItSaysWhatItNeedsAndEnds)
{
    test::TempDir dir;
    for (const char *display : {"", ":4321"}) {
        SCOPED_TRACE(display);
        QProcessEnvironment environment = sessionEnvironment(dir);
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
