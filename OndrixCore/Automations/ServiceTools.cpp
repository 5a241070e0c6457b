/*
 * Builds the four agent tools through which a model starts background tasks and lists, runs or
 * creates automations. Each tool pairs a JSON schema, which tells the model what to send, with a
 * closure that reads the input again and supplies defaults for what is left out. Refusals and the
 * failures caught here go back as text the model can act on. The closures share the automation and
 * settings stores, but hold the task manager weakly and must lock it for each call. Schedules from
 * the model pass through parseSchedule, which brings numbers into range before an automation is
 * saved.
 */
#include "OndrixCore/Automations/ServiceTools.h"

#include "OndrixCore/Agent/ClosureTool.h"
#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Automations/TemplateRenderer.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/SettingsStore.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace ondrix::ServiceTools {

namespace {

// The model reads these descriptions when it chooses a tool, so their wording is behaviour. The
// demand for a self-contained instruction matters because the tool passes on only the title, the
// instructions, the origin and the configuration, and nothing of the conversation.
constexpr const char *kCreateBackgroundTaskDescription =
    "Start a long-running job in the background (deep research, lead lists, drafting many "
    "emails). Provide a complete, self-contained instruction: the background agent cannot see "
    "this conversation. The user is notified when it finishes.";
constexpr const char *kListAutomationsDescription =
    "List the user's automations (reusable workflows such as cold email writing or lead "
    "research) with their inputs and schedules.";
constexpr const char *kRunAutomationDescription =
    "Run an automation now in the background with the given input values. Collect required "
    "inputs from the user first.";
constexpr const char *kCreateAutomationDescription =
    "Save a new reusable automation. The prompt template may use {{input_name}} placeholders "
    "for inputs. Optionally schedule it (interval in minutes, daily or weekly).";

// The refusals are read by the model too, so this one also says how to go on.
constexpr const char *kBackgroundCannotQueue =
    "Background tasks can't start other background tasks. Do the work directly.";
constexpr const char *kMissingInstructions = "Missing instructions.";
constexpr const char *kAutomationsNotFromBackground =
    "Automations can't be started from a background task.";
// Names another tool, so it has to change together with the name that listAutomationsTool
// registers.
constexpr const char *kNoSuchAutomation = "No automation with that name. Use list_automations.";
constexpr const char *kNameAndTemplateRequired = "name and prompt_template are required.";
// Only reachable while the engine that owned the task manager is being torn down.
constexpr const char *kTasksUnavailable = "Background tasks aren't available right now.";

// The largest double that converts to int64_t without overflow (2^63 itself does not).
const double kMaxInt64AsDouble = std::nextafter(9223372036854775808.0, 0.0);

// A number given by the model, truncated toward zero and brought into [low, high] while it is
// still a double, so that the conversion can never leave the integer's range. Absent when the
// value is missing, not a number, or NaN.
std::optional<int64_t> boundedInteger(const JSONValue *value, double low, double high)
{
    if (!value)
        return std::nullopt;
    // NaN has to leave before the clamp: it compares false with both bounds, would come out
    // unchanged, and its conversion to an integer is undefined. Infinity needs no such check,
    // since the clamp turns it into a bound.
    const std::optional<double> number = value->doubleValue();
    if (!number || std::isnan(*number))
        return std::nullopt;
    // With bounds 0 and 23, 7.8 gives 7, -3.7 gives 0 and 1e300 gives 23. Callers must pass bounds
    // that fit int64_t themselves, which is what kMaxInt64AsDouble is for.
    return static_cast<int64_t>(std::clamp(std::trunc(*number), low, high));
}

// "client_name" -> "Client Name": underscores become spaces and every word gets an upper-case
// first character and lower-case rest.
std::string labelFromName(std::string_view name)
{
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string label;
    size_t position = 0;
    // Separators are copied one by one and never merged, so "client__name" becomes "Client", two
    // spaces and "Name". The second underscore shows up as an empty word, which adds nothing but
    // its separator.
    while (position < spaced.size()) {
        const size_t wordEnd = spaced.find_first_of(" \t\n\r", position);
        const size_t end = wordEnd == std::string::npos ? spaced.size() : wordEnd;
        const std::string_view word = std::string_view(spaced).substr(position, end - position);
        if (!word.empty()) {
            // The first character is cut as a grapheme, not a byte, so an accented letter or
            // another multi-byte character isn't split. Its size in bytes then says where the
            // lower-case rest begins.
            const std::string first = graphemePrefix(word, 1);
            label += uppercased(first) + lowercased(word.substr(first.size()));
        }
        // The last word ends at the end of the text and has no separator to copy. The step after
        // it puts the position one past the size, which ends the loop.
        if (end < spaced.size())
            label += spaced[end];
        position = end + 1;
    }
    return label;
}

JSONValue stringProp(const char *description)
{
    return JSONValue::prop("string", description);
}

// The schema asks for both fields, but the closure insists only on the instructions and starts a
// task without a title as well.
JSONValue createBackgroundTaskSchema()
{
    return JSONValue::schema(
        {
            {"title", stringProp("Short title shown in the task list (max ~6 words).")},
            {"instructions",
             stringProp("Complete instructions including all context from this conversation "
                        "that the task needs.")},
        },
        {"title", "instructions"});
}

// Values are declared as strings because they are filled into a text template. runValues still
// accepts other JSON types, so a number sent by the model doesn't fail the call.
JSONValue runAutomationSchema()
{
    return JSONValue::schema(
        {
            {"name", stringProp("Automation name, e.g. 'Cold email writer'.")},
            {"values", JSONValue::object({
                           {"type", "object"},
                           {"description", "Input values keyed by input name."},
                           {"additionalProperties", JSONValue::object({{"type", "string"}})},
                       })},
        },
        {"name"});
}

// The property names and the kinds listed here are the same strings that automationInputs,
// parseSchedule and the closure look up. Renaming one on this side alone makes the value count as
// absent, with a default or no schedule in its place.
JSONValue createAutomationSchema()
{
    // Only the name is required of an input. automationInputs fills the rest: the label falls back
    // to the name, required to false and the default to an empty string.
    const JSONValue inputItem = JSONValue::schema(
        {
            {"name", stringProp("Placeholder name used in the template.")},
            {"label", stringProp("Label shown to the user.")},
            {"required", JSONValue::prop("boolean", "Whether required.")},
            {"default", stringProp("Default value.")},
        },
        {"name"});
    const JSONValue schedule = JSONValue::schema(
        {
            {"kind", JSONValue::object({
                         {"type", "string"},
                         {"enum", JSONValue::array({"interval", "daily", "weekly"})},
                     })},
            {"minutes", JSONValue::prop("integer", "For interval.")},
            {"hour", JSONValue::prop("integer", "0-23 for daily/weekly.")},
            {"minute", JSONValue::prop("integer", "0-59 for daily/weekly.")},
            {"weekday", JSONValue::prop("integer", "1=Sunday … 7=Saturday for weekly.")},
        },
        {"kind"});
    return JSONValue::schema(
        {
            {"name", stringProp("Short name.")},
            {"summary", stringProp("One sentence describing what it does.")},
            {"prompt_template",
             stringProp("Complete instructions for the background agent, with {{placeholders}}.")},
            {"inputs", JSONValue::object({
                           {"type", "array"},
                           {"description", "Inputs the user fills in."},
                           {"items", inputItem},
                       })},
            {"schedule", schedule},
        },
        {"name", "prompt_template"});
}

// The values of run_automation: strings as they are, null as the empty string, anything else
// as its compact JSON text.
std::map<std::string, std::string> runValues(const JSONValue &input)
{
    std::map<std::string, std::string> values;
    // Missing values, or values that aren't an object, are no error here. The empty map goes on to
    // renderPrompt.
    const JSONValue *given = input.find("values");
    if (!given || !given->objectPointer())
        return values;
    // For example, true becomes the text "true". An explicit null still makes an entry, with empty
    // text, whereas a key the model left out makes none.
    for (const auto &[key, value] : *given->objectPointer()) {
        if (const std::string *text = value.stringPointer())
            values[key] = *text;
        else if (value.isNull())
            values[key] = "";
        else
            values[key] = value.jsonString(false);
    }
    return values;
}

// The inputs of create_automation: the well-formed elements of "inputs", then one optional
// input for every placeholder of the template that none of them fills.
std::vector<AutomationInput> automationInputs(const JSONValue &input, std::string_view templateText)
{
    std::vector<AutomationInput> inputs;
    if (const JSONValue *given = input.find("inputs"); given && given->arrayPointer()) {
        for (const JSONValue &element : *given->arrayPointer()) {
            // An element without a string name can't be matched to any placeholder, so it is
            // skipped and the others are kept in the order given.
            const std::optional<std::string> name = element.string("name");
            if (!name)
                continue;
            // Designated initializers must follow the order in which the struct declares its
            // fields, so a new field has to be put in at its declared place.
            inputs.push_back(AutomationInput{
                .name = *name,
                .label = element.string("label").value_or(*name),
                .placeholder = "",
                .required = element.boolean("required").value_or(false),
                .multiline = false,
                .defaultValue = element.string("default").value_or(""),
            });
        }
    }
    // Holds the names already covered. It is consulted for placeholders only, so two given inputs
    // with the same name both stay.
    std::set<std::string> named;
    for (const AutomationInput &given : inputs)
        named.insert(given.name);
    // With a given input "topic" and the placeholders topic and client_name, the result is "topic"
    // as given, then an optional "client_name" labelled "Client Name". Names are compared exactly,
    // so "Topic" would not cover the placeholder topic.
    for (const std::string &placeholder : TemplateRenderer::placeholders(templateText)) {
        if (named.contains(placeholder))
            continue;
        // Recorded at once, so a name that turned up again in the list would not add a second
        // input.
        named.insert(placeholder);
        inputs.push_back(AutomationInput{
            .name = placeholder,
            .label = labelFromName(placeholder),
            .placeholder = "",
            .required = false,
            .multiline = false,
            .defaultValue = "",
        });
    }
    return inputs;
}

// One line for the model, such as "- Outreach: Writes mail. Inputs: [client*, tone]". The star
// marks a required input and is explained by the legend that listAutomationsTool appends. The
// paused mark appears only with a schedule, so a disabled automation without one looks like an
// enabled one.
std::string listLine(const Automation &automation)
{
    std::string line = "- " + automation.name + ": " + automation.summary + " Inputs: [";
    for (size_t index = 0; index < automation.inputs.size(); ++index) {
        if (index > 0)
            line += ", ";
        line += automation.inputs[index].name;
        if (automation.inputs[index].required)
            line += "*";
    }
    line += "]";
    if (automation.schedule) {
        line += " — " + automation.schedule->displayString();
        if (!automation.isEnabled)
            line += " (paused)";
    }
    return line;
}

// The weak pointer keeps the tool from prolonging the manager's life. Each call locks it, and the
// shared pointer obtained that way holds the manager until the call returns.
std::shared_ptr<AgentTool> createBackgroundTaskTool(std::weak_ptr<BackgroundTaskManager> tasks,
                                                    std::shared_ptr<SettingsStore> settings)
{
    return std::make_shared<ClosureTool>(
        "create_background_task", kCreateBackgroundTaskDescription, createBackgroundTaskSchema(),
        ToolRisk::readOnly,
        [tasks = std::move(tasks), settings = std::move(settings)](
            const JSONValue &input, const ToolContext &context) -> ToolOutput {
            // Comes before any reading of the input, so a background agent gets this answer
            // whatever it sends, and tasks can't spawn further tasks through this tool.
            if (context.isBackground)
                return ToolOutput::text(kBackgroundCannotQueue, true);
            const std::optional<std::string> instructions = input.string("instructions");
            if (!instructions || instructions->empty())
                return ToolOutput::text(kMissingInstructions, true);
            const std::shared_ptr<BackgroundTaskManager> manager = tasks.lock();
            if (!manager)
                return ToolOutput::text(kTasksUnavailable, true);
            // Settings are read at each call and not when the tool is built, so a later change
            // applies to the next task without building the tools again.
            const AgentConfiguration configuration = settings->current().backgroundConfiguration();
            // A missing title is passed on as empty text. The reply quotes the title of the
            // returned record, not the one from the input.
            const std::string title = input.string("title").value_or("");
            const TaskSnapshot record =
                manager->start(title, *instructions, TaskOrigin::companion(), configuration);
            return ToolOutput::text("Started background task \"" + record->title +
                                    "\". The user will get a notification when it's done; "
                                    "tell them briefly.");
        });
}

std::shared_ptr<AgentTool> listAutomationsTool(std::shared_ptr<AutomationStore> automations)
{
    return std::make_shared<ClosureTool>(
        "list_automations", kListAutomationsDescription, JSONValue::schema({}, {}),
        ToolRisk::readOnly,
        [automations = std::move(automations)](const JSONValue &, const ToolContext &) {
            const std::vector<Automation> all = automations->all();
            // Returns early so that the legend about required inputs never stands alone below an
            // empty list.
            if (all.empty())
                return ToolOutput::text("No automations.");
            std::string text;
            for (const Automation &automation : all) {
                if (!text.empty())
                    text += "\n";
                text += listLine(automation);
            }
            text += "\n(* = required)";
            return ToolOutput::text(std::move(text));
        });
}

// The order of steps matters: find the automation, lock the manager, render the prompt, mark the
// run, then start it. Whatever can refuse the call comes before the mark, so a refused call leaves
// no trace of a run.
std::shared_ptr<AgentTool> runAutomationTool(std::shared_ptr<AutomationStore> automations,
                                             std::shared_ptr<SettingsStore> settings,
                                             std::weak_ptr<BackgroundTaskManager> tasks)
{
    return std::make_shared<ClosureTool>(
        "run_automation", kRunAutomationDescription, runAutomationSchema(), ToolRisk::readOnly,
        [automations = std::move(automations), settings = std::move(settings),
         tasks = std::move(tasks)](const JSONValue &input,
                                   const ToolContext &context) -> ToolOutput {
            if (context.isBackground)
                return ToolOutput::text(kAutomationsNotFromBackground, true);
            // A missing name and an unknown one get the same reply, because the remedy is the
            // same: look the name up in the list.
            const std::optional<std::string> name = input.string("name");
            const std::optional<Automation> automation =
                name ? automations->findNamed(*name) : std::nullopt;
            if (!automation)
                return ToolOutput::text(kNoSuchAutomation, true);
            const std::shared_ptr<BackgroundTaskManager> manager = tasks.lock();
            if (!manager)
                return ToolOutput::text(kTasksUnavailable, true);

            std::string prompt;
            // renderPrompt may throw, and whatever it throws becomes the reply. Nothing has been
            // marked or started by then, so the model can correct the values and call again.
            try {
                prompt = automation->renderPrompt(runValues(input));
            } catch (...) {
                return ToolOutput::text(describeCurrentException("Unknown error"), true);
            }
            try {
                automations->markRun(automation->id, Date::now());
            } catch (...) {
                // A mark the disk refuses is not kept; the run goes ahead all the same.
            }
            // The same background configuration as for create_background_task, read only once the
            // prompt is ready.
            const AgentConfiguration configuration = settings->current().backgroundConfiguration();
            // Never pre-approved: the model chose to start it, so its actions still ask.
            manager->start(automation->name, prompt,
                           TaskOrigin::automation(automation->id, automation->name), configuration);
            return ToolOutput::text("Started \"" + automation->name +
                                    "\" in the background. The user will be notified when it "
                                    "finishes.");
        });
}

std::shared_ptr<AgentTool> createAutomationTool(std::shared_ptr<AutomationStore> automations)
{
    return std::make_shared<ClosureTool>(
        "create_automation", kCreateAutomationDescription, createAutomationSchema(),
        ToolRisk::sideEffect,
        [automations = std::move(automations)](const JSONValue &input,
                                               const ToolContext &) -> ToolOutput {
            // Both must be present as strings. They are the only fields without a fallback; the
            // rest of the input may be absent or of the wrong type.
            const std::optional<std::string> name = input.string("name");
            const std::optional<std::string> templateText = input.string("prompt_template");
            if (!name || !templateText)
                return ToolOutput::text(kNameAndTemplateRequired, true);

            // An absent schedule stays nullopt and is saved as an automation to be run by hand.
            // One that parseSchedule can't use ends the same way and doesn't stop the save.
            std::optional<JSONValue> scheduleInput;
            if (const JSONValue *given = input.find("schedule"))
                scheduleInput = *given;
            const std::optional<AutomationSchedule> schedule = parseSchedule(scheduleInput);

            // With neither an anchor nor a last run, ScheduleMath::isDue counts from createdAt, so
            // the current date here keeps earlier slots from counting. A daily 08:00 automation
            // saved at 09:00 would first be due the next morning.
            const Automation automation{
                .id = UUID::random(),
                .name = *name,
                .summary = input.string("summary").value_or(""),
                .icon = "wand.and.stars",
                .promptTemplate = *templateText,
                .inputs = automationInputs(input, *templateText),
                .schedule = schedule,
                .scheduledValues = {},
                .requiresApprovalForActions = true,
                .isEnabled = true,
                .isBuiltIn = false,
                .lastRunAt = std::nullopt,
                .scheduleAnchor = std::nullopt,
                .createdAt = Date::now(),
            };
            // Only a save that returned normally reaches the success text below; a failed one is
            // reported with its reason.
            try {
                automations->upsert(automation, Date::now());
            } catch (const std::exception &error) {
                return ToolOutput::text(std::string("Couldn't save: ") + error.what(), true);
            }
            // The schedule is named only when one was kept, in the form it was stored after
            // clamping. From this the model can see that its 2 minutes became 5, or that the
            // schedule was dropped.
            std::string text = "Saved automation \"" + *name + "\"";
            if (schedule)
                text += " (" + schedule->displayString() + ")";
            text += ".";
            return ToolOutput::text(std::move(text));
        });
}

} // namespace

