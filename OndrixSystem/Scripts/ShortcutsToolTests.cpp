/*
 * Tests the Shortcuts tool against a fake runner, a shell script in which the shortcut's name
 * chooses the behaviour. The fixture points TMPDIR at a folder of its own, where the files of a
 * run can be counted, while the fake keeps its notes on arguments and input in another folder.
 * Risk, listing, the exchange through two files and the clean-up are covered, including a run
 * stopped midway. The last test uses the default runner path instead and applies only where
 * nothing is installed there.
 */
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixSystem/Scripts/ShortcutsTool.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Rendezvous.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace ondrix {

namespace {

using namespace std::chrono_literals;

// The count is of copies, not bytes: 8000 times "é" is 16000 bytes in UTF-8, which tells a cut by
// characters from a cut by bytes.
std::string repeated(const std::string &text, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// A Shortcuts runner whose shortcuts do what their names say. It notes the mode and text of an
// input file, and "list" prints the file "list" of its records when there is one.
constexpr const char *kFakeShortcuts = R"sh(
if [ "$1" = list ]; then cat "$FAKE_DIR/list" 2>/dev/null; exit 0; fi
name="$2"; shift 2
in=""; out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --input-path) in="$2"; shift 2 ;;
    --output-path) out="$2"; shift 2 ;;
    *) shift ;;
  esac
done
if [ -n "$in" ]; then stat -c %a "$in" > "$FAKE_DIR/input-mode"; cat "$in" > "$FAKE_DIR/input-text"; fi
case "$name" in
  Echo) cat "$in" > "$out" ;;
  Quiet) ;;
  Long) yes é | head -n 10000 | tr -d '\n' > "$out" ;;
  Broken) printf partial > "$out"; echo "Error: The shortcut couldn’t be run." >&2; exit 1 ;;
  Silent) exit 1 ;;
  Wait) printf partial > "$out"; echo up > "$FAKE_DIR/ready"; exec sleep 600 ;;
esac
)sh";

// GoogleTest builds a new fixture for each test, so recorded arguments and leftover files do not
// carry over from one test to the next.
class ShortcutsToolTest : public ::testing::Test
{
protected:
    // The files of runs left in the temporary folder.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        // The prefix also begins "ondrix-shortcut-out-", so input and output files are both found.
        for (const auto &item : std::filesystem::directory_iterator(temporary.path())) {
            if (item.path().filename().string().starts_with("ondrix-shortcut-"))
                names.push_back(item.path().filename().string());
        }
        return names;
    }

    // The order of these members matters, since they are built from top to bottom: the fake needs
    // the path of its folder, TMPDIR the path of the temporary one, and the tool the path of the
    // fake.
    test::TempDir dir;
    const test::FakeProgram runner{dir.path(), "shortcuts", kFakeShortcuts};
    test::TempDir temporary;
    // The tool asks for the temporary folder on each run, and the standard library takes it from
    // TMPDIR, so this alone redirects its files.
    test::ScopedEnv temporaryFolder{"TMPDIR", temporary.path().c_str()};
    ShortcutsTool tool{runner.path()};
};

