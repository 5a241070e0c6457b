#pragma once
// The "remember" and "recall" tools over the memory store. Stateless apart from the shared
// store; safe to call from any thread.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Agent/MemoryStore.h"

#include <memory>

namespace ondrix {

class RememberTool final : public AgentTool
{
public:
    explicit RememberTool(std::shared_ptr<MemoryStore> memory) : m_memory(std::move(memory)) {}

    std::string name() const override { return "remember"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    // Throws when the store cannot save the fact.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    std::shared_ptr<MemoryStore> m_memory;
};

class RecallTool final : public AgentTool
{
public:
    explicit RecallTool(std::shared_ptr<MemoryStore> memory) : m_memory(std::move(memory)) {}

    std::string name() const override { return "recall"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    std::shared_ptr<MemoryStore> m_memory;
};

} // namespace ondrix
