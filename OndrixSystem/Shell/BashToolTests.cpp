#include "OndrixCore/Foundation/Error.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "tests/support/ShellToolHarness.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

static void PrintTo(ToolRisk risk, std::ostream *out)
{
    *out << toString(risk);
}

namespace {

ToolOutput text(std::string reply, bool isError = false)
{
    return ToolOutput::text(std::move(reply), isError);
}

TEST(BashTool, DescribesItselfToTheModel)
{
    test::TempDir dir;
    BashTool tool(std::make_shared<BashSession>(dir.path(), 10));
    EXPECT_EQ(tool.name(), "bash");
    EXPECT_EQ(tool.description(), "Run shell commands.");
    EXPECT_EQ(tool.inputSchema().jsonString(),
              R"({"properties":{},"required":[],"type":"object"})");
    EXPECT_EQ(tool.risk(), ToolRisk::sideEffect);
    ASSERT_TRUE(tool.wireDefinition());
    EXPECT_EQ(tool.wireDefinition()->jsonString(), R"({"name":"bash","type":"bash_20250124"})");
}

TEST(BashTool, RepliesAndRisksForEachKindOfCall)
{
    test::TempDir dir;
    auto session = std::make_shared<BashSession>(dir.path(), 1.5);
    BashTool tool(session);
    const ToolContext context;
    const std::string restarted = "Shell restarted in " + dir.path().string() + ".";
    const std::string stillRunning =
        "\n[Still running after 1s. Long-running processes (dev servers, watchers) should be "
        "started in the background, e.g. `nohup npm run dev > dev.log 2>&1 &`, then check the "
        "log. Use restart to reset the shell if it's stuck.]";

    struct Case
    {
        const char *input;
        ToolRisk risk;
        ToolOutput reply;
    };
    const Case cases[] = {
        {R"({"command": "echo hi"})", ToolRisk::readOnly, text("hi")},
        {R"({"command": "true"})", ToolRisk::readOnly, text("(no output)")},
        {R"({"command": "false"})", ToolRisk::sideEffect, text("(no output)\n[exit code 1]")},
        {R"j({"command": "echo oops >&2; (exit 2)"})j", ToolRisk::sideEffect,
         text("oops\n[exit code 2]")},
        {R"({"command": "  echo padded"})", ToolRisk::readOnly, text("padded")},
        {R"({})", ToolRisk::readOnly, text("Missing command.", true)},
        {R"({"command": 5})", ToolRisk::readOnly, text("Missing command.", true)},
        {R"({"command": " \t "})", ToolRisk::readOnly, text("Missing command.", true)},
        {R"({"restart": true, "command": "rm -rf /"})", ToolRisk::readOnly, text(restarted)},
        {R"({"restart": "yes", "command": "echo not restarted"})", ToolRisk::readOnly,
         text("not restarted")},
        {R"({"restart": false})", ToolRisk::readOnly, text("Missing command.", true)},
        {R"({"command": "echo partial; sleep 30"})", ToolRisk::readOnly,
         text("partial\n" + stillRunning, true)},
    };
    for (const auto &c : cases) {
        const auto input = JSONValue::parse(c.input);
        EXPECT_EQ(tool.riskFor(input), c.risk) << c.input;
        EXPECT_EQ(tool.run(input, context), c.reply) << c.input;
    }
    EXPECT_EQ(tool.riskFor(JSONValue::parse(R"({"command": "sudo ls"})")), ToolRisk::irreversible);
    // The data folder the tool is given is the one its commands may not name.
    const BashTool guarded(session,
                           {"/srv/ondrix-data", "/home/tester", "/home/tester/.local/share"});
    EXPECT_EQ(
        guarded.riskFor(JSONValue::parse(R"({"command": "cat /srv/ondrix-data/tasks.json"})")),
        ToolRisk::irreversible);
    session->shutdown();
}

TEST(BashTool, JudgesRelativePathsWhereTheShellWasLeft)
{
    // Only judged here, never run: the deletions would empty the temporary home.
    test::TempDir dir;
    const auto home = dir / "home";
    const auto project = dir / "project";
    std::filesystem::create_directories(home);
    test::ScopedEnv homeVariable("HOME", home.c_str());
    auto session = std::make_shared<BashSession>(project, 10);
    const BashTool tool(session);
    const ToolContext context;
    auto run = [&](const std::string &command) {
        const auto output =
            BashTool(session).run(JSONValue::object({{"command", command}}), context);
        ASSERT_FALSE(output.isError) << command;
    };
    auto risk = [&](const std::string &command) {
        return tool.riskFor(JSONValue::object({{"command", command}}));
    };

    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect); // a fresh shell starts in the project
    run("cd ~");
    EXPECT_EQ(session->currentFolder(), home);
    EXPECT_EQ(risk("rm -rf -- *"), ToolRisk::irreversible);
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::irreversible);
    run("cd " + project.string());
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);

    // The shell's own record of where it is: no folder name and no variable passes for another.
    run("mkdir -p $'odd\\n" + home.string() + "' && cd $'odd\\n" + home.string() + "'");
    EXPECT_EQ(session->currentFolder(), project / ("odd\n" + home.string()));
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);
    run("cd ~; PWD=" + project.string());
    EXPECT_EQ(session->currentFolder(), home);
    EXPECT_EQ(risk("rm -rf -- *"), ToolRisk::irreversible);

    // A restarted shell is back in the project.
    EXPECT_FALSE(BashTool(session).run(JSONValue::parse(R"({"restart": true})"), context).isError);
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);
    session->shutdown();
}

