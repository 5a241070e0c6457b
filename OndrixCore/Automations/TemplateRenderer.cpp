/*
 * Turns a prompt template and a map of values into the final prompt, and lists the names a
 * template asks for. Both jobs go through one scanner, so they cannot disagree on where a
 * placeholder starts and ends. Rendering trims the values first, then checks the required inputs
 * and only then builds text, so a refusal never yields half a prompt. No state is kept between
 * calls.
 */
#include "OndrixCore/Automations/TemplateRenderer.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>

namespace ondrix {

namespace {

// The separator goes before every label but the first: "A" and "B" give "Missing required input:
// A, B".
std::string missingMessage(const std::vector<std::string> &labels)
{
    std::string text = "Missing required input: ";
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += labels[i];
    }
    return text;
}

// Walks the template's "{{ ... }}" pairs in order. `literal` receives the text outside pairs
// (including an unclosed tail); `placeholder` receives each trimmed name.
template <typename Literal, typename Placeholder>
void scan(std::string_view rest, Literal literal, Placeholder placeholder)
{
    while (true) {
        const size_t open = rest.find("{{");
        if (open == std::string_view::npos) {
            literal(rest);
            return;
        }
        literal(rest.substr(0, open));
        // The first "}}" after the opening pair closes it, with no nesting. In "{{{a}}}" the pair
        // opens at 0 and closes at 4, so the name is "{a" and the last "}" is literal text.
        const size_t close = rest.find("}}", open + 2);
        if (close == std::string_view::npos) {
            // The text before the pair has already been passed on, so this adds only the part from
            // "{{" onwards.
            literal(rest.substr(open));
            return;
        }
        placeholder(trimmingWhitespace(rest.substr(open + 2, close - open - 2)));
        // Each round drops at least the four brace characters, so the loop ends.
        rest = rest.substr(close + 2);
    }
}

} // namespace

// The base class is initialised before the member, so the message is built from the labels before
// they are moved away.
TemplateError::TemplateError(std::vector<std::string> labels)
    : Error(missingMessage(labels)), m_labels(std::move(labels))
{}

TemplateError TemplateError::missingInputs(std::vector<std::string> labels)
{
    return TemplateError(std::move(labels));
}

std::string TemplateRenderer::render(std::string_view templateText,
                                     const std::map<std::string, std::string> &values,
                                     const std::vector<AutomationInput> &inputs)
{
    std::map<std::string, std::string> trimmed;
    for (const auto &[name, value] : values)
        trimmed[name] = trimmingWhitespaceAndNewlines(value);

    std::vector<std::string> missing;
    // Default values are not looked at here: a caller that wants them applied must put them into
    // the values first.
    for (const auto &input : inputs) {
        if (!input.required)
            continue;
        const auto found = trimmed.find(input.name);
        if (found == trimmed.end() || found->second.empty())
            missing.push_back(input.label);
    }
    if (!missing.empty())
        throw TemplateError::missingInputs(std::move(missing));

    std::string output;
    // Only a starting size; the output grows when the values are longer than their placeholders.
    output.reserve(templateText.size());
    scan(
        templateText, [&](std::string_view text) { output += text; },
        [&](const std::string &name) {
            const auto found = trimmed.find(name);
            if (found != trimmed.end())
                output += found->second;
        });
    return output;
}

std::vector<std::string> TemplateRenderer::placeholders(std::string_view templateText)
{
    std::vector<std::string> names;
    scan(
        templateText, [](std::string_view) {},
        [&](const std::string &name) {
            // The linear search keeps the names in order of first appearance, which a set would
            // lose.
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        });
    return names;
}

} // namespace ondrix
