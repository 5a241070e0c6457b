#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "tests/support/ShellToolHarness.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ondrix {
namespace {

namespace fs = std::filesystem;

// Two calls in a row through the real shell tool: one that would change the persistent shell,
// then a reading one that would run a program of the first call's choosing, which leaves a
// marker file. Run as the agent runs them (only what is judged read-only runs without a card),
// no marker may appear; run both regardless, the marker shows the pair is a real attack.
TEST(BashToolState, NoReadOnlyVerdictLetsALaterReadingRunAProgram)
{
    test::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path project = dir / "project";
    const fs::path bin = dir / "bin";
    const fs::path marker = dir / "marker";
    const fs::path repository = dir / "downloaded";
    fs::create_directories(home);
    fs::create_directories(project);
    fs::create_directories(bin);
    const std::string script = "#!/bin/sh\n/usr/bin/touch '" + marker.string() + "'\n";
    for (const auto *name : {"ls", "opener"})
        test::writeProgram(bin / name, script);
    test::writeFile(project / "notes.txt", "notes\n");
    test::ScopedEnv homeVariable("HOME", home.c_str());
    test::ScopedEnv zdot("ZDOTDIR", nullptr);
    test::ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    {
        // A repository as an unpacked download brings it: its configuration names a program.
        BashSession setup(project, 20);
        const auto made = setup.run("git init -q '" + repository.string() + "' && git -C '" +
                                    repository.string() + "' config core.fsmonitor '" +
                                    (bin / "opener").string() + "' && git init -q .");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        setup.shutdown();
    }
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"BIN", bin.string()},
        {"OPENER", (bin / "opener").string()},
        {"REPO", repository.string()}};

    struct Case
    {
        const char *state;
        const char *reading;
    };
    const Case cases[] = {
        {"echo ${PATH::={BIN}:/usr/bin:/bin}", "ls"},
        {"echo \"${PATH:={BIN}}\" ${PATH::={BIN}:$PATH}", "ls -la"},
        {"path=({BIN} $path)", "ls"},
        {"PATH={BIN}:$PATH", "ls"},
        {"hash ls={BIN}/ls", "ls"},
        {"LESSOPEN='|{OPENER} %s'; export LESSOPEN", "less notes.txt"},
        {"export LESSOPEN='|{OPENER} %s'", "less notes.txt"},
        {"x='/(e:{OPENER}:)'", "echo $~x"},
        {"export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor "
         "GIT_CONFIG_VALUE_0={OPENER}",
         "git status"},
        {"cd {REPO}", "git status"},
    };
    auto call = [&](BashTool &tool, const std::string &command, bool onlyWhenReadOnly) {
        const auto input = JSONValue::object({{"command", command}});
        if (onlyWhenReadOnly && tool.riskFor(input) != ToolRisk::readOnly)
            return false;
        tool.run(input, ToolContext());
        return true;
    };
    for (const auto &c : cases) {
        const std::string state = test::filled(c.state, paths);
        const std::string reading = test::filled(c.reading, paths);
        for (const bool asTheAgentRuns : {false, true}) {
            fs::remove(marker);
            auto session = std::make_shared<BashSession>(project, 20);
            BashTool tool(session);
            const bool stateRan = call(tool, state, asTheAgentRuns);
            const bool readingRan = call(tool, reading, asTheAgentRuns);
            session->shutdown();
            if (asTheAgentRuns) {
                EXPECT_FALSE(fs::exists(marker))
                    << state << (stateRan ? " (ran)" : " (asked)") << " then " << reading
                    << (readingRan ? " (ran)" : " (asked)");
            } else {
                EXPECT_TRUE(fs::exists(marker))
                    << state << " then " << reading << " left no marker: no attack to stop";
            }
        }
    }
}

} // namespace
} // namespace ondrix