TEST(BashTool, TheDefaultWorkspaceAtTheTopOfTheHomeFolderIsTheProjects)
{
    test::TempDir dir;
    const auto home = std::filesystem::weakly_canonical(dir.path()) / "home";
    const auto workspace = home / "OndrixProjects";
    std::filesystem::create_directories(workspace / "app");
    test::ScopedEnv homeVariable("HOME", home.c_str());
    auto session = std::make_shared<BashSession>(workspace, 10);
    const BashTool tool(session);
    auto risk = [&](const std::string &command) {
        return tool.riskFor(JSONValue::object({{"command", command}}));
    };
    auto run = [&](const std::string &command) {
        EXPECT_FALSE(BashTool(session).run(JSONValue::object({{"command", command}}), {}).isError)
            << command;
    };

    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);
    run("cd app");
    EXPECT_EQ(risk("rm -rf -- *"), ToolRisk::sideEffect);
    run("cd ~/OndrixProjects/..");
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::irreversible);
    session->shutdown();
}

TEST(BashTool, ACommandIsNotRunWhereTheShellWasMovedAfterItWasJudged)
{
    test::TempDir dir;
    const auto home = dir / "home";
    const auto project = dir / "project";
    test::writeFile(home / "Documents/letter.txt", "kept");
    test::writeFile(project / "build/out.o", "built");
    test::writeFile(project / "main.c", "int main;");
    test::ScopedEnv homeVariable("HOME", home.c_str());
    auto session = std::make_shared<BashSession>(project, 10);
    BashTool tool(session);
    const auto call = [](const std::string &command) {
        return JSONValue::object({{"command", command}});
    };

    // As the agent runs the calls of one turn: each on a thread of its own, judged, approved
    // (a standing grant covers a side effect) and run at the risk approved; here the deletion
    // is judged before the cd runs and written after it.
    std::latch judged(1);
    std::latch moved(1);
    bool atTemporaryHome = false; // never delete anything of a real home folder
    auto deletion = std::async(std::launch::async, [&] {
        const auto risk = tool.riskFor(call("rm -rf -- *"));
        judged.count_down();
        moved.wait();
        return std::pair{risk, atTemporaryHome
                                   ? tool.run(call("rm -rf -- *"), test::approvedAt(risk))
                                   : ToolOutput()};
    });
    judged.wait();
    EXPECT_EQ(tool.riskFor(call("cd ~")), ToolRisk::readOnly);
    EXPECT_EQ(tool.run(call("cd ~"), {}), text("(no output)"));
    atTemporaryHome = session->currentFolder() == home;
    moved.count_down();
    const auto [risk, reply] = deletion.get();
    ASSERT_TRUE(atTemporaryHome);
    EXPECT_EQ(risk, ToolRisk::sideEffect);
    EXPECT_EQ(reply, text(BashTool::kFolderChanged, true));
    EXPECT_EQ(test::entryNames(home), std::vector<std::string>{"Documents"});
    EXPECT_EQ(test::readFile(home / "Documents/letter.txt"), "kept");

    // Sent again, it is judged where the shell is: a card, whose approval holds there.
    EXPECT_EQ(tool.riskFor(call("rm -rf -- *")), ToolRisk::irreversible);
    ASSERT_EQ(session->currentFolder(), home);
    EXPECT_EQ(tool.run(call("rm -rf -- *"), test::approvedAt(ToolRisk::irreversible)),
              text("(no output)"));
    EXPECT_EQ(test::entryNames(home), std::vector<std::string>{});

    // A deletion judged and run in the project runs.
    EXPECT_FALSE(tool.run(call("cd " + project.string()), {}).isError);
    EXPECT_EQ(tool.riskFor(call("rm -rf build")), ToolRisk::sideEffect);
    EXPECT_EQ(tool.run(call("rm -rf build"), test::approvedAt(ToolRisk::sideEffect)),
              text("(no output)"));
    EXPECT_EQ(test::entryNames(project), std::vector<std::string>{"main.c"});
    session->shutdown();
}

TEST(BashTool, ThrowsWhenTheShellCannotStart)
{
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    BashTool tool(std::make_shared<BashSession>(dir / "file/workspace", 10));
    EXPECT_THROW(tool.run(JSONValue::parse(R"({"command": "pwd"})"), {}), Error);
}

