/*
 * Writes one input of an automation as a flat JSON object and reads it back, filling in whatever
 * is missing except the name.
 */
#include "OndrixCore/Automations/AutomationInput.h"

namespace ondrix {

JSONValue JSONCoder<AutomationInput>::encode(const AutomationInput &input, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "name", input.name, dates);
    encodeMember(object, "label", input.label, dates);
    encodeMember(object, "placeholder", input.placeholder, dates);
    encodeMember(object, "required", input.required, dates);
    encodeMember(object, "multiline", input.multiline, dates);
    encodeMember(object, "defaultValue", input.defaultValue, dates);
    return object;
}

AutomationInput JSONCoder<AutomationInput>::decode(const JSONValue &json, DateCoding)
{
    const auto &object = requireObject(json);
    AutomationInput input;
    // Read before the label, which falls back to it.
    input.name = requireString(object, "name");
    input.label = optionalString(object, "label").value_or(input.name);
    input.placeholder = optionalString(object, "placeholder").value_or("");
    // Differs from a freshly made AutomationInput, where required is false: a file that leaves the
    // key out gets a required input.
    input.required = optionalBool(object, "required").value_or(true);
    input.multiline = optionalBool(object, "multiline").value_or(false);
    input.defaultValue = optionalString(object, "defaultValue").value_or("");
    return input;
}

} // namespace ondrix
