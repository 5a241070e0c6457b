/*
 * Runs real programs, mostly small shell scripts, through runProcess() and compares the status and
 * output text that come back. Most cases go through the helper sh(), while those about input,
 * launch failure and cancellation call runProcess() directly. Tests that could hang run the call
 * on a second thread and wait for it with a limit. Two tests look below the runner, at the signal
 * dispositions after ChildProcess::spawn() and at the rounding of wholeSeconds().
 */
#include "OndrixSystem/Process/ProcessRunner.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ondrix {
namespace {

using namespace std::chrono_literals;

// The script is one argument after -c, so only the shell interprets its quotes. With the default
// of ten seconds a script that hangs comes back without a status instead of blocking the test run.
ProcessResult sh(const std::string &script, double timeout = 10,
                 const std::optional<std::string> &input = std::nullopt)
{
    return runProcess("/bin/sh", {"-c", script}, timeout, input);
}

using test::Rendezvous;

TEST(ProcessRunner, ReturnsStatusAndOutputOfShortPrograms)
{
    struct Case
    {
        const char *script;
        ProcessResult expected;
    };
    // Each row is compared as a whole, status and text together. The "abc" row depends on both
    // streams sharing one pipe: with two pipes the order of the writes would be lost.
    const Case cases[] = {
        {"exit 0", {0, ""}},
        {"exit 7", {7, ""}},
        {"echo oops >&2; exit 2", {2, "oops\n"}},
        {"printf 'a'; printf 'b' >&2; printf 'c'", {0, "abc"}},
        {"printf 'no newline'", {0, "no newline"}},
        {"printf 'a\\377b\\n'",
         {0, "a\xEF\xBF\xBD"
             "b\n"}},
        // Ended by a signal: the status is the signal's number.
        {"kill -9 $$", {SIGKILL, ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sh(c.script), c.expected) << c.script;
}

TEST(ProcessRunner, GivesEndOfInputWhenNoInputIsGiven)
{
    // cat ends at once because its standard input is the null device, so the shell goes on to
    // print "end".
    EXPECT_EQ(sh("cat; echo end"), (ProcessResult{0, "end\n"}));
    // A script interpreter reading its source from standard input.
    EXPECT_EQ(runProcess("/bin/sh", {"-"}, 10, "echo from-stdin"),
              (ProcessResult{0, "from-stdin\n"}));
}

TEST(ProcessRunner, FeedsAnInputLargerThanThePipe)
{
    // cat writes while it reads, so both pipes would fill up and stall if the runner wrote the
    // whole input before reading any output.
    std::string input;
    input.reserve(1 << 20);
    // Numbered lines make a lost or reordered chunk visible. The loop overshoots a little and the
    // resize below cuts the text to exactly 1048576 bytes.
    for (size_t i = 0; input.size() < (1u << 20); ++i)
        input += "line " + std::to_string(i) + "\n";
    input.resize(1 << 20);
    const auto result = runProcess("/bin/cat", {}, 30, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), input.size());
    // A plain truth check keeps a failure from printing two texts of a megabyte each.
    EXPECT_TRUE(result.output == input);
}

TEST(ProcessRunner, ReportsAProgramThatCannotBeStarted)
{
    const auto missing = runProcess("/nonexistent/tool", {"x"}, 5, std::nullopt);
    EXPECT_EQ(
        missing,
        (ProcessResult{std::nullopt, "Couldn't run /nonexistent/tool: No such file or directory"}));

    test::TempDir dir;
    test::writeFile(dir / "plain.txt", "not a program");
    const auto path = (dir / "plain.txt").string();
    const auto notExecutable = runProcess(path, {}, 5, std::nullopt);
    EXPECT_EQ(notExecutable.status, std::nullopt);
    EXPECT_EQ(notExecutable.output, "Couldn't run " + path + ": Permission denied");
}

TEST(ProcessRunner, StopsAProgramAtItsTimeOutAndKeepsItsOutput)
{
    // exec puts sleep in the shell's place, so one process is left to terminate.
    const auto result = sh("printf partial; exec sleep 30", 0.5);
    EXPECT_EQ(result, (ProcessResult{std::nullopt, "partial\n[timed out after 0s]"}));

    // The marker names whole seconds, fraction dropped.
    const auto longer = sh("printf x; exec sleep 30", 1.9);
    EXPECT_EQ(longer.output, "x\n[timed out after 1s]");
}

TEST(ProcessRunner, KillsAProgramThatIgnoresTheTerminationRequest)
{
    // The shell and its sleeps ignore SIGTERM; only the kill of the group after the grace
    // period ends them.
    const auto result = sh("trap '' TERM; printf stubborn; while :; do sleep 1; done", 0.3);
    // About 1.3 seconds pass: 0.3 until SIGTERM, then the grace period of 1.0 until SIGKILL. The
    // marker names the time-out alone, so 0.3 reads 0.
    EXPECT_EQ(result, (ProcessResult{std::nullopt, "stubborn\n[timed out after 0s]"}));
}

TEST(ProcessRunner, DoesNotWaitForAGrandchildThatHoldsThePipe)
{
    // The program exits at once; its background child keeps the output pipe open for ten
    // minutes. The call must come back with the program's own output.
    auto call = std::async(std::launch::async, [] { return sh("sleep 600 & echo $!"); });
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready) << "the runner waited for the pipe";
    const auto result = call.get();
    EXPECT_EQ(result.status, 0);
    const pid_t grandchild = static_cast<pid_t>(std::stol(result.output));
    // The kill succeeds only if the grandchild is still there, so it also shows that a normal exit
    // leaves the group unsignalled.
    EXPECT_EQ(::kill(grandchild, SIGKILL), 0);
}

TEST(ProcessRunner, StopTokenEndsTheProgramAndThrowsCancelled)
{
    test::TempDir dir;
    Rendezvous started(dir / "started");
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return runProcess("/bin/sh",
                          {"-c", "echo up > '" + started.path().string() + "'; exec sleep 600"},
                          600, std::nullopt, stop.get_token());
    });
    // Waiting for the script's word makes sure the stop arrives while the program runs, not before
    // it is started.
    EXPECT_EQ(started.wait(), "up\n");
    stop.request_stop();
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(call.get(), Cancelled);

    // A stop requested beforehand takes the other path: runChild() throws before it spawns
    // anything.
    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(runProcess("/bin/true", {}, 5, std::nullopt, already.get_token()), Cancelled);
}

