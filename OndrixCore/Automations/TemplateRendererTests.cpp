/*
 * Pins down how templates are scanned and rendered, which of several values for an input wins, and
 * how schedules read as text. The renderer is tested directly first. The automation tests then go
 * through renderPrompt, which merges given, scheduled and default values before the template is
 * filled. The schedule tests need neither.
 */
#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/TemplateRenderer.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Uses the name as the label too. The fields are set by position, so a change to their order in
// AutomationInput would change what these values mean.
AutomationInput optionalInput(std::string name, std::string defaultValue = "")
{
    return AutomationInput{name, name, "", false, false, std::move(defaultValue)};
}

// The label is separate from the name here, because a refusal reports labels.
AutomationInput requiredInput(std::string name, std::string label, std::string defaultValue = "")
{
    return AutomationInput{std::move(name), std::move(label),       "", true,
                           false,           std::move(defaultValue)};
}

TEST(TemplateRenderer, ScansPlaceholdersAsSpecified)
{
    struct Case
    {
        const char *templateText;
        std::map<std::string, std::string> values;
        const char *expected;
    };
    // Tabs around a name are trimmed but a line break is not, so "\nname" is a different name
    // without a value and renders empty. An inserted "{{b}}" stays as it is, although b has a
    // value. An empty name is looked up like any other, so a value under the empty key is used.
    const Case cases[] = {
        {"Hi {{name}}!", {{"name", "Ada"}}, "Hi Ada!"},
        {"Hi {{ \tname\t }}!", {{"name", "Ada"}}, "Hi Ada!"},
        {"Hi {{\nname}}!", {{"name", "Ada"}}, "Hi !"},
        {"Hi {{name\n}}!", {{"name", "Ada"}}, "Hi !"},
        {"{{a}} and {{a}}", {{"a", "x"}}, "x and x"},
        {"{{Name}}", {{"name", "x"}}, ""},
        {"{{unknown}}.", {}, "."},
        {"{{a}} then {{b", {{"a", "1"}, {"b", "2"}}, "1 then {{b"},
        {"no braces at all", {}, "no braces at all"},
        {"{{a}}", {{"a", "{{b}}"}, {"b", "no"}}, "{{b}}"},
        {"[{{a}}]", {{"a", "  padded \n"}}, "[padded]"},
        {"{{}}", {{"", "empty"}}, "empty"},
        {"{{{a}}}", {{"{a", "x"}}, "x}"},
    };
    // No inputs are passed, so the check for required values cannot interfere.
    for (const auto &c : cases)
        EXPECT_EQ(TemplateRenderer::render(c.templateText, c.values, {}), c.expected)
            << c.templateText;
}

TEST(TemplateRenderer, ListsDistinctPlaceholdersInOrderOfFirstAppearance)
{
    // Repeated, empty and unclosed placeholders are all left out: of five openings only a and b
    // remain.
    EXPECT_EQ(TemplateRenderer::placeholders("{{a}} {{ b }} {{a}} {{}} {{c"),
              (std::vector<std::string>{"a", "b"}));
    // Only the space before the line break is trimmed; the break then stops the trimming and stays
    // in the name with what follows.
    EXPECT_EQ(TemplateRenderer::placeholders("{{x}} {{ \n y}}"),
              (std::vector<std::string>{"x", "\n y"}));
    EXPECT_TRUE(TemplateRenderer::placeholders("plain").empty());
}

// The template names first before second but the inputs are declared the other way round, so the
// expected order can only come from the inputs. One is absent and the other holds only white
// space; both count as missing. The optional input is absent too and is not reported.
TEST(TemplateRenderer, RefusesMissingRequiredInputsInInputOrder)
{
    const std::vector<AutomationInput> inputs = {
        requiredInput("second", "Second"),
        optionalInput("skip"),
        requiredInput("first", "First"),
        requiredInput("given", "Given"),
    };
    try {
        TemplateRenderer::render("{{first}} {{second}} {{given}}",
                                 {{"first", " \n\t"}, {"given", "yes"}}, inputs);
        // Reached only when render() returned without throwing.
        FAIL() << "expected a TemplateError";
    } catch (const TemplateError &error) {
        EXPECT_EQ(error.labels(), (std::vector<std::string>{"Second", "First"}));
        EXPECT_EQ(error.description(), "Missing required input: Second, First");
        EXPECT_EQ(error, TemplateError::missingInputs({"Second", "First"}));
    }
}

