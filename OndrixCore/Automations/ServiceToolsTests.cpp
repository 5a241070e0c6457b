/*
 * Runs the four service tools against real stores in a temporary folder and a real task manager
 * whose runners finish at once, then checks both the text the model gets back and what was stored
 * or queued. The fixture wires the parts together: a tool call goes to the stores or the manager,
 * the manager asks the runner factory for a runner, and the factory records what it was given in a
 * channel that the test reads. Refusal tests also check that nothing was left behind, as a tool
 * may answer with an error after it has already changed something. Schedule parsing is tested
 * without the fixture because it needs no state, and the failed write builds its own stores on a
 * path that cannot be written.
 */
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Automations/ServiceTools.h"
#include "OndrixCore/Storage/SettingsStore.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ondrix {
namespace {

// What the task manager asked of the runner factory, in order.
struct FactoryCall
{
    // Compared with the settings' background configuration, to show which settings a queued task
    // runs with.
    AgentConfiguration configuration;
    std::optional<Date> coldEmailLastRun; // the built-in's lastRunAt when its runner was made
};

// A runner that answers at once with an empty final text.
class InstantRunner final : public AgentRunning
{
public:
    // Queues its one event and closes the channel before returning it, so whoever reads the events
    // never waits and a task can end without any timing in the test.
    Channel<AgentEvent> run(const std::string &, const std::vector<ToolResultContent> &,
                            const ToolContext &) override
    {
        Channel<AgentEvent> events;
        events.push(AgentEvent::finished("done"));
        events.finish();
        return events;
    }
    // Nothing to stop: the channel is already finished by the time run() returns.
    void cancel() override {}
};

// Gives each automation a fresh random id, so two with the same name stay separate entries. Inputs
// and schedule keep their defaults until a test sets them.
Automation makeAutomation(std::string name, std::string summary = {},
                          std::string promptTemplate = {})
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.summary = std::move(summary);
    automation.promptTemplate = std::move(promptTemplate);
    automation.createdAt = Date::now();
    return automation;
}

// Sets four fields and leaves the rest at their defaults, so comparing a whole stored input with
// one made here also checks that the tool left the other fields alone.
AutomationInput makeInput(std::string name, std::string label, bool required = false,
                          std::string defaultValue = {})
{
    AutomationInput input;
    input.name = std::move(name);
    input.label = std::move(label);
    input.required = required;
    input.defaultValue = std::move(defaultValue);
    return input;
}

// The order of the members matters. They are initialised from top to bottom, and the task
// manager's factory needs the channel's sender and the automation store, so both must be declared
// above it. The tools are made in the constructor's body, once everything they are given exists.
class ServiceToolsTest : public ::testing::Test
{
protected:
    ServiceToolsTest()
    {
        AppSettings initial;
        initial.model = "claude-sonnet-4-5";
        // Read back by the background task test to see that the background effort reaches the
        // runner's configuration.
        initial.backgroundEffort = Effort::low;
        initial.enableWebSearch = false;
        settings->update([&](AppSettings &value) { value = initial; });
        tools = ServiceTools::make(tasks, automations, settings);
    }

    // Finds the tool by name, so only the tests that index the list depend on its order. The
    // context has no task id, even for a background call: the background flag alone is what the
    // refusals are tested with.
    ToolOutput call(const std::string &name, const JSONValue &input, bool background = false)
    {
        for (const auto &tool : tools) {
            if (tool->name() == name)
                return tool->run(
                    input,
                    ToolContext{.taskID = std::nullopt, .isBackground = background, .stop = {}});
        }
        // ADD_FAILURE records the failure and carries on; FAIL and ASSERT return without a value
        // and so cannot be used in a function that returns one.
        ADD_FAILURE() << "no tool " << name;
        return {};
    }

    // Gives a marker text unless there is exactly one content item, so a wrong count shows up as a
    // failed comparison instead of an access past the end.
    static std::string text(const ToolOutput &output)
    {
        return output.content.size() == 1 ? output.content[0].text : "<not one item>";
    }

    // A missing automation fails the test but does not stop it: the caller goes on with a default
    // automation, so further failures after this one may be mere consequences.
    Automation storedNamed(const std::string &name) const
    {
        auto found = automations->findNamed(name);
        EXPECT_TRUE(found) << name;
        return found.value_or(Automation{});
    }

