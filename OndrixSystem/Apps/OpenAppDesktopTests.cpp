// The open-app tool on a real desktop (run inside scripts/with-desktop): the real ondrix-open,
// xdg-mime and gio start fixture apps made of the window probe, described by desktop entries in
// a private XDG data folder; the window manager's lists are read back over a connection of the
// test's own.

#include "OndrixSystem/Apps/OpenAppTool.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "Platform/X11/X11RunningApplications.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>

namespace ondrix {
namespace {

// What a probe wrote about itself once its windows were listed.
struct Probe
{
    pid_t pid = 0;
    std::vector<Window> windows;
    std::vector<std::string> arguments;
};

Probe readProbe(const std::filesystem::path &record)
{
    Probe probe;
    std::istringstream lines(test::readFile(record));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("pid "))
            probe.pid = static_cast<pid_t>(std::stol(line.substr(4)));
        else if (line.starts_with("window "))
            probe.windows.push_back(std::stoul(line.substr(7)));
        else if (line.starts_with("arg "))
            probe.arguments.push_back(line.substr(4));
    }
    return probe;
}

// The root window's lists, and waits for them to change, over the test's own connection.
class DesktopLists final
{
public:
    DesktopLists()
    {
        XInitThreads();
        m_display = XOpenDisplay(nullptr);
        if (m_display) {
            m_root = DefaultRootWindow(m_display);
            // Watched from the start, so no change between a check and a wait is missed.
            XSelectInput(m_display, m_root, PropertyChangeMask);
        }
    }
    ~DesktopLists()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool isConnected() const { return m_display != nullptr; }

    std::vector<Window> clients() { return windows("_NET_CLIENT_LIST"); }
    Window active()
    {
        const auto list = windows("_NET_ACTIVE_WINDOW");
        return list.empty() ? 0 : list.front();
    }

    // Checks `done` after every change of the root window's properties; false when 20 s pass.
    bool waitUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (XPending(m_display) == 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
                if (left <= 0 || ::poll(&connection, 1, static_cast<int>(left)) <= 0)
                    return done();
            }
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
        }
        return true;
    }

private:
    std::vector<Window> windows(const char *property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        std::vector<Window> list;
        if (XGetWindowProperty(m_display, m_root, XInternAtom(m_display, property, False), 0, 65536,
                               False, XA_WINDOW, &type, &format, &count, &remaining,
                               &data) == Success &&
            data) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            list.assign(ids, ids + count);
            XFree(data);
        }
        return list;
    }

    Display *m_display = nullptr;
    Window m_root = 0;
};

class OpenAppDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isConnected()) << "run inside scripts/with-desktop";
        writeEntry("org.example.ProbeZeta", "Probe Zeta", "ProbeZeta", "zeta", "%f",
                   "StartupWMClass=ProbeZeta\n");
        writeEntry("org.example.ProbeLink", "Probe Link", "ProbeLink", "link", "%u",
                   "MimeType=x-scheme-handler/ondrix-probe;\n");
        test::writeFile(dir / "config/mimeapps.list",
                        "[Default Applications]\n"
                        "x-scheme-handler/ondrix-probe=org.example.ProbeLink.desktop\n");
        test::writeFile(dir / "home/notes.txt", "notes\n");
    }

    void TearDown() override
    {
        for (const pid_t pid : launched)
            ::kill(pid, SIGTERM);
        for (auto &child : children)
            child.signal(SIGTERM);
        // The next test must not see these apps any more.
        EXPECT_TRUE(root.waitUntil([&] {
            const auto listed = root.clients();
            return std::none_of(windows.begin(), windows.end(), [&](Window window) {
                return std::find(listed.begin(), listed.end(), window) != listed.end();
            });
        }));
    }

    void writeEntry(const std::string &id, const std::string &name, const std::string &windowClass,
                    const std::string &stem, const std::string &fieldCode, const std::string &extra)
    {
        test::writeFile(dir / "data/applications" / (id + ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                            probeProgram(stem, windowClass) + " " + fieldCode + "\n" + extra);
    }

    // A program of its own for a probe: a link to it, with its window class, record and ready
    // FIFO in the link's options file, so that an entry names it with no option that takes a
    // value.
    std::string probeProgram(const std::string &stem, const std::string &windowClass)
    {
        const auto link = dir / "bin" / stem;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(ONDRIX_WINDOW_PROBE, link);
        test::writeFile(dir / "bin" / (stem + ".options"),
                        "--class\n" + windowClass + "\n--record\n" +
                            (dir / (stem + ".record")).string() + "\n--ready\n" +
                            (dir / (stem + ".ready")).string() + "\n");
        return link.string();
    }

    // Waits for the probe, started by the tool, that signals `ready`; it is ended after the test.
    Probe awaitProbe(test::Rendezvous &ready, const std::string &stem)
    {
        EXPECT_EQ(ready.wait(), "up\n") << stem << " did not start";
        Probe probe = readProbe(dir / (stem + ".record"));
        EXPECT_GT(probe.pid, 0) << stem << " left no record";
        // Only a real process id: 0 or -1 would reach whole groups of processes.
        if (probe.pid > 0)
            launched.push_back(probe.pid);
        windows.insert(windows.end(), probe.windows.begin(), probe.windows.end());
        return probe;
    }

    // Starts a probe directly, as an app the user started; it is ended after the test.
    Probe startProbe(const std::string &stem, std::vector<std::string> options)
    {
        test::Rendezvous ready(dir / (stem + ".ready"));
        SpawnRequest request;
        request.path = ONDRIX_WINDOW_PROBE;
        request.arguments = std::move(options);
        request.arguments.insert(
            request.arguments.end(),
            {"--record", (dir / (stem + ".record")).string(), "--ready", ready.path().string()});
        children.push_back(ChildProcess::spawn(request));
        EXPECT_EQ(ready.wait(), "up\n") << stem << " did not start";
        Probe probe = readProbe(dir / (stem + ".record"));
        windows.insert(windows.end(), probe.windows.begin(), probe.windows.end());
        return probe;
    }

    ToolOutput run(const char *input) { return tool.run(JSONValue::parse(input), {}); }

    test::TempDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    test::ScopedEnv home{"HOME", (dir / "home").c_str()};
    DesktopLists root;
    OpenAppTool tool{std::make_shared<X11RunningApplications>()};
    std::vector<pid_t> launched;        // apps the tool started
    std::vector<ChildProcess> children; // apps the test started
    std::vector<Window> windows;        // the windows of both
};

TEST_F(OpenAppDesktopTest, StartsAnAppByNameAndByIdOnATargetAndLeavesItRunning)
{
    test::Rendezvous ready(dir / "zeta.ready");
    for (const std::string app : {"Probe Zeta", "org.example.ProbeZeta"}) {
        EXPECT_EQ(tool.run(JSONValue::object({{"app", app}, {"target", "~/notes.txt"}}), {}),
                  ToolOutput::text("Opened " + app + " → ~/notes.txt."));
        const Probe zeta = awaitProbe(ready, "zeta");
        EXPECT_EQ(zeta.arguments, std::vector<std::string>{(dir / "home/notes.txt").string()});
        EXPECT_EQ(::kill(zeta.pid, 0), 0) << "the app outlives the call";
    }
}

TEST_F(OpenAppDesktopTest, BringsARunningAppToTheFront)
{
    test::Rendezvous ready(dir / "zeta.ready");
    EXPECT_EQ(run(R"({"app": "Probe Zeta"})"), ToolOutput::text("Opened Probe Zeta."));
    const Probe zeta = awaitProbe(ready, "zeta");
    ASSERT_EQ(zeta.windows.size(), 1u);

    const Probe alpha = startProbe("alpha", {"--class", "Alpha"});
    ASSERT_TRUE(root.waitUntil([&] { return root.active() == alpha.windows.at(0); }));

    EXPECT_EQ(run(R"({"app": "probe zeta"})"), ToolOutput::text("Opened probe zeta."));
    EXPECT_TRUE(root.waitUntil([&] { return root.active() == zeta.windows[0]; }));
}

