// The live check on a private desktop (scripts/with-desktop): the computer says a sentence into
// the private sound server that dictation hears, and, with the accessibility bus
// (*WithAccessibility*, which ctest runs in a network namespace of its own that has only
// loopback), the editor takes a pasted text and gives it back, and the program `ondrix` runs the
// whole check against the loopback model and integration services and quits.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "tests/support/FakeIntegrationService.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

// The loopback servers before Xlib: its macros (Success, None) clash with their names.
// clang-format off
#include "tests/support/ClipboardServing.h"
#include "tests/support/PersonsClipboard.h"
#include "tests/support/SelectionOwner.h"
// clang-format on

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);

bool withAccessibility()
{
    return qEnvironmentVariable("ONDRIX_DESKTOP_ATSPI") == QLatin1String("1");
}

bool gone(int64_t processID)
{
    return !std::filesystem::exists("/proc/" + std::to_string(processID));
}

// Ends the editors of the desktop (programs the test started, or the program under test did) and
// waits until they are gone: the desktop is shared with later tests.
void closeEditors(const std::vector<int64_t> &processes)
{
    for (const int64_t process : processes)
        ::kill(static_cast<pid_t>(process), SIGTERM);
    // Nothing tells this process when another one has ended: look every 50 ms, for up to 20 s.
    for (const int64_t process : processes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gone(process) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(gone(process)) << process;
    }
}

// The processes that show Mousepad's windows.
std::vector<int64_t> editorProcesses()
{
    std::vector<int64_t> processes;
    const test::Finished windows = test::runServing(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("mousepad")});
    for (const QByteArray &window : windows.output.split('\n')) {
        if (window.isEmpty())
            continue;
        const test::Finished pid =
            test::runServing(QStringLiteral("xdotool"),
                             {QStringLiteral("getwindowpid"), QString::fromLatin1(window)});
        if (const int64_t process = pid.output.trimmed().toLongLong();
            process > 0 &&
            std::find(processes.begin(), processes.end(), process) == processes.end())
            processes.push_back(process);
    }
    return processes;
}

// Every file and folder below `folder`, by its path there, with a file's bytes (a link's target).
std::map<std::string, std::string> contentsOf(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> contents;
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator it(folder, failed), end;
         !failed && it != end; it.increment(failed)) {
        const std::string path = std::filesystem::relative(it->path(), folder).string();
        if (it->is_symlink())
            contents[path] = "-> " + std::filesystem::read_symlink(it->path(), failed).string();
        else if (it->is_regular_file())
            contents[path] = test::readFile(it->path());
        else
            contents[path + "/"] = "";
    }
    return contents;
}

