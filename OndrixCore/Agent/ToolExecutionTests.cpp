/*
 * Runs tool calls through runTools and ToolEnvironment::runTool with fake tools, and checks the
 * result blocks, the emitted events, the approver's questions and the inputs that reached the
 * tools. Turn holds the registry, approver, stop source and event channel of one simulated turn;
 * its environment() hands them to the code under test. The describe overloads flatten events and
 * results to strings, so whole sequences compare in one assertion. Tests that must act while calls
 * are in flight put runTools on a second thread. The loopGuard tests use hand-made results instead
 * and keep its two counters between calls.
 */
#include "OndrixCore/Agent/ToolExecution.h"
#include "tests/support/FakeTools.h"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

using namespace ondrix;
using ondrix::test::FakeTool;
using ondrix::test::FakeToolset;
using ondrix::test::RecordingApprover;

namespace {

// The id and the error flag are part of the text, for example "finished 3 error: Unknown tool:
// nope.". An event of another kind becomes "other", so it shows up in a compared sequence rather
// than vanishing.
std::string describe(const AgentEvent &event)
{
    switch (event.kind) {
    case AgentEvent::Kind::toolStarted:
        return "started " + event.id;
    case AgentEvent::Kind::toolFinished:
        return "finished " + event.id + (event.isError ? " error: " : ": ") + event.summary;
    default:
        return "other";
    }
}

// The text items and image markers of a result, the error flag first.
std::string describe(const ContentBlock &block)
{
    const auto *result = block.as<ContentBlock::ToolResult>();
    // A block of another kind gives a fixed text, so the comparison fails readably instead of
    // dereferencing null.
    if (!result)
        return "not a result";
    // A failed call "2" of the toolset "computer" with one text item gives "2 error: [Cancelled by
    // user.] @computer". Each item has its own brackets, so two short items can't pass for one
    // long one.
    std::string text = result->toolUseID + (result->isError ? " error:" : ":");
    for (const ToolResultContent &item : result->content)
        text += " [" + (item.kind == ToolResultContent::Kind::image ? "image" : item.text) + "]";
    if (result->toolset)
        text += " @" + *result->toolset;
    return text;
}

// Each test, or each case of a table, makes its own Turn, so questions, events and a requested
// stop don't carry over to the next.
struct Turn
{
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    // Says yes by default. Tests that need another answer replace the pointer before they call
    // environment(), which hands over the one set at that moment.
    std::shared_ptr<RecordingApprover> approver = std::make_shared<RecordingApprover>(true);
    std::stop_source stop;
    Channel<AgentEvent> events;

    // The first two sets hold names of tools or toolsets. The third holds call ids, not names: "1"
    // marks the call with id "1" as having had unreadable JSON input.
    ToolEnvironment environment(std::set<std::string> autoApprove = {},
                                std::set<std::string> excluded = {},
                                std::set<std::string> invalid = {})
    {
        // Only the stop token is filled in, so any approved risk a tool later sees in its context
        // was put there by the execution code.
        ToolContext context;
        context.stop = stop.get_token();
        return ToolEnvironment{
            registry,           approver, std::move(autoApprove), std::move(excluded),
            std::move(invalid), context,  events.sender()};
    }

    // Every event emitted so far, once the turn is over.
    std::vector<std::string> drain()
    {
        // Closing comes first: next() then hands out what is queued and ends the loop with an
        // empty optional, where an open channel would leave it waiting for more.
        events.finish();
        std::vector<std::string> result;
        while (std::optional<AgentEvent> event = events.next())
            result.push_back(describe(*event));
        return result;
    }
};

std::vector<std::string> describe(const std::vector<ContentBlock> &results)
{
    std::vector<std::string> lines;
    for (const ContentBlock &block : results)
        lines.push_back(describe(block));
    return lines;
}

// Without a toolset name, the owner of a member action has to be found from the call name alone,
// as ToolRegistry::toolset does.
ToolCall call(std::string id, std::string name, JSONValue input = JSONValue::object({}),
              std::optional<std::string> toolset = std::nullopt)
{
    return ToolCall{std::move(id), std::move(name), std::move(input), std::move(toolset)};
}

} // namespace

