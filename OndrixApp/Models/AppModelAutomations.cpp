// The model's commands on automations. The store writes and syncs its file with every change, and
// a run on demand queues a task and marks the run: all of it on the store queue, after the
// settings and memory updates asked for before it, never on the GUI thread. After each change the
// stored list is published as the store's observer would, so a window that resumes with the
// answer already finds the list that holds it.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace ondrix {

namespace {

// Publishes the stored list on the GUI thread, after a change the store saved (a refused one
// leaves the list as the store's observer last gave it). Called on the store queue, which is
// waited for before the model goes, so the model is there to post to; a call still queued when
// it goes is dropped.
void publishStoredList(AppModel *model, const AutomationStore &store,
                       void (AppModel::*publish)(std::vector<Automation>))
{
    postToGuiThread(model, [model, publish, list = store.all()]() mutable {
        (model->*publish)(std::move(list));
    });
}

} // namespace

template <typename T> QCoro::Task<T> AppModel::onStoreQueue(std::function<T()> job)
{
    ONDRIX_ASSERT_GUI_THREAD();
    using Outcome = std::variant<T, std::exception_ptr>;
    const std::shared_ptr<AutomationStore> store = m_engine->automations();
    AppModel *const model = this;
    // A promise's future, as updateSettings() gives: the queue keeps its order.
    auto done = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = done->future();
    done->start();
    m_storeQueue.start([store, model, done, job = std::move(job)] {
        try {
            Outcome outcome(std::in_place_index<0>, job());
            // Posted before the answer, so the list is there when the caller resumes.
            publishStoredList(model, *store, &AppModel::setAutomations);
            done->addResult(std::move(outcome));
        } catch (...) {
            done->addResult(Outcome(std::in_place_index<1>, std::current_exception()));
        }
        done->finish();
    });
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    Outcome outcome = co_await future;
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    co_return std::get<0>(std::move(outcome));
}

void AppModel::queueAutomationChange(std::function<void(AutomationStore &)> change)
{
    const std::shared_ptr<AutomationStore> store = m_engine->automations();
    AppModel *const model = this;
    m_storeQueue.start([store, model, change = std::move(change)] {
        try {
            change(*store);
        } catch (...) {
            // Refused: the published list stays what the store last saved.
            return;
        }
        publishStoredList(model, *store, &AppModel::setAutomations);
    });
}

QCoro::Task<Automation> AppModel::saveAutomation(Automation edited, Date now)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::shared_ptr<AutomationStore> store = m_engine->automations();
    return onStoreQueue<Automation>(
        [store, edited = std::move(edited), now] { return store->saveEdit(edited, now); });
}

QCoro::Task<TaskSnapshot> AppModel::runAutomation(Automation automation,
                                                  std::map<std::string, std::string> values)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    return onStoreQueue<TaskSnapshot>(
        [engine, automation = std::move(automation), values = std::move(values)] {
            return engine->runAutomation(automation, values);
        });
}

void AppModel::addAutomation(Automation draft, Date now)
{
    ONDRIX_ASSERT_GUI_THREAD();
    queueAutomationChange(
        [draft = std::move(draft), now](AutomationStore &store) { store.upsert(draft, now); });
}

void AppModel::removeAutomation(const UUID &id)
{
    ONDRIX_ASSERT_GUI_THREAD();
    queueAutomationChange([id](AutomationStore &store) { store.remove(id); });
}

QCoro::Task<bool> AppModel::hasAnthropicKey()
{
    ONDRIX_ASSERT_GUI_THREAD();
    return onWorkerThread(this, [engine = m_engine] {
        try {
            return engine->hasAnthropicKey();
        } catch (...) {
            return false;
        }
    });
}

} // namespace ondrix
