/*
 * Pins the behaviour that the rest of the agent code relies on in its small value types: names,
 * presets, arithmetic, defaults, equality and JSON form. The tests build values by hand and
 * compare them whole, so a changed field order, default or key name shows up here first. No test
 * depends on another or on a running session. The JSON tests go both ways, from value to exact
 * text and back, and then feed in spoiled documents that must raise DecodingError.
 */
#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/AgentRunning.h"
#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Agent/AgentToolset.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Values/AgentConfiguration.h"
#include "OndrixCore/Values/Effort.h"
#include "OndrixCore/Values/ToolOutput.h"
#include "OndrixCore/Values/Usage.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace ondrix;

// kAllEfforts supplies the order and toString the spelling; each name then goes back through
// effortFromString, so the two functions must stay inverses of each other.
TEST(Effort, ListsFiveLevelsInOrderAndReadsOnlyExactNames)
{
    std::vector<std::string> names;
    for (Effort effort : kAllEfforts)
        names.push_back(toString(effort));
    EXPECT_EQ(names, (std::vector<std::string>{"low", "medium", "high", "xhigh", "max"}));
    for (const std::string &name : names)
        EXPECT_EQ(toString(*effortFromString(name)), name);
    // A different case, a leading space and an unknown word are all refused: the reader neither
    // trims nor folds case.
    for (const char *bad : {"Medium", "", "HIGH", " low", "extra"})
        EXPECT_FALSE(effortFromString(bad)) << bad;
}

TEST(ToolRisk, ReadsOnlyExactNames)
{
    EXPECT_EQ(toolRiskFromString("readOnly"), ToolRisk::readOnly);
    EXPECT_EQ(toolRiskFromString("sideEffect"), ToolRisk::sideEffect);
    EXPECT_EQ(toolRiskFromString("irreversible"), ToolRisk::irreversible);
    // One letter's case separates this from the accepted "readOnly".
    EXPECT_FALSE(toolRiskFromString("readonly"));
    EXPECT_FALSE(toolRiskFromString(""));
}

TEST(AgentConfiguration, PresetsHoldTheirLimits)
{
    const AgentConfiguration companion = AgentConfiguration::companion();
    // The values are positional: model, effort, token limit, web search, iteration limit. Swapping
    // the two integer fields would still compile, but would fail here.
    EXPECT_EQ(companion, (AgentConfiguration{"claude-opus-5", Effort::medium, 16000, true, 25}));
    const AgentConfiguration background = AgentConfiguration::background();
    EXPECT_EQ(background, (AgentConfiguration{"claude-opus-5", Effort::high, 64000, true, 60}));
    EXPECT_NE(companion, background);
    // Unequal values may share a hash in general. These two presets agree on model and web search,
    // so the check fails if the hash leaves out effort, maxTokens and maxIterations together.
    EXPECT_NE(std::hash<AgentConfiguration>()(companion),
              std::hash<AgentConfiguration>()(background));
}

TEST(Usage, AddsFieldByField)
{
    // Each slot has its own digit, so a sum that mixed up two fields would show: 1 + 10 gives 11,
    // 2 + 20 gives 22, and so on.
    const Usage sum = Usage{1, 2, 3, 4} + Usage{10, 20, 30, 40};
    EXPECT_EQ(sum, (Usage{11, 22, 33, 44}));
    EXPECT_EQ(Usage{}, (Usage{0, 0, 0, 0}));
}

TEST(Usage, SumSaturatesInsteadOfOverflowing)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // Signed overflow is undefined in C++, so the sum must clamp. The maximum plus 1 stays at the
    // maximum with the operands in either order, the minimum plus -1 stays at the minimum, and 0 +
    // 5 still gives 5.
    const Usage sum = Usage{kMax, 1, kMin, 0} + Usage{1, kMax, -1, 5};
    EXPECT_EQ(sum, (Usage{kMax, kMax, kMin, 5}));
}

namespace {

// Leaves riskFor and wireDefinition to the base class, so that the test below sees their defaults.
// Its risk is irreversible, which means a default that answered with a milder constant would be
// noticed.
class PlainTool final : public AgentTool
{
public:
    std::string name() const override { return "plain"; }
    std::string description() const override { return "A tool with the default behaviour."; }
    JSONValue inputSchema() const override { return {}; }
    ToolRisk risk() const override { return ToolRisk::irreversible; }
    ToolOutput run(const JSONValue &, const ToolContext &) override
    {
        return ToolOutput::text("ok");
    }
};

} // namespace

