#include "OndrixApp/Windows/Tasks/TaskCommands.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <utility>

namespace ondrix::taskcommands {

namespace {

// The records as the manager has them now. Read on the GUI thread, after the call it follows:
// a list read on the worker could be older than a change the model has already shown.
void reloadTasks(AppModel &app)
{
    app.setTasks(app.engine().tasks()->all());
}

// Each coroutine takes its model as a pointer and touches it only after a hop, which unwinds the
// coroutine instead when the model went meanwhile.
QCoro::Task<> startTask(AppModel *app, std::string title, std::string prompt, TaskOrigin origin,
                        AgentConfiguration configuration, std::optional<std::string> guideStep)
{
    const std::shared_ptr<BackgroundTaskManager> tasks = app->engine().tasks();
    QCoro::Task<TaskSnapshot> starting =
        onWorkerThread(app, [tasks, title = std::move(title), prompt = std::move(prompt),
                             origin = std::move(origin), configuration] {
            return tasks->start(title, prompt, origin, configuration);
        });
    const TaskSnapshot record = co_await starting;
    reloadTasks(*app);
    if (record)
        app->setSelectedTaskID(record->id);
    if (guideStep)
        app->completeGuideStep(*guideStep);
}

QCoro::Task<> onManager(AppModel *app, std::function<void(BackgroundTaskManager &)> call,
                        bool reload)
{
    const std::shared_ptr<BackgroundTaskManager> tasks = app->engine().tasks();
    QCoro::Task<> calling = onWorkerThread(app, [tasks, call = std::move(call)] { call(*tasks); });
    co_await calling;
    if (reload)
        reloadTasks(*app);
}

} // namespace

void start(AppModel &app, std::string title, std::string prompt, TaskOrigin origin,
           std::optional<std::string> guideStep)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The settings of the moment of the click: the store answers at once.
    const AgentConfiguration configuration =
        app.engine().settings()->current().backgroundConfiguration();
    startTask(&app, std::move(title), std::move(prompt), std::move(origin), configuration,
              std::move(guideStep));
}

void cancel(AppModel &app, const UUID &taskID)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // A task waiting for approval resumes with the refusal before it is told to stop.
    if (ApprovalCenter *approvals = app.approvals())
        approvals->denyAll(taskID);
    onManager(
        &app, [taskID](BackgroundTaskManager &tasks) { tasks.cancel(taskID); }, false);
}

void remove(AppModel &app, const UUID &taskID)
{
    ONDRIX_ASSERT_GUI_THREAD();
    onManager(
        &app, [taskID](BackgroundTaskManager &tasks) { tasks.remove(taskID); }, true);
}

void clearFinished(AppModel &app)
{
    ONDRIX_ASSERT_GUI_THREAD();
    onManager(
        &app, [](BackgroundTaskManager &tasks) { tasks.clearFinished(); }, true);
}

} // namespace ondrix::taskcommands