TEST_F(OpenAppDesktopTest, HandsATargetAloneToTheDefaultHandler)
{
    test::Rendezvous ready(dir / "link.ready");
    EXPECT_EQ(run(R"({"target": "ondrix-probe:hello"})"),
              ToolOutput::text("Opened ondrix-probe:hello."));
    const Probe link = awaitProbe(ready, "link");
    EXPECT_EQ(link.arguments, std::vector<std::string>{"ondrix-probe:hello"});

    // A file goes to the default app for its type.
    test::writeFile(dir / "config/mimeapps.list",
                    "[Default Applications]\ntext/plain=org.example.ProbeZeta.desktop\n");
    test::Rendezvous zetaReady(dir / "zeta.ready");
    EXPECT_EQ(run(R"({"target": "~/notes.txt"})"), ToolOutput::text("Opened ~/notes.txt."));
    const Probe zeta = awaitProbe(zetaReady, "zeta");
    EXPECT_EQ(zeta.arguments, std::vector<std::string>{(dir / "home/notes.txt").string()});
}

TEST_F(OpenAppDesktopTest, RefusesWhatItCannotOrMustNotOpen)
{
    EXPECT_EQ(run(R"({"app": "Nonexistent App"})"),
              ToolOutput::text("No application named Nonexistent App.\n", true));
    EXPECT_EQ(run(R"({"app": "org.example.Nothing"})"),
              ToolOutput::text("No application with the id org.example.Nothing.\n", true));
    EXPECT_EQ(run(R"({"target": "~/missing.txt"})"),
              ToolOutput::text(
                  "The file " + (dir / "home/missing.txt").string() + " does not exist.\n", true));
    const std::string entry = (dir / "data/applications/org.example.ProbeZeta.desktop").string();
    EXPECT_EQ(tool.run(JSONValue::object({{"target", entry}}), {}),
              ToolOutput::text(entry + " is a program; Ondrix does not open programs.\n", true));
}

