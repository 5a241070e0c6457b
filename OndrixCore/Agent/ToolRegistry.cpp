/*
 * Keeps the tools, toolsets and availability checks of the agent by name, and builds from them the
 * list of tool definitions sent to a model. One mutex guards the three maps. Calls into tools,
 * toolsets and checks are made outside it: names are read before locking, and lookups that need
 * more copy the shared pointers first and ask afterwards. definitions() filters by model, web
 * search and exclusions, then adds toolsets and the provider's own web tools at the end.
 */
#include "OndrixCore/Agent/ToolRegistry.h"

#include "OndrixCore/Agent/WebTools.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <algorithm>

namespace ondrix {

namespace {

// Goes into both the web_search and the web_fetch entry as max_uses.
constexpr int kServerWebToolMaxUses = 8;

} // namespace

ToolRegistry::ToolRegistry(const std::vector<std::shared_ptr<AgentTool>> &tools)
{
    registerTools(tools);
}

void ToolRegistry::registerTool(std::shared_ptr<AgentTool> tool)
{
    if (!tool)
        return;
    // Read before the lock, since name() is the tool's own code, and before the pointer is moved
    // away.
    std::string name = tool->name();
    MutexLock lock(m_mutex);
    // A tool already registered under this name is replaced.
    m_tools[std::move(name)] = std::move(tool);
}

void ToolRegistry::registerTools(const std::vector<std::shared_ptr<AgentTool>> &tools)
{
    for (const auto &tool : tools)
        registerTool(tool);
}

void ToolRegistry::unregisterTool(const std::string &name)
{
    MutexLock lock(m_mutex);
    m_tools.erase(name);
}

// Returns a shared pointer, so the caller's tool stays alive even if it is unregistered meanwhile.
std::shared_ptr<AgentTool> ToolRegistry::tool(const std::string &name) const
{
    MutexLock lock(m_mutex);
    auto found = m_tools.find(name);
    return found == m_tools.end() ? nullptr : found->second;
}

std::vector<std::string> ToolRegistry::names() const
{
    MutexLock lock(m_mutex);
    std::vector<std::string> result;
    for (const auto &entry : m_tools)
        result.push_back(entry.first);
    return result;
}

// Checks are stored by name apart from the tools. They may be set before the tool is registered,
// and they stay when it is unregistered or replaced.
void ToolRegistry::setAvailability(const std::vector<std::string> &names, Availability check)
{
    MutexLock lock(m_mutex);
    for (const std::string &name : names)
        m_availability[name] = check;
}

void ToolRegistry::registerToolset(std::shared_ptr<AgentToolset> toolset)
{
    if (!toolset)
        return;
    std::string name = toolset->toolsetName();
    MutexLock lock(m_mutex);
    m_toolsets[std::move(name)] = std::move(toolset);
}

void ToolRegistry::unregisterToolset(const std::string &toolsetName)
{
    MutexLock lock(m_mutex);
    m_toolsets.erase(toolsetName);
}

std::vector<std::string> ToolRegistry::toolsetNames() const
{
    MutexLock lock(m_mutex);
    std::vector<std::string> result;
    for (const auto &entry : m_toolsets)
        result.push_back(entry.first);
    return result;
}

std::shared_ptr<AgentToolset>
ToolRegistry::toolset(const std::string &callName,
                      const std::optional<std::string> &toolsetName) const
{
    std::vector<std::shared_ptr<AgentToolset>> candidates;
    {
        MutexLock lock(m_mutex);
        // A given toolset name decides alone: if it isn't registered the answer is null, with no
        // search by member name.
        if (toolsetName) {
            auto found = m_toolsets.find(*toolsetName);
            return found == m_toolsets.end() ? nullptr : found->second;
        }
        // A plain tool of the same name takes the call.
        if (m_tools.count(callName))
            return nullptr;
        for (const auto &entry : m_toolsets)
            candidates.push_back(entry.second);
    }
    // Member lists come from the toolsets themselves: asked outside the lock.
    for (const auto &candidate : candidates)
        if (candidate->memberNames().count(callName))
            return candidate;
    // Neither a plain tool nor a member of any toolset has this name. If several toolsets had it,
    // the first by toolset name would have been returned above.
    return nullptr;
}

std::vector<JSONValue> ToolRegistry::definitions(const std::string &model, bool webSearch,
                                                 const std::set<std::string> &excluding) const
{
    const ModelInfo info = ModelCatalog::info(model);
    const bool anthropicKind = info.isClaude();

    // The client-side web tools: models with the provider's own web tools never see them, and
    // other models only when web search is on.
    std::set<std::string> hidden = excluding;
    if (anthropicKind || !webSearch)
        hidden.insert(WebTools::names().begin(), WebTools::names().end());

    // Copy what is needed and let go of the lock: the checks and the tools are outside code.
    std::vector<std::pair<std::shared_ptr<AgentTool>, Availability>> candidates;
    std::vector<std::pair<std::string, std::shared_ptr<AgentToolset>>> toolsets;
    {
        MutexLock lock(m_mutex);
        for (const auto &[name, tool] : m_tools) {
            if (hidden.count(name))
                continue;
            // A tool without a check gets an empty function, which the loop below takes as
            // available.
            auto check = m_availability.find(name);
            candidates.emplace_back(tool,
                                    check == m_availability.end() ? Availability() : check->second);
        }
        for (const auto &entry : m_toolsets)
            toolsets.push_back(entry);
    }

    std::vector<JSONValue> result;
    // The map is ordered by name already, which is the required order of the tools.
    for (const auto &[tool, check] : candidates) {
        if (check && !check())
            continue;
        // A tool with its own wire form is sent in that form only. For a local model it is left
        // out altogether, not rebuilt from name and schema.
        std::optional<JSONValue> wire = tool->wireDefinition();
        if (wire) {
            // Local models only understand tools given by name, description and schema.
            if (!info.isLocal())
                result.push_back(std::move(*wire));
            continue;
        }
        JSONValue definition = JSONValue::object({
            {"name", tool->name()},
            {"description", tool->description()},
            {"input_schema", tool->inputSchema()},
        });
        if (anthropicKind)
            definition.set("eager_input_streaming", true);
        result.push_back(std::move(definition));
    }

    // Toolsets are filtered by excluding alone, as hidden only adds names of web tools. They
    // follow the plain tools, again in name order.
    if (info.supportsComputerToolset()) {
        for (const auto &[name, toolset] : toolsets)
            if (!excluding.count(name))
                result.push_back(toolset->wireDefinition());
    }

    // These entries carry the names web_search and web_fetch, and their type strings depend on the
    // model.
    if (webSearch && anthropicKind) {
        result.push_back(JSONValue::object({{"type", info.webSearchToolType},
                                            {"name", "web_search"},
                                            {"max_uses", kServerWebToolMaxUses}}));
        result.push_back(JSONValue::object({{"type", info.webFetchToolType},
                                            {"name", "web_fetch"},
                                            {"max_uses", kServerWebToolMaxUses}}));
    }
    return result;
}

} // namespace ondrix
