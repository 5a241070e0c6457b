#pragma once
// The four agent tools through which the model uses the assistant's own services: hand a long
// job to the background, list the user's automations, run one in the background and save a new
// one. A background task may list and create automations but never queue further tasks.
//
// The tools are thread-safe: any number of calls may run at once; the task manager, the
// automation store and the settings store serialise their effects. Each call blocks on the
// store's file writes only.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <memory>
#include <optional>
#include <vector>

namespace ondrix {

class AutomationStore;
class BackgroundTaskManager;
class SettingsStore;

namespace ServiceTools {

// The tools, in this order: create_background_task, list_automations, run_automation,
// create_automation. Every call answers with one text item and never throws.
//
// The tools hold `automations` and `settings`, but the task manager only weakly: the manager's
// own sessions reach these tools through the registry, so a strong hold would keep the manager
// and its threads alive forever. Once the manager is gone, the two tools that queue a task
// answer with an error.
std::vector<std::shared_ptr<AgentTool>> make(const std::shared_ptr<BackgroundTaskManager> &tasks,
                                             std::shared_ptr<AutomationStore> automations,
                                             std::shared_ptr<SettingsStore> settings);

// The schedule the model asked for, with every number bounded: an object with a string "kind"
// of "interval" (minutes, at least 5, default 60), "daily" or "weekly" (hour 0-23, default 9;
// minute 0-59, default 0; weekday 1-7, default 2 = Monday). Numbers are truncated toward zero.
// Anything else gives no schedule. Pure; never throws.
std::optional<AutomationSchedule> parseSchedule(const std::optional<JSONValue> &value);

} // namespace ServiceTools

} // namespace ondrix
