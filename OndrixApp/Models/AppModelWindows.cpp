// The model's part of the application windows: one command per window, each through present().

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/WorkerHop.h"

namespace ondrix {

void AppModel::present(const std::string &id, const QString &title, QSize size, bool resizable,
                       bool takeFocus)
{
    hideAskPanel();
    if (m_surfaces.windows)
        m_surfaces.windows->present(id, title, size, resizable, takeFocus);
}

void AppModel::showHome(bool takeFocus)
{
    ONDRIX_ASSERT_GUI_THREAD();
    present("home", QStringLiteral("Ondrix"), {760, 640}, true, takeFocus);
}

void AppModel::showSettings(std::optional<SettingsTab> tab)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (tab)
        setSettingsTab(*tab);
    present("settings", QStringLiteral("Ondrix Settings"), {720, 540}, true);
}

void AppModel::showAutomations(std::optional<UUID> select)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The automations view selects through this property, as the tasks view does through its own.
    if (select)
        setSelectedAutomationID(select);
    present("automations", QStringLiteral("Automations"), {900, 620}, true);
}

void AppModel::showTasks(std::optional<UUID> select)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (select)
        setSelectedTaskID(select);
    present("tasks", QStringLiteral("Background Tasks"), {860, 560}, true);
}

void AppModel::showOnboarding()
{
    ONDRIX_ASSERT_GUI_THREAD();
    present("onboarding", QStringLiteral("Welcome to Ondrix"), {620, 560}, false);
}

void AppModel::closeWindow(const std::string &id)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_surfaces.windows)
        m_surfaces.windows->close(id);
}

} // namespace ondrix