    // Declared first and so destroyed last, after the fixture has let go of the stores that keep
    // their files here.
    test::TempDir dir;
    std::shared_ptr<SettingsStore> settings =
        std::make_shared<SettingsStore>(dir / "settings.json");
    std::shared_ptr<AutomationStore> automations =
        std::make_shared<AutomationStore>(dir / "automations.json", Date::now());
    // Carries the factory's calls to the test. A channel rather than a plain vector, so the test
    // need not assume on which thread or when the manager calls the factory.
    Channel<FactoryCall> factoryCalls;
    // The factory captures its own sender and a shared hold on the store instead of the fixture,
    // so it does not depend on the fixture's members when it is called.
    std::shared_ptr<BackgroundTaskManager> tasks = std::make_shared<BackgroundTaskManager>(
        1, std::nullopt,
        [sender = factoryCalls.sender(),
         store = automations](const AgentConfiguration &config) -> std::shared_ptr<AgentRunning> {
            // Takes the snapshot while the runner is being made, which is what lets a test check
            // the order of marking and starting. The lookup is dereferenced unchecked, so a test
            // that removes the built-in automations must not start a task through this fixture.
            sender.push(
                FactoryCall{config, store->get(AutomationTemplates::coldEmailID())->lastRunAt});
            return std::make_shared<InstantRunner>();
        });
    std::vector<std::shared_ptr<AgentTool>> tools;
};

TEST(ServiceToolsSchedule, BoundsEveryNumberAndFillsDefaults)
{
    // Far beyond the range of int64_t. Converting such a double to an integer is undefined
    // behaviour in C++, so the parser has to bound the value first and convert it afterwards.
    const double huge = 1e300;
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        JSONValue input;
        std::optional<AutomationSchedule> expected;
    };
    // Three rules meet here. A number out of range moves to the nearest bound: hour 25 gives 23,
    // minute 75 gives 59, weekday 9 gives 7. A fraction is cut off: 90.9 minutes give 90, and hour
    // -0.5 gives 0. A value that is not a usable number, such as the text "90" or NaN, gives the
    // default instead of a bound, while infinity still counts as a number and is bounded. Only an
    // unknown, wrongly cased, missing or non-text kind rejects the whole schedule.
    const Case cases[] = {
        {JSONValue::object({{"kind", "interval"}, {"minutes", 2}}),
         AutomationSchedule::interval(5)},
        {JSONValue::object({{"kind", "interval"}}), AutomationSchedule::interval(60)},
        {JSONValue::object({{"kind", "interval"}, {"minutes", "90"}}),
         AutomationSchedule::interval(60)},
        {JSONValue::object({{"kind", "interval"}, {"minutes", 90.9}}),
         AutomationSchedule::interval(90)},
        {JSONValue::object({{"kind", "daily"}}), AutomationSchedule::daily(9, 0)},
        {JSONValue::object({{"kind", "daily"}, {"hour", 25}, {"minute", 75}}),
         AutomationSchedule::daily(23, 59)},
        {JSONValue::object({{"kind", "daily"}, {"hour", -0.5}, {"minute", -3}}),
         AutomationSchedule::daily(0, 0)},
        {JSONValue::object({{"kind", "weekly"}, {"weekday", 9}, {"hour", -3}, {"minute", 7.9}}),
         AutomationSchedule::weekly(7, 0, 7)},
        {JSONValue::object({{"kind", "weekly"}}), AutomationSchedule::weekly(2, 9, 0)},
        {JSONValue::object({{"kind", "weekly"}, {"weekday", 0}}),
         AutomationSchedule::weekly(1, 9, 0)},
        // Numbers far outside any integer type are bounded before they are converted.
        {JSONValue::object(
             {{"kind", "weekly"}, {"weekday", -huge}, {"hour", huge}, {"minute", huge}}),
         AutomationSchedule::weekly(1, 23, 59)},
        {JSONValue::object({{"kind", "daily"}, {"hour", infinity}, {"minute", -infinity}}),
         AutomationSchedule::daily(23, 0)},
        {JSONValue::object({{"kind", "daily"}, {"hour", std::nan("")}}),
         AutomationSchedule::daily(9, 0)},
        {JSONValue::object({{"kind", "interval"}, {"minutes", -huge}}),
         AutomationSchedule::interval(5)},
        {JSONValue::object({{"kind", "monthly"}}), std::nullopt},
        {JSONValue::object({{"kind", "Daily"}}), std::nullopt},
        {JSONValue::object({{"hour", 8}}), std::nullopt},
        {JSONValue::object({{"kind", 3}}), std::nullopt},
        {JSONValue("daily"), std::nullopt},
    };
    for (const Case &c : cases) {
        // Adds the input's JSON to any failure message, as the loop would otherwise not tell which
        // case failed.
        SCOPED_TRACE(c.input.jsonString());
        EXPECT_EQ(ServiceTools::parseSchedule(c.input), c.expected);
    }
    EXPECT_EQ(ServiceTools::parseSchedule(std::nullopt), std::nullopt);

    // An interval has a lower bound in the table but no small upper one: a huge value must stay
    // huge and positive instead of wrapping round. The check asks for more than 2^62 rather than
    // one exact limit.
    const auto longest =
        ServiceTools::parseSchedule(JSONValue::object({{"kind", "interval"}, {"minutes", huge}}));
    ASSERT_TRUE(longest);
    EXPECT_GT(longest->minutes, int64_t{1} << 62);
}

