// The catalogue's rows that read and write the desktop's own settings and services, run through
// the real shell tool on the private desktop of scripts/with-desktop (a PulseAudio null sink,
// dunst, the session bus): each passes there, and fails with its own detail when its program is
// not installed or its service does not answer.

#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <memory>

using namespace ondrix;
using namespace ondrix::test;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The rows of this file, by id.
const std::vector<std::string> kRows = {"volume-read", "frontmost-app", "volume-set", "mute-state",
                                        "dark-mode",   "notification",  "say",        "app-version"};

// The computer is not used by these rows.
class NoComputer final : public ComputerControlling
{
public:
    bool canControl() override { return false; }
    ToolResultContent screenshot() override { fail(); }
    ToolResultContent zoom(const std::vector<double> &) override { fail(); }
    std::optional<Point> point(const JSONValue &, const std::string &) override { fail(); }
    void move(Point) override { fail(); }
    void click(const JSONValue &, MouseButton, int, std::stop_token) override { fail(); }
    void drag(const JSONValue &, std::stop_token) override { fail(); }
    void mouseButton(bool) override { fail(); }
    void scroll(const JSONValue &) override { fail(); }
    void key(const std::string &, int, std::stop_token) override { fail(); }
    void holdKey(const std::string &, double, std::stop_token) override { fail(); }
    void type(const std::string &, std::stop_token) override { fail(); }
    std::string cursorPosition() override { fail(); }

private:
    [[noreturn]] static void fail() { throw Error("no computer in this test"); }
};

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
    for (CatalogTask &row : TaskCatalog::all((dir / "sandbox").string())) {
        if (std::find(kRows.begin(), kRows.end(), row.id) != kRows.end())
            rows.push_back(std::move(row));
    }
    std::map<std::string, TaskResult> results;
    for (TaskResult &result : verifier.run(rows, false, {}))
        results[result.id] = std::move(result);
    return results;
}

std::string output(const std::string &program, const std::vector<std::string> &arguments)
{
    return runProcess(program, arguments, 20, std::nullopt).output;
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
    const std::string volumeBefore = output("/usr/bin/pactl", {"get-sink-volume", "@DEFAULT_SINK@"});

    const std::map<std::string, TaskResult> results = runRows();
    ASSERT_EQ(results.size(), kRows.size());
    for (const auto &[id, result] : results) {
        EXPECT_EQ(result.status, "pass") << id << ": " << result.detail;
    }
    EXPECT_THAT(results.at("frontmost-app").detail, HasSubstr("\"mousepad\""));
    EXPECT_THAT(results.at("notification").detail, StartsWith("(uint32 "));
    // The notification reached the server, and the volume is what it was.
    EXPECT_EQ(output("/usr/bin/dunstctl", {"count", "displayed"}), "1\n");
    EXPECT_EQ(output("/usr/bin/pactl", {"get-sink-volume", "@DEFAULT_SINK@"}), volumeBefore);
    runProcess("/bin/sh", {"-c", "pkill -x -u \"$(id -u)\" mousepad; true"}, 10, std::nullopt);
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
                const ProcessResult run = runProcess(
                    "/bin/bash", {"-c", "PATH='" + empty.path().string() + "'; " +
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
            {"volume-read", "pactl"}, {"frontmost-app", "xprop"}, {"volume-set", "pactl"},
            {"mute-state", "pactl"},  {"dark-mode", "gsettings"}, {"notification", "gdbus"},
            {"say", "espeak-ng"}};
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
        for (const char *id : {"volume-read", "volume-set", "mute-state", "frontmost-app",
                               "notification"}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(results.at(id).status, "fail") << results.at(id).detail;
            EXPECT_THAT(results.at(id).detail, testing::Not(HasSubstr("is not installed")));
        }
    }
}
