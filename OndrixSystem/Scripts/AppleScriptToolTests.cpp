/*
 * Checks the AppleScript tool against a fake runner that executes its standard input as shell
 * code, so the "script" of a case decides what the runner prints and how it exits. The table test
 * compares each reply, then the arguments and input the fake recorded for that same run. The
 * remaining tests pin the texts shown to the model and the reply on a system without the real
 * runner.
 */
#include "OndrixCore/Foundation/Error.h"
#include "OndrixSystem/Scripts/AppleScriptTool.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Builds the expected reply of the truncation case; a count of 0 gives the empty text.
std::string repeated(const std::string &text, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

TEST(AppleScriptTool, DescribesItselfToTheModel)
{
    const AppleScriptTool tool;
    EXPECT_EQ(tool.name(), "run_applescript");
    EXPECT_EQ(tool.description(),
              "Run AppleScript (or JavaScript for Automation) to control apps and the system. "
              "AppleScript is not available on this Linux desktop, so every call fails: use bash "
              "(gsettings, pactl, nmcli and the like), open_app or open_url instead.");
    // Compared as serialized text, where the keys stand in alphabetical order and not in the order
    // the schema code lists them.
    EXPECT_EQ(tool.inputSchema().jsonString(),
              R"({"properties":{"language":{"description":"Default applescript.","enum":)"
              R"(["applescript","javascript"],"type":"string"},"script":{"description":)"
              R"("The script source.","type":"string"}},"required":["script"],"type":"object"})");
    EXPECT_EQ(tool.risk(), ToolRisk::sideEffect);
    EXPECT_FALSE(tool.wireDefinition());
}

TEST(AppleScriptTool, FeedsTheScriptToTheRunnerAndShapesItsAnswer)
{
    // The fake runner runs the "script" as shell code, so each case says what the runner does.
    test::TempDir dir;
    const test::FakeProgram runner(dir.path(), "osascript", ". \"$FAKE_DIR/stdin\"");
    AppleScriptTool tool(runner.path());

    // Starts with a line break because the tool appends it to the runner's own message.
    const std::string hint = "\nOndrix may not control that app: AppleScript and Shortcuts are not "
                             "available on Linux.";
    const std::vector<std::string> appleScript = {"-l", "AppleScript", "-"};
    const std::vector<std::string> javaScript = {"-l", "JavaScript", "-"};
    struct Case
    {
        JSONValue input;
        std::vector<std::string> arguments;
        ToolOutput reply;
    };
    // Cases that exit 0 expect a plain reply, those that exit 1 an error-flagged one. "JavaScript"
    // in capitals and the number 1 both fall back to AppleScript, since only the exact lower-case
    // word selects the other language. The last two cases reach the hint by its two separate ways,
    // the number -1743 and the words in capitals. Messages sent to standard error are expected in
    // the reply as well, so the process result has to carry both streams.
    const Case cases[] = {
        {JSONValue::object({{"script", "printf ' \\n hello\\n\\n'"}}), appleScript,
         ToolOutput::text("hello")},
        {JSONValue::object({{"script", "true"}, {"language", "javascript"}}), javaScript,
         ToolOutput::text("Done (no result).")},
        {JSONValue::object({{"script", "true"}, {"language", "JavaScript"}}), appleScript,
         ToolOutput::text("Done (no result).")},
        {JSONValue::object({{"script", "true"}, {"language", 1}}), appleScript,
         ToolOutput::text("Done (no result).")},
        // Cut to its first 20000 characters, without a marker.
        {JSONValue::object({{"script", "yes é | head -n 25000 | tr -d '\\n'"}}), appleScript,
         ToolOutput::text(repeated("é", 20000))},
        {JSONValue::object({{"script", "exit 1"}}), appleScript,
         ToolOutput::text("Script failed.", true)},
        {JSONValue::object({{"script", "echo '  567:580: syntax error: Expected end of line' >&2; "
                                       "exit 1"}}),
         appleScript, ToolOutput::text("567:580: syntax error: Expected end of line", true)},
        {JSONValue::object({{"script", "echo 'execution error: Music got an error (-1743)' >&2; "
                                       "exit 1"}}),
         appleScript, ToolOutput::text("execution error: Music got an error (-1743)" + hint, true)},
        {JSONValue::object({{"script", "echo 'NOT AUTHORIZED to send Apple events'; exit 1"}}),
         appleScript, ToolOutput::text("NOT AUTHORIZED to send Apple events" + hint, true)},
    };
    for (const auto &c : cases) {
        // Throws if "script" is missing or not text, so such inputs belong in the loop further
        // down, not in this table.
        const std::string script = c.input.string("script").value();
        EXPECT_EQ(tool.run(c.input, {}), c.reply) << script;
        EXPECT_EQ(runner.arguments(), c.arguments) << script;
        EXPECT_EQ(runner.input(), script);
    }

    // Nothing to run: the runner is never started.
    for (const JSONValue &input : {JSONValue::object({}), JSONValue::object({{"script", ""}}),
                                   JSONValue::object({{"script", 5}})}) {
        // Forgets the previous run; with its record still there, the check for no arguments could
        // not tell whether the runner was started again.
        runner.reset();
        EXPECT_EQ(tool.run(input, {}), ToolOutput::text("Missing script.", true))
            << input.jsonString();
        EXPECT_EQ(runner.arguments(), std::nullopt);
    }
}

TEST(AppleScriptTool, ReportsTheMissingRunnerOfThisSystem)
{
    // Where the real runner is installed the script would be run, so the launch error expected
    // below holds only without it.
    if (std::filesystem::exists(AppleScriptTool::kDefaultRunner))
        GTEST_SKIP() << "this system has a script runner";
    AppleScriptTool tool;
    // The launch error takes the ordinary failure path, and gets no automation hint because its
    // text holds neither of the two marks.
    EXPECT_EQ(tool.run(JSONValue::object({{"script", "return 1"}}), {}),
              ToolOutput::text("Couldn't run /usr/bin/osascript: No such file or directory", true));
}

} // namespace
} // namespace ondrix
