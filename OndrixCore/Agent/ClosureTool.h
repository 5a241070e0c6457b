#pragma once
// A tool made of a name, a description, an input schema, a risk and a function, for tools that
// need no type of their own. Immutable after construction; run() may be called from any number
// of threads at once, so the body must be safe to call concurrently.

#include "OndrixCore/Agent/AgentTool.h"

#include <functional>
#include <string>

namespace ondrix {

class ClosureTool final : public AgentTool
{
public:
    // Performs one call. Blocks; honours context.stop; may throw.
    using Body = std::function<ToolOutput(const JSONValue &input, const ToolContext &context)>;

    ClosureTool(std::string name, std::string description, JSONValue inputSchema, ToolRisk risk,
                Body body)
        : m_name(std::move(name)), m_description(std::move(description)),
          m_inputSchema(std::move(inputSchema)), m_risk(risk), m_body(std::move(body))
    {}

    std::string name() const override { return m_name; }
    std::string description() const override { return m_description; }
    JSONValue inputSchema() const override { return m_inputSchema; }
    ToolRisk risk() const override { return m_risk; }

    // The body's output; whatever the body throws reaches the caller unchanged.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override
    {
        return m_body(input, context);
    }

private:
    const std::string m_name;
    const std::string m_description;
    const JSONValue m_inputSchema;
    const ToolRisk m_risk;
    const Body m_body;
};

} // namespace ondrix
