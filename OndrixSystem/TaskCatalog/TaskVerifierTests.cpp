/*
 * Runs catalogue rows through a real TaskVerifier and registry whose tools, computer and editor
 * are fakes, then compares verdicts, shown details and call logs with exact expected values. A
 * Harness wires one verifier to a "fake" tool with a replaceable answer, an "undo" cleanup and a
 * controller that logs what it is asked. Further tests cover permission texts, the signs of a
 * failed command and the naming of missing earlier items. The last part drives TaskCatalog's
 * typing check against a fake desktop and a fake editor that write into one shared log, so the
 * order of steps across both can be checked. Pauses are recorded there instead of slept.
 */
#include "OndrixSystem/Computer/ComputerError.h"
#include "OndrixSystem/Computer/KeyMap.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ondrix;
using namespace ondrix::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Check = CatalogTask::Check;

// A controller that answers the two read-only actions the catalogue uses and logs every call.
class FakeComputer final : public ComputerControlling
{
public:
    // Compared whole with the expected computer calls of a row, so an extra or repeated action
    // fails the test as surely as a missing one.
    std::vector<std::string> log;

    bool canControl() override { return true; }
    ToolResultContent screenshot() override
    {
        log.push_back("screenshot");
        // The row that takes this screenshot expects the detail "[image]": text() stands that word
        // in for the picture, so the image data does not reach the result.
        return ToolResultContent::makeImage("AAAA", "image/jpeg");
    }
    // The body needs no return statement although a value is promised, because unexpected() is
    // marked noreturn. The same holds for point().
    ToolResultContent zoom(const std::vector<double> &) override { unexpected("zoom"); }
    std::optional<Point> point(const JSONValue &, const std::string &) override
    {
        unexpected("point");
    }
    void move(Point) override { unexpected("move"); }
    void click(const JSONValue &, MouseButton, int, std::stop_token) override
    {
        unexpected("click");
    }
    void drag(const JSONValue &, std::stop_token) override { unexpected("drag"); }
    void mouseButton(bool) override { unexpected("mouseButton"); }
    void scroll(const JSONValue &) override { unexpected("scroll"); }
    void key(const std::string &, int, std::stop_token) override { unexpected("key"); }
    void holdKey(const std::string &, double, std::stop_token) override { unexpected("hold"); }
    void type(const std::string &, std::stop_token) override { unexpected("type"); }
    std::string cursorPosition() override
    {
        log.push_back("cursorPosition");
        // The negative coordinate is deliberate: the row's pattern "X=[0-9-]+, Y=[0-9-]+" has to
        // accept a minus sign, as with a display placed above or to the left of the main one.
        return "X=3, Y=-4";
    }

private:
    // Logs before it throws. TaskVerifier::call() turns thrown errors into error outputs, so the
    // exception alone would show up merely as a failed row; the log entry still tells which action
    // was reached.
    [[noreturn]] void unexpected(const std::string &action)
    {
        log.push_back(action);
        throw ComputerError::badInput("unexpected " + action);
    }
};

// The tool "fake" answers what the case says; "undo" is the cleanup; every call is logged.
struct Harness
{
    std::vector<std::string> calls;
    // Must be set before a row reaches "fake": calling an empty std::function throws
    // std::bad_function_call. It is read at call time, so a test may replace it after the harness
    // is built.
    std::function<ToolOutput()> answer;
    // The order of these three fields matters. Members are initialized in the order they are
    // declared, and the verifier is built from the registry and the computer, so it has to come
    // last.
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    std::shared_ptr<FakeComputer> computer = std::make_shared<FakeComputer>();
    TaskVerifier verifier{registry, computer, "/tmp/sandbox"};

