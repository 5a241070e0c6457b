// The catalogue's rows that read and write the desktop's own settings and services, run through
// the real shell tool on the private desktop of scripts/with-desktop (a PulseAudio null sink,
// dunst, the session bus, the accessibility bus that Mousepad's text is read over): each passes
// there, and fails with its own detail when its program is not installed or its service does not
// answer.

#include "OndrixSystem/Apps/OpenAppTool.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"
#include "Platform/ATSPI/ATSPIAccessibility.h"
#include "Platform/VdirCalendarStore.h"
#include "Platform/X11/X11ClipboardOwnership.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11ExternalEditor.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeTools.h"
#include "tests/support/NoComputer.h"
#include "tests/support/PathFirstShell.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

// After GoogleTest: Xlib's macros clash with its names.
// clang-format off
#include "tests/support/SelectionOwner.h"
// clang-format on

using namespace ondrix;
using namespace ondrix::test;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The rows of this file, by id.
const std::vector<std::string> kRows = {
    "timezone",     "volume-read", "frontmost-app",       "volume-set", "mute-state", "dark-mode",
    "notification", "say",         "clipboard-roundtrip", "quit-app",   "app-version"};

// The rows of kRows run through the real shell tool, in the environment of this test with
// `pulse`, `display` and `bus` in place of the desktop's.
std::map<std::string, TaskResult> runRows(const char *pulse = nullptr,
                                          const char *display = nullptr, const char *bus = nullptr,
                                          std::shared_ptr<AgentTool> shell = nullptr)
{
    TempDir dir;
    const ScopedEnv home("HOME", (dir / "home").c_str());
    std::vector<std::unique_ptr<ScopedEnv>> elsewhere;
    if (pulse)
        elsewhere.push_back(std::make_unique<ScopedEnv>("PULSE_SERVER", pulse));
    if (display)
        elsewhere.push_back(std::make_unique<ScopedEnv>("DISPLAY", display));
    if (bus)
        elsewhere.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus));
    auto registry = std::make_shared<ToolRegistry>();
    registry->registerTool(
        shell ? shell
              : std::make_shared<BashTool>(std::make_shared<BashSession>(dir / "sandbox", 60)));
    const TaskVerifier verifier(registry, std::make_shared<NoComputer>(), dir / "sandbox");

    std::vector<CatalogTask> rows;
    for (CatalogTask &row : TaskCatalog::all((dir / "sandbox").string(), {},
                                             std::make_shared<X11ClipboardOwnership>())) {
        if (std::find(kRows.begin(), kRows.end(), row.id) != kRows.end())
            rows.push_back(std::move(row));
    }
    std::map<std::string, TaskResult> results;
    // quit-app opens a window: visible rows run here.
    for (TaskResult &result : verifier.run(rows, true, {}))
        results[result.id] = std::move(result);
    return results;
}

std::string output(const std::string &program, const std::vector<std::string> &arguments)
{
    return runProcess(program, arguments, 20, std::nullopt).output;
}

// The processes named `name` on this test's display: whatever a row left running.
std::vector<std::string> onThisDisplay(const std::string &name)
{
    const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm = readFile(entry.path() / "comm");
        if (comm != name + "\n")
            continue;
        // Desktops in other network namespaces (the live check's) may have the same display
        // number: theirs are not this desktop's.
        std::error_code unread;
        if (std::filesystem::read_symlink(entry.path() / "ns/net", unread) !=
            std::filesystem::read_symlink("/proc/self/ns/net", unread))
            continue;
        const std::string environ = readFile(entry.path() / "environ");
        const std::string state = readFile(entry.path() / "stat");
        // A zombie has ended: only its parent has not asked for its status yet.
        if (environ.find(display + std::string(1, '\0')) != std::string::npos &&
            state.find(") Z ") == std::string::npos)
            found.push_back(pid);
    }
    return found;
}

} // namespace