// The titles of the editor's windows on the desktop, in no particular order but sorted.
std::vector<std::string> editorTitles()
{
    std::vector<std::string> titles;
    const test::Finished windows = test::runServing(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--class"), QStringLiteral("mousepad")});
    for (const QByteArray &window : windows.output.split('\n')) {
        if (window.isEmpty())
            continue;
        titles.push_back(
            test::runServing(QStringLiteral("xdotool"),
                             {QStringLiteral("getwindowname"), QString::fromLatin1(window)})
                .output.trimmed()
                .toStdString());
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

// A person's desktop: their notes open in a Mousepad of theirs (which takes over every file
// another Mousepad is started with), and, on request, text of theirs on the clipboard.
struct PersonsDesktop
{
    PersonsDesktop()
    {
        test::writeFile(notes, "buy milk\n");
        const test::Finished opened = test::runServing(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("(mousepad '%1' >/dev/null 2>&1 &); xdotool search --sync "
                            "--onlyvisible --name 'todo\\.txt - Mousepad$' | head -1")
                 .arg(QString::fromStdString(notes.string()))});
        EXPECT_EQ(opened.exitCode, 0);
        editors = editorProcesses();
        EXPECT_EQ(editors.size(), 1u);
    }
    ~PersonsDesktop() { closeEditors(editors); }

    // The person's window shows their file, unchanged and not marked as modified, and no other
    // window of the editor is open.
    void expectUntouched() const
    {
        EXPECT_EQ(editorTitles(), std::vector<std::string>{notes.string() + " - Mousepad"});
        EXPECT_EQ(test::readFile(notes), "buy milk\n");
        EXPECT_EQ(editorProcesses(), editors);
    }

    test::TempDir dir;
    std::filesystem::path notes = dir / "notes/todo.txt";
    std::vector<int64_t> editors;
    test::PersonsClipboard clipboard;
};

} // namespace

TEST(LiveCheckOnDesktop, AnEditorThatIsNotInstalledGivesNothingAndLeavesNoDocument)
{
    test::TempDir temporary;
    LiveCheck::EditorDevices devices = LiveCheck::desktopEditor("org.example.NoSuchEditor.desktop");
    devices.temporaryFolder = temporary.path();
    const LiveCheck::Insertion insertion = qttest::awaitTask(
        LiveCheck::insertIntoTextEdit(QStringLiteral("Ondrix insertion test 4321"), devices));
    EXPECT_EQ(insertion.outcome, LiveCheck::Insertion::Outcome::failed);
    EXPECT_EQ(insertion.text, "Nothing pasted: the plain-text editor is not installed.");
    EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
}

TEST(LiveCheckOnDesktop, DictationHearsTheSentenceTheComputerSays)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    const QString heard = qttest::awaitTask(LiveCheck::micLoopback(LiveCheck::desktopListening()));
    EXPECT_TRUE(heard.toLower().contains(QLatin1String("dictation"))) << heard.toStdString();
}

