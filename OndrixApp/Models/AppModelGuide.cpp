// The model's getting-started guide, remembered facts and developer event log.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Agent/MemoryStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace ondrix {

void AppModel::completeGuideStep(const std::string &step)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // Two quick calls before the store has announced the first both ask: the set keeps one.
    if (m_settings.completedGuideSteps.contains(step))
        return;
    updateSettings([step](AppSettings &settings) { settings.completedGuideSteps.insert(step); });
}

void AppModel::refreshMemory()
{
    ONDRIX_ASSERT_GUI_THREAD();
    changeMemory({});
}

void AppModel::remember(const std::string &fact)
{
    ONDRIX_ASSERT_GUI_THREAD();
    changeMemory([fact](MemoryStore &store) { store.add(fact); });
}

void AppModel::forget(const MemoryItem &item)
{
    ONDRIX_ASSERT_GUI_THREAD();
    changeMemory([id = item.id](MemoryStore &store) { store.remove(id); });
}

void AppModel::changeMemory(std::function<void(MemoryStore &)> change)
{
    // In the store queue with the settings updates: commands run in the order asked, and each
    // ends with a full read, so the published list always ends as the store is.
    const std::shared_ptr<MemoryStore> store = m_engine->memory();
    const QPointer<AppModel> self(this);
    m_storeQueue.start([store, self, change = std::move(change)] {
        if (change) {
            try {
                change(*store);
            } catch (...) {
                // A blank fact or a failed save: the list below shows what the store holds.
            }
        }
        std::vector<MemoryItem> facts = store->all();
        std::reverse(facts.begin(), facts.end());
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [self, facts = std::move(facts)]() mutable {
                    if (self)
                        self->setMemory(std::move(facts));
                },
                Qt::QueuedConnection);
    });
}

void AppModel::devLog(std::string_view message)
{
    EventLog::write(message);
}

} // namespace ondrix