TEST(ProcessRunner, DecodesIllFormedUTF8WithReplacementCharacters)
{
    struct Case
    {
        const char *printed; // printf's octal escapes
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\\303\\251", "caf\xC3\xA9"},
        {"\\360\\237\\230\\200", "\xF0\x9F\x98\x80"},
        {"a\\377b", "a\xEF\xBF\xBD"
                    "b"},
        {"cut \\342\\202", "cut \xEF\xBF\xBD"}, // a sequence cut at the end: one mark
        {"\\303(", "\xEF\xBF\xBD("},            // a lead byte without its tail
        {"\\355\\240\\200", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // an encoded surrogate
    };
    for (const auto &c : cases)
        EXPECT_EQ(sh(std::string("printf '") + c.printed + "'").output, c.text) << c.printed;
}

TEST(ChildProcessDeathTest, StartingAProgramLeavesTheSignalDispositionsOfThisProcessAlone)
{
    // Run in a fresh process, so no earlier start can have changed anything already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The answer comes back as the exit code: 1 would mean that spawn() had changed SIGPIPE from
    // the default set just before.
    EXPECT_EXIT(
        {
            ::signal(SIGPIPE, SIG_DFL);
            SpawnRequest request;
            request.path = "/bin/true";
            ChildProcess::spawn(request);
            struct sigaction action = {};
            ::sigaction(SIGPIPE, nullptr, &action);
            std::exit(action.sa_handler == SIG_DFL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessRunner, WholeSecondsDropTheFraction)
{
    EXPECT_EQ(wholeSeconds(90), "90");
    EXPECT_EQ(wholeSeconds(0.5), "0");
    EXPECT_EQ(wholeSeconds(180.99), "180");
    EXPECT_EQ(wholeSeconds(-3), "0");
    EXPECT_EQ(wholeSeconds(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(wholeSeconds(std::numeric_limits<double>::infinity()), "0");
}

} // namespace
} // namespace ondrix
