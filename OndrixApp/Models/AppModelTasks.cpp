// The model's commands on background tasks. The task manager's calls, which can wait for a run to
// notice a cancel or for the tasks file, run on a worker; what follows them runs back on the GUI
// thread while the model still exists.
//
// The manager announces no change when it deletes records, so after a delete or a clear the task
// list is read again from the manager here; without that the deleted rows would stay on screen
// until some other task changed.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Error.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <utility>

namespace ondrix {

// The records as the manager has them now. Read on the GUI thread, after the call it follows:
// a list read on the worker could be older than a change the model has already shown.
void AppModel::reloadTasks()
{
    setTasks(m_engine->tasks()->all());
}

// Each coroutine takes its model as a pointer and touches it only after a hop, which unwinds the
// coroutine instead when the model went meanwhile.
QCoro::Task<> AppModel::startOnManager(AppModel *app, std::string title, std::string prompt,
                                       TaskOrigin origin, AgentConfiguration configuration,
                                       std::optional<std::string> guideStep)
{
    const std::shared_ptr<BackgroundTaskManager> tasks = app->engine().tasks();
    QCoro::Task<TaskSnapshot> starting =
        onWorkerThread(app, [tasks, title = std::move(title), prompt = std::move(prompt),
                             origin = std::move(origin), configuration] {
            return tasks->start(title, prompt, origin, configuration);
        });
    const TaskSnapshot record = co_await starting;
    app->reloadTasks();
    if (record)
        app->setSelectedTaskID(record->id);
    if (guideStep)
        app->completeGuideStep(*guideStep);
}

QCoro::Task<> AppModel::onManager(AppModel *app, std::function<void(BackgroundTaskManager &)> call,
                                  bool reload, TaskDeletionOutcome outcome)
{
    const std::shared_ptr<BackgroundTaskManager> tasks = app->engine().tasks();
    // The manager's refusal (a history it could not save) comes back as the text, so that
    // only the hop's own unwinding crosses the await.
    QCoro::Task<std::optional<std::string>> calling =
        onWorkerThread(app, [tasks, call = std::move(call)]() -> std::optional<std::string> {
            try {
                call(*tasks);
                return std::nullopt;
            } catch (...) {
                return describeCurrentException("Unknown error");
            }
        });
    const std::optional<std::string> failure = co_await calling;
    if (reload)
        app->reloadTasks();
    if (outcome)
        outcome(failure);
}

void AppModel::startTask(std::string title, std::string prompt, TaskOrigin origin,
                         std::optional<std::string> guideStep)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The settings of the moment of the click: the store answers at once.
    const AgentConfiguration configuration =
        m_engine->settings()->current().backgroundConfiguration();
    startOnManager(this, std::move(title), std::move(prompt), std::move(origin), configuration,
                   std::move(guideStep));
}

void AppModel::cancelTask(const UUID &taskID)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // A task waiting for approval resumes with the refusal before it is told to stop.
    if (ApprovalCenter *center = approvals())
        center->denyAll(taskID);
    onManager(
        this, [taskID](BackgroundTaskManager &tasks) { tasks.cancel(taskID); }, false);
}

void AppModel::removeTask(const UUID &taskID, TaskDeletionOutcome outcome)
{
    ONDRIX_ASSERT_GUI_THREAD();
    onManager(
        this, [taskID](BackgroundTaskManager &tasks) { tasks.remove(taskID); }, true,
        std::move(outcome));
}

void AppModel::clearFinishedTasks(TaskDeletionOutcome outcome)
{
    ONDRIX_ASSERT_GUI_THREAD();
    onManager(
        this, [](BackgroundTaskManager &tasks) { tasks.clearFinished(); }, true,
        std::move(outcome));
}

} // namespace ondrix