TEST_F(ShortcutsToolTest, DescribesItselfAndIsReadOnlyOnlyWhenAskedToList)
{
    EXPECT_EQ(tool.name(), "run_shortcut");
    EXPECT_EQ(tool.description(),
              "List or run the user's Shortcuts. Shortcuts are not available on this Linux "
              "desktop, so every call fails: use bash, open_app or open_url instead.");
    // "required" is empty because a call without arguments is valid: it lists.
    EXPECT_EQ(tool.inputSchema().jsonString(),
              R"({"properties":{"input":{"description":"Optional text input for the shortcut.",)"
              R"("type":"string"},"list":{"description":"List available shortcuts instead of )"
              R"(running one.","type":"boolean"},"name":{"description":"Shortcut name to run.",)"
              R"("type":"string"}},"required":[],"type":"object"})");
    EXPECT_EQ(tool.risk(), ToolRisk::sideEffect);

    struct Case
    {
        const char *input;
        ToolRisk risk;
    };
    // The last case gives "list" as text. That is not a boolean, so the call is judged as a run of
    // "Echo".
    const Case cases[] = {
        {R"({"list": true, "name": "Echo"})", ToolRisk::readOnly},
        {R"({"list": true})", ToolRisk::readOnly},
        // Lists too, but is judged as a run.
        {R"({})", ToolRisk::sideEffect},
        {R"({"name": "Echo"})", ToolRisk::sideEffect},
        {R"({"list": "true", "name": "Echo"})", ToolRisk::sideEffect},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toString(tool.riskFor(JSONValue::parse(c.input))), toString(c.risk)) << c.input;
}

TEST_F(ShortcutsToolTest, ListsWhenAskedOrWhenNoNameIsGiven)
{
    // The fake prints this file when it is asked to list.
    test::writeFile(runner.records() / "list", "Morning\nLights off\n");
    // Four ways to a listing: the flag winning over a given name, no name, an empty name, and a
    // number as the name, which reads as none.
    for (const char *input :
         {R"({"list": true, "name": "Echo"})", R"({})", R"({"name": ""})", R"({"name": 3})"}) {
        // The closing line break is expected because a listing is passed on untrimmed.
        EXPECT_EQ(tool.run(JSONValue::parse(input), {}), ToolOutput::text("Morning\nLights off\n"))
            << input;
        EXPECT_EQ(runner.arguments(), std::vector<std::string>{"list"});
    }

    // 9000 characters go in and 8000 come out; a cap on bytes would leave 4000 of these two-byte
    // characters.
    test::writeFile(runner.records() / "list", repeated("é", 9000));
    EXPECT_EQ(tool.run(JSONValue::parse(R"({"list": true})"), {}),
              ToolOutput::text(repeated("é", 8000)));

    // Without the file the fake prints nothing and still exits 0, which is how an empty listing
    // looks to the tool.
    std::filesystem::remove(runner.records() / "list");
    EXPECT_EQ(tool.run(JSONValue::parse(R"({"list": true})"), {}),
              ToolOutput::text("No shortcuts found."));
}

