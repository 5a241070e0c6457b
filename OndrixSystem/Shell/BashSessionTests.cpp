#include "OndrixCore/Foundation/Error.h"
#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <latch>
#include <map>
#include <ostream>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondrix {

static void PrintTo(const BashSession::Result &result, std::ostream *out)
{
    *out << "{output: \"" << result.output
         << "\", exitCode: " << (result.exitCode ? std::to_string(*result.exitCode) : "none")
         << ", timedOut: " << (result.timedOut ? "true" : "false")
         << ", refused: " << (result.refused ? "true" : "false") << "}";
}

namespace {

using namespace std::chrono_literals;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

using Result = BashSession::Result;

using test::Rendezvous;

class BashSessionTest : public testing::Test
{
protected:
    test::TempDir dir;
    BashSession session{dir.path() / "work", 10};

    ~BashSessionTest() override { session.shutdown(); }
};

TEST_F(BashSessionTest, ReturnsOutputAndExitStatusOfEachCommand)
{
    struct Case
    {
        const char *command;
        Result expected;
    };
    const Case cases[] = {
        {"true", {"", 0, false}},
        {"false", {"", 1, false}},
        {"(exit 7)", {"", 7, false}},
        {"echo hello", {"hello", 0, false}},
        {"printf 'no final line break'", {"no final line break", 0, false}},
        {"printf '\\n\\nspaced\\n\\n'", {"spaced", 0, false}},
        {"echo out; echo err >&2; exit_status() { return 3 }; exit_status", {"out\nerr", 3, false}},
        {"printf 'a\\377b'",
         {"a\xEF\xBF\xBD"
          "b",
          0, false}},
        // Standard input is at its end at once, so these finish instead of waiting.
        {"cat", {"", 0, false}},
        {"read line; echo \"read:$?\"", {"read:1", 0, false}},
        {"echo one\necho two", {"one\ntwo", 0, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(session.run(c.command), c.expected) << c.command;
}

// Each command would leave a new or changed file in the working folder if it ran; the real zsh
// of the session runs every one. A command that leaves a file must never be classified read-only,
// and the reading neighbours, which leave none, stay read-only.
TEST_F(BashSessionTest, NoCommandClassifiedReadOnlyWritesAFile)
{
    namespace fs = std::filesystem;
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    std::ofstream(work / "in") << "b\na\n";
    std::ofstream(work / "a.txt") << "x\n";
    std::ofstream(work / "-oM.txt") << "y\n"; // a glob hands this name to sort as -o M.txt
    std::ofstream(work / "mk") << "touch M\n";
    std::ofstream(work / "doc.yaml") << "{a: 1}\n"; // rewritten in another style
    auto files = [&] {
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::directory_iterator(work)) {
            std::ifstream in(entry.path());
            found[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return found;
    };
    const auto before = files();

    struct Case
    {
        const char *program; // the case is left out where this is not installed
        const char *command;
        bool writes;
    };
    const Case cases[] = {
        {"sort", "sort -o M in", true},
        {"sort", "sort\t-o\tM\tin", true},
        {"sort", "sort -oM in", true},
        {"sort", "sort in -o M", true},
        {"sort", "sort --out=M in", true},
        {"sort", "sort \\-o M in", true},
        {"sort", "sort '-o' M in", true},
        {"sort", "sort $'-o' M in", true},
        {"sort", "sort $'\\x2do' M in", true},
        {"sort", "o=-oM; sort $o in", true},
        {"sort", "sort *.txt", true},
        {"sort", "sort in", false},
        {"sort", "sort -- *.txt", false},
        {"sort", "sort ./*.txt", false},
        {"uniq", "uniq in M", true},
        {"uniq", "uniq in", false},
        {"xxd", "xxd in M", true},
        {"xxd", "xxd in", false},
        {"find", "find . -name in -fprint M", true},
        {"find", "find . -name in -fprintf M %p", true},
        {"find", "find . -name in -fls M", true},
        {"find", "find . -name in", false},
        {"touch", "c='touch M'; $=c", true},
        {"touch", "c=touch; $c M", true},
        {"awk", "=awk 'BEGIN{system(\"touch M\")}'", true},
        {"touch", "source ./mk", true},
        {"touch", ". ./mk", true},
        {"env", "env -S 'touch M'", true},
        {"node", "node -e 'require(\"fs\").writeFileSync(\"M\", \"\")'", true},
        {"node", "node -p 'require(\"fs\").writeFileSync(\"M\", \"\")'", true},
        {"node", "node --version", false},
        {"yq", "yq -y -i . doc.yaml", true},
        {"yq", "yq . doc.yaml", false},
        {"cat", "cat -- *.txt", false},
        {"ls", "ls\t-la", false},
    };
    for (const auto &c : cases) {
        if (session.run(std::string("command -v ") + c.program + " >/dev/null").exitCode != 0)
            continue;
        session.run(c.command);
        const auto after = files();
        const bool wrote = after != before;
        EXPECT_EQ(wrote, c.writes) << c.command;
        const auto risk = BashSafety::classify(c.command);
        if (wrote)
            EXPECT_NE(risk, ToolRisk::readOnly) << c.command;
        else
            EXPECT_EQ(risk, ToolRisk::readOnly) << c.command;
        for (const auto &[name, content] : after) {
            if (!before.contains(name))
                fs::remove_all(work / name);
            else if (before.at(name) != content)
                std::ofstream(work / name) << before.at(name);
        }
    }
}

TEST_F(BashSessionTest, StartsInItsWorkingDirectoryAndKeepsStateBetweenCommands)
{
    const auto work = (dir.path() / "work").string();
    EXPECT_EQ(session.run("pwd").output, work);
    EXPECT_EQ(session.run("mkdir -p src && cd src && export GREETING=hi && greet() { echo $1 }"),
              (Result{"", 0, false}));
    EXPECT_EQ(session.run("pwd; echo $GREETING; greet there").output, work + "/src\nhi\nthere");
}

TEST_F(BashSessionTest, KnowsItsFolderOnlyWhileTheShellWaitsForItsNextCommand)
{
    EXPECT_EQ(session.currentFolder(), dir.path() / "work"); // where its shell will start
    session.run("cd /");
    EXPECT_EQ(session.currentFolder(), std::filesystem::path("/"));

    // A command still running may change folders yet.
    EXPECT_TRUE(session.run("sleep 30", 0.2).timedOut);
    EXPECT_EQ(session.currentFolder(), std::nullopt);
    session.interrupt();
    EXPECT_EQ(session.run("true").exitCode, 0);
    EXPECT_EQ(session.currentFolder(), std::filesystem::path("/"));

    // A command that prints its own end marker (read from the shell's input, which the shell
    // keeps open beside the group's /dev/null) with a status ends its call early, but the shell
    // is still busy with it.
    const auto forged = session.run("for fd in /proc/$$/fd/*; do [[ $(readlink $fd) == pipe:* && "
                                    "$(stat -c %A $fd) == lr-* ]] && input=$fd; done; "
                                    "head -c 34 $input | tail -c 24; echo 0; sleep 30");
    ASSERT_EQ(forged, (Result{"", 0, false}));
    EXPECT_EQ(session.currentFolder(), std::nullopt);
}

TEST_F(BashSessionTest, ACheckSeesTheFolderTheCommandIsWrittenInAndMayKeepItFromRunning)
{
    const auto work = dir.path() / "work";
    std::filesystem::create_directories(work / "sub");
    std::vector<std::optional<std::filesystem::path>> seen;
    const auto answer = [&](bool accept) {
        return [&seen, accept](const std::optional<std::filesystem::path> &folder) {
            seen.push_back(folder);
            return accept;
        };
    };

    // The command ahead moves the shell while the checked one waits for its turn.
    Rendezvous running(dir.path() / "running");
    auto ahead = std::async(std::launch::async,
                            [&] { return session.run(running.signal() + "; sleep 0.2; cd sub"); });
    ASSERT_EQ(running.wait(), "up\n");
    EXPECT_EQ(session.run("touch marker", std::nullopt, {}, answer(false)),
              (Result{"", std::nullopt, false, true}));
    EXPECT_EQ(ahead.get().exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(work / "sub/marker"));
    EXPECT_FALSE(std::filesystem::exists(work / "marker"));
    EXPECT_EQ(session.run("touch marker; pwd", std::nullopt, {}, answer(true)),
              (Result{(work / "sub").string(), 0, false}));
    EXPECT_TRUE(std::filesystem::exists(work / "sub/marker"));

    // Behind a command that timed out the shell may still change folders: not known.
    EXPECT_TRUE(session.run("sleep 30", 0.2).timedOut);
    EXPECT_TRUE(session.run("true", std::nullopt, {}, answer(false)).refused);
    const std::vector<std::optional<std::filesystem::path>> expected{work / "sub", work / "sub",
                                                                     std::nullopt};
    EXPECT_EQ(seen, expected);
    session.interrupt();
}

TEST_F(BashSessionTest, CutsLongOutputInUserPerceivedCharacters)
{
    // One thumbs-up with a skin tone is one character of eight bytes.
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    auto repeated = [&](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += thumb;
        return text;
    };
    auto print = [](int count) {
        return "printf '%.0s\\xf0\\x9f\\x91\\x8d\\xf0\\x9f\\x8f\\xbd' {1.." +
               std::to_string(count) + "}";
    };

    EXPECT_EQ(session.run(print(30000)).output, repeated(30000));
    EXPECT_EQ(session.run(print(40000)).output,
              repeated(10000) + "\n…[10000 characters omitted]…\n" + repeated(20000));
}

TEST_F(BashSessionTest, ATimedOutCommandKeepsRunningAndTheNextCommandWaitsBehindIt)
{
    const auto late = session.run("echo early; sleep 1; echo late", 0.2);
    EXPECT_TRUE(late.timedOut);
    EXPECT_EQ(late.exitCode, std::nullopt);
    EXPECT_EQ(late.output, "early\n"); // untrimmed at a time-out

    const auto next = session.run("echo next", 10);
    EXPECT_FALSE(next.timedOut);
    EXPECT_EQ(next.exitCode, 0);
    // What the first command printed after its time-out lands here, before this one's output.
    EXPECT_THAT(next.output, StartsWith("late\n"));
    EXPECT_THAT(next.output, EndsWith("\nnext"));
}

TEST_F(BashSessionTest, ACommandThatCannotBeSentWholeLeavesTheNextOneAFreshShell)
{
    // The shell is held in a command that waits at a gate, so it reads none of its input.
    const auto gate = dir.path() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ASSERT_TRUE(session.run("cat '" + gate.string() + "' > /dev/null", 0.2).timedOut);

    // A command larger than the input pipe cannot be written whole before its deadline.
    EXPECT_EQ(session.run("touch never-run # " + std::string(256 * 1024, 'x'), 0.5),
              (Result{"\n[shell exited]", std::nullopt, false}));

    // Opening the gate ends the held command, if its shell is still there to run it.
    if (const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
        ::close(fd);

    // The next command's result is its own: nothing of the cut command runs in front of it.
    EXPECT_EQ(session.run("echo next", 10), (Result{"next", 0, false}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "work/never-run"));
}

TEST_F(BashSessionTest, AnExitEndsTheShellAndTheNextCommandGetsAFreshOne)
{
    ASSERT_EQ(session.run("mkdir -p sub && cd sub && export KEPT=1").exitCode, 0);
    EXPECT_EQ(session.run("echo bye; exit 3"),
              (Result{"bye\n\n[shell exited]", std::nullopt, false}));
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(session.run("pwd; echo ${KEPT:-gone}").output,
              (dir.path() / "work").string() + "\ngone");
}

TEST_F(BashSessionTest, CancellingInterruptsTheCommandAndKeepsTheShell)
{
    ASSERT_EQ(session.run("export STILL=here").exitCode, 0);
    Rendezvous running(dir.path() / "running");
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return session.run("echo partial; " + running.signal() + "; sleep 30", 60,
                           stop.get_token());
    });
    ASSERT_EQ(running.wait(), "up\n");
    const auto requested = std::chrono::steady_clock::now();
    stop.request_stop();
    const auto result = call.get();
    const auto took = std::chrono::steady_clock::now() - requested;

    // What the command printed so far comes first, as far as it was read when the stop came.
    EXPECT_THAT(result.output, EndsWith("\n[cancelled]"));
    EXPECT_THAT("partial\n\n[cancelled]", EndsWith(result.output));
    EXPECT_EQ(result.exitCode, std::nullopt);
    EXPECT_FALSE(result.timedOut);
    // Required within about 0.3 s; the bound is generous for a loaded two-core machine.
    EXPECT_LT(took, 2s);
    const auto after = session.run("echo $STILL");
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_THAT(after.output, EndsWith("here"));
}

TEST_F(BashSessionTest, AnUnclosedQuoteTimesOutUntilARestart)
{
    EXPECT_TRUE(session.run("echo \"unclosed", 0.5).timedOut);
    EXPECT_TRUE(session.run("echo after", 0.5).timedOut);
    session.restart();
    EXPECT_EQ(session.run("echo after"), (Result{"after", 0, false}));
}

TEST_F(BashSessionTest, RestartEndsACommandInProgressAndForgetsTheShellState)
{
    ASSERT_EQ(session.run("export GONE=1").exitCode, 0);
    Rendezvous running(dir.path() / "running");
    auto call = std::async(std::launch::async,
                           [&] { return session.run(running.signal() + "; sleep 30", 60); });
    ASSERT_EQ(running.wait(), "up\n");
    session.restart();
    const auto ended = call.get();
    EXPECT_EQ(ended.exitCode, std::nullopt);
    EXPECT_THAT(ended.output, EndsWith("\n[shell exited]"));
    EXPECT_EQ(session.run("echo ${GONE:-fresh}").output, "fresh");
}

TEST_F(BashSessionTest, ConcurrentCommandsRunOneAfterAnotherWithSeparateOutput)
{
    std::latch ready(3);
    auto first = std::async(std::launch::async, [&] {
        ready.arrive_and_wait();
        return session.run("echo one; sleep 0.2; echo one-end");
    });
    auto second = std::async(std::launch::async, [&] {
        ready.arrive_and_wait();
        return session.run("echo two; sleep 0.2; echo two-end");
    });
    ready.arrive_and_wait();
    EXPECT_EQ(first.get(), (Result{"one\none-end", 0, false}));
    EXPECT_EQ(second.get(), (Result{"two\ntwo-end", 0, false}));
}

TEST_F(BashSessionTest, AWaitingCommandCanBeCancelledBeforeItsTurn)
{
    Rendezvous running(dir.path() / "running");
    auto busy = std::async(std::launch::async, [&] {
        return session.run(running.signal() + "; sleep 1; echo done", 10);
    });
    ASSERT_EQ(running.wait(), "up\n");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(session.run("echo never", 10, stop.get_token()),
              (Result{"\n[cancelled]", std::nullopt, false}));
    EXPECT_EQ(busy.get(), (Result{"done", 0, false}));
}

TEST(BashSessionEnvironment, CleansTheEnvironmentAndUsesTheLoginPath)
{
    test::TempDir dir;
    test::writeFile(dir / "home/.zshrc", "export PATH=/login/probe/bin:$PATH\n");
    test::ScopedEnv home("HOME", (dir / "home").c_str());
    test::ScopedEnv zdot("ZDOTDIR", nullptr);
    const char *removed[] = {
        "ANTHROPIC_API_KEY",
        "OPENAI_API_KEY",
        "GEMINI_API_KEY",
        "XAI_API_KEY",
        "DEEPSEEK_API_KEY",
        "MISTRAL_API_KEY",
        "GROQ_API_KEY",
        "OPENROUTER_API_KEY",
        "COMPOSIO_API_KEY",
        "ONDRIX_CUSTOM_API_KEY",
        "ONDRIX_ANTHROPIC_BASE_URL",
        "ONDRIX_COMPOSIO_BASE_URL",
        "ONDRIX_LOCAL_BASE_URL",
        "ONDRIX_GROQ_BASE_URL",
    };
    std::vector<std::unique_ptr<test::ScopedEnv>> scoped;
    for (const char *name : removed)
        scoped.push_back(std::make_unique<test::ScopedEnv>(name, "secret-value"));
    scoped.push_back(std::make_unique<test::ScopedEnv>("ONDRIX_DATA_DIR", "/data/kept"));
    scoped.push_back(std::make_unique<test::ScopedEnv>("SOME_TOOL_SETTING", "kept too"));
    scoped.push_back(std::make_unique<test::ScopedEnv>("TERM", "xterm-256color"));
    scoped.push_back(std::make_unique<test::ScopedEnv>("CI", nullptr));

    BashSession session(dir / "work", 10);
    std::string expected;
    std::string names;
    for (const char *name : removed) {
        names += std::string(name) + " ";
        expected += std::string(name) + "=unset\n";
    }
    const std::pair<const char *, const char *> set[] = {
        {"TERM", "dumb"},
        {"NO_COLOR", "1"},
        {"CI", "1"},
        {"PAGER", "cat"},
        {"GIT_PAGER", "cat"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"HOMEBREW_NO_AUTO_UPDATE", "1"},
        {"npm_config_yes", "true"},
        {"ONDRIX_DATA_DIR", "/data/kept"},
        {"SOME_TOOL_SETTING", "kept too"},
    };
    for (const auto &[name, value] : set) {
        names += std::string(name) + " ";
        expected += std::string(name) + "=" + value + "\n";
    }
    expected.pop_back();
    // Read from inside the shell, through the exported environment of a child process.
    const auto seen = session.run("for n in " + names +
                                  "; do print -r -- \"$n=$(printenv $n || echo unset)\"; done");
    EXPECT_EQ(seen.output, expected);

    const auto path = session.run("printenv PATH").output;
    EXPECT_THAT(path, StartsWith("/login/probe/bin:"));
    EXPECT_THAT(path, EndsWith(std::string(":") + BashSession::kPathTail));
    session.shutdown();
}

TEST(BashSessionStart, CreatesItsFolderOrReportsWhyItCannot)
{
    test::TempDir dir;
    BashSession nested(dir / "a/b/c", 10);
    EXPECT_EQ(nested.run("pwd").output, (dir / "a/b/c").string());
    nested.shutdown();

    test::writeFile(dir / "file", "x");
    BashSession impossible(dir / "file/sub", 10);
    EXPECT_THROW(impossible.run("pwd"), Error);
    EXPECT_FALSE(impossible.isRunning());
}

TEST(BashSessionStart, ShutdownReturnsToIdleAndARunStartsAgain)
{
    test::TempDir dir;
    BashSession session(dir.path(), 10);
    EXPECT_FALSE(session.isRunning());
    ASSERT_EQ(session.run("export X=1").exitCode, 0);
    EXPECT_TRUE(session.isRunning());
    session.shutdown();
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(session.run("echo ${X:-new}").output, "new");
    session.shutdown();
}

} // namespace
} // namespace ondrix
