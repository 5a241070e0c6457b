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
// clang-format on

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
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

// The desktop's editor, keeping the processes it started.
class StartedEditor final : public ExternalEditor
{
public:
    explicit StartedEditor(std::shared_ptr<ExternalEditor> editor) : m_editor(std::move(editor)) {}

    bool isInstalled() override { return m_editor->isInstalled(); }
    std::optional<int64_t> open(const std::filesystem::path &file, std::stop_token stop) override
    {
        const std::optional<int64_t> process = m_editor->open(file, stop);
        std::lock_guard lock(m_mutex);
        if (process)
            m_started.push_back(*process);
        return process;
    }
    std::optional<int64_t> activate(int64_t processID) override
    {
        return m_editor->activate(processID);
    }
    std::optional<std::string> focusedText(int64_t processID) override
    {
        return m_editor->focusedText(processID);
    }

    std::vector<int64_t> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    const std::shared_ptr<ExternalEditor> m_editor;
    std::mutex m_mutex;
    std::vector<int64_t> m_started;
};

QString clipboardText()
{
    return QString::fromUtf8(test::runServing(QStringLiteral("xclip"),
                                              {QStringLiteral("-selection"),
                                               QStringLiteral("clipboard"), QStringLiteral("-o")})
                                 .output);
}

} // namespace

TEST(LiveCheckOnDesktop, AnEditorThatIsNotInstalledGivesNothingAndLeavesNoDocument)
{
    test::TempDir temporary;
    LiveCheck::EditorDevices devices = LiveCheck::desktopEditor("org.example.NoSuchEditor.desktop");
    devices.temporaryFolder = temporary.path();
    EXPECT_EQ(qttest::awaitTask(LiveCheck::insertIntoTextEdit(
                  QStringLiteral("Ondrix insertion test 4321"), devices)),
              QString());
    EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
}

TEST(LiveCheckOnDesktop, DictationHearsTheSentenceTheComputerSays)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    const QString heard = qttest::awaitTask(LiveCheck::micLoopback(LiveCheck::desktopListening()));
    EXPECT_TRUE(heard.toLower().contains(QLatin1String("dictation"))) << heard.toStdString();
}

TEST(LiveCheckWithAccessibility, TheEditorGivesBackWhatWasPastedIntoIt)
{
    if (!withAccessibility())
        GTEST_SKIP() << "needs the accessibility bus (ctest runs it with --atspi)";
    LiveCheck::EditorDevices devices = LiveCheck::desktopEditor();
    const auto editor = std::make_shared<StartedEditor>(devices.editor);
    devices.editor = editor;

    const QString readBack = qttest::awaitTask(
        LiveCheck::insertIntoTextEdit(QStringLiteral("Ondrix insertion test 4321"), devices));

    EXPECT_EQ(readBack, QStringLiteral("Ondrix insertion test 4321"));
    EXPECT_EQ(clipboardText(), QStringLiteral("Ondrix insertion test 4321"));
    closeEditors(editor->started());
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
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    // What a live check that was killed left: its sandbox, the event its calendar row wrote
    // down, and the editor's copy of a sandbox file.
    const std::filesystem::path workspace = dir / "home/OndrixProjects";
    const std::filesystem::path killed = workspace / "ondrix-live-check-1700000000";
    const std::filesystem::path event = dir / "calendars/work/ondrix-check-1234.ics";
    test::writeFile(event, "BEGIN:VCALENDAR");
    test::writeFile(dir / "calendars/work/displayname", "Work");
    test::writeFile(killed / ".calendar-check", "event " + event.string() + "\n");
    test::writeFile(dir / "data/backups/2026-12-18T01-00-00Z" /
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
    closeEditors(editorProcesses());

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
    EXPECT_FALSE(std::filesystem::exists(dir / "data/backups/2026-12-18T01-00-00Z"));
    if (std::filesystem::exists(dir / "data/backups")) {
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(dir / "data/backups"))
            EXPECT_EQ(entry.path().string().find("ondrix-live-check-"), std::string::npos)
                << entry.path();
    }
}
