#pragma once
// The registry of every agent tool and toolset, and the tool list each model gets to see.
// Thread-safe: every call may come from any thread. The lock guards the maps only; tools,
// toolsets and availability checks are called outside it.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Agent/AgentToolset.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/Mutex.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrix {

class ToolRegistry final
{
public:
    // Whether a tool may be offered right now. Called from any thread while definitions()
    // runs; must return quickly and never wait for other work.
    using Availability = std::function<bool()>;

    // A registry holding `tools`, a later tool replacing an earlier one of the same name.
    explicit ToolRegistry(const std::vector<std::shared_ptr<AgentTool>> &tools = {});

    // Stores the tool under its name, replacing any tool of that name.
    void registerTool(std::shared_ptr<AgentTool> tool);
    // registerTool() for each tool, in order.
    void registerTools(const std::vector<std::shared_ptr<AgentTool>> &tools);
    // Removes the tool of that name, if any. Its availability check stays.
    void unregisterTool(const std::string &name);
    // The tool of that name, or nullptr. Availability is not consulted.
    std::shared_ptr<AgentTool> tool(const std::string &name) const;
    // The names of every registered tool, ascending.
    std::vector<std::string> names() const;

    // Sets `check` as the availability check of every listed name, replacing earlier ones.
    // A check applies to whatever tool carries the name, now or later.
    void setAvailability(const std::vector<std::string> &names, Availability check);

    // Stores the toolset under its toolsetName(), replacing any toolset of that name.
    void registerToolset(std::shared_ptr<AgentToolset> toolset);
    // Removes the toolset of that name, if any.
    void unregisterToolset(const std::string &toolsetName);
    // The names of every registered toolset, ascending.
    std::vector<std::string> toolsetNames() const;

    // The toolset that owns a call named `callName`: with a toolset name, the toolset registered
    // under it (members are not checked); without one, a toolset listing the name as a member,
    // unless a plain tool of that name is registered. nullptr when none qualifies.
    std::shared_ptr<AgentToolset> toolset(const std::string &callName,
                                          const std::optional<std::string> &toolsetName) const;

    // The tool list of a request for `model`: the available plain tools sorted by name (built
    // definitions or their ready-made ones), then the toolsets the model can drive, then the
    // provider's own web tools when `webSearch` is on. Names in `excluding` are left out (the
    // provider's web tools excepted). Calls each availability check once.
    std::vector<JSONValue> definitions(const std::string &model, bool webSearch,
                                       const std::set<std::string> &excluding) const;

private:
    mutable Mutex m_mutex;
    std::map<std::string, std::shared_ptr<AgentTool>> m_tools ONDRIX_GUARDED_BY(m_mutex);
    std::map<std::string, std::shared_ptr<AgentToolset>> m_toolsets ONDRIX_GUARDED_BY(m_mutex);
    std::map<std::string, Availability> m_availability ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
