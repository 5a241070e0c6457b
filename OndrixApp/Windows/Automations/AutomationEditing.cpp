/*
 * Turns a stored schedule into the numbers the editor's controls hold and back again, and derives
 * an automation's inputs from its template. load() fills a ScheduleState and schedule() reads it
 * back; a schedule the controls cannot show travels between them untouched in `kept`. The input
 * list is built afresh from the old inputs and the placeholders found in the text, so a new draft
 * may start with a template and no inputs.
 */
#include "OndrixApp/Windows/Automations/AutomationEditing.h"

#include "OndrixApp/Windows/Automations/AutomationFormatting.h"
#include "OndrixCore/Automations/TemplateRenderer.h"

#include <algorithm>
#include <string>

namespace ondrix {

// Both ends of the range fit: intervals of 5 and 10080 minutes can be shown, while 10081 cannot
// even though it may be able to run. Daily and weekly schedules need only be able to run.
bool ScheduleState::fitsControls(const AutomationSchedule &schedule)
{
    if (!schedule.canRun())
        return false;
    return schedule.kind != AutomationSchedule::Kind::interval ||
           (schedule.minutes >= kMinimumInterval && schedule.minutes <= kMaximumInterval);
}

void ScheduleState::load(const std::optional<AutomationSchedule> &schedule)
{
    // Cleared first, as a state loaded a second time would otherwise go on returning the schedule
    // kept from the first.
    kept.reset();
    if (!schedule) {
        kind = ScheduleKind::none;
        return;
    }
    // Of a schedule the controls cannot show, the kind only: its numbers never reach them.
    const bool shown = fitsControls(*schedule);
    if (!shown)
        kept = schedule;
    switch (schedule->kind) {
    case AutomationSchedule::Kind::interval:
        kind = ScheduleKind::interval;
        if (shown)
            intervalMinutes = schedule->minutes;
        break;
    case AutomationSchedule::Kind::daily:
        kind = ScheduleKind::daily;
        if (shown) {
            hour = schedule->hour;
            minute = schedule->minute;
        }
        break;
    case AutomationSchedule::Kind::weekly:
        kind = ScheduleKind::weekly;
        if (shown) {
            weekday = schedule->weekday;
            hour = schedule->hour;
            minute = schedule->minute;
        }
        break;
    }
}

std::optional<AutomationSchedule> ScheduleState::schedule() const
{
    // Comes before the kind and numbers. After loading an interval of 0, intervalMinutes may still
    // be 60, and building from it would replace the stored schedule with one nobody chose.
    if (kept)
        return kept;
    switch (kind) {
    case ScheduleKind::interval:
        return AutomationSchedule::interval(intervalMinutes);
    case ScheduleKind::daily:
        return AutomationSchedule::daily(hour, minute);
    case ScheduleKind::weekly:
        return AutomationSchedule::weekly(weekday, hour, minute);
    case ScheduleKind::none:
        break;
    }
    return std::nullopt;
}

std::vector<AutomationInput> rebuiltInputs(const std::vector<AutomationInput> &inputs,
                                           std::string_view promptTemplate)
{
    const std::vector<std::string> names = TemplateRenderer::placeholders(promptTemplate);
    const auto named = [](const std::vector<AutomationInput> &list, const std::string &name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const AutomationInput &input) { return input.name == name; });
    };
    std::vector<AutomationInput> result;
    for (const AutomationInput &input : inputs) {
        // Walks the old inputs and not the names, which is what keeps their order and settings.
        if (std::find(names.begin(), names.end(), input.name) != names.end())
            result.push_back(input);
    }
    for (const std::string &name : names) {
        // Checks the growing result, so a name already kept or just added gets no second input.
        if (named(result, name))
            continue;
        result.push_back(AutomationInput{.name = name,
                                         .label = automationformat::inputLabel(name),
                                         .placeholder = {},
                                         .required = false,
                                         .multiline = false,
                                         .defaultValue = {}});
    }
    return result;
}

Automation newAutomationDraft(UUID id, Date now)
{
    Automation automation;
    automation.id = id;
    automation.name = "New automation";
    automation.summary = "Describe what it does";
    automation.icon = "wand.and.stars";
    automation.promptTemplate = "Describe the job step by step. Use {{input_name}} for values you "
                                "want to fill in each run.";
    automation.requiresApprovalForActions = true;
    automation.isEnabled = true;
    automation.isBuiltIn = false;
    automation.createdAt = now;
    return automation;
}

} // namespace ondrix