// Order is part of the contract, since the failed write test below picks create_automation as
// tools[3]. Of the four, only create_automation is rated as a side effect.
TEST_F(ServiceToolsTest, MakesTheFourToolsInOrderWithTheirRisks)
{
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0]->name(), "create_background_task");
    EXPECT_EQ(tools[1]->name(), "list_automations");
    EXPECT_EQ(tools[2]->name(), "run_automation");
    EXPECT_EQ(tools[3]->name(), "create_automation");
    EXPECT_EQ(tools[0]->risk(), ToolRisk::readOnly);
    EXPECT_EQ(tools[1]->risk(), ToolRisk::readOnly);
    EXPECT_EQ(tools[2]->risk(), ToolRisk::readOnly);
    EXPECT_EQ(tools[3]->risk(), ToolRisk::sideEffect);
    // Compares the serialised schema as text, with keys in alphabetical order. A tool without
    // parameters still states an empty "required" list.
    EXPECT_EQ(tools[1]->inputSchema().jsonString(),
              R"({"properties":{},"required":[],"type":"object"})");
    EXPECT_EQ(
        tools[2]->inputSchema().jsonString(),
        R"({"properties":{"name":{"description":"Automation name, e.g. 'Cold email writer'.","type":"string"},)"
        R"("values":{"additionalProperties":{"type":"string"},"description":"Input values keyed by input name.","type":"object"}},)"
        R"("required":["name"],"type":"object"})");
    // The value is copied within the one expression, so it stays valid even if the schema it was
    // found in is a temporary.
    const JSONValue schedule = *tools[3]->inputSchema().find("properties")->find("schedule");
    EXPECT_EQ(schedule.find("properties")->find("kind")->jsonString(),
              R"({"enum":["interval","daily","weekly"],"type":"string"})");
    EXPECT_EQ(*schedule.find("properties")->find("weekday")->string("description"),
              "1=Sunday … 7=Saturday for weekly.");
}

// Both tools that queue a task must refuse in the background, each with its own message, while
// listing and creating still work there.
TEST_F(ServiceToolsTest, BackgroundSessionsCannotQueueTasksButManageAutomations)
{
    // Title and instructions are both given, so the refusal can only come from the background
    // flag.
    const auto startTask =
        call("create_background_task",
             JSONValue::object({{"title", "T"}, {"instructions", "Do it"}}), true);
    EXPECT_TRUE(startTask.isError);
    EXPECT_EQ(text(startTask),
              "Background tasks can't start other background tasks. Do the work directly.");

    const auto run = call("run_automation", JSONValue::object({{"name", "Morning brief"}}), true);
    EXPECT_TRUE(run.isError);
    EXPECT_EQ(text(run), "Automations can't be started from a background task.");
    // A refused call must not leave a task in the manager's list either.
    EXPECT_TRUE(tasks->all().empty());

    EXPECT_FALSE(call("list_automations", JSONValue::object({}), true).isError);
    const auto created =
        call("create_automation", JSONValue::object({{"name", "Later"}, {"prompt_template", "Go"}}),
             true);
    EXPECT_FALSE(created.isError) << text(created);
    EXPECT_EQ(text(created), "Saved automation \"Later\".");
}