// The caller keeps ownership of the manager, since the tools receive it as a weak pointer; once it
// is gone, the tools that start work answer that tasks aren't available. Both stores are shared by
// the tools and must not be null, because the closures dereference them unchecked.
std::vector<std::shared_ptr<AgentTool>> make(const std::shared_ptr<BackgroundTaskManager> &tasks,
                                             std::shared_ptr<AutomationStore> automations,
                                             std::shared_ptr<SettingsStore> settings)
{
    return {
        createBackgroundTaskTool(tasks, settings),
        listAutomationsTool(automations),
        runAutomationTool(automations, settings, tasks),
        createAutomationTool(automations),
    };
}

// Gives nullopt for an absent value, a missing or non-string kind and an unknown kind. Otherwise
// numbers are corrected rather than refused: kind "weekly" with weekday 9 and hour 7.8 becomes
// weekday 7 at 07:00.
std::optional<AutomationSchedule> parseSchedule(const std::optional<JSONValue> &value)
{
    if (!value)
        return std::nullopt;
    const std::optional<std::string> kind = value->string("kind");
    if (!kind)
        return std::nullopt;

    // Negative hours become 0 and missing ones 9; the upper bounds of hour and minute belong
    // to daily and weekly, the only kinds that use them.
    const int64_t hour = boundedInteger(value->find("hour"), 0, 23).value_or(9);
    // A minute of 75 becomes 59 and doesn't carry into the hour; a missing one means the full
    // hour.
    const int64_t minute = boundedInteger(value->find("minute"), 0, 59).value_or(0);

    // A request for 2 minutes becomes 5, and a missing or non-numeric length means 60. The upper
    // bound only protects the conversion: 1e300 ends just below 2^63 minutes, too many to count in
    // seconds, so that schedule has no slot and is displayed as never running.
    if (*kind == "interval")
        return AutomationSchedule::interval(
            boundedInteger(value->find("minutes"), 5, kMaxInt64AsDouble).value_or(60));
    if (*kind == "daily")
        return AutomationSchedule::daily(hour, minute);
    // Without a weekday the slot falls on day 2, Monday, since days count from Sunday as 1. If
    // hour and minute are missing too, that means Monday at 09:00.
    if (*kind == "weekly")
        return AutomationSchedule::weekly(boundedInteger(value->find("weekday"), 1, 7).value_or(2),
                                          hour, minute);
    // Kinds are compared exactly, so "Daily" with a capital letter ends here as well.
    return std::nullopt;
}

} // namespace ondrix::ServiceTools