TEST(AgentTool, DefaultsReportGeneralRiskAndNoWireDefinition)
{
    PlainTool tool;
    // The default answer is the tool's general risk whatever the input: a null value and a command
    // string get the same one.
    EXPECT_EQ(tool.riskFor(JSONValue()), ToolRisk::irreversible);
    EXPECT_EQ(tool.riskFor(JSONValue(std::string("rm -rf /"))), ToolRisk::irreversible);
    EXPECT_FALSE(tool.wireDefinition());
}

TEST(ToolOutput, TextGivesOneTextItem)
{
    const ToolOutput output = ToolOutput::text("done");
    // ASSERT rather than EXPECT, because the next lines index content[0] and must not run on an
    // empty vector.
    ASSERT_EQ(output.content.size(), 1u);
    EXPECT_EQ(output.content[0].kind, ToolResultContent::Kind::text);
    EXPECT_EQ(output.content[0].text, "done");
    EXPECT_FALSE(output.isError);
    // The second argument sets the error flag; the call above shows that it is false when left
    // out.
    EXPECT_TRUE(ToolOutput::text("failed", true).isError);
}

TEST(ToolResultContent, ComparesByKindAndEveryField)
{
    EXPECT_EQ(ToolResultContent::makeImage("AAA", "image/png"),
              ToolResultContent::makeImage("AAA", "image/png"));
    // The image data is the same and only the media type differs, so equality has to look at both.
    EXPECT_NE(ToolResultContent::makeImage("AAA", "image/png"),
              ToolResultContent::makeImage("AAA", "image/jpeg"));
    // A text item and an image item must differ by their kind.
    EXPECT_NE(ToolResultContent::makeText(""), ToolResultContent::makeImage("", ""));
}

// Three risks times two contexts make six combinations, and both approvers are asked in each. The
// answer must depend on the constructor argument alone, not on the tool name, the risk or whether
// the call comes from a background task.
TEST(AutoApprover, AnswersEveryRequestWithItsSetting)
{
    AutoApprover refuse(false);
    AutoApprover allow(true);
    ToolContext background;
    background.taskID = UUID::random();
    background.isBackground = true;
    for (ToolRisk risk : {ToolRisk::readOnly, ToolRisk::sideEffect, ToolRisk::irreversible}) {
        for (const ToolContext &context : {ToolContext{}, background}) {
            EXPECT_FALSE(refuse.approve("bash", JSONValue(), risk, context));
            EXPECT_TRUE(allow.approve("apps_execute_tool", JSONValue(), risk, context));
        }
    }
}

TEST(AgentEvent, ConstructorsFillTheirFields)
{
    // id, name and summary are all strings, so two swapped arguments would compile; checking each
    // field by itself catches that.
    const AgentEvent finished = AgentEvent::toolFinished("toolu_1", "bash", true, "exit 1");
    EXPECT_EQ(finished.kind, AgentEvent::Kind::toolFinished);
    EXPECT_EQ(finished.id, "toolu_1");
    EXPECT_EQ(finished.name, "bash");
    EXPECT_TRUE(finished.isError);
    EXPECT_EQ(finished.summary, "exit 1");
    const AgentEvent turn = AgentEvent::turnCompleted("end_turn", Usage{1, 2, 3, 4});
    EXPECT_EQ(turn.kind, AgentEvent::Kind::turnCompleted);
    // The stop reason has no field of its own and travels in text.
    EXPECT_EQ(turn.text, "end_turn");
    EXPECT_EQ(turn.usage, (Usage{1, 2, 3, 4}));
    EXPECT_EQ(AgentEvent::finished("answer").text, "answer");
    EXPECT_EQ(AgentEvent::error("Stopped").kind, AgentEvent::Kind::error);
}

