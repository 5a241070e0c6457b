#pragma once
// What the automations window does to an automation, without widgets: the schedule being edited
// and how it turns into the automation's schedule and back, the inputs a template's placeholders
// give, and the automation "New automation" makes. Plain values and pure functions: use them
// from any thread.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationInput.h"
#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrix {

// How an automation runs by itself, in the order the schedule editor offers them.
enum class ScheduleKind {
    none,     // only when the user runs it
    interval, // every so many minutes
    daily,    // every day at a time
    weekly,   // every week on a day at a time
};

// The schedule as the editor holds it. The numbers are shared between the kinds, so switching
// kinds back and forth keeps every number as last set.
struct ScheduleState
{
    // The interval stepper's range and step, in minutes (at most a week).
    static constexpr int64_t kMinimumInterval = 5;
    static constexpr int64_t kMaximumInterval = 10080;
    static constexpr int64_t kIntervalStep = 5;

    ScheduleKind kind = ScheduleKind::none;
    int64_t intervalMinutes = 60;
    int64_t hour = 8;
    int64_t minute = 0;
    int64_t weekday = 2; // 1 = Sunday ... 7 = Saturday
    // A stored schedule the controls cannot show as it is (one that can never run, such as an
    // interval of 0 or -5 minutes or a time of 25:00, or an interval outside the stepper's
    // range), kept exactly: the schedule() of a state that nobody touched since load(). Its
    // numbers never reach the fields above, so no control is handed a value it would bring into
    // its range. touch() drops it.
    std::optional<AutomationSchedule> kept;

    // Takes the kind of `schedule` and the numbers it carries; the others keep their values. No
    // schedule sets the kind to none and keeps every number. A schedule the controls cannot show
    // is kept as it is (see `kept`), with its kind and none of its numbers.
    void load(const std::optional<AutomationSchedule> &schedule);
    // The person changed the kind or a number: from now on the state is theirs, not the stored
    // schedule.
    void touch() { kept.reset(); }
    // The kept schedule when there is one; otherwise the schedule of the kind, made of the
    // numbers that kind uses; none for `none`.
    std::optional<AutomationSchedule> schedule() const;
    // Whether the controls can show `schedule` as it is.
    static bool fitsControls(const AutomationSchedule &schedule);

    friend bool operator==(const ScheduleState &, const ScheduleState &) = default;
};

// The inputs that follow `promptTemplate`: every input whose name is still a placeholder,
// unchanged and in its order, then, in template order, a new optional single-line input
// without placeholder or default for each placeholder that has none (labelled by
// inputLabel()). Inputs whose placeholder is gone are dropped with their settings.
std::vector<AutomationInput> rebuiltInputs(const std::vector<AutomationInput> &inputs,
                                           std::string_view promptTemplate);

// The automation "New automation" stores: named "New automation", a template that names one
// placeholder (which becomes an input only when the automation is first saved), no inputs, no
// schedule, approval required, enabled, created at `now`.
Automation newAutomationDraft(UUID id, Date now);

} // namespace ondrix
