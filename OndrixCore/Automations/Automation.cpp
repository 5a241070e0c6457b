/*
 * Builds the prompt of a run and converts an automation to and from JSON. For the prompt, three
 * sources of values are layered by name in one map, which goes to the template renderer together
 * with the inputs. encode() and decode() depend on the same key names: a key changed in one only
 * would read back as missing and take its default, or fail if it is required.
 */
#include "OndrixCore/Automations/Automation.h"

#include "OndrixCore/Automations/TemplateRenderer.h"
#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

std::string Automation::renderPrompt(const std::map<std::string, std::string> &values) const
{
    // A copy, so that the values of one run never reach the stored automation.
    std::map<std::string, std::string> merged = scheduledValues;
    for (const auto &input : inputs) {
        if (input.defaultValue.empty())
            continue;
        // operator[] adds an empty entry for an absent name, which makes absent and empty one
        // case.
        auto &value = merged[input.name];
        // Only an exactly empty value gives way: spaces keep the default out at this step.
        if (value.empty())
            value = input.defaultValue;
    }
    // With "Rome" scheduled and "Oslo" as default, a given "  " is passed over and "Rome" stays,
    // while a given " Paris " replaces it, spaces included.
    for (const auto &[name, value] : values) {
        if (!isBlank(value))
            merged[name] = value;
    }
    // Nothing above fails on a required input without a value; that check needs the inputs and
    // happens here.
    return TemplateRenderer::render(promptTemplate, merged, inputs);
}

} // namespace ondrix

namespace ondrix {

JSONValue JSONCoder<Automation>::encode(const Automation &automation, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "id", automation.id, dates);
    encodeMember(object, "name", automation.name, dates);
    encodeMember(object, "summary", automation.summary, dates);
    encodeMember(object, "icon", automation.icon, dates);
    encodeMember(object, "promptTemplate", automation.promptTemplate, dates);
    encodeMember(object, "inputs", automation.inputs, dates);
    encodeMember(object, "schedule", automation.schedule, dates);
    encodeMember(object, "scheduledValues", automation.scheduledValues, dates);
    encodeMember(object, "requiresApprovalForActions", automation.requiresApprovalForActions,
                 dates);
    encodeMember(object, "isEnabled", automation.isEnabled, dates);
    encodeMember(object, "isBuiltIn", automation.isBuiltIn, dates);
    encodeMember(object, "lastRunAt", automation.lastRunAt, dates);
    encodeMember(object, "scheduleAnchor", automation.scheduleAnchor, dates);
    encodeMember(object, "createdAt", automation.createdAt, dates);
    return object;
}

Automation JSONCoder<Automation>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    Automation automation;
    // Without a stored id, every read makes a different one until the automation is written back.
    automation.id = decodeOptionalMember<UUID>(object, "id", dates).value_or(UUID::random());
    automation.name = requireString(object, "name");
    automation.summary = optionalString(object, "summary").value_or("");
    automation.icon = optionalString(object, "icon").value_or("bolt.fill");
    automation.promptTemplate = requireString(object, "promptTemplate");
    automation.inputs = decodeOptionalMember<std::vector<AutomationInput>>(object, "inputs", dates)
                            .value_or(std::vector<AutomationInput>{});
    // The try covers the schedule alone, so a wrong kind under any other key still fails the whole
    // decode.
    try {
        automation.schedule = decodeOptionalMember<AutomationSchedule>(object, "schedule", dates);
    } catch (const std::exception &) {
        // A schedule that cannot be read only leaves the automation unscheduled.
        automation.schedule.reset();
    }
    automation.scheduledValues =
        decodeOptionalMember<std::map<std::string, std::string>>(object, "scheduledValues", dates)
            .value_or(std::map<std::string, std::string>{});
    automation.requiresApprovalForActions =
        optionalBool(object, "requiresApprovalForActions").value_or(true);
    automation.isEnabled = optionalBool(object, "isEnabled").value_or(true);
    automation.isBuiltIn = optionalBool(object, "isBuiltIn").value_or(false);
    automation.lastRunAt = optionalDate(object, "lastRunAt", dates);
    automation.scheduleAnchor = optionalDate(object, "scheduleAnchor", dates);
    // When "scheduleAnchor" is missing too, schedule slots count from this moment of reading.
    automation.createdAt = optionalDate(object, "createdAt", dates).value_or(Date::now());
    return automation;
}

} // namespace ondrix
