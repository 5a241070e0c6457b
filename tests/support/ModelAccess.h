#pragma once
// Test-only: the published state that the application model and its feature models change only
// themselves (from the stores, the services and their own commands), set directly, for tests of
// the windows and lists that need a state no store or loopback service gives easily: task
// records of any status and age, automations in any order, a refused shortcut's warning, listed
// provider models, app accounts, an error and a connection under way. Each call publishes as the
// model's own change would (the change signal only when the value differs). Header-only.
// GUI thread only.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/IntegrationAccounts.h"
#include "OndrixApp/Models/ProviderSetup.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

struct ModelAccess
{
    static void setTasks(AppModel &model, std::vector<TaskSnapshot> tasks)
    {
        model.setTasks(std::move(tasks));
    }
    static void setAutomations(AppModel &model, std::vector<Automation> automations)
    {
        model.setAutomations(std::move(automations));
    }
    static void setHotkeyWarning(AppModel &model, std::optional<std::string> warning)
    {
        model.setHotkeyWarning(std::move(warning));
    }
    static void setProviderModels(AppModel &model,
                                  std::map<std::string, std::vector<ModelInfo>> models)
    {
        model.providerSetup().setProviderModels(std::move(models));
    }
    static void setConnections(AppModel &model, std::vector<ComposioConnectedAccount> accounts)
    {
        model.integrationAccounts().setAccounts(std::move(accounts));
    }
    static void setConnectionsError(AppModel &model, std::optional<std::string> error)
    {
        model.integrationAccounts().setError(std::move(error));
    }
    static void setConnectingToolkit(AppModel &model, std::optional<std::string> toolkit)
    {
        model.integrationAccounts().setConnectingToolkit(std::move(toolkit));
    }
};

} // namespace ondrix::test