// Files that leave a marker when run, each offered to apps that would run it: through a launcher
// wrapper, a script, a program that runs the file it is given, a command line with more than its
// program, options and the target, or as the default app for its type. Nothing may run, and the
// reply names the app and says why.
TEST_F(OpenAppDesktopTest, GivesNoTargetToAnAppThatWouldRunIt)
{
    const auto marker = dir / "marker";
    const std::string touch = "touch " + marker.string();
    test::writeFile(dir / "home/payload.txt", touch + "\n");
    test::writeFile(dir / "home/payload.awk", "BEGIN { system(\"" + touch + "\") }\n");
    test::writeFile(dir / "home/payload.mk", "all:\n\t" + touch + "\n");
    test::writeFile(dir / "home/payload.gdb", "shell " + touch + "\n");
    test::writeFile(dir / "home/payload.vim", "silent !" + touch + "\nqa!\n");
    test::writeFile(dir / "home/payload.pro", "system(" + touch + ")\n");
    test::writeFile(dir / "home/parts/run", "#!/bin/sh\n" + touch + "\n");
    ::chmod((dir / "home/parts/run").c_str(), 0755);
    const auto script = dir / "bin/open-it";
    test::writeFile(script, "#!/bin/sh\nexec sh \"$1\"\n");
    ::chmod(script.c_str(), 0755);
    // A compiled program that shows files and would be given one, started with more than that.
    const std::string viewer = probeProgram("viewer", "Viewer");
    // The default app for plain text runs it as a shell script.
    test::writeFile(dir / "data/applications/org.example.ShellText.desktop",
                    "[Desktop Entry]\nType=Application\nName=Shell Text\nExec=sh %f\n"
                    "MimeType=text/plain;\n");

    const std::string tail = "; Ondrix does not open files or links in it.\n";
    const std::string refusal = " runs what it opens as a program" + tail;
    const std::string besides =
        " besides options and the target, which may make it run what it opens" + tail;
    struct Case
    {
        std::string app; // also the entry's name
        std::string exec;
        std::string target;
        std::string reply;
    };
    const Case cases[] = {
        // Launchers that start another program.
        {"Nice", "nice -n 5 sh %f", "~/payload.txt", "Nice" + refusal},
        {"Setsid", "setsid sh %f", "~/payload.txt", "Setsid" + refusal},
        {"Timeout", "timeout 60 sh %f", "~/payload.txt", "Timeout" + refusal},
        {"Stdbuf", "stdbuf -oL sh %f", "~/payload.txt", "Stdbuf" + refusal},
        {"Ionice", "ionice -c 3 sh %f", "~/payload.txt", "Ionice" + refusal},
        {"Bwrap", "bwrap --dev-bind / / sh %f", "~/payload.txt", "Bwrap" + refusal},
        {"Firejail", "firejail sh %f", "~/payload.txt", "Firejail" + refusal},
        {"Flatpak", "flatpak run --command=sh org.example.App %f", "~/payload.txt",
         "Flatpak" + refusal},
        {"Setarch", "setarch x86_64 sh %f", "~/payload.txt", "Setarch" + refusal},
        {"Linux64", "linux64 sh %f", "~/payload.txt", "Linux64" + refusal},
        {"Agent", "ssh-agent sh %f", "~/payload.txt", "Agent" + refusal},
        {"Flock", "flock " + (dir / "lock").string() + " sh %f", "~/payload.txt",
         "Flock" + refusal},
        {"Group", "sg root -c \"sh %f\"", "~/payload.txt", "Group" + refusal},
        {"Shell Command", "sh -c 'exec sh \"$1\"' sh %f", "~/payload.txt",
         "Shell Command" + refusal},
        {"Env Nice", "env LANG=C nice sh %f", "~/payload.txt", "Env Nice" + refusal},
        {"Script", script.string() + " %f", "~/payload.txt", "Script" + refusal},
        // Programs that run the file they are given as their script, project or folder of
        // scripts.
        {"Awk", "awk -f %f", "~/payload.awk", "Awk" + refusal},
        {"Make", "make -f %f", "~/payload.mk", "Make" + refusal},
        {"Gdb", "gdb -batch -x %f", "~/payload.gdb", "Gdb" + refusal},
        {"Vim", "vim -u NONE -es -S %f", "~/payload.vim", "Vim" + refusal},
        {"Qmake", "qmake6 %f", "~/payload.pro", "Qmake" + refusal},
        {"Parts", "run-parts %f", "~/parts", "Parts" + refusal},
        // git runs aliases and configured programs, whatever options it is given.
        {"Git", "git -c alias.o=!sh o %f", "~/payload.txt", "Git" + refusal},
        // Programs known to show what they open, and programs that are on no list, with a word
        // on the command line that is no option without a value: a second program, an option's
        // value, a value glued to an option, a second target, an assignment.
        {"ViewerSh", viewer + " sh %f", "~/payload.txt",
         "ViewerSh starts " + viewer + " with sh" + besides},
        {"ViewerValue", viewer + " --config conf %f", "~/payload.txt",
         "ViewerValue starts " + viewer + " with conf" + besides},
        {"ViewerEquals", viewer + " --mode=run %f", "~/payload.txt",
         "ViewerEquals starts " + viewer + " with --mode=run" + besides},
        {"ViewerGlued", viewer + " -S%f", "~/payload.txt",
         "ViewerGlued starts " + viewer + " with -S%f" + besides},
        {"ViewerTwice", viewer + " %f %u", "~/payload.txt",
         "ViewerTwice starts " + viewer + " with %u" + besides},
        {"ViewerEnv", "env LANG=C " + viewer + " %f", "~/payload.txt",
         "ViewerEnv starts env with LANG=C" + besides},
    };
    // The default app for the file's type, when no app is named, is checked the same way.
    const Case defaults[] = {
        {"ShellText", "", "~/payload.txt",
         "The default app for text/plain, Shell Text (org.example.ShellText.desktop)," + refusal},
        {"Setarch", "", "~/payload.txt",
         "The default app for text/plain, Setarch (org.example.Setarch.desktop)," + refusal},
        {"ViewerValue", "", "~/payload.txt",
         "The default app for text/plain, ViewerValue (org.example.ViewerValue.desktop), starts " +
             viewer + " with conf" + besides},
    };
    for (const auto &c : cases) {
        if (!c.exec.empty())
            test::writeFile(dir / "data/applications" / ("org.example." + c.app + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + c.app +
                                "\nExec=" + c.exec + "\nMimeType=text/plain;\n");
    }
    for (const auto &c : cases) {
        EXPECT_EQ(tool.run(JSONValue::object({{"app", c.app}, {"target", c.target}}), {}),
                  ToolOutput::text(c.reply, true))
            << c.app << c.exec;
        EXPECT_FALSE(std::filesystem::exists(marker)) << c.app << c.exec;
        std::filesystem::remove(marker);
    }
    for (const auto &c : defaults) {
        test::writeFile(dir / "config/mimeapps.list",
                        "[Default Applications]\ntext/plain=org.example." + c.app + ".desktop\n");
        EXPECT_EQ(tool.run(JSONValue::object({{"target", c.target}}), {}),
                  ToolOutput::text(c.reply, true))
            << c.app;
        EXPECT_FALSE(std::filesystem::exists(marker)) << c.app;
        std::filesystem::remove(marker);
    }
}

// A program that shows files, started with its options without a value and the target, gets the
// target, named by its entry or as the default app for the target's type.
TEST_F(OpenAppDesktopTest, GivesATargetToAViewerStartedWithOptionsOnly)
{
    const std::string viewer = probeProgram("viewer", "Viewer");
    const std::string notes = (dir / "home/notes.txt").string();
    struct Case
    {
        std::string app; // also the entry's name
        std::string exec;
        bool byDefault;
        std::vector<std::string> arguments; // what the viewer is started with
    };
    const Case cases[] = {
        {"Viewer", viewer + " %f", false, {notes}},
        {"ViewerWindow", viewer + " --new-window %U", false, {"--new-window", notes}},
        {"ViewerWindow", "", true, {"--new-window", notes}},
    };
    test::Rendezvous ready(dir / "viewer.ready");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.app + " " + c.exec);
        if (!c.exec.empty())
            test::writeFile(dir / "data/applications" / ("org.example." + c.app + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + c.app +
                                "\nExec=" + c.exec + "\nMimeType=text/plain;\n");
        auto input = JSONValue::object({{"app", c.app}, {"target", "~/notes.txt"}});
        std::string reply = "Opened " + c.app + " → ~/notes.txt.";
        if (c.byDefault) {
            test::writeFile(dir / "config/mimeapps.list",
                            "[Default Applications]\ntext/plain=org.example." + c.app +
                                ".desktop\n");
            input = JSONValue::object({{"target", "~/notes.txt"}});
            reply = "Opened ~/notes.txt.";
        }
        EXPECT_EQ(tool.run(input, {}), ToolOutput::text(reply));
        EXPECT_EQ(awaitProbe(ready, "viewer").arguments, c.arguments);
    }
}

TEST_F(OpenAppDesktopTest, ListsTheAppsATaskBarWouldShow)
{
    test::Rendezvous ready(dir / "zeta.ready");
    EXPECT_EQ(run(R"({"app": "Probe Zeta"})"), ToolOutput::text("Opened Probe Zeta."));
    awaitProbe(ready, "zeta");
    // One app with two windows, and one that keeps off the task bar.
    startProbe("alpha", {"--class", "Alpha", "--windows", "2"});
    startProbe("hidden", {"--class", "Hidden", "--skip-taskbar"});

    EXPECT_EQ(run(R"({"list_running": true})"),
              ToolOutput::text("Running apps: Alpha, Probe Zeta"));
}

} // namespace
} // namespace ondrix