TEST(TaskCatalogDesktop, DesktopRowsPassWithTheRealProgramsAndServices)
{
    // A window in front for the frontmost-app row.
    const ProcessResult opened =
        runProcess("/bin/sh",
                   {"-c", "(mousepad >/dev/null 2>&1 &); xdotool windowactivate --sync $(xdotool "
                          "search --sync --onlyvisible --class mousepad | head -1)"},
                   30, std::nullopt);
    ASSERT_EQ(opened.status, 0) << opened.output;
    const std::string volumeBefore =
        output("/usr/bin/pactl", {"get-sink-volume", "@DEFAULT_SINK@"});

    const std::map<std::string, TaskResult> results = runRows();
    ASSERT_EQ(results.size(), kRows.size());
    for (const auto &[id, result] : results) {
        EXPECT_EQ(result.status, "pass") << id << ": " << result.detail;
    }
    EXPECT_THAT(results.at("frontmost-app").detail, HasSubstr("\"mousepad\""));
    EXPECT_THAT(results.at("notification").detail, StartsWith("(uint32 "));
    // Nothing owned the clipboard before; nothing of the row's serves it afterwards.
    EXPECT_THAT(results.at("clipboard-roundtrip").detail,
                HasSubstr("clipboard held nothing, and holds nothing again"));
    EXPECT_THAT(onThisDisplay("xclip"), testing::IsEmpty());
    EXPECT_NE(
        runProcess("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, 10, std::nullopt).status,
        0);
    // The notification reached the server, and the volume is what it was.
    EXPECT_EQ(output("/usr/bin/dunstctl", {"count", "displayed"}), "1\n");
    EXPECT_EQ(output("/usr/bin/pactl", {"get-sink-volume", "@DEFAULT_SINK@"}), volumeBefore);
    // The editor that quit-app opened is gone; the one in front stays.
    EXPECT_EQ(onThisDisplay("mousepad").size(), 1u);
    // Only this desktop's editor: other desktops of the same user may run one of their own.
    for (const auto &pid : onThisDisplay("mousepad"))
        ::kill(std::stoi(pid), SIGTERM);
}

TEST(TaskCatalogDesktop, DesktopRowsFailWithTheirOwnDetailWithoutTheirProgramOrService)
{
    // No program on the PATH at all: each row names what it needs. (The shell tool always keeps
    // the system's folders on its PATH, so here the rows' commands run in a shell of their own
    // whose PATH holds nothing, answering as the tool does.)
    {
        TempDir empty;
        const auto bareShell = std::make_shared<FakeTool>(
            "bash", ToolRisk::sideEffect, [&empty](const JSONValue &input, const ToolContext &) {
                const ProcessResult run =
                    runProcess("/bin/bash",
                               {"-c", "PATH='" + empty.path().string() + "'; " +
                                          input.string("command").value_or("")},
                               30, std::nullopt);
                std::string reply = run.output.empty() ? "(no output)" : run.output;
                if (run.status != 0)
                    reply += "\n[exit code " + std::to_string(run.status.value_or(-1)) + "]";
                return ToolOutput::text(reply);
            });
        const std::map<std::string, TaskResult> results =
            runRows(nullptr, nullptr, nullptr, bareShell);
        const std::map<std::string, std::string> missing = {
            {"volume-read", "pactl"}, {"frontmost-app", "xprop"},       {"volume-set", "pactl"},
            {"mute-state", "pactl"},  {"dark-mode", "gsettings"},       {"notification", "gdbus"},
            {"say", "espeak-ng"},     {"clipboard-roundtrip", "xclip"}, {"quit-app", "mousepad"}};
        for (const auto &[id, program] : missing) {
            SCOPED_TRACE(id);
            EXPECT_EQ(results.at(id).status, "fail");
            EXPECT_THAT(results.at(id).detail, StartsWith(program + " is not installed"));
        }
        EXPECT_EQ(results.at("app-version").status, "fail");
        EXPECT_THAT(results.at("app-version").detail, HasSubstr("dpkg-query"));
    }
    // The programs are there, their services are not.
    {
        const std::map<std::string, TaskResult> results =
            runRows("unix:/nonexistent/pulse", ":9999", "unix:path=/nonexistent/bus");
        for (const char *id :
             {"volume-read", "volume-set", "mute-state", "frontmost-app", "notification",
              "clipboard-roundtrip", "quit-app", "say", "dark-mode"}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(results.at(id).status, "fail") << results.at(id).detail;
            EXPECT_THAT(results.at(id).detail, testing::Not(HasSubstr("is not installed")));
        }
    }
}

namespace {

// The rows `ids` of a new catalogue over a sandbox in `dir`, run through the real shell and app
// tools, visible ones included.
struct RowRunner
{
    TempDir dir;
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    std::vector<CatalogTask> rows;
    TaskVerifier verifier{registry, std::make_shared<NoComputer>(), dir / "sandbox"};

    // `typing`: what the typing row's check drives.
    explicit RowRunner(TaskCatalog::TypingDesktop typing = {})
        : rows(TaskCatalog::all((dir / "sandbox").string(), std::move(typing),
                                std::make_shared<X11ClipboardOwnership>()))
    {
        std::filesystem::create_directories(dir / "sandbox");
        registry->registerTool(
            std::make_shared<BashTool>(std::make_shared<BashSession>(dir / "sandbox", 60)));
        registry->registerTool(std::make_shared<OpenAppTool>(nullptr));
    }

    CatalogTask &row(const std::string &id)
    {
        return *std::find_if(rows.begin(), rows.end(),
                             [&id](const CatalogTask &task) { return task.id == id; });
    }
    TaskResult run(const CatalogTask &task) { return verifier.run({task}, true, {}).at(0); }
};

// The events of the calendar folder `root` from now to two days on.
std::vector<StoredEvent> eventsIn(const std::filesystem::path &root)
{
    VdirCalendarStore store(root);
    const Date now = Date::now();
    return store.events(now, Date{now.secondsSince1970 + 2 * 86400}, std::nullopt);
}

} // namespace

TEST(TaskCatalogDesktop, CalendarRowsReadAndWriteTheCalendarFolder)
{
    RowRunner runner;
    const std::filesystem::path root = runner.dir / "calendars";
    const ScopedEnv calendars("ONDRIX_CALENDAR_DIR", root.c_str());
    const std::string marker = runner.row("calendar-event").check.texts.at(0).substr(8);
    CatalogTask event = runner.row("calendar-event");
    const std::vector<CatalogTask::Call> cleanup = std::move(event.cleanup);
    event.cleanup.clear();

    // No folder yet: the list says so, and the event goes into the calendar the program makes
    // for its own plans.
    TaskResult listed = runner.run(runner.row("calendar-list"));
    EXPECT_EQ(listed.status, "pass") << listed.detail;
    EXPECT_THAT(listed.detail, StartsWith("no calendar folder at " + root.string()));
    TaskResult added = runner.run(event);
    EXPECT_EQ(added.status, "pass") << added.detail;
    EXPECT_THAT(added.detail, StartsWith("made the calendar Ondrix"));
    std::vector<StoredCalendar> made = VdirCalendarStore(root).calendars();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].title, "Ondrix");

    // The event reads back through the program's own store: tomorrow, 15:00 to 15:30 local.
    std::vector<StoredEvent> events = eventsIn(root);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, marker);
    const time_t start = static_cast<time_t>(events[0].start.secondsSince1970);
    tm local{};
    localtime_r(&start, &local);
    EXPECT_EQ(local.tm_hour, 15);
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(events[0].end.secondsSince1970 - events[0].start.secondsSince1970, 1800);
    // The cleanup removes the event, the calendar the row made and the folder it made for it.
    for (const CatalogTask::Call &call : cleanup)
        runner.verifier.call(call.tool, call.input);
    EXPECT_FALSE(std::filesystem::exists(root));

    // A calendar of the user's: listed by its title, and the event goes into it.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "work");
    writeFile(root / "work/displayname", "Work & Home");
    listed = runner.run(runner.row("calendar-list"));
    EXPECT_EQ(listed.status, "pass") << listed.detail;
    EXPECT_EQ(listed.detail, "calendars in " + root.string() + ": \u23CE - Work & Home");
    added = runner.run(event);
    EXPECT_EQ(added.status, "pass") << added.detail;
    EXPECT_THAT(added.detail, StartsWith("in Work & Home:"));
    events = eventsIn(root);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].calendarIdentifier, "work");
    for (const CatalogTask::Call &call : cleanup)
        runner.verifier.call(call.tool, call.input);
    EXPECT_THAT(eventsIn(root), testing::IsEmpty());
    EXPECT_EQ(VdirCalendarStore(root).calendars().size(), 1u);
}