    // Both tools capture `this`, so the harness must stay at its address while the registry can
    // still call them; a copy or a move would leave the tools writing into the old object.
    Harness()
    {
        registry->registerTool(std::make_shared<FakeTool>(
            "fake", ToolRisk::readOnly, [this](const JSONValue &input, const ToolContext &context) {
                // These two checks hold call() to its contract of no task id and no background
                // run. They sit in the tool because the context is visible here and not in the
                // result.
                EXPECT_FALSE(context.taskID);
                EXPECT_FALSE(context.isBackground);
                calls.push_back("fake " + input.jsonString());
                return answer();
            }));
        registry->registerTool(std::make_shared<FakeTool>(
            "undo", ToolRisk::readOnly, [this](const JSONValue &, const ToolContext &) {
                calls.push_back("undo");
                // The cleanup reports an error on purpose. Rows that expect "pass" also expect
                // "undo" in their calls, which shows that a failing cleanup leaves the verdict as
                // it was.
                return ToolOutput::text("cleanup failed", true);
            }));
    }
};

// Builds a tool's answer. With `isError` set, the output counts as failed whatever the row's check
// would say of its text.
ToolOutput says(std::string text, bool isError = false)
{
    return ToolOutput::text(std::move(text), isError);
}

// A row with fixed id, category and request, which the table test compares with the result. Its
// input makes the "fake" tool log `fake {"command":"go"}`, and its one cleanup logs "undo".
CatalogTask task(Check check, std::string tool = "fake")
{
    return CatalogTask("t", "Files", "Do it", std::move(tool),
                       JSONValue::object({{"command", "go"}}), std::move(check),
                       {{"undo", JSONValue::object({})}});
}

// Takes the row by value and returns the changed copy, so these helpers can be wrapped around
// task() inside a table entry. The same goes for the helpers that follow.
CatalogTask visible(CatalogTask row)
{
    row.visible = true;
    return row;
}

// Lets an output that begins with "not run: " count as "skipped" instead of being judged by the
// check.
CatalogTask declining(CatalogTask row)
{
    row.mayDecline = true;
    return row;
}

// `row`, whose look before it runs answers `reason`.
CatalogTask lookingFirst(CatalogTask row, std::optional<std::string> reason)
{
    // The reason is captured by copy because the closure is kept in the row and runs long after
    // this function's parameters are gone. An empty optional means nothing stands in the way.
    row.precheck = [reason] { return reason; };
    return row;
}

CatalogTask macOSOnly(CatalogTask row)
{
    row.needsMacOS = true;
    return row;
}

} // namespace

