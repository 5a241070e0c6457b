#pragma once
// Fills the {{name}} placeholders of an automation's prompt template and refuses a run whose
// required inputs have no value. Pure functions: thread-safe.

#include "OndrixCore/Automations/AutomationInput.h"
#include "OndrixCore/Foundation/Error.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

// A render refused because required inputs lack a value. The description is
// "Missing required input: " followed by the labels joined with ", ".
class TemplateError final : public Error
{
public:
    static TemplateError missingInputs(std::vector<std::string> labels);

    // The labels of the inputs without a value, in input order.
    const std::vector<std::string> &labels() const { return m_labels; }

    friend bool operator==(const TemplateError &a, const TemplateError &b)
    {
        return a.m_labels == b.m_labels;
    }

private:
    explicit TemplateError(std::vector<std::string> labels);
    std::vector<std::string> m_labels;
};

namespace TemplateRenderer {

// Values are trimmed of white space and line breaks; a placeholder's name is trimmed of white
// space but not of line breaks and matched exactly; a name without a value renders empty.
// Inserted values are never scanned again. An opening "{{" without a later "}}" is kept as it
// is, with the rest of the template. Throws TemplateError when a required input's trimmed value
// is absent or empty; nothing is rendered then.
std::string render(std::string_view templateText, const std::map<std::string, std::string> &values,
                   const std::vector<AutomationInput> &inputs);

// The distinct non-empty placeholder names in the order of their first appearance.
std::vector<std::string> placeholders(std::string_view templateText);

} // namespace TemplateRenderer

} // namespace ondrix