TEST(AgentCoding, CompanionPresetWritesItsFiveKeys)
{
    // Compares the exact text: keys in alphabetical order, no spaces, effort as its name. A
    // renamed key fails here even if reading and writing still agree with each other.
    EXPECT_EQ(
        toJSON(AgentConfiguration::companion()).jsonString(),
        R"({"effort":"medium","enableWebSearch":true,"maxIterations":25,"maxTokens":16000,"model":"claude-opus-5"})");
    EXPECT_EQ(fromJSON<AgentConfiguration>(toJSON(AgentConfiguration::background())),
              AgentConfiguration::background());
    // A key that the type does not know is ignored, while a missing one is an error, as the next
    // test shows.
    const AgentConfiguration withExtraKey = fromJSON<AgentConfiguration>(JSONValue::parse(
        R"({"model":"m","effort":"max","maxTokens":1,"enableWebSearch":false,"maxIterations":2,"other":true})"));
    EXPECT_EQ(withExtraKey, (AgentConfiguration{"m", Effort::max, 1, false, 2}));
}

TEST(AgentCoding, RejectsIncompleteOrMistypedValues)
{
    // Each document is decoded inside a closure, so building the table throws nothing and the
    // exception appears only within EXPECT_THROW.
    struct Case
    {
        const char *name;
        std::function<void()> decode;
    };
    // The object cases each spoil an otherwise complete document in one place, so a failure points
    // at a single check.
    const Case cases[] = {
        {"configuration without maxIterations",
         [] {
             fromJSON<AgentConfiguration>(JSONValue::parse(
                 R"({"model":"m","effort":"low","maxTokens":1,"enableWebSearch":true})"));
         }},
        {"configuration with effort Medium",
         [] {
             fromJSON<AgentConfiguration>(JSONValue::parse(
                 R"({"model":"m","effort":"Medium","maxTokens":1,"enableWebSearch":true,"maxIterations":2})"));
         }},
        {"configuration with a string for maxTokens",
         [] {
             fromJSON<AgentConfiguration>(JSONValue::parse(
                 R"({"model":"m","effort":"low","maxTokens":"1","enableWebSearch":true,"maxIterations":2})"));
         }},
        {"configuration with 1 for enableWebSearch",
         [] {
             // A number does not stand in for a boolean, not even 1 for true.
             fromJSON<AgentConfiguration>(JSONValue::parse(
                 R"({"model":"m","effort":"low","maxTokens":1,"enableWebSearch":1,"maxIterations":2})"));
         }},
        {"usage without its fourth key",
         [] {
             fromJSON<Usage>(JSONValue::parse(
                 R"({"inputTokens":1,"outputTokens":2,"cacheReadInputTokens":3})"));
         }},
        {"usage with a fraction",
         [] {
             // 1.5 must be refused, not cut down to 1.
             fromJSON<Usage>(JSONValue::parse(
                 R"({"inputTokens":1.5,"outputTokens":2,"cacheReadInputTokens":3,"cacheCreationInputTokens":4})"));
         }},
        {"usage out of range",
         [] {
             // 1e300 is a whole number, so a check for fractions lets it pass. It lies far above
             // the int64_t maximum of about 9.2e18 and has to be caught by a range check.
             fromJSON<Usage>(JSONValue::parse(
                 R"({"inputTokens":1e300,"outputTokens":2,"cacheReadInputTokens":3,"cacheCreationInputTokens":4})"));
         }},
        {"effort as a number", [] { fromJSON<Effort>(JSONValue(1)); }},
        {"unknown risk", [] { fromJSON<ToolRisk>(JSONValue("ReadOnly")); }},
    };
    // Another exception type fails the case as surely as no exception does; the name tells which
    // case it was.
    for (const Case &c : cases)
        EXPECT_THROW(c.decode(), DecodingError) << c.name;
}

TEST(AgentCoding, UsageAndRiskRoundTrip)
{
    const Usage usage{1, 2, 3, 4};
    // The fourth field comes first in the text because the keys are sorted, not written in
    // declaration order.
    EXPECT_EQ(
        toJSON(usage).jsonString(),
        R"({"cacheCreationInputTokens":4,"cacheReadInputTokens":3,"inputTokens":1,"outputTokens":2})");
    EXPECT_EQ(fromJSON<Usage>(toJSON(usage)), usage);
    for (ToolRisk risk : {ToolRisk::readOnly, ToolRisk::sideEffect, ToolRisk::irreversible})
        EXPECT_EQ(fromJSON<ToolRisk>(toJSON(risk)), risk);
    EXPECT_EQ(toJSON(ToolRisk::sideEffect), JSONValue("sideEffect"));
    EXPECT_EQ(toJSON(Effort::xhigh), JSONValue("xhigh"));
}
