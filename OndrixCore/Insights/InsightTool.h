#pragma once
// One insight tool: a name, a description and an input schema for the model, a risk (fixed,
// or worked out from the input) and a body that turns the input into plain text. A body's
// failure never leaves run(): it goes back to the model as an error-flagged text and the
// conversation goes on. Immutable after construction; run() may be called from any number of
// threads at once, so the body must be safe to call concurrently.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Foundation/Error.h"

#include <functional>
#include <stop_token>
#include <string>

namespace ondrix {

// What a tool body throws for bad input or a missing precondition; the message is the whole
// text the model reads.
class InsightToolError final : public Error
{
public:
    explicit InsightToolError(std::string message) : Error(std::move(message)) {}

    const std::string &message() const { return description(); }
};

class InsightTool final : public AgentTool
{
public:
    // The risk of one call, from its input.
    using RiskFor = std::function<ToolRisk(const JSONValue &input)>;
    // The tool's work: the input to the text for the model. Blocks; passes `stop` to every
    // wait; throws whatever went wrong.
    using Body = std::function<std::string(const JSONValue &input, std::stop_token stop)>;

    // Without `riskFor` every call has the tool's `risk`.
    InsightTool(std::string name, std::string description, JSONValue inputSchema, ToolRisk risk,
                RiskFor riskFor, Body body)
        : m_name(std::move(name)), m_description(std::move(description)),
          m_inputSchema(std::move(inputSchema)), m_risk(risk), m_riskFor(std::move(riskFor)),
          m_body(std::move(body))
    {}

    std::string name() const override { return m_name; }
    std::string description() const override { return m_description; }
    JSONValue inputSchema() const override { return m_inputSchema; }
    ToolRisk risk() const override { return m_risk; }
    ToolRisk riskFor(const JSONValue &input) const override
    {
        return m_riskFor ? m_riskFor(input) : m_risk;
    }

    // The body's text as a normal result; anything the body throws becomes an error-flagged
    // result holding the error's description. Never throws.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    const std::string m_name;
    const std::string m_description;
    const JSONValue m_inputSchema;
    const ToolRisk m_risk;
    const RiskFor m_riskFor;
    const Body m_body;
};

} // namespace ondrix