// The first call can't end until the second has ended, so running them one after the other would
// never finish. That makes reaching the assertions the proof that they overlap.
TEST(ToolExecution, PlainCallsRunTogetherAndResultsComeBackInCallOrder)
{
    Turn turn;
    std::latch secondFinishedSeen(1);
    turn.registry->registerTool(std::make_shared<FakeTool>(
        "slow", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            secondFinishedSeen.wait(); // finishes only after the quick call has
            return ToolOutput::text("slow result");
        }));
    turn.registry->registerTool(std::make_shared<FakeTool>("quick", ToolRisk::readOnly));

    const ToolEnvironment environment = turn.environment();
    std::vector<ContentBlock> results;
    // runTools returns only with the results, while this thread has to read events and open the
    // latch in the meantime, hence the second thread.
    std::jthread runner([&] {
        results = runTools({call("a", "slow"), call("b", "quick")}, environment);
    });

    std::vector<std::string> seen;
    // Two calls give four events: a start and a finish each.
    while (seen.size() < 4) {
        std::optional<AgentEvent> event = turn.events.next();
        ASSERT_TRUE(event);
        seen.push_back(describe(*event));
        // The latch opens only once the finish of "b" has been read from the channel, so the
        // finish of "a" can only come after it.
        if (seen.back() == "finished b: quick done")
            secondFinishedSeen.count_down();
    }
    // The runner writes results, so they may be read only after the join.
    runner.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"started a", "started b", "finished b: quick done",
                                              "finished a: slow result"}));
    // The events end with "a", yet its result comes first: results follow the order of the calls,
    // not of completion.
    EXPECT_EQ(describe(results), (std::vector<std::string>{"a: [slow result]", "b: [quick done]"}));
}

// Every call stays inside the tool until its id is released, so the test decides which call ends
// when and can name the exact next event.
TEST(ToolExecution, AtMostEightPlainCallsRunAtOnceAndEachOfTheRestStartsAsOneEnds)
{
    Turn turn;
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> released; // Guarded by mutex: calls allowed to finish.
    int running = 0;                // Guarded by mutex.
    int most = 0;                   // Guarded by mutex.
    turn.registry->registerTool(std::make_shared<FakeTool>(
        "gated", ToolRisk::readOnly, [&](const JSONValue &input, const ToolContext &) {
            const std::string id = input.string("id").value_or("?");
            std::unique_lock lock(mutex);
            // Counted before the wait and under the mutex, so most records how many calls were
            // inside the tool together.
            most = std::max(most, ++running);
            // Waiting gives up the mutex, which lets further calls enter and be counted. The
            // predicate looks for the call's own id, so a wake-up meant for another call puts this
            // one back to sleep.
            changed.wait(lock, [&] { return released.contains(id); });
            --running;
            return ToolOutput::text("done " + id);
        }));
    const auto release = [&](const std::string &id) {
        {
            std::lock_guard lock(mutex);
            released.insert(id);
        }
        // All waiting calls share one condition variable. Waking just one could pick a call whose
        // id isn't released, and the released one would sleep on.
        changed.notify_all();
    };
    // A closed channel gives "end", which fails the comparison instead of reading an empty
    // optional.
    const auto next = [&] {
        std::optional<AgentEvent> event = turn.events.next();
        return event ? describe(*event) : std::string("end");
    };

    std::vector<ToolCall> calls;
    std::vector<std::string> expectedResults;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "c" + std::to_string(i);
        // The tool callback receives the input but not the call, so the id travels in the input
        // too.
        calls.push_back(call(id, "gated", JSONValue::object({{"id", id}})));
        expectedResults.push_back(id + ": [done " + id + "]");
    }
    const ToolEnvironment environment = turn.environment();
    std::vector<ContentBlock> results;
    std::jthread runner([&] { results = runTools(calls, environment); });

    // Eight start, in call order; the other four wait.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(next(), "started c" + std::to_string(i));
    // Each call that ends lets exactly one waiting call start, the next in call order.
    for (int i = 0; i < 4; ++i) {
        // Releasing c0 must give "finished c0: done c0" and then "started c8"; the last round
        // releases c3 and starts c11. The other running calls are still held, so no other event
        // can come between.
        const std::string id = "c" + std::to_string(i);
        release(id);
        EXPECT_EQ(next(), "finished " + id + ": done " + id);
        EXPECT_EQ(next(), "started c" + std::to_string(i + 8));
    }
    // c4 to c11 are still held at this point. Releasing c0 to c3 again changes nothing, as
    // released is a set.
    for (const ToolCall &gated : calls)
        release(gated.id);
    runner.join();
    EXPECT_EQ(describe(results), expectedResults);
    std::lock_guard lock(mutex);
    // Checks both sides: more than eight would break the limit, fewer would mean that the calls
    // didn't overlap as far as they may.
    EXPECT_EQ(most, 8);
}

