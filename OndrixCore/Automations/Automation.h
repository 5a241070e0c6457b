#pragma once
// A reusable prompt workflow: a named template with {{name}} placeholders, the inputs a person
// fills in, fixed values for runs nobody fills in, an optional schedule and a few flags.
// A plain value: editors change a copy and hand it to the store. Copy it freely between threads.

#include "OndrixCore/Automations/AutomationInput.h"
#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/UUID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

struct Automation
{
    UUID id;
    std::string name; // also the title of the tasks its runs start
    std::string summary;
    std::string icon; // the name of a system symbol shown beside the name
    std::string promptTemplate;
    std::vector<AutomationInput> inputs; // in display order
    std::optional<AutomationSchedule> schedule;
    std::map<std::string, std::string> scheduledValues; // used for every run
    bool requiresApprovalForActions = true;
    bool isEnabled = true; // scheduled runs happen only while true
    bool isBuiltIn = false;
    std::optional<Date> lastRunAt;
    std::optional<Date> scheduleAnchor; // set by the store; counts schedule slots from here
    Date createdAt;                     // the anchor while scheduleAnchor is absent

    // The prompt of a run. Values come from scheduledValues, then input defaults fill what is
    // missing or empty, then each non-blank given value replaces its name's value (untrimmed).
    // Throws TemplateError when a required input is left without a value.
    std::string renderPrompt(const std::map<std::string, std::string> &values) const;

    friend bool operator==(const Automation &, const Automation &) = default;
};

// Every field under its name; "schedule", "lastRunAt" and "scheduleAnchor" only when present.
// Reading is lenient: only "name" and "promptTemplate" are required, a missing key takes its
// default (a fresh id, icon "bolt.fill", approval required, enabled, created at the moment of
// reading), and a schedule that cannot be read leaves the automation unscheduled. A present key
// of the wrong kind fails the whole automation.
template <> struct JSONCoder<Automation>
{
    static JSONValue encode(const Automation &automation, DateCoding dates);
    static Automation decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
