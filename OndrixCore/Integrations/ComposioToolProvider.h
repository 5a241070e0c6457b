#pragma once
// The agent's four tools over the app-integration service: apps_search_tools finds actions,
// apps_execute_tool runs one (asking the user first when it changes or sends something),
// apps_list_connections names the connected apps, and apps_connect starts an app's sign-in in
// the browser and waits for it.
//
// A value: copies share the client, approver and callbacks. The tools may run concurrently on
// any threads; each call reads the key, the auto-approve list and the service anew. Every
// failure becomes an error-flagged text output; the tools never throw.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Integrations/ComposioClient.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

// The text itself when it has at most `limit` user-perceived characters; otherwise its first
// `limit` characters followed by a note naming how many were cut off.
std::string truncateForModel(std::string_view text, size_t limit);

class ComposioToolProvider final
{
public:
    // The tool names the user allowed to run without asking; read for every changing action,
    // from any thread.
    using AutoApproveProvider = std::function<std::set<std::string>()>;
    // Hands a sign-in page to the application's link opener; called from any thread.
    using ConnectURLHandler = std::function<void(const URL &)>;

    static constexpr size_t kOutputLimit = 20000;
    static constexpr size_t kDescriptionLimit = 400;
    static constexpr int64_t kSearchLimit = 8;
    static constexpr double kConnectWaitLimitSeconds = 120;

    // `client` and `approver` must not be null. `pollInterval` is the pause between two reads
    // of a new connection's status; throws ondrix::Error when it is not greater than zero (the
    // wait would never end). `sleep` makes the pauses; tests pass one that returns at once.
    ComposioToolProvider(std::shared_ptr<const ComposioClient> client,
                         std::shared_ptr<ToolApprover> approver, AutoApproveProvider autoApprove,
                         ConnectURLHandler onConnectURL, double pollInterval,
                         SleepFunction sleep = realSleep());

    // searchTool, executeTool, listConnectionsTool, connectTool, in that order.
    std::vector<std::shared_ptr<AgentTool>> tools() const;
    std::shared_ptr<AgentTool> searchTool() const;
    std::shared_ptr<AgentTool> executeTool() const;
    std::shared_ptr<AgentTool> listConnectionsTool() const;
    std::shared_ptr<AgentTool> connectTool() const;

    // The missing-key output (error flag set) when the client has no usable key; nullopt
    // otherwise.
    std::optional<ToolOutput> guardKey() const;

    // The error's user-facing description (any ondrix::Error), else what(); error flag set.
    static ToolOutput errorOutput(const std::exception &error);

    const std::shared_ptr<const ComposioClient> &client() const { return m_client; }
    double pollInterval() const { return m_pollInterval; }

private:
    ToolOutput search(const JSONValue &input, const ToolContext &context) const;
    ToolOutput execute(const JSONValue &input, const ToolContext &context) const;
    ToolOutput listConnections(const JSONValue &input, const ToolContext &context) const;
    ToolOutput connect(const JSONValue &input, const ToolContext &context) const;

    std::shared_ptr<const ComposioClient> m_client;
    std::shared_ptr<ToolApprover> m_approver;
    AutoApproveProvider m_autoApprove;
    ConnectURLHandler m_onConnectURL;
    double m_pollInterval;
    SleepFunction m_sleep;
};

} // namespace ondrix