// Each row goes through runTool on a new Turn. Questions and runs together tell the outcomes
// apart: 0 and 0 for a refused call, 1 and 0 for a declined one, 1 and 1 for an approved one, 0
// and 1 for one that needs no approval.
TEST(ToolExecution, ChecksEachPlainCallBeforeItRuns)
{
    // The text given here must reappear after "Tool failed: " in both the result and the event
    // summary.
    struct Failure : Error
    {
        Failure() : Error("disk is full") {}
    };
    struct Case
    {
        const char *label;
        ToolCall call;
        // False in the rows that expect no question, so a call that was asked about after all
        // would be declined and the row would fail.
        bool approverAnswer;
        bool stopFirst;
        std::string result;  // describe() of the result block
        // Matches the result text except for an empty output: there the block says "(no output)"
        // while the summary stays empty.
        std::string summary; // of toolFinished
        size_t questions;    // how often the approver was asked
        size_t runs;         // how often the tool ran
    };
    const Case cases[] = {
        {"invalid input", call("1", "write"), true, false,
         "1 error: [The tool input was not valid JSON. Please retry with valid JSON arguments.]",
         "The tool input was not valid JSON. Please retry with valid JSON arguments.", 0, 0},
        {"excluded", call("2", "hidden"), true, false,
         "2 error: [Tool hidden is not available in this context.]",
         "Tool hidden is not available in this context.", 0, 0},
        {"unknown", call("3", "nope"), true, false, "3 error: [Unknown tool: nope.]",
         "Unknown tool: nope.", 0, 0},
        {"read-only is not asked", call("4", "read"), false, false, "4: [read done]", "read done",
         0, 1},
        {"auto-approved is not asked", call("5", "auto"), false, false, "5: [auto done]",
         "auto done", 0, 1},
        {"approved", call("6", "write"), true, false, "6: [write done]", "write done", 1, 1},
        {"declined", call("7", "write"), false, false, "7 error: [The user declined this action.]",
         "The user declined this action.", 1, 0},
        {"risk depends on the input", call("8", "mixed", JSONValue::object({{"mode", "read"}})),
         false, false, "8: [mixed done]", "mixed done", 0, 1},
        {"thrown error", call("9", "throws"), true, false, "9 error: [Tool failed: disk is full]",
         "Tool failed: disk is full", 0, 1},
        {"empty output", call("10", "silent", JSONValue::object({}), std::string("kit")), true,
         false, "10: [(no output)] @kit", "", 0, 1},
        {"stopped before running", call("11", "read"), true, true, "11 error: [Cancelled by user.]",
         "Cancelled by user.", 0, 0},
        {"stopped before asking", call("12", "write"), true, true, "12 error: [Cancelled by user.]",
         "Cancelled by user.", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Turn turn;
        turn.approver = std::make_shared<RecordingApprover>(c.approverAnswer);
        // The fake that the row calls, kept to count its runs. It stays null for the unknown tool
        // "nope".
        std::shared_ptr<FakeTool> tool;
        // "hidden" is registered like the others, so its row fails because of the exclusion and
        // not because the tool is unknown.
        for (auto [name, risk] :
             {std::pair{"write", ToolRisk::sideEffect}, std::pair{"hidden", ToolRisk::readOnly},
              std::pair{"read", ToolRisk::readOnly}, std::pair{"auto", ToolRisk::irreversible},
              std::pair{"mixed", ToolRisk::irreversible}}) {
            auto made = std::make_shared<FakeTool>(name, risk);
            // name is a const char pointer, so it is wrapped in a string to compare characters,
            // not addresses.
            if (std::string(name) == "mixed")
                made->riskForInput = [](const JSONValue &input) {
                    // A missing mode compares unequal to "read" and gives irreversible. The fixed
                    // risk of "mixed" is irreversible as well, so its row runs unasked only if the
                    // risk is taken from the input.
                    return input.string("mode") == "read" ? ToolRisk::readOnly
                                                          : ToolRisk::irreversible;
                };
            turn.registry->registerTool(made);
            if (name == c.call.name)
                tool = made;
        }
        // The return type is spelled out because a body that only throws would be deduced as
        // returning void.
        auto throws = std::make_shared<FakeTool>(
            "throws", ToolRisk::readOnly,
            [](const JSONValue &, const ToolContext &) -> ToolOutput { throw Failure(); });
        auto silent = std::make_shared<FakeTool>(
            "silent", ToolRisk::readOnly,
            [](const JSONValue &, const ToolContext &) { return ToolOutput{}; });
        turn.registry->registerTools({throws, silent});
        if (c.call.name == "throws")
            tool = throws;
        if (c.call.name == "silent")
            tool = silent;
        // Stopped before the call begins: neither the question nor the run may happen, although
        // the approver would say yes.
        if (c.stopFirst)
            turn.stop.request_stop();

        // In order: auto-approved names, excluded names, ids of calls with invalid input.
        const ToolEnvironment environment = turn.environment({"auto"}, {"hidden"}, {"1"});
        const ContentBlock result = environment.runTool(c.call);
        EXPECT_EQ(describe(result), c.result);
        // Exactly one event is expected. runTool reports the finish, while the "started" events
        // seen in the tests above appear when calls go through runTools.
        EXPECT_EQ(
            turn.drain(),
            (std::vector<std::string>{
                "finished " + c.call.id +
                (result.as<ContentBlock::ToolResult>()->isError ? " error: " : ": ") + c.summary}));
        EXPECT_EQ(turn.approver->questions().size(), c.questions);
        EXPECT_EQ(tool ? tool->inputs().size() : 0u, c.runs);
    }
}

// The tool is read-only by its fixed risk but irreversible for this input. A question has to be
// asked at all, and it has to carry the second value.
TEST(ToolExecution, ApproverIsAskedWithTheCallsOwnRisk)
{
    Turn turn;
    auto tool = std::make_shared<FakeTool>("mixed", ToolRisk::readOnly);
    tool->riskForInput = [](const JSONValue &) { return ToolRisk::irreversible; };
    turn.registry->registerTool(tool);
    const JSONValue input = JSONValue::object({{"path", "/tmp/x"}});
    turn.environment().runTool(call("1", "mixed", input));
    // Asserted rather than expected, because the lines below index the first question.
    ASSERT_EQ(turn.approver->questions().size(), 1u);
    EXPECT_EQ(turn.approver->questions()[0].toolName, "mixed");
    EXPECT_EQ(turn.approver->questions()[0].input, input);
    EXPECT_EQ(turn.approver->questions()[0].risk, ToolRisk::irreversible);
}

TEST(ToolExecution, TheApproverHearsTheToolsNoteWithTheQuestion)
{
    Turn turn;
    auto tool = std::make_shared<FakeTool>("noted", ToolRisk::sideEffect);
    tool->note = "Why it asks.";
    tool->riskForInput = [](const JSONValue &input) {
        // Without "reads" the optional is empty, which is not equal to true, so calls 1 and 3
        // count as side effects.
        return input.boolean("reads") == true ? ToolRisk::readOnly : ToolRisk::sideEffect;
    };
    turn.registry->registerTool(tool);
    turn.environment().runTool(call("1", "noted", JSONValue::object({})));
    turn.environment().runTool(call("2", "noted", JSONValue::object({{"reads", true}})));
    turn.environment({"noted"}).runTool(call("3", "noted", JSONValue::object({})));
    // Only the call that asked: a reading and an auto-approved call ask nothing.
    ASSERT_EQ(turn.approver->questions().size(), 1u);
    EXPECT_EQ(turn.approver->questions()[0].note, "Why it asks.");
    // All three ran: the first because the default approver says yes, the others without a
    // question.
    EXPECT_EQ(tool->inputs().size(), 3u);
}

TEST(ToolExecution, ACallRunsWithTheRiskItWasApprovedAt)
{
    Turn turn;
    // Starts empty, so the final comparison also fails if the tool never ran.
    std::optional<ToolRisk> seen;
    auto tool = std::make_shared<FakeTool>("mixed", ToolRisk::readOnly,
                                           [&](const JSONValue &, const ToolContext &context) {
                                               seen = context.approvedRisk;
                                               return ToolOutput::text("done");
                                           });
    tool->riskForInput = [](const JSONValue &) { return ToolRisk::sideEffect; };
    turn.registry->registerTool(tool);
    turn.environment().runTool(call("1", "mixed", JSONValue::object({})));
    EXPECT_EQ(seen, ToolRisk::sideEffect);
}

// Stopping must win over an approval that arrives afterwards: the call ends as cancelled and
// neither fake runs.
TEST(ToolExecution, StopWhileTheApproverAsksCancelsTheCallEvenIfItSaysYesLate)
{
    // A plain tool, and a member action of a toolset, each asked about while the run stops.
    const std::pair<ToolCall, std::string> cases[] = {
        {call("1", "write"), "1 error: [Cancelled by user.]"},
        {call("2", "left_click"), "2 error: [Cancelled by user.] @computer"},
    };
    for (const auto &[asked, expected] : cases) {
        SCOPED_TRACE(asked.name);
        Turn turn;
        // Answers yes, but only once the run has been stopped.
        turn.approver = std::make_shared<RecordingApprover>(true, true);
        auto tool = std::make_shared<FakeTool>("write", ToolRisk::sideEffect);
        turn.registry->registerTool(tool);
        // The arguments are the toolset's name, its members and those of them that are read-only.
        // left_click isn't read-only here, so it has to be asked about.
        auto computer = std::make_shared<FakeToolset>(
            "computer", std::set<std::string>{"left_click"}, std::set<std::string>{});
        turn.registry->registerToolset(computer);

        const ToolEnvironment environment = turn.environment();
        std::vector<ContentBlock> results;
        std::jthread runner([&] { results = runTools({asked}, environment); });
        // Waits until the question is open. Stopping earlier could end the call before it asks,
        // which is a different case.
        turn.approver->reached().wait();
        turn.stop.request_stop();
        runner.join();

        // The call named no toolset, yet the member's result carries "@computer", so the owner was
        // found from the member name.
        EXPECT_EQ(describe(results), (std::vector<std::string>{expected}));
        EXPECT_TRUE(tool->inputs().empty());
        EXPECT_TRUE(computer->ran().empty());
    }
}

TEST(ToolExecution, MemberActionsAskUnderTheToolsetName)
{
    // A new toolset for each block, so that ran() starts empty.
    auto makeComputer = [] {
        return std::make_shared<FakeToolset>("computer",
                                             std::set<std::string>{"left_click", "screenshot"},
                                             std::set<std::string>{"screenshot"});
    };
    const JSONValue input = JSONValue::object({{"coordinate", JSONValue::array({3, 4})}});

    // Declined: the approver saw the toolset's name, risk and the member with its input.
    {
        Turn turn;
        turn.approver = std::make_shared<RecordingApprover>(false);
        auto computer = makeComputer();
        turn.registry->registerToolset(computer);
        const auto results = runTools({call("1", "left_click", input)}, turn.environment());
        EXPECT_EQ(
            describe(results),
            (std::vector<std::string>{
                "1 error: [The user declined to let Ondrix control the computer.] @computer"}));
        ASSERT_EQ(turn.approver->questions().size(), 1u);
        EXPECT_EQ(turn.approver->questions()[0].toolName, "computer");
        // The approver sees one input object that wraps the member name as "action" and the call's
        // own input as "input".
        EXPECT_EQ(turn.approver->questions()[0].input,
                  JSONValue::object({{"action", "left_click"}, {"input", input}}));
        EXPECT_EQ(turn.approver->questions()[0].risk, ToolRisk::sideEffect);
        EXPECT_TRUE(computer->ran().empty());
    }
    // Read-only members and an auto-approved toolset run without asking; an excluded one never.
    {
        Turn turn;
        turn.approver = std::make_shared<RecordingApprover>(false);
        turn.registry->registerToolset(makeComputer());
        // This approver says no, so the test relies on it not being consulted at all.
        runTools({call("1", "screenshot")}, turn.environment());
        // Auto-approval goes by the toolset's name, not by the member "left_click".
        runTools({call("2", "left_click", input)}, turn.environment({"computer"}));
        EXPECT_TRUE(turn.approver->questions().empty());
        // screenshot is read-only and would run unasked, so only the exclusion can refuse it.
        const auto excluded =
            runTools({call("3", "screenshot")}, turn.environment({}, {"computer"}));
        EXPECT_EQ(describe(excluded),
                  (std::vector<std::string>{
                      "3 error: [Controlling the computer isn't available in this context.] "
                      "@computer"}));
    }
    // A stopped turn runs no further member.
    {
        Turn turn;
        auto computer = makeComputer();
        turn.registry->registerToolset(computer);
        // A read-only member needs no approval, which leaves the stop as the only reason for the
        // cancelled result.
        turn.stop.request_stop();
        const auto results = runTools({call("1", "screenshot")}, turn.environment());
        EXPECT_EQ(describe(results),
                  (std::vector<std::string>{"1 error: [Cancelled by user.] @computer"}));
        EXPECT_TRUE(computer->ran().empty());
    }
}

TEST(ToolExecution, SummaryJoinsItemsAndCutsAtWholeCharacters)
{
    // Items are joined by one space, and an image appears as a marker without its data.
    EXPECT_EQ(ToolEnvironment::summary({ToolResultContent::makeText("a"),
                                        ToolResultContent::makeImage("AAAA", "image/png"),
                                        ToolResultContent::makeText("b")}),
              "a [image] b");
    EXPECT_EQ(ToolEnvironment::summary({}), "");
    std::string flags;
    // 400 flags make 3200 bytes. The expected cut keeps 300 whole flags, or 2400 bytes, with
    // nothing appended. Counting bytes would stop at 300, in the middle of the 38th flag; counting
    // code points, two per flag, would keep only 150.
    for (int i = 0; i < 400; ++i)
        flags += "🇩🇪"; // one character of eight bytes
    const std::string cut = ToolEnvironment::summary({ToolResultContent::makeText(flags)});
    EXPECT_EQ(cut, flags.substr(0, 300 * 8));
}

TEST(LoopGuard, StopsOnTheThirdIdenticalFailureWhateverTheKeyOrder)
{
    // Both counters belong to the caller and go in by reference, so they carry the history from
    // one loopGuard call to the next.
    std::map<std::string, int64_t> repeated;
    int64_t failingTurns = 0;
    const auto failed = [](const std::string &id) {
        return ContentBlock::toolResult(id, {ToolResultContent::makeText("no")}, true);
    };
    const auto succeeded = [](const std::string &id) {
        return ContentBlock::toolResult(id, {ToolResultContent::makeText("ok")}, false);
    };
    // One object written in two key orders. The calls alternate between them, so three failures
    // add up only if the order is ignored.
    const JSONValue ab = JSONValue::parse(R"({"a":1,"b":2})");
    const JSONValue ba = JSONValue::parse(R"({"b":2,"a":1})");

    EXPECT_FALSE(loopGuard({call("1", "bash", ab)}, {failed("1")}, repeated, failingTurns));
    EXPECT_FALSE(loopGuard({call("2", "bash", ba)}, {failed("2")}, repeated, failingTurns));
    // A success with that input starts the count again.
    EXPECT_FALSE(loopGuard({call("3", "bash", ab)}, {succeeded("3")}, repeated, failingTurns));
    EXPECT_EQ(failingTurns, 0);
    EXPECT_FALSE(loopGuard({call("4", "bash", ba)}, {failed("4")}, repeated, failingTurns));
    EXPECT_FALSE(loopGuard({call("5", "bash", ab)}, {failed("5")}, repeated, failingTurns));
    // Calls 4, 5 and 6 are the three failures since the success. Only three turns have failed in a
    // row by now, so the six-turn rule isn't what stops here. The wording is the label of "bash"
    // with a small first letter.
    EXPECT_EQ(loopGuard({call("6", "bash", ba)}, {failed("6")}, repeated, failingTurns),
              "Stopped: running a command failed 3 times in a row with the same input. Try "
              "rephrasing the request or a more capable model.");
}

TEST(LoopGuard, StopsAfterSixTurnsInARowWhereEverythingFailed)
{
    std::map<std::string, int64_t> repeated;
    int64_t failingTurns = 0;
    // Builds a turn of two calls whose inputs differ by key and by number. No input repeats, so
    // the rule on identical failures stays out of the way.
    const auto turn = [&](int number, bool oneSucceeds) {
        const std::string id = std::to_string(number);
        std::vector<ToolCall> calls{
            call(id, "web_fetch", JSONValue::object({{"n", number}})),
            call(id + "b", "web_fetch", JSONValue::object({{"m", number}}))};
        // oneSucceeds changes only the second result; the first fails in every turn.
        std::vector<ContentBlock> results{
            ContentBlock::toolResult(id, {ToolResultContent::makeText("x")}, true),
            ContentBlock::toolResult(id + "b", {ToolResultContent::makeText("x")}, !oneSucceeds)};
        return loopGuard(calls, results, repeated, failingTurns);
    };
    for (int number = 1; number <= 5; ++number)
        EXPECT_FALSE(turn(number, false));
    EXPECT_FALSE(turn(6, true)); // one success resets the count
    EXPECT_EQ(failingTurns, 0);
    // Turns 7 to 11 bring the count back to five, one short of stopping; turn 12 makes it six.
    for (int number = 7; number <= 11; ++number)
        EXPECT_FALSE(turn(number, false));
    EXPECT_EQ(turn(12, false), "Stopped after 6 steps in a row where every action failed.");

    // A turn without calls resets the count too.
    failingTurns = 5;
    // With the count at five, an empty turn taken for a failed one would reach six and stop.
    EXPECT_FALSE(loopGuard({}, {}, repeated, failingTurns));
    EXPECT_EQ(failingTurns, 0);
}