// Each entry runs alone through a new harness. Read an entry as the row, whether visible rows are
// included, the tool's answer, then the expected status, detail and calls. The order of precedence
// shows in pairs of entries: "Opened nothing" satisfies its check yet fails because of the error
// flag, and the same "not run: " text is a skip for a row that may decline but a failure for one
// that may not.
TEST(TaskVerifier, JudgesEachTaskByItsOutputAndCheck)
{
    const std::string x200(200, 'x');
    const struct
    {
        const char *name;
        CatalogTask task;
        // The "needs macOS" entry sets this to true and is skipped all the same: asking for
        // visible rows does not lift that skip.
        bool includeVisible;
        std::function<ToolOutput()> answer;
        std::string status;
        // The detail is not always the raw output. A declining row drops the "not run: " prefix
        // and what follows the first line, a failed check puts its expectation in front, and a
        // permission gap gets a prefix of its own.
        std::string detail;
        // Empty where the row is skipped before its tool is called, and then the cleanup does not
        // run either. Once a call is attempted, "undo" follows even if the tool threw or is not
        // registered, as in the "nope" entry, which lists "undo" alone.
        std::vector<std::string> calls;
        // The default lets entries that do not touch the computer leave this out, and still
        // demands that the controller was not called for them.
        std::vector<std::string> computerCalls = {};
    } cases[] = {
        {"visible task left out",
         visible(task(Check::succeeds())),
         false,
         [] { return says(""); },
         "skipped",
         "opens something on screen (left out of the live check; the catalogue's desktop tests "
         "run it)",
         {}},
        {"visible task included",
         visible(task(Check::succeeds())),
         true,
         [] { return says("done"); },
         "pass",
         "done",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"a row that declines changes nothing and says why",
         declining(task(Check::outputContains({"copied"}))),
         false,
         [] { return says("not run: the clipboard holds something of the user's\nmore"); },
         "skipped",
         "the clipboard holds something of the user's",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"a row whose look first finds a reason calls nothing and says why",
         lookingFirst(task(Check::outputContains({"copied"})),
                      "the clipboard holds something of the user's (a program owns it)"),
         false,
         [] { return says("copied"); },
         "skipped",
         "the clipboard holds something of the user's (a program owns it)",
         {}},
        {"a row whose look first finds nothing runs",
         lookingFirst(task(Check::outputContains({"copied"})), std::nullopt),
         false,
         [] { return says("copied"); },
         "pass",
         "copied",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"only a row that may decline is skipped so",
         task(Check::outputContains({"copied"})),
         false,
         [] { return says("not run: the clipboard holds something of the user's"); },
         "fail",
         "expected [\"copied\"] in: not run: the clipboard holds something of the user's",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"declining counts only at the start",
         declining(task(Check::outputContains({"copied"}))),
         false,
         [] { return says("copied\nnot run: later"); },
         "pass",
         "copied \u23CE not run: later",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"needs macOS",
         macOSOnly(task(Check::succeeds())),
         true,
         [] { return says(""); },
         "skipped",
         TaskVerifier::kNeedsMacOSSkip,
         {}},
        {"cursor position",
         task(Check::outputMatches("X=[0-9-]+, Y=[0-9-]+"), "computer.cursor_position"),
         false,
         [] { return says(""); },
         "pass",
         "X=3, Y=-4",
         {"undo"},
         {"cursorPosition"}},
        {"screenshot",
         task(Check::outputContains({"[image]"}), "computer.screenshot"),
         false,
         [] { return says(""); },
         "pass",
         "[image]",
         {"undo"},
         {"screenshot"}},
        {"two items",
         task(Check::succeeds()),
         false,
         [] {
             return ToolOutput{
                 {ToolResultContent::makeText("a"), ToolResultContent::makeText("b")}};
         },
         "pass",
         "a \u23CE b",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"200 characters",
         task(Check::succeeds()),
         false,
         [x200] { return says(x200); },
         "pass",
         std::string(160, 'x'),
         {"fake {\"command\":\"go\"}", "undo"}},
        {"a line break counts three",
         task(Check::succeeds()),
         false,
         [x200] { return says("\n" + x200); },
         "pass",
         " \u23CE " + std::string(157, 'x'),
         {"fake {\"command\":\"go\"}", "undo"}},
        {"contains ignores case",
         task(Check::outputContains({"Opened"})),
         false,
         [] { return says("opened the page"); },
         "pass",
         "opened the page",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"any text suffices",
         task(Check::outputContains({"built in", "dist/"})),
         false,
         [] { return says("dist/index.html  0.4 kB"); },
         "pass",
         "dist/index.html  0.4 kB",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"contains fails",
         task(Check::outputContains({"built in", "dist/"})),
         false,
         [] { return says("npm ERR!\nmissing"); },
         "fail",
         "expected [\"built in\", \"dist/\"] in: npm ERR! \u23CE missing",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"match fails",
         task(Check::outputMatches("^[0-9]+")),
         false,
         [] { return says("abc"); },
         "fail",
         "no match for /^[0-9]+/ in: abc",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"^ is the start of the text",
         task(Check::outputMatches("^[0-9]+")),
         false,
         [] { return says("abc\n123"); },
         "fail",
         "no match for /^[0-9]+/ in: abc \u23CE 123",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"match ignores case",
         task(Check::outputMatches("ac power")),
         false,
         [] { return says("Now drawing from 'AC Power'"); },
         "pass",
         "Now drawing from 'AC Power'",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"permission gap",
         task(Check::outputContains({"volume"})),
         false,
         [] { return says("execution error: NOT Authorized to send Apple events. (-1743)"); },
         "skipped",
         "needs permission: expected [\"volume\"] in: execution error: NOT Authorized to send "
         "Apple events. (-1743)",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"typographic apostrophe",
         task(Check::succeeds()),
         false,
         [] { return says("Ondrix doesn\u2019t have permission", true); },
         "skipped",
         "needs permission: Ondrix doesn\u2019t have permission",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"error flag beats the check",
         task(Check::outputContains({"Opened"})),
         false,
         [] { return says("Opened nothing", true); },
         "fail",
         "Opened nothing",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"custom message",
         task(Check::custom([](const std::string &output, std::stop_token) {
             // A returned text means failure and becomes the whole detail, without the "expected"
             // wording of the other checks. An empty optional means the row passed, and then the
             // tool's output is the detail.
             return std::optional<std::string>("not permitted here: " + output);
         })),
         false,
         [] { return says("listing"); },
         "fail",
         "not permitted here: listing",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"custom pass keeps the output",
         task(Check::custom(
             [](const std::string &, std::stop_token) { return std::optional<std::string>(); })),
         false,
         [] { return says("listing"); },
         "pass",
         "listing",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"unknown tool",
         task(Check::succeeds(), "nope"),
         false,
         [] { return says(""); },
         "fail",
         "Tool nope not registered",
         {"undo"}},
        {"thrown error",
         task(Check::succeeds()),
         false,
         []() -> ToolOutput { throw Error("The shell could not be started"); },
         "fail",
         "The shell could not be started",
         {"fake {\"command\":\"go\"}", "undo"}},
        {"unknown computer action",
         task(Check::succeeds(), "computer.fly"),
         false,
         [] { return says(""); },
         "fail",
         "Unknown computer action fly.",
         {"undo"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each entry, so that logs from an earlier one cannot satisfy or spoil
        // the comparison.
        Harness harness;
        harness.answer = c.answer;
        std::vector<TaskResult> seen;
        const std::vector<TaskResult> results = harness.verifier.run(
            {c.task}, c.includeVisible, [&](const TaskResult &result) { seen.push_back(result); });
        // An assertion that ends the test on failure, since the lines below index the first
        // element.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, c.status);
        EXPECT_EQ(results[0].detail, c.detail);
        EXPECT_EQ(results[0].id, "t");
        EXPECT_EQ(results[0].category, "Files");
        EXPECT_EQ(results[0].request, "Do it");
        EXPECT_EQ(results[0].tool, c.task.tool);
        // Progress must have received exactly the results that are returned, once and in the same
        // order, including for skipped rows.
        EXPECT_EQ(seen, results);
        EXPECT_EQ(harness.calls, c.calls);
        EXPECT_EQ(harness.computer->log, c.computerCalls);
    }
}

TEST(TaskVerifier, RunsTasksInOrderAndNothingForAnEmptyList)
{
    Harness harness;
    int answers = 0;
    // The counter makes the order observable: the second row's check wants "answer 2", which it
    // gets if the first row's tool ran exactly once before it.
    harness.answer = [&] { return says("answer " + std::to_string(++answers)); };
    int progressCalls = 0;
    EXPECT_THAT(harness.verifier.run({}, true, [&](const TaskResult &) { ++progressCalls; }),
                IsEmpty());
    EXPECT_EQ(progressCalls, 0);

    CatalogTask first = task(Check::succeeds());
    CatalogTask second = task(Check::outputContains({"answer 2"}));
    first.id = "first";
    second.id = "second";
    std::vector<std::string> seen;
    const std::vector<TaskResult> results =
        harness.verifier.run({first, second}, false, [&](const TaskResult &result) {
            seen.push_back(result.id + " " + result.detail);
        });
    // Collected inside the progress callback, so this checks the order in which results are handed
    // out, not merely their order in the returned list.
    EXPECT_THAT(seen, ElementsAre("first answer 1", "second answer 2"));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, "pass");
}

TEST(TaskVerifier, NamesMissingPermissionsByTheNineTexts)
{
    // The mixed capitals show that letter case is ignored. The number codes are recognized inside
    // a longer text as well as alone.
    for (const char *text :
         {"error -1743", "Not Authorized", "Ondrix needs Accessibility", "NEEDS SCREEN RECORDING",
          "is not allowed assistive access.", "(-25211)", "-10004",
          "Ondrix doesn\u2019t have permission", "Operation not permitted"}) {
        EXPECT_TRUE(TaskVerifier::isPermissionGap(text)) << text;
    }
    // Near misses that must stay ordinary failures. The straight apostrophe in "doesn't have
    // permission" is one of them: the typographic one matches and this does not. "authorized"
    // lacks its "not", and "permission denied" is a different phrase from "Operation not
    // permitted".
    for (const char *text : {"", "Couldn't run /usr/bin/osascript: No such file or directory",
                             "Ondrix doesn't have permission", "authorized", "permission denied"}) {
        EXPECT_FALSE(TaskVerifier::isPermissionGap(text)) << text;
    }
}

TEST(TaskVerifier, TellsAFailedCommandByItsExitNoteOrAnErrorOfItsPrograms)
{
    // The rows cover two separate signs. An exit note at the end of the output counts, while the
    // same "[exit code 1]" between "a" and "b" is plain output. Otherwise a line must start with
    // the name of a program the command runs, or of the shell: "node:" counts for /usr/bin/node
    // behind PORT=1 and nohup, but "cp: x" does not count for echo 'cp: x', where cp is just an
    // argument.
    const struct
    {
        std::string command;
        std::string output;
        bool failed;
    } cases[] = {
        {"cp a b/ && ls b", "cp: cannot stat 'a': No such file or directory\n[exit code 1]", true},
        {"du -h x.zip", "du: cannot access 'x.zip'\n[exit code 1]", true},
        {"cd /s && zip -qr x.zip In && unzip -l x.zip",
         "\tzip warning: name not matched: In\n\nzip error: Nothing to do! (x.zip)\n[exit code 12]",
         true},
        // The status of the last command hides the failure; the program's own words do not.
        {"rm '/s/todo.docx'; ls '/s'", "rm: cannot remove '/s/todo.docx': No such file\nInvoices",
         true},
        {"PORT=1 nohup /usr/bin/node server.js; echo done", "node: bad option\ndone", true},
        {"wc -w < '/s/todo.txt'; echo", "zsh: no such file or directory: /s/todo.txt\n", true},
        {"foo; echo done", "zsh:1: command not found: foo\ndone", true},
        {"if true; then upower -i x; fi", "upower: no such device", true},
        {"sleep 9", "[shell exited]", true},
        // A program's name that the command does not run, or a name inside a line, is output.
        {"cat notes.txt", "zip error: quoted from the notes\ndone", false},
        {"ls '/s'", "todo.txt\ncp: a file named so", false},
        {"echo 'cp: x'", "cp: x", false},
        {"du -h x.zip", "4.0K\tx.zip", false},
        {"printf 'a\\n[exit code 1]\\nb'", "a\n[exit code 1]\nb", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaskVerifier::commandFailed(c.command, c.output), c.failed)
            << c.command << " -> " << c.output;
}

TEST(TaskVerifier, AFailedCommandFailsItsRowAndNamesTheMissingEarlierItem)
{
    TempDir sandbox;
    writeFile(sandbox.path() / "there.txt", "x");
    Harness harness;
    std::string answer;
    // Registered under the name "bash" because the search for a failed command applies to that
    // tool's output. The last entry sends the same exit note through "fake" and passes.
    harness.registry->registerTool(std::make_shared<FakeTool>(
        "bash", ToolRisk::readOnly,
        [&answer](const JSONValue &, const ToolContext &) { return says(answer); }));
    const auto bashTask = [&](std::string command, std::vector<std::string> names) {
        CatalogTask row("t", "Files", "Do it", "bash",
                        JSONValue::object({{"command", std::move(command)}}),
                        Check::outputContains({"todo.txt"}));
        for (const std::string &name : names)
            row.uses.push_back({(sandbox.path() / name).string(), name, "rename"});
        return row;
    };
    const struct
    {
        const char *name;
        CatalogTask task;
        std::string output;
        std::string status;
        std::string detail;
    } cases[] = {
        {"error naming the file the check wants",
         bashTask("cp todo.txt In/ && ls In", {"there.txt", "todo.txt"}),
         "cp: cannot stat 'todo.txt': No such file or directory\n[exit code 1]", "fail",
         "todo.txt is missing (the rename row makes it); cp: cannot stat 'todo.txt': No such file "
         "or directory \u23CE [exit code 1]"},
        {"check failing with the item there", bashTask("ls", {"there.txt"}), "other.txt", "fail",
         "expected [\"todo.txt\"] in: other.txt"},
        {"working command", bashTask("ls", {"todo.txt"}), "todo.txt", "pass", "todo.txt"},
        {"the exit note of another tool's output is text",
         CatalogTask("t", "Files", "Do it", "fake", JSONValue::object({}),
                     Check::outputContains({"todo.txt"})),
         "todo.txt\n[exit code 1]", "pass", "todo.txt \u23CE [exit code 1]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.output;
        harness.answer = [&answer] { return says(answer); };
        // Passes an empty progress function, so run() has to test it before calling it.
        const std::vector<TaskResult> results = harness.verifier.run({c.task}, false, {});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, c.status);
        EXPECT_EQ(results[0].detail, c.detail);
    }
}

TEST(TaskVerifier, LinuxRowsSayNothingThatReadsAsAMissingPermission)
{
    // A skip of a row without a counterpart must stay a skip for macOS, never turn into a
    // permission gap.
    EXPECT_FALSE(TaskVerifier::isPermissionGap(TaskVerifier::kNeedsMacOSSkip));
    // The rows are built for this path but not run; their inputs are examined as text.
    for (const CatalogTask &row : TaskCatalog::all("/tmp/sandbox")) {
        // If an input held one of the permission phrases and the output repeated it, a real
        // failure would be reported as "skipped".
        EXPECT_FALSE(TaskVerifier::isPermissionGap(row.input.jsonString())) << row.id;
    }
}

namespace {

// What the typing check did, in order: on the desktop ("type <text>", "key <combo>") and with the
// editor ("open", "activate <pid>", "read <pid>").
using Log = std::vector<std::string>;

// A desktop that records what would be typed.
class TypingDesktop final : public ScreenCapturer, public InputSynthesizer
{
public:
    // The log is shared with the fake editor, which puts typing and window steps into one
    // sequence. Two separate logs could not show that the window was raised before the text was
    // sent.
    explicit TypingDesktop(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    bool control = true;

    bool canSee() override { return true; }
    std::vector<DisplayInfo> displays() override { return {{1, {{0, 0}, {800, 600}}, 800}}; }
    uint64_t layoutGeneration() override { return 0; }
    RGBImage capture(uint32_t, Rect) override { return {}; }
    bool canControl() override { return control; }
    std::optional<Point> pointerLocation() override { return Point{1, 1}; }
    // Records text and two key combinations. Text events in a row are merged into one entry, so
    // the expected log does not depend on how the text is split; an entry of another kind in
    // between starts a new one. Key releases are ignored, which keeps one press to one entry.
    void post(const InputEvent &event) override
    {
        if (event.type == InputEvent::Type::unicodeText) {
            // A text may come in runs: one entry for the whole text.
            if (!m_log->empty() && m_log->back().starts_with("type "))
                m_log->back() += event.text;
            else
                m_log->push_back("type " + event.text);
            return;
        }
        if (event.type != InputEvent::Type::keyDown)
            return;
        // The keys for saving and closing are recorded so that a check which used them would add
        // entries the expected logs do not contain.
        for (const char *combo : {"ctrl+s", "ctrl+w"}) {
            const std::optional<KeyMap::Combo> wanted = KeyMap::parse(combo);
            if (event.keyCode == wanted->keyCode && event.flags == wanted->flags)
                m_log->push_back(std::string("key ") + combo);
        }
    }

private:
    std::shared_ptr<Log> m_log;
};

// An editor that logs what it is asked and answers as it is told.
class FakeEditor final : public ExternalEditor
{
public:
    explicit FakeEditor(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    bool installed = true;
    std::optional<int64_t> started = 41; // what open() answers
    bool shown = true;                   // what activate() answers
    std::optional<std::string> text;     // what focusedText() answers
    std::filesystem::path opened;        // the file it was given
    bool openedEmptyFile = false;        // that file was there, empty and only ours

    bool isInstalled() override { return installed; }
    // Examines the file at the moment it is handed over, because the check removes it before it
    // returns and a test could not look at it afterwards.
    std::optional<int64_t> open(const std::filesystem::path &file, std::stop_token) override
    {
        opened = file;
        std::error_code failed;
        // Does not follow links, so a symbolic link to an empty file would not pass as a regular
        // file. The permissions must equal read and write for the owner exactly; one extra bit for
        // group or others makes the flag false.
        const auto status = std::filesystem::symlink_status(file, failed);
        openedEmptyFile =
            std::filesystem::is_regular_file(status) &&
            std::filesystem::file_size(file, failed) == 0 &&
            (status.permissions() & std::filesystem::perms::all) ==
                (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        m_log->push_back("open");
        return started;
    }
    bool activate(int64_t processID) override
    {
        m_log->push_back("activate " + std::to_string(processID));
        return shown;
    }
    bool isInFront(int64_t processID) override
    {
        m_log->push_back("in front? " + std::to_string(processID));
        // Answers with the same flag as activate(), so a window that could not be raised also
        // counts as not being in front.
        return shown;
    }
    std::optional<std::string> focusedText(int64_t processID) override
    {
        m_log->push_back("read " + std::to_string(processID));
        // An empty optional stands for text that could not be read, as distinct from an empty
        // string for an editor without text.
        return text;
    }
    void close(int64_t processID) override
    {
        m_log->push_back("close " + std::to_string(processID));
    }

private:
    std::shared_ptr<Log> m_log;
};

// The log is declared first because the desktop and the editor are both built from it.
struct TypingHarness
{
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<TypingDesktop> desktop = std::make_shared<TypingDesktop>(log);
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>(log);
    std::vector<double> waits;

    // The return type is the catalogue's own struct, not the fake desktop class of the same name
    // above. The fake goes in twice since it serves as both screen and input. The wait function
    // captures this harness, which therefore has to outlive the returned value.
    TaskCatalog::TypingDesktop typing()
    {
        return {desktop, desktop, editor,
                [this](double seconds, std::stop_token) { waits.push_back(seconds); }};
    }
};

} // namespace

TEST(TaskCatalog, TypingCheckTypesNothingWithoutInputOrTheEditorsWindow)
{
    // No input, or no editor: the editor is not even opened.
    {
        TypingHarness harness;
        harness.desktop->control = false;
        EXPECT_EQ(TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", harness.typing()),
                  "needs Accessibility permission");
        // Without a desktop, an editor or a wait function, the answer is the one for missing input
        // control. Both input and editor are absent here, which shows that input is asked about
        // first.
        EXPECT_EQ(TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", {}),
                  "needs Accessibility permission");
        harness.desktop->control = true;
        harness.editor->installed = false;
        EXPECT_EQ(TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", harness.typing()),
                  "mousepad is not installed");
        EXPECT_EQ(TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234",
                                                     {harness.desktop, harness.desktop, nullptr}),
                  "mousepad is not installed");
        // Covers the four calls above together: none of them may have opened the editor or sent
        // input.
        EXPECT_THAT(*harness.log, IsEmpty());
    }
    // The editor showed no window of its own (it handed the file to one of the person's), or
    // its window did not come to the front: typing now would go to whatever has the focus.
    {
        TypingHarness harness;
        harness.editor->started = std::nullopt;
        const std::optional<std::string> message =
            TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", harness.typing());
        // The check picks the file's path itself, so the expected message takes it from what the
        // editor was given.
        EXPECT_EQ(message,
                  "Mousepad showed no window of its own for " + harness.editor->opened.string());
        // No "close" entry: open() returned no process id, so there is no instance of the check's
        // own to end.
        EXPECT_THAT(*harness.log, ElementsAre("open"));
    }
    {
        TypingHarness harness;
        harness.editor->shown = false;
        const std::optional<std::string> message =
            TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", harness.typing());
        EXPECT_EQ(message, "Mousepad's window for " + harness.editor->opened.string() +
                               " did not come to the front");
        // Nothing is typed, yet the instance that was started is still closed. Returning early
        // without this step would leave an editor behind on the desktop.
        EXPECT_THAT(*harness.log, ElementsAre("open", "activate 41", "close 41"));
        // The file of its own went with the check.
        EXPECT_FALSE(std::filesystem::exists(harness.editor->opened.parent_path()));
    }
}

TEST(TaskCatalog, TypingCheckReadsTheMarkerBackAndClosesItsOwnFile)
{
    // The first text passes although it stops before the end of what was typed: the marker "Ondrix
    // check 1234" is in it, and text around it does no harm. The last one breaks off at "12", so
    // it fails. Its message keeps 80 characters of the text: the 15 of "Ondrix check 12" and 65 of
    // the 100 y's.
    const struct
    {
        std::optional<std::string> readBack;
        std::optional<std::string> message;
    } cases[] = {
        {"Dear Sam, Ondrix check 1234 typed by", std::nullopt},
        {"", "Mousepad contained: "},
        // Nothing could be read over the accessibility bus.
        {std::nullopt, "Mousepad contained: "},
        {"Ondrix check 12" + std::string(100, 'y'),
         "Mousepad contained: Ondrix check 12" + std::string(65, 'y')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.readBack.value_or("(none)"));
        TypingHarness harness;
        harness.editor->text = c.readBack;
        const std::optional<std::string> message =
            TaskCatalog::typeIntoTextEditCheck("Ondrix check 1234", harness.typing());
        EXPECT_EQ(message, c.message);
        // The typing went to the instance's own window, once it was in front; the read asked
        // that instance, which was then ended unsaved (no key saves or closes anything).
        EXPECT_THAT(*harness.log,
                    ElementsAre("open", "activate 41", "type Ondrix check 1234 typed by Ondrix.",
                                "read 41", "close 41"));
        // The file lies in a directory made for the check, and that parent directory must be gone
        // afterwards, whether the marker was found or not.
        EXPECT_EQ(harness.editor->opened.filename(), "typed.txt");
        EXPECT_TRUE(harness.editor->openedEmptyFile);
        EXPECT_FALSE(std::filesystem::exists(harness.editor->opened.parent_path()));
        // The check's own pauses; the controller's brief ones between events are left out.
        std::vector<double> pauses;
        std::copy_if(harness.waits.begin(), harness.waits.end(), std::back_inserter(pauses),
                     [](double seconds) { return seconds >= 0.5; });
        // Order and length are checked, but not where the pauses fall between the logged steps,
        // because waits go into a list of their own.
        EXPECT_THAT(pauses, ElementsAre(1.5, 0.8));
    }
}
