// The model's global shortcuts on a private desktop whose window manager runs openbox's shipped
// configuration, which takes Alt+Space for its window menu.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "tests/support/AppModelHarness.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(AppModelHotkeysOnShippedOpenbox, TheWarningNamesTheShortcutTheWindowManagerHolds)
{
    if (qEnvironmentVariable("ONDRIX_DESKTOP_OPENBOX_RC") != QLatin1String("shipped"))
        GTEST_SKIP() << "runs on the desktop with openbox's shipped configuration";
    test::AppModelHarness h;
    AppModel::Services services;
    services.time = &h.time;
    services.notifier = &h.notifier;
    services.approvals = &h.approvals;
    // The login item is the program's autostart entry in the harness's configuration folder.
    AppModel model(h.engine, h.engine->settings()->current(), h.engine->makeCompanionSession(),
                   std::move(services));

    model.registerHotkeys();
    EXPECT_EQ(model.hotkeyWarning(),
              "These shortcuts are used by another app: Alt+Space. Pick different ones in "
              "Settings.");
    HotkeyManager::shared().unregisterAll();
}