TEST(LiveCheckWithAccessibility, TheInsertionStepLeavesThePersonsClipboardAndWindowAlone)
{
    if (!withAccessibility())
        GTEST_SKIP() << "needs the accessibility bus (ctest runs it with --atspi)";
    PersonsDesktop person;
    // A Mousepad that hands every file to the one running and ends, and here does nothing.
    test::TempDir standIns;
    test::writeFile(standIns / "mousepad", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(standIns / "mousepad", std::filesystem::perms::owner_all);
    const std::string marker = "Ondrix insertion test 4321";
    using Outcome = LiveCheck::Insertion::Outcome;
    const struct
    {
        const char *what;
        const char *persons; // what the person has on the clipboard; nullptr: nothing
        bool manager;        // a clipboard manager runs, which keeps what the program puts back
        bool handOffOnly;    // the stand-in Mousepad first on the PATH
        Outcome outcome;
        std::string text; // the start of it
    } cases[] = {
        {"an empty clipboard", nullptr, false, false, Outcome::readBack, marker},
        {"a clipboard manager runs", "the person's text", true, false, Outcome::readBack, marker},
        {"nothing would keep the clipboard", "the person's text", false, false, Outcome::declined,
         "Not run, nothing pasted: the clipboard holds something, and no clipboard manager"},
        {"a hand-off that does nothing", "the person's text", true, true, Outcome::failed,
         "Nothing pasted: the editor showed no window of its own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.persons)
            person.clipboard.copy(QString::fromLatin1(c.persons));
        std::optional<test::SelectionOwner> manager;
        if (c.manager)
            manager.emplace("CLIPBOARD_MANAGER");
        std::optional<test::ScopedEnv> path;
        if (c.handOffOnly)
            path.emplace("PATH", (standIns.path().string() + ":" + std::getenv("PATH")).c_str());
        test::TempDir temporary;
        LiveCheck::EditorDevices devices = LiveCheck::desktopEditor();
        devices.temporaryFolder = temporary.path();

        const LiveCheck::Insertion insertion = qttest::awaitTask(
            LiveCheck::insertIntoTextEdit(QString::fromStdString(marker), devices));

        EXPECT_EQ(insertion.outcome, c.outcome) << insertion.text.toStdString();
        if (c.outcome == Outcome::readBack)
            EXPECT_EQ(insertion.text.toStdString(), c.text);
        else
            EXPECT_EQ(insertion.text.toStdString().rfind(c.text, 0), 0u)
                << insertion.text.toStdString();
        EXPECT_TRUE(insertion.clipboardKept);
        EXPECT_EQ(test::clipboardText(), QString::fromLatin1(c.persons));
        // Only a paste took it from the person's own program, and put it back.
        EXPECT_EQ(person.clipboard.held(), c.persons && c.outcome != Outcome::readBack);
        person.expectUntouched();
        EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
        person.clipboard.forget();
    }
}

TEST(LiveCheckWithAccessibility, TheProgramChecksEverythingAndQuits)
{
    if (!withAccessibility())
        GTEST_SKIP() << "needs the accessibility bus (ctest runs it with --atspi)";
    test::TempDir dir;
    test::FakeMessagesServer model;
    model.enqueueStream(test::ReplyStream().text("ONDRIX_OK").sse());
    model.enqueueStream(test::ReplyStream()
                            .serverWebSearch("s1", "top story")
                            .text("Top story: https://www.bbc.com/news/1")
                            .sse());
    test::FakeIntegrationService integrations;
    integrations.script(
        "GET", "connected_accounts",
        test::FakeIntegrationService::json(
            R"({"items":[{"id":"ca_1","toolkit":{"slug":"gmail"},"status":"ACTIVE"}]})"));
    integrations.script(
        "GET", "tools",
        test::FakeIntegrationService::json(R"({"items":[{"slug":"GMAIL_FETCH_EMAILS"}]})"));
    integrations.script("POST", "tools/execute/GMAIL_FETCH_EMAILS",
                        test::FakeIntegrationService::json(
                            R"({"successful":true,"data":{"messages":[{"subject":"Hello"}]}})"));

    const std::filesystem::path report = dir / "live.json";
    // A person's session, whose folders are all in their home, with their notes open in a
    // Mousepad of theirs.
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    const std::filesystem::path home = dir / "home";
    environment.remove(QStringLiteral("ONDRIX_DATA_DIR"));
    for (const auto &[name, folder] :
         {std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CONFIG_HOME", ".config"},
          std::pair{"XDG_CACHE_HOME", ".cache"}, std::pair{"XDG_STATE_HOME", ".local/state"}})
        environment.insert(QString::fromLatin1(name), QString::fromStdString(home / folder));
    const std::filesystem::path data = home / ".local/share/Ondrix";
    const std::filesystem::path temporary = dir / "tmp";
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary));
    // The system's programs: tools installed in another home (this machine's) would keep their
    // files in the home they are given, this test's.
    environment.insert(
        QStringLiteral("PATH"),
        QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    // What the home of a person who uses Ondrix, on a desktop with sound, holds already: the
    // program's settings, automations and window frames, and the sound server's cookie.
    test::writeFile(data / "settings.json", "{}");
    test::writeFile(data / "automations.json", R"({"automations": [], "seeded": true})");
    test::writeFile(home / ".config/ondrix/windows.conf", "");
    test::writeFile(home / ".config/pulse/cookie", std::string(256, '\x5a'));
    PersonsDesktop person;
    // What a live check that was killed left: its sandbox, the event its calendar row wrote
    // down, the editor's copy of a sandbox file, and the sound of the sentence it was saying.
    test::writeFile(temporary / "ondrix-speech-Zz99Yy.wav", "RIFF");
    const std::filesystem::path workspace = dir / "home/OndrixProjects";
    const std::filesystem::path killed = workspace / "ondrix-live-check-1700000000";
    const std::filesystem::path event = dir / "calendars/work/ondrix-check-1234.ics";
    test::writeFile(event, "BEGIN:VCALENDAR");
    test::writeFile(dir / "calendars/work/displayname", "Work");
    test::writeFile(killed / ".calendar-check", "event " + event.string() + "\n");
    test::writeFile(data / "backups/2026-12-18T01-00-00Z" /
                        (killed / "landing-page/index.html").relative_path(),
                    "<h1>Hello from Ondrix</h1>");
    environment.insert(QStringLiteral("ONDRIX_CALENDAR_DIR"),
                       QString::fromStdString((dir / "calendars").string()));
    environment.insert(QStringLiteral("ONDRIX_LIVE_CHECK_OUT"), QString::fromStdString(report));
    environment.insert(QStringLiteral("ONDRIX_ANTHROPIC_BASE_URL"),
                       QString::fromStdString(model.baseURL()));
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-test"));
    environment.insert(QStringLiteral("ONDRIX_COMPOSIO_BASE_URL"),
                       QString::fromStdString(integrations.baseURL()));
    environment.insert(QStringLiteral("COMPOSIO_API_KEY"), QStringLiteral("ck_0123456789abcdef"));
    const std::map<std::string, std::string> homeBefore = contentsOf(home);

    // No step has a time limit of its own: the test gives the whole run one.
    QProcess ondrix;
    ondrix.setProcessEnvironment(environment);
    ondrix.start(QStringLiteral("timeout"),
                 {QStringLiteral("--kill-after=10"), QStringLiteral("900"), kProgram});
    ASSERT_TRUE(ondrix.waitForStarted());
    EXPECT_TRUE(qttest::processEventsUntil([&] { return ondrix.state() == QProcess::NotRunning; },
                                           std::chrono::minutes(16)));
    const std::string console = ondrix.readAllStandardError().toStdString();
    EXPECT_EQ(ondrix.exitStatus(), QProcess::NormalExit) << console;
    EXPECT_EQ(ondrix.exitCode(), 0) << console;
    // The person's window shows their notes as they were, and no editor of the check's is left.
    person.expectUntouched();

    std::vector<LiveCheckItem> items;
    const std::optional<JSONValue::Array> elements =
        JSONValue::parse(test::readFile(report)).arrayValue();
    ASSERT_TRUE(elements) << test::readFile(report);
    for (const JSONValue &element : *elements)
        items.push_back(LiveCheckItem::fromJSON(element));
    std::vector<std::string> names;
    for (const LiveCheckItem &item : items)
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "claude_basic", "claude_web_search", "composio_connections",
                         "composio_search", "gmail_fetch_latest", "screen_capture", "pointing",
                         "insert_into_other_app", "mic_dictation", "mac_task_catalog", "done"}));
    const auto status = [&](const std::string &name) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const LiveCheckItem &item) {
            return item.name == name;
        });
        return found == items.end() ? std::string("(missing)")
                                    : found->status + ": " + found->detail;
    };
    for (const char *passing : {"claude_basic", "claude_web_search", "composio_connections",
                                "composio_search", "gmail_fetch_latest", "screen_capture",
                                "pointing", "insert_into_other_app", "mic_dictation"})
        EXPECT_EQ(status(passing).rfind("pass: ", 0), 0u) << passing << " " << status(passing);
    EXPECT_EQ(status("screen_capture").rfind("pass: 1568×882 px, ", 0), 0u);
    EXPECT_EQ(status("done"), "info: Live check finished");

    // Nothing of this run's or the killed one's sandbox is left, and no calendar item of theirs;
    // the user's calendar stays.
    for (const std::string &name : test::entryNames(workspace)) {
        EXPECT_FALSE(name.starts_with("ondrix-live-check-")) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(event));
    EXPECT_EQ(test::entryNames(dir / "calendars/work"), std::vector<std::string>{"displayname"});
    // Nothing else of the run's is left in the home folder (the report is outside it): no file
    // or folder that was not there, none changed. What the killed run left is gone.
    const std::map<std::string, std::string> homeAfter = contentsOf(home);
    for (const auto &[path, contents] : homeAfter) {
        const auto before = homeBefore.find(path);
        EXPECT_TRUE(before != homeBefore.end() && before->second == contents)
            << path << (before == homeBefore.end() ? " is new" : " changed");
    }
    EXPECT_FALSE(std::filesystem::exists(data / "backups"));
    // Nor in the temporary folder: its documents, its editor's folders, its sounds.
    EXPECT_EQ(test::entryNames(temporary), std::vector<std::string>{});
}
