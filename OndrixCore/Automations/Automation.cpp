#include "OndrixCore/Automations/Automation.h"

#include "OndrixCore/Automations/TemplateRenderer.h"
#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

std::string Automation::renderPrompt(const std::map<std::string, std::string> &values) const
{
    std::map<std::string, std::string> merged = scheduledValues;
    for (const auto &input : inputs) {
        if (input.defaultValue.empty())
            continue;
        auto &value = merged[input.name];
        // Only an exactly empty value gives way: spaces keep the default out at this step.
        if (value.empty())
            value = input.defaultValue;
    }
    for (const auto &[name, value] : values) {
        if (!isBlank(value))
            merged[name] = value;
    }
    return TemplateRenderer::render(promptTemplate, merged, inputs);
}

} // namespace ondrix