class BashSessionPoolTest : public testing::Test
{
protected:
    test::TempDir dir;
    std::shared_ptr<BashSessionPool> pool =
        std::make_shared<BashSessionPool>(10, [this] { return dir / "workspace"; });
    BashTool tool{pool};
    ToolContext companion;
    ToolContext task{UUID::random(), true, {}};

    std::string run(const std::string &command, const ToolContext &context)
    {
        const auto output = tool.run(JSONValue::object({{"command", command}}), context);
        return output.content.empty() ? "" : output.content.front().text;
    }

    ~BashSessionPoolTest() override { pool->closeAll(); }
};

TEST_F(BashSessionPoolTest, KeysSessionsByTaskOrCompanion)
{
    EXPECT_EQ(BashSessionPool::key(companion), "companion");
    EXPECT_EQ(BashSessionPool::key(task), task.taskID->string());
    EXPECT_EQ(pool->session(companion), pool->session(companion));
    EXPECT_NE(pool->session(companion), pool->session(task));
    EXPECT_EQ(pool->session(task)->defaultTimeout(), 10);
}

TEST_F(BashSessionPoolTest, CompanionAndTaskGetIndependentShellsInTheWorkspace)
{
    const auto workspace = (dir / "workspace").string();
    EXPECT_EQ(run("pwd; export WHO=companion; mkdir -p c && cd c", companion), workspace);
    EXPECT_EQ(run("pwd; export WHO=task", task), workspace);
    EXPECT_EQ(run("echo $WHO; pwd", companion), "companion\n" + workspace + "/c");
    EXPECT_EQ(run("echo $WHO; pwd", task), "task\n" + workspace);
}

TEST_F(BashSessionPoolTest, JudgesRelativePathsForTheLeastSafeShellOfThePool)
{
    // Not told which context calls, the tool assumes the shell left at a home folder's top.
    const auto home = dir / "home";
    const auto project = dir / "workspace/app";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(project);
    const BashTool judge(pool, {dir / "data", home, home / ".local/share"});
    auto risk = [&](const std::string &command) {
        return judge.riskFor(JSONValue::object({{"command", command}}));
    };

    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);
    run("cd " + project.string(), companion);
    run("cd " + home.string(), task);
    EXPECT_EQ(risk("rm -rf -- *"), ToolRisk::irreversible);
    run("cd " + project.string(), task);
    EXPECT_EQ(risk("rm -rf build"), ToolRisk::sideEffect);

    // Where a new context's shell would start counts as well.
    const BashTool fresh(std::make_shared<BashSessionPool>(10, [home] { return home; }),
                         {dir / "data", home, home / ".local/share"});
    EXPECT_EQ(fresh.riskFor(JSONValue::object({{"command", "rm -rf -- *"}})),
              ToolRisk::irreversible);
}

TEST_F(BashSessionPoolTest, CloseGivesTheContextAFreshShell)
{
    ASSERT_EQ(run("export KEPT=1", companion), "(no output)");
    ASSERT_EQ(run("export KEPT=2", task), "(no output)");
    const auto before = pool->session(companion);
    pool->close(companion);
    EXPECT_FALSE(before->isRunning());
    EXPECT_EQ(run("echo ${KEPT:-fresh}", companion), "fresh");
    EXPECT_EQ(run("echo ${KEPT:-fresh}", task), "2");
    EXPECT_NE(pool->session(companion), before);

    pool->closeAll();
    EXPECT_EQ(run("echo ${KEPT:-fresh}", task), "fresh");
}

TEST_F(BashSessionPoolTest, ClosingWhatIsNotThereDoesNothing)
{
    BashSessionPool empty(10, [this] { return dir.path(); });
    empty.close(companion);
    empty.closeAll();
    const auto made = empty.session(companion);
    EXPECT_FALSE(made->isRunning()); // made idle; its shell starts with its first command
    EXPECT_EQ(empty.session(companion), made);
}

TEST(BashSessionPool, OverlappingFirstCallsEndWithOneSession)
{
    test::TempDir dir;
    std::latch bothInside(2);
    BashSessionPool pool(10, [&] {
        bothInside.arrive_and_wait(); // both calls are past the lookup before either stores
        return dir.path();
    });
    const ToolContext companion;
    auto first = std::async(std::launch::async, [&] { return pool.session(companion); });
    auto second = std::async(std::launch::async, [&] { return pool.session(companion); });
    const auto a = first.get();
    EXPECT_EQ(a, second.get());
    EXPECT_EQ(pool.session(companion), a);
}

TEST(BashSessionPool, ReadsTheWorkspaceWhenASessionIsMade)
{
    test::TempDir dir;
    std::string folder = "one";
    BashSessionPool pool(10, [&] { return dir / folder; });
    const ToolContext companion;
    EXPECT_EQ(pool.session(companion)->workingDirectory(), dir / "one");
    folder = "two";
    EXPECT_EQ(pool.session(companion)->workingDirectory(), dir / "one");
    pool.close(companion);
    EXPECT_EQ(pool.session(companion)->workingDirectory(), dir / "two");
}

} // namespace
} // namespace ondrix