TEST_F(ShortcutsToolTest, RunsAShortcutThroughTwoTemporaryFiles)
{
    struct Case
    {
        const char *input;
        bool hasInputFile;
        ToolOutput reply;
    };
    // An empty "input" counts as none and makes no input file. "Echo" shows that the output keeps
    // its line break, "Long" that 10000 characters are cut to 8000. "Broken" writes "partial" to
    // its output file before failing, and the expected reply leaves that out.
    const Case cases[] = {
        {R"({"name": "Echo", "input": "héllo\n"})", true,
         ToolOutput::text("Ran Echo. Output: héllo\n")},
        {R"({"name": "Quiet"})", false, ToolOutput::text("Ran shortcut Quiet.")},
        {R"({"name": "Quiet", "input": ""})", false, ToolOutput::text("Ran shortcut Quiet.")},
        {R"({"name": "Long"})", false,
         ToolOutput::text("Ran Long. Output: " + repeated("é", 8000))},
        {R"({"name": "Broken", "input": "x"})", true,
         ToolOutput::text("Error: The shortcut couldn’t be run.\n", true)},
        {R"({"name": "Silent"})", false, ToolOutput::text("Shortcut Silent failed.", true)},
    };
    for (const auto &c : cases) {
        const JSONValue input = JSONValue::parse(c.input);
        const std::string name = input.string("name").value();
        // The fake writes this note only when it is given an input file, so a mode left by an
        // earlier case could otherwise pass for this one.
        std::filesystem::remove(runner.records() / "input-mode");
        EXPECT_EQ(tool.run(input, {}), c.reply) << c.input;

        const auto arguments = runner.arguments().value_or(std::vector<std::string>{});
        // "run", the name, "--output-path" and its path make 4; an input file adds "--input-path"
        // and its path, which makes 6. The assertion ends the test before the indexing below could
        // go past a shorter list.
        ASSERT_EQ(arguments.size(), c.hasInputFile ? 6u : 4u) << c.input;
        EXPECT_EQ(arguments[0], "run");
        EXPECT_EQ(arguments[1], name);
        const std::filesystem::path output = arguments.back();
        EXPECT_EQ(arguments[arguments.size() - 2], "--output-path");
        EXPECT_EQ(output.parent_path(), temporary.path());
        EXPECT_TRUE(output.filename().string().starts_with("ondrix-shortcut-out-"));
        // The prefix "ondrix-shortcut-out-" is 20 characters long, and the rest of the name must
        // be a UUID and nothing else.
        EXPECT_TRUE(UUID::parse(output.filename().string().substr(20))) << output;
        if (c.hasInputFile) {
            EXPECT_EQ(arguments[2], "--input-path");
            const std::filesystem::path inputFile = arguments[3];
            EXPECT_EQ(inputFile.parent_path(), temporary.path());
            const std::string fileName = inputFile.filename().string();
            EXPECT_TRUE(fileName.starts_with("ondrix-shortcut-") && fileName.ends_with(".txt"));
            // Here the prefix is 16 characters long; the 36 after it are the UUID, and ".txt"
            // follows.
            EXPECT_TRUE(UUID::parse(fileName.substr(16, 36))) << fileName;
            // The folder is shared: only the user may read the input.
            EXPECT_EQ(test::readFile(runner.records() / "input-mode"), "600\n");
            EXPECT_EQ(test::readFile(runner.records() / "input-text"),
                      input.string("input").value());
        }
        // Checked after failed runs as well: "Broken" has both an input file and a partial output
        // for the tool to remove.
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.input;
    }
}

TEST_F(ShortcutsToolTest, RemovesItsFilesWhenTheRunIsStopped)
{
    test::Rendezvous ready(runner.records() / "ready");
    std::stop_source stop;
    // The call blocks while the fake sleeps, so it runs on another thread and leaves this one free
    // to request the stop.
    auto call = std::async(std::launch::async, [&] {
        ToolContext context;
        context.stop = stop.get_token();
        return tool.run(JSONValue::parse(R"({"name": "Wait", "input": "text"})"), context);
    });
    // The fake writes "up" only after its output file, and the input file was there before it
    // started, so the count of 2 below does not depend on timing.
    EXPECT_EQ(ready.wait(), "up\n");
    EXPECT_EQ(leftovers().size(), 2u) << "both files exist while the shortcut runs";
    stop.request_stop();
    // The fake sleeps for 600 seconds and the tool's own time-out is 120, so an end within 30
    // comes from the stop request.
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    // get() rethrows what the call threw on its thread. By then runShortcut has been unwound and
    // its holder has removed the files, so the folder can be checked at once.
    EXPECT_THROW(call.get(), Cancelled);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST(ShortcutsTool, ReportsTheMissingRunnerOfThisSystem)
{
    if (std::filesystem::exists(ShortcutsTool::kDefaultRunner))
        GTEST_SKIP() << "this system has a Shortcuts runner";
    // Built without an argument, so it uses the very path checked above, and the expected message
    // names it.
    ShortcutsTool tool;
    const std::string missing = "Couldn't run /usr/bin/shortcuts: No such file or directory";
    // A listing never carries the error flag; a run does.
    EXPECT_EQ(tool.run(JSONValue::parse(R"({"list": true})"), {}), ToolOutput::text(missing));
    EXPECT_EQ(tool.run(JSONValue::parse(R"({"name": "Morning"})"), {}),
              ToolOutput::text(missing, true));
}

} // namespace
} // namespace ondrix