// The key extra belongs to no declared input, yet its scheduled value still fills the template.
TEST(AutomationRenderPrompt, GivenBeatsScheduledBeatsDefault)
{
    Automation automation;
    automation.promptTemplate = "[{{topic}}] [{{other}}] [{{extra}}]";
    automation.inputs = {requiredInput("topic", "Topic", "default topic"),
                         optionalInput("other", "other default")};
    automation.scheduledValues = {{"topic", "scheduled topic"}, {"extra", "free key"}};

    EXPECT_EQ(automation.renderPrompt({}), "[scheduled topic] [other default] [free key]");
    EXPECT_EQ(automation.renderPrompt({{"topic", " given "}}),
              "[given] [other default] [free key]");
    // A given value that is blank counts as not given, so it falls back to the scheduled value or
    // the default instead of blanking the prompt.
    EXPECT_EQ(automation.renderPrompt({{"topic", "  \n"}, {"other", ""}}),
              "[scheduled topic] [other default] [free key]");
}

// Scheduled values are tested for emptiness before trimming, unlike given ones: "" lets the
// default in, three spaces do not.
TEST(AutomationRenderPrompt, DefaultFillsOnlyMissingOrEmptyScheduledValues)
{
    Automation automation;
    automation.promptTemplate = "[{{a}}] [{{b}}]";
    automation.inputs = {optionalInput("a", "default a"), optionalInput("b", "default b")};
    automation.scheduledValues = {{"a", ""}, {"b", "   "}};
    // Spaces keep the default out and are then trimmed away when rendering.
    EXPECT_EQ(automation.renderPrompt({}), "[default a] []");
}

TEST(AutomationRenderPrompt, RequiredInputWithOnlySpacesIsMissing)
{
    Automation automation;
    automation.promptTemplate = "{{who}}";
    automation.inputs = {requiredInput("who", "Who")};
    automation.scheduledValues = {{"who", "   "}};
    // The blank given value is passed over, and the scheduled spaces are trimmed to nothing when
    // rendering, so the required input has no value.
    EXPECT_THROW(automation.renderPrompt({{"who", " "}}), TemplateError);
    automation.inputs[0].defaultValue = "fallback";
    // The default does not help yet, as the scheduled spaces still keep it out. Only clearing them
    // below lets it through.
    EXPECT_THROW(automation.renderPrompt({}), TemplateError);
    automation.scheduledValues.clear();
    EXPECT_EQ(automation.renderPrompt({{"who", " "}}), "fallback");
}

TEST(AutomationScheduleText, MatchesTheTable)
{
    struct Case
    {
        AutomationSchedule schedule;
        const char *text;
    };
    // An interval is shown in the largest unit that divides it evenly. 1500 minutes are 25 hours
    // but not whole days, so they stay in hours, while 2880 are exactly 2 days. One hour and one
    // day drop the number; one minute keeps it, plural included.
    const Case cases[] = {
        {AutomationSchedule::interval(1), "Every 1 minutes"},
        {AutomationSchedule::interval(90), "Every 90 minutes"},
        {AutomationSchedule::interval(60), "Every hour"},
        {AutomationSchedule::interval(120), "Every 2 hours"},
        {AutomationSchedule::interval(1500), "Every 25 hours"},
        {AutomationSchedule::interval(1440), "Every day"},
        {AutomationSchedule::interval(2880), "Every 2 days"},
        {AutomationSchedule::daily(8, 0), "Daily at 08:00"},
        {AutomationSchedule::weekly(2, 9, 30), "Mondays at 09:30"},
        {AutomationSchedule::weekly(1, 17, 5), "Sundays at 17:05"},
        {AutomationSchedule::weekly(7, 0, 0), "Saturdays at 00:00"},
        {AutomationSchedule::daily(23, 59), "Daily at 23:59"},
        // What the scheduler never runs says so, whatever its numbers.
        {AutomationSchedule::weekly(8, 17, 5), "Never (not a valid schedule)"},
        {AutomationSchedule::weekly(0, 30, 99), "Never (not a valid schedule)"},
        {AutomationSchedule::daily(24, 0), "Never (not a valid schedule)"},
        {AutomationSchedule::interval(-5), "Never (not a valid schedule)"},
        {AutomationSchedule::interval(0), "Never (not a valid schedule)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.schedule.displayString(), c.text) << c.text;
}

TEST(AutomationScheduleText, EqualityIsByKindAndItsValues)
{
    EXPECT_EQ(AutomationSchedule::daily(8, 0), AutomationSchedule::daily(8, 0));
    EXPECT_NE(AutomationSchedule::daily(8, 0), AutomationSchedule::daily(9, 0));
    // Hour and minute are the same on both sides, so the differing kind must be enough to make
    // them unequal.
    EXPECT_NE(AutomationSchedule::daily(8, 0), AutomationSchedule::weekly(0, 8, 0));
    EXPECT_NE(AutomationSchedule::interval(5), AutomationSchedule::interval(6));
}

} // namespace
} // namespace ondrix