// A title of the wrong type counts as no title. The 7 is ignored and the title becomes the first
// 60 of the 100 characters of the instructions, while the prompt keeps all 100.
TEST_F(ServiceToolsTest, BackgroundTaskWithoutTitleIsNamedAfterItsInstructions)
{
    const std::string instructions(100, 'x');
    const auto output = call("create_background_task",
                             JSONValue::object({{"title", 7}, {"instructions", instructions}}));
    ASSERT_FALSE(output.isError) << text(output);
    EXPECT_EQ(text(output), "Started background task \"" + std::string(60, 'x') +
                                "\". The user will get a notification when it's done; tell them "
                                "briefly.");

    const auto all = tasks->all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->title, std::string(60, 'x'));
    EXPECT_EQ(all[0]->prompt, instructions);
    EXPECT_EQ(all[0]->origin, TaskOrigin::companion());
    // Reads the first recorded factory call. The pointer-like result is checked first because the
    // channel may end without a value.
    const auto made = factoryCalls.next();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->configuration, settings->current().backgroundConfiguration());
    EXPECT_EQ(made->configuration.effort, Effort::low);
}

// Absent, empty and non-text instructions get the same answer, and so does an input that is no
// object at all. The title in the first case does not stand in for instructions.
TEST_F(ServiceToolsTest, BackgroundTaskNeedsInstructions)
{
    for (const JSONValue &input :
         {JSONValue::object({{"title", "T"}}), JSONValue::object({{"instructions", ""}}),
          JSONValue::object({{"instructions", 5}}), JSONValue()}) {
        const auto output = call("create_background_task", input);
        EXPECT_TRUE(output.isError);
        EXPECT_EQ(text(output), "Missing instructions.");
    }
    EXPECT_TRUE(tasks->all().empty());
}

// The template takes text only, so each JSON value is converted first: 3 becomes "3", true becomes
// "true", null becomes empty text and an object becomes its compact JSON. The lookup also ignores
// case, as "echo" finds "Echo".
TEST_F(ServiceToolsTest, RunAutomationTurnsValuesIntoText)
{
    // The brackets around z make the empty value visible in the prompt. The automation declares no
    // inputs, so the empty value cannot cause a refusal.
    automations->upsert(makeAutomation("Echo", "", "n={{n}} b={{b}} z=[{{z}}] o={{o}}"),
                        Date::now());
    const auto output =
        call("run_automation",
             JSONValue::object(
                 {{"name", "echo"},
                  {"values", JSONValue::object({{"n", 3},
                                                {"b", true},
                                                {"z", nullptr},
                                                {"o", JSONValue::object({{"k", 1.5}})}})}}));
    ASSERT_FALSE(output.isError) << text(output);
    EXPECT_EQ(text(output),
              "Started \"Echo\" in the background. The user will be notified when it finishes.");
    const auto all = tasks->all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->prompt, R"(n=3 b=true z=[] o={"k":1.5})");
    EXPECT_EQ(all[0]->title, "Echo");
}

// Reading lastRunAt from the store after the call would only show that it was set at some point.
// The factory's snapshot shows that it was already set when the runner was made.
TEST_F(ServiceToolsTest, RunAutomationMarksTheRunBeforeQueueingUnderTheAutomationsOrigin)
{
    // Fetched before the run, to prove that the automation starts out as never run.
    const Automation coldEmail = storedNamed("Cold email writer");
    ASSERT_FALSE(coldEmail.lastRunAt);
    // Spaces around the name and differences in case do not matter. Both required inputs are
    // given, as the run would otherwise be refused.
    const auto output =
        call("run_automation",
             JSONValue::object({{"name", "  cold EMAIL writer "},
                                {"values", JSONValue::object({{"prospects", "Ada, CTO, Example"},
                                                              {"offer", "Faster builds"}})}}));
    ASSERT_FALSE(output.isError) << text(output);

    const auto made = factoryCalls.next();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->coldEmailLastRun) << "the run was marked before the task could start";
    EXPECT_EQ(made->configuration, settings->current().backgroundConfiguration());
    const auto all = tasks->all();
    ASSERT_EQ(all.size(), 1u);
    // The origin carries the stored name, not the spelling used in the call.
    EXPECT_EQ(all[0]->origin, TaskOrigin::automation(coldEmail.id, "Cold email writer"));
    EXPECT_NE(all[0]->prompt.find("Ada, CTO, Example"), std::string::npos);
}

