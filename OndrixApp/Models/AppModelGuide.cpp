// The model's getting-started guide, remembered facts and developer event log.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/WorkerHop.h"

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
    m_memoryFacts->refresh();
}

void AppModel::remember(const std::string &fact)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_memoryFacts->remember(fact);
}

void AppModel::forget(const MemoryItem &item)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_memoryFacts->forget(item);
}

void AppModel::devLog(std::string_view message)
{
    EventLog::write(message);
}

} // namespace ondrix
