/*
 * Registers, for each window id, a function that builds the window's view, so no view is created
 * here. AppWindows::present calls such a function when it first creates a window. The functions
 * keep a reference to the model, which must therefore outlive their last use.
 */
#include "OndrixApp/WindowContents.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/AppWindows.h"
#include "OndrixApp/Windows/Automations/AutomationsView.h"
#include "OndrixApp/Windows/Home/HomeView.h"
#include "OndrixApp/Windows/Onboarding/OnboardingView.h"
#include "OndrixApp/Windows/Settings/AccountSettings.h"
#include "OndrixApp/Windows/Settings/GeneralSettings.h"
#include "OndrixApp/Windows/Settings/IntegrationsSettings.h"
#include "OndrixApp/Windows/Settings/MemorySettings.h"
#include "OndrixApp/Windows/Settings/PermissionsSettings.h"
#include "OndrixApp/Windows/Settings/SettingsView.h"
#include "OndrixApp/Windows/Tasks/TasksView.h"

namespace ondrix {

void installWindowContents(AppWindows &windows, AppModel &model)
{
    windows.setContentFactory("home", [&model] { return new HomeView(model); });
    windows.setContentFactory("onboarding", [&model] { return new OnboardingView(model); });
    windows.setContentFactory("automations", [&model] { return new AutomationsView(model); });
    windows.setContentFactory("tasks", [&model] { return new TasksView(model); });

    // The settings window's panes, one line each.
    SettingsView::Panes panes;
    // Pane functions capture nothing and receive the model as an argument when called.
    panes[SettingsTab::general] = [](AppModel &app) { return new GeneralSettings(app); };
    panes[SettingsTab::account] = [](AppModel &app) { return new AccountSettings(app); };
    // This pane is given just the two parts of the model it works with, not the model itself.
    panes[SettingsTab::integrations] = [](AppModel &app) {
        return new IntegrationsSettings(app.integrationAccounts(), app.providerSetup());
    };
    panes[SettingsTab::permissions] = [](AppModel &app) { return new PermissionsSettings(app); };
    panes[SettingsTab::memory] = [](AppModel &app) {
        return new MemorySettings(app.memoryFacts());
    };
    // `panes` is captured by copy because the local map is gone once this function returns, while
    // the factory runs later.
    windows.setContentFactory("settings",
                              [&model, panes] { return new SettingsView(model, panes); });
}

} // namespace ondrix