// A refused run must have no effect: no task is queued, and an automation refused for missing
// inputs is not marked as run.
TEST_F(ServiceToolsTest, RunAutomationRefusals)
{
    const auto missing = call("run_automation", JSONValue::object({{"name", "Cold email writer"}}));
    EXPECT_TRUE(missing.isError);
    // The message lists the labels shown to users, not the input names "prospects" and "offer"
    // that the values are keyed by.
    EXPECT_EQ(text(missing), "Missing required input: Prospects, What you're offering");
    EXPECT_FALSE(storedNamed("Cold email writer").lastRunAt);

    // An unknown name, a name that is not text and a missing name all get the same answer, which
    // points the model to list_automations.
    for (const JSONValue &input : {JSONValue::object({{"name", "Nothing like it"}}),
                                   JSONValue::object({{"name", 4}}), JSONValue::object({})}) {
        const auto output = call("run_automation", input);
        EXPECT_TRUE(output.isError);
        EXPECT_EQ(text(output), "No automation with that name. Use list_automations.");
    }
    EXPECT_TRUE(tasks->all().empty());
}

// Declared inputs come first in their given order, followed by one input for each placeholder that
// no declaration covers. Here topic is declared and so not added again, while client_name and tone
// are added in template order.
TEST_F(ServiceToolsTest, CreateAutomationDerivesInputsFromPlaceholders)
{
    const auto output = call(
        "create_automation",
        JSONValue::object(
            {{"name", "Outreach"},
             {"summary", "Writes to clients."},
             {"prompt_template", "Write to {{client_name}} about {{topic}}. Extra {{ tone }}."},
             {"inputs",
              JSONValue::array({
                  JSONValue::object({{"name", "topic"}, {"label", "Topic"}, {"required", true}}),
                  JSONValue::object({{"name", "unused"}, {"required", "yes"}, {"default", "d"}}),
                  JSONValue::object({{"label", "No name"}}),
                  JSONValue("not an object"),
              })}}));
    ASSERT_FALSE(output.isError) << text(output);
    EXPECT_EQ(text(output), "Saved automation \"Outreach\".");

    const Automation stored = storedNamed("Outreach");
    // An input without a label uses its name as label, and "yes" is not a boolean, so unused stays
    // optional. The entry without a name and the one that is no object are dropped without failing
    // the call. Derived labels are built from the name: client_name becomes "Client Name".
    const std::vector<AutomationInput> expected = {
        makeInput("topic", "Topic", true),
        makeInput("unused", "unused", false, "d"),
        makeInput("client_name", "Client Name"),
        makeInput("tone", "Tone"),
    };
    EXPECT_EQ(stored.inputs, expected);
    EXPECT_EQ(stored.summary, "Writes to clients.");
    EXPECT_EQ(stored.icon, "wand.and.stars");
    // The model's call does not mention approval, so a new automation must ask for it by default.
    EXPECT_TRUE(stored.requiresApprovalForActions);
    EXPECT_TRUE(stored.isEnabled);
    EXPECT_FALSE(stored.isBuiltIn);
    EXPECT_FALSE(stored.schedule);
    // The anchor is set even though this automation has no schedule.
    EXPECT_TRUE(stored.scheduleAnchor);
    // New automations go to the end of the list.
    EXPECT_EQ(automations->all().back().id, stored.id);
}

// Names are not unique: saving the same input twice gives two automations. The empty template is
// accepted, as only a missing or non-text one is refused. The hour is 8 and the minute falls back
// to 0, hence "Daily at 08:00" in the answer.
TEST_F(ServiceToolsTest, CreateAutomationNamesItsScheduleAndAllowsDuplicates)
{
    const JSONValue input =
        JSONValue::object({{"name", "Digest"},
                           {"prompt_template", ""},
                           {"schedule", JSONValue::object({{"kind", "daily"}, {"hour", 8}})}});
    const auto first = call("create_automation", input);
    ASSERT_FALSE(first.isError) << text(first);
    EXPECT_EQ(text(first), "Saved automation \"Digest\" (Daily at 08:00).");
    EXPECT_FALSE(call("create_automation", input).isError);

    // Counted over the whole list because a lookup by name returns a single automation and would
    // hide the second.
    size_t digests = 0;
    for (const Automation &automation : automations->all())
        digests += automation.name == "Digest" ? 1 : 0;
    EXPECT_EQ(digests, 2u);
    EXPECT_EQ(storedNamed("Digest").schedule, AutomationSchedule::daily(8, 0));
}