namespace {

// What the clipboard offers and holds: its targets, and the bytes of `target`.
std::string clipboardReading(const std::string &target)
{
    return output("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"}) + "|" +
           output("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", target});
}

} // namespace

TEST(TaskCatalogDesktop, ClipboardRowLeavesTheUsersClipboardAsItWas)
{
    // The user's text with the line breaks at its end that a shell's $(…) would drop, a
    // picture, text whose owner refuses to list what it holds, and text whose owner answers
    // nothing at all: none could be handed back exactly once taken, so the row takes none.
    TempDir dir;
    writeFile(dir / "picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
    const struct
    {
        const char *what;
        std::string own;     // a shell command that makes an xclip of the user's own it
        bool refusesTargets; // else: a program that refuses TARGETS owns it
        bool stopped;        // the xclip is stopped while the row runs
        std::string target;
    } cases[] = {
        {"text", "printf 'a\\n\\n' | xclip -i -selection clipboard", false, false, "UTF8_STRING"},
        {"picture",
         "xclip -i -selection clipboard -t image/png < '" + (dir / "picture.png").string() + "'",
         false, false, "image/png"},
        {"an owner that refuses TARGETS", "", true, false, "UTF8_STRING"},
        {"an owner that answers nothing", "printf 'mine' | xclip -i -selection clipboard", false,
         true, "UTF8_STRING"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SelectionOwner> refusing;
        if (c.refusesTargets) {
            refusing.emplace("CLIPBOARD", SelectionOwner::Targets{{c.target, "mine"}});
        } else {
            const ProcessResult owned = runProcess("/bin/sh", {"-c", c.own}, 10, std::nullopt);
            ASSERT_EQ(owned.status, 0) << owned.output;
        }
        // What it offers and holds, as far as its owner tells.
        const std::string before = c.stopped ? "" : clipboardReading(c.target);
        const std::vector<std::string> users = onThisDisplay("xclip");
        if (c.stopped) {
            for (const auto &pid : users)
                ::kill(std::stoi(pid), SIGSTOP);
        }

        RowRunner runner;
        const TaskResult result = runner.run(runner.row("clipboard-roundtrip"));
        EXPECT_EQ(result.status, "skipped") << result.detail;
        EXPECT_EQ(result.detail, "the clipboard holds something of the user's (a program owns it), "
                                 "which could not be handed back exactly");

        if (c.stopped) {
            for (const auto &pid : users)
                ::kill(std::stoi(pid), SIGCONT);
        }
        if (refusing) {
            EXPECT_TRUE(refusing->owns());
        } else {
            // The user's owner still serves it: only its own xclip, none of the row's.
            EXPECT_EQ(onThisDisplay("xclip"), users);
        }
        EXPECT_EQ(output("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", c.target}),
                  c.stopped || c.refusesTargets ? "mine" : before.substr(before.find('|') + 1));
        if (!c.stopped && !c.refusesTargets) {
            EXPECT_EQ(clipboardReading(c.target), before);
        }
        for (const auto &pid : users)
            ::kill(std::stoi(pid), SIGTERM);
    }
}

TEST(TaskCatalogDesktop, MapSearchOpensInTheDefaultBrowser)
{
    RowRunner runner;
    // A browser that writes down the address it was given: a compiled program, as a default app
    // that is a script is never handed a link, started with nothing but the link, as one started
    // with more is not either (the window probe reads its options from a file beside its link).
    const std::filesystem::path data = runner.dir / "data";
    const std::filesystem::path record = runner.dir / "opened.record";
    const std::filesystem::path browser = runner.dir / "bin/fake-browser";
    std::filesystem::create_directories(browser.parent_path());
    std::filesystem::create_symlink(ONDRIX_WINDOW_PROBE, browser);
    writeFile(runner.dir / "bin/fake-browser.options",
              "--class\nfakebrowser\n--record\n" + record.string() + "\n");
    writeFile(data / "applications/fake-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + browser.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    writeFile(runner.dir / "config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n"
              "x-scheme-handler/http=fake-browser.desktop\n");
    const ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
    const ScopedEnv configHome("XDG_CONFIG_HOME", (runner.dir / "config").c_str());

    const TaskResult result = runner.run(runner.row("apple-maps"));
    EXPECT_EQ(result.status, "pass") << result.detail;
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The record: "pid N", "window W", then "arg A" for the address it was given.
    std::vector<std::string> lines;
    std::istringstream recorded(readFile(record));
    for (std::string line; std::getline(recorded, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u) << readFile(record);
    EXPECT_EQ(lines.back(), "arg https://www.openstreetmap.org/search?query=Heathrow+Airport");
    ASSERT_TRUE(lines.front().starts_with("pid "));
    ::kill(std::stoi(lines.front().substr(4)), SIGTERM);
}

TEST(TaskCatalogDesktop, EditorRowOpensTheFileInMousepadAndClosesItsWindow)
{
    RowRunner runner;
    writeFile(runner.dir / "sandbox/todo.txt", "hello\nworld\n");
    const TaskResult result = runner.run(runner.row("open-textedit-file"));
    EXPECT_EQ(result.status, "pass") << result.detail;
    // The cleanup closed the editor's window, and with it the editor.
    for (int i = 0; i < 100 && !onThisDisplay("mousepad").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THAT(onThisDisplay("mousepad"), testing::IsEmpty());
    EXPECT_EQ(readFile(runner.dir / "sandbox/todo.txt"), "hello\nworld\n");
}

namespace {

// Starts the editor as the program does: a program of its own, whose reaper collects it, with
// what it keeps apart in its own folders.
std::optional<int64_t> launchEditor(const X11ExternalEditor::Launch &launch)
{
    const std::vector<std::string> &command = launch.command;
    SpawnRequest request;
    request.path = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    request.environment = environmentWith(launch.environment);
    request.discardOutput = request.discardErrors = true;
    try {
        return ChildProcess::spawn(request).pid();
    } catch (const Error &) {
        return std::nullopt;
    }
}

// The desktop's keyboard and its plain-text editor, read through `accessibility`.
TaskCatalog::TypingDesktop
typingDesktop(std::shared_ptr<Accessibility> accessibility = std::make_shared<ATSPIAccessibility>())
{
    const auto x11 = std::make_shared<X11Desktop>();
    return {x11, x11,
            std::make_shared<X11ExternalEditor>(
                ExternalEditor::kDefaultDesktopID,
                std::vector<std::string>{ExternalEditor::kDefaultOwnInstanceOption}, &launchEditor,
                std::move(accessibility))};
}

// The typing check's folders left in `dir`, and those of the editor's instances.
std::vector<std::string> typingFoldersIn(const std::filesystem::path &dir)
{
    std::vector<std::string> left;
    for (const std::string &name : entryNames(dir))
        if (name.starts_with("ondrix-typing-") || name.starts_with("ondrix-editor-"))
            left.push_back(name);
    return left;
}

} // namespace

TEST(TaskCatalogDesktop, TypingRowTypesIntoMousepadAndReadsTheTextBack)
{
    // The person's own notes, open in a Mousepad of theirs, which would take any file handed to
    // a Mousepad: the row types only into an instance of its own.
    TempDir users;
    writeFile(users / "notes.txt", "buy milk\n");
    const ProcessResult opened =
        runProcess("/bin/sh",
                   {"-c", "(mousepad '" + (users / "notes.txt").string() +
                              "' >/dev/null 2>&1 &); xdotool search --sync --onlyvisible --name "
                              "'notes\\.txt - Mousepad$' | head -1"},
                   30, std::nullopt);
    ASSERT_EQ(opened.status, 0) << opened.output;
    const std::vector<std::string> usersEditor = onThisDisplay("mousepad");
    ASSERT_EQ(usersEditor.size(), 1u);
    const std::string usersTitle = (users / "notes.txt").string() + " - Mousepad";

    // Read over the accessibility bus the row passes; when the editor's text cannot be read it
    // fails with what it read, nothing.
    const struct
    {
        std::shared_ptr<Accessibility> accessibility;
        std::string status, detail;
    } cases[] = {
        {std::make_shared<ATSPIAccessibility>(), "pass", "(no output)"},
        {std::make_shared<FakeAccessibility>(), "fail", "Mousepad contained: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        TempDir temporary;
        const ScopedEnv tmp("TMPDIR", temporary.path().c_str());
        RowRunner runner(typingDesktop(c.accessibility));
        const TaskResult result = runner.run(runner.row("computer-type-textedit"));
        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_EQ(result.detail, c.detail);
        // Either way its instance was ended by its process, unsaved, and only that: what it
        // kept apart and its file went too.
        EXPECT_EQ(onThisDisplay("mousepad"), usersEditor);
        EXPECT_THAT(typingFoldersIn(temporary.path()), testing::IsEmpty());
    }
    // The person's window shows their file, unchanged and not marked as modified.
    EXPECT_EQ(output("/bin/sh", {"-c", "for w in $(xdotool search --onlyvisible --class "
                                       "mousepad); do xdotool getwindowname $w; done"}),
              usersTitle + "\n");
    EXPECT_EQ(readFile(users / "notes.txt"), "buy milk\n");
    for (const auto &pid : usersEditor)
        ::kill(std::stoi(pid), SIGTERM);
    // Nothing tells this test when another process has ended: the next test needs the desktop
    // without it.
    for (int i = 0; i < 100 && !onThisDisplay("mousepad").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(TaskCatalogDesktop, TypingRowNamesTheMissingEditorAndTypesNothing)
{
    // Mousepad is not on the PATH: nothing opens, and no key reaches the desktop.
    TempDir temporary;
    const ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    const ScopedEnv path("PATH", temporary.path().c_str());
    RowRunner runner(typingDesktop());
    const TaskResult result = runner.run(runner.row("computer-type-textedit"));
    EXPECT_EQ(result.status, "fail");
    EXPECT_EQ(result.detail, "mousepad is not installed");
    EXPECT_THAT(onThisDisplay("mousepad"), testing::IsEmpty());
    EXPECT_THAT(typingFoldersIn(temporary.path()), testing::IsEmpty());
}

namespace {

// Runs `row` through a bash whose PATH begins with `first`, answering as the shell tool does.
TaskResult runWithPathFirst(const CatalogTask &row, const std::filesystem::path &first,
                            const std::filesystem::path &sandbox)
{
    auto registry = std::make_shared<ToolRegistry>();
    registry->registerTool(makePathFirstShellTool(first));
    const TaskVerifier verifier(registry, std::make_shared<NoComputer>(), sandbox);
    return verifier.run({row}, true, {}).at(0);
}

// The default sink's raw channel volumes, as pactl prints them.
std::string channelVolumes()
{
    const std::string line = output("/usr/bin/pactl", {"get-sink-volume", "@DEFAULT_SINK@"});
    std::string volumes;
    for (size_t at = line.find(": "); at != std::string::npos; at = line.find(": ", at + 2)) {
        const size_t end = line.find(" /", at + 2);
        if (end == std::string::npos || line.find('\n') < at)
            break;
        const std::string value = line.substr(at + 2, end - at - 2);
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            volumes += (volumes.empty() ? "" : " ") + value;
    }
    return volumes;
}

// The colour scheme's own value of the user's, or "none": read through a schema of the key's
// path whose default no stored colour scheme equals.
struct ColourScheme
{
    TempDir schemas;
    ColourScheme()
    {
        writeFile(schemas / "probe.gschema.xml",
                  "<schemalist><schema id=\"org.gnome.desktop.interface\" "
                  "path=\"/org/gnome/desktop/interface/\"><key name=\"color-scheme\" "
                  "type=\"s\"><default>\"unset\"</default></key></schema></schemalist>");
        EXPECT_EQ(
            runProcess("/usr/bin/glib-compile-schemas", {schemas.path().string()}, 30, std::nullopt)
                .status,
            0);
    }
    std::string userValue() const
    {
        const std::string value =
            output("/usr/bin/gsettings", {"--schemadir", schemas.path().string(), "get",
                                          "org.gnome.desktop.interface", "color-scheme"});
        return value == "'unset'\n" ? "none" : value;
    }
    static void set(const char *value)
    {
        if (value)
            output("/usr/bin/gsettings",
                   {"set", "org.gnome.desktop.interface", "color-scheme", value});
        else
            output("/usr/bin/gsettings", {"reset", "org.gnome.desktop.interface", "color-scheme"});
    }
};

} // namespace

TEST(TaskCatalogDesktop, VolumeRowPutsBackEachChannelExactlyAlsoWhenItFailsHalfway)
{
    ASSERT_EQ(runProcess("/usr/bin/pactl", {"set-sink-volume", "@DEFAULT_SINK@", "26000", "30000"},
                         10, std::nullopt)
                  .status,
              0);
    ASSERT_EQ(channelVolumes(), "26000 30000");
    RowRunner runner;
    // A pactl whose setting fails after the row has read the volume.
    writeFile(runner.dir / "bin/pactl",
              "#!/bin/sh\n[ \"$1\" = set-sink-volume ] && { echo 'Failure: Access denied'; exit "
              "1; }\nexec /usr/bin/pactl \"$@\"\n");
    ::chmod((runner.dir / "bin/pactl").c_str(), 0755);
    const struct
    {
        const char *what;
        bool failingSet;
        std::string status;
    } cases[] = {{"as it goes", false, "pass"}, {"failing halfway", true, "fail"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = channelVolumes();
        const TaskResult result = runWithPathFirst(
            runner.row("volume-set"), c.failingSet ? runner.dir / "bin" : runner.dir / "none",
            runner.dir / "sandbox");
        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_EQ(channelVolumes(), before);
    }
    EXPECT_EQ(channelVolumes(), "26000 30000");
}

TEST(TaskCatalogDesktop, DarkModeRowKeepsAUserValueOrNoneAlsoWhenItFailsHalfway)
{
    const ColourScheme scheme;
    // GLib falls back to its key file when it finds no module of a back end.
    const TempDir noModules;
    const std::filesystem::path keyfileFolder =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "glib-2.0";
    const struct
    {
        const char *what;
        const char *userValue;                                         // nullptr: none
        std::vector<std::pair<const char *, std::string>> environment; // what the row sees
        std::string status;
        std::string detail; // a part of it; empty: any
    } cases[] = {
        {"no user value", nullptr, {}, "pass", ""},
        {"a user value", "prefer-dark", {}, "pass", ""},
        {"a user value equal to the default", "default", {}, "pass", ""},
        {"no settings service, no user value",
         nullptr,
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
         "fail",
         ""},
        {"no settings service, a user value",
         "prefer-dark",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
         "fail",
         ""},
        {"settings held in memory",
         "prefer-dark",
         {{"GSETTINGS_BACKEND", "memory"}},
         "skipped",
         "gsettings keeps its values in its memory back end, not in the desktop's settings"},
        {"GLib's own key file",
         "prefer-dark",
         {{"GIO_MODULE_DIR", noModules.path().string()}},
         "skipped",
         "gsettings keeps its values in its keyfile back end, not in the desktop's settings"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ColourScheme::set(c.userValue);
        const std::string before = scheme.userValue();
        EXPECT_EQ(before, c.userValue ? "'" + std::string(c.userValue) + "'\n" : "none");
        TaskResult result;
        {
            std::vector<std::unique_ptr<ScopedEnv>> environment;
            for (const auto &[name, value] : c.environment)
                environment.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
            RowRunner runner;
            result = runner.run(runner.row("dark-mode"));
        }
        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_THAT(result.detail, HasSubstr(c.detail));
        EXPECT_EQ(scheme.userValue(), before);
        // Nothing of GLib's key file was made, not even its folder.
        EXPECT_FALSE(std::filesystem::exists(keyfileFolder));
    }
    ColourScheme::set(nullptr);
}

TEST(TaskCatalogDesktop, CalendarRowsFollowALinkedFolderAndLeaveNothingOfTheirsBehind)
{
    // The calendar folder is a link into a synchronised folder, and so is the user's calendar.
    RowRunner runner;
    const std::filesystem::path root = runner.dir / "calendars";
    std::filesystem::create_directories(runner.dir / "synced/accounts/home");
    writeFile(runner.dir / "synced/accounts/home/displayname", "Home");
    std::filesystem::create_directories(runner.dir / "synced/calendars");
    std::filesystem::create_directory_symlink(runner.dir / "synced/accounts/home",
                                              runner.dir / "synced/calendars/home");
    std::filesystem::create_directory_symlink(runner.dir / "synced/calendars", root);
    const ScopedEnv calendars("ONDRIX_CALENDAR_DIR", root.c_str());

    const TaskResult listed = runner.run(runner.row("calendar-list"));
    EXPECT_EQ(listed.status, "pass") << listed.detail;
    EXPECT_EQ(listed.detail, "calendars in " + root.string() + ": \u23CE - Home");
    // Two runs, each with its own marker: each event goes into the user's calendar and goes
    // again with the row's cleanup.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RowRunner again;
        const TaskResult added = runner.run(again.row("calendar-event"));
        EXPECT_EQ(added.status, "pass") << added.detail;
        EXPECT_THAT(added.detail, StartsWith("in Home:"));
        EXPECT_THAT(eventsIn(root), testing::IsEmpty());
        EXPECT_EQ(entryNames(runner.dir / "synced/accounts/home"),
                  std::vector<std::string>{"displayname"});
    }

    // No calendar folder: the calendar the row makes, and the folder it made for it, go too.
    const std::filesystem::path missing = runner.dir / "no-calendars";
    const ScopedEnv none("ONDRIX_CALENDAR_DIR", missing.c_str());
    RowRunner fresh; // a shell that sees the new folder
    const TaskResult made = fresh.run(fresh.row("calendar-event"));
    EXPECT_EQ(made.status, "pass") << made.detail;
    EXPECT_THAT(made.detail, StartsWith("made the calendar Ondrix"));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(fresh.dir / "sandbox" / TaskCatalog::kCalendarRecord));
}

TEST(TaskCatalogDesktop, EditorRowClosesOnlyItsOwnWindowAndNotTheUsersFileOfThatName)
{
    // The user's own todo.txt, open and changed in an editor of its own.
    TempDir users;
    writeFile(users / "todo.txt", "buy milk\n");
    const ProcessResult opened = runProcess(
        "/bin/sh",
        {"-c", "(mousepad --disable-server '" + (users / "todo.txt").string() +
                   "' >/dev/null 2>&1 &); w=$(xdotool search --sync --onlyvisible --name "
                   "'todo\\.txt - Mousepad$' | head -1); xdotool windowactivate --sync $w type "
                   "'eggs'; echo $w"},
        30, std::nullopt);
    ASSERT_EQ(opened.status, 0) << opened.output;
    const std::vector<std::string> usersEditor = onThisDisplay("mousepad");
    ASSERT_EQ(usersEditor.size(), 1u);

    RowRunner runner;
    writeFile(runner.dir / "sandbox/todo.txt", "hello\nworld\n");
    const TaskResult result = runner.run(runner.row("open-textedit-file"));
    EXPECT_EQ(result.status, "pass") << result.detail;
    for (int i = 0; i < 100 && onThisDisplay("mousepad").size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The row's editor is gone; the user's stays with its window and its unsaved change.
    EXPECT_EQ(onThisDisplay("mousepad"), usersEditor);
    EXPECT_NE(
        output("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "todo\\.txt - Mousepad$"}),
        "")
        << output("/bin/sh", {"-c", "for w in $(xdotool search --onlyvisible --name Mousepad); "
                                    "do xdotool getwindowname $w; done"})
        << result.detail;
    EXPECT_EQ(readFile(users / "todo.txt"), "buy milk\n");
    for (const auto &pid : usersEditor)
        ::kill(std::stoi(pid), SIGKILL);
}