// Either field missing, a name that is not text and an input that is no object are all refused
// with one message.
TEST_F(ServiceToolsTest, CreateAutomationNeedsNameAndTemplate)
{
    for (const JSONValue &input :
         {JSONValue::object({{"name", "A"}}), JSONValue::object({{"prompt_template", "B"}}),
          JSONValue::object({{"name", 1}, {"prompt_template", "B"}}), JSONValue("text")}) {
        const auto output = call("create_automation", input);
        EXPECT_TRUE(output.isError);
        EXPECT_EQ(text(output), "name and prompt_template are required.");
    }
    // A fresh store holds just the built-in automations, so an equal count means that nothing was
    // added.
    EXPECT_EQ(automations->all().size(), AutomationTemplates::builtIns().size());
}

// Stands apart from the fixture because its store needs a path that cannot be written.
TEST(ServiceToolsSaving, AFailedWriteIsReportedAndNothingIsStored)
{
    test::TempDir dir;
    // A regular file takes the place of the folder in the store's path. Saving beneath it fails
    // whatever rights the user has, which removing write permission would not ensure.
    test::writeFile(dir / "blocker", "a file where a folder should be");
    auto settings = std::make_shared<SettingsStore>(dir / "settings.json");
    auto automations =
        std::make_shared<AutomationStore>(dir / "blocker" / "automations.json", Date::now());
    auto tasks =
        std::make_shared<BackgroundTaskManager>(1, std::nullopt, [](const AgentConfiguration &) {
            return std::make_shared<InstantRunner>();
        });
    const auto tools = ServiceTools::make(tasks, automations, settings);

    // Called by position: create_automation is the fourth tool.
    const auto output = tools[3]->run(
        JSONValue::object({{"name", "Kept"}, {"prompt_template", "Go"}}), ToolContext{});
    EXPECT_TRUE(output.isError);
    ASSERT_EQ(output.content.size(), 1u);
    // rfind with position 0 matches only at the very start, so this checks the prefix. The next
    // check asks for some reason after it without fixing the wording.
    EXPECT_EQ(output.content[0].text.rfind("Couldn't save: ", 0), 0u) << output.content[0].text;
    EXPECT_GT(output.content[0].text.size(), std::string("Couldn't save: ").size());
    // The automation must be absent from the store in memory too, or the model would be told of a
    // failure while the automation stayed usable until a restart.
    EXPECT_FALSE(automations->findNamed("Kept"));
}

// Pins the exact text the model reads, including the answer for an empty list.
TEST_F(ServiceToolsTest, ListsAutomationsOneLinePerAutomation)
{
    // Walks the template list rather than the store's own, so removing entries does not disturb
    // the loop.
    for (const Automation &builtIn : AutomationTemplates::builtIns())
        automations->remove(builtIn.id);
    const auto empty = call("list_automations", JSONValue::object({}));
    EXPECT_FALSE(empty.isError);
    EXPECT_EQ(text(empty), "No automations.");

    // The only entry with a required input and the only paused one, so the star and the "(paused)"
    // mark must each appear on this line alone.
    Automation weekly = makeAutomation("Weekly report", "Sums up the week");
    weekly.inputs = {makeInput("team", "Team", true), makeInput("period", "Period")};
    weekly.schedule = AutomationSchedule::weekly(2, 9, 0);
    weekly.isEnabled = false;
    automations->upsert(weekly, Date::now());
    automations->upsert(makeAutomation("Bare", "Nothing to fill"), Date::now());
    Automation hourly = makeAutomation("Hourly", "Runs often");
    hourly.schedule = AutomationSchedule::interval(60);
    automations->upsert(hourly, Date::now());

    const auto listed = call("list_automations", JSONValue::object({}));
    EXPECT_FALSE(listed.isError);
    // Inputs appear by name, not label, because the model must use the names as keys for
    // run_automation. The required team gets a star and the optional period none. The dash and
    // schedule are left out for Bare, which has no schedule. Lines follow the order of saving, and
    // the legend ends the text without a line break.
    EXPECT_EQ(text(listed), "- Weekly report: Sums up the week Inputs: [team*, period] — "
                            "Mondays at 09:00 (paused)\n"
                            "- Bare: Nothing to fill Inputs: []\n"
                            "- Hourly: Runs often Inputs: [] — " +
                                AutomationSchedule::interval(60).displayString() +
                                "\n(* = required)");
}

} // namespace
} // namespace ondrix
