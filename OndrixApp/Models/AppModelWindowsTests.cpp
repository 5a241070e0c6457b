// The model's window commands offscreen: which window each opens, the selections they set, the
// ask panel they hide, the activation policy, and frames kept from one run to the next.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

// Each row runs through the same steps. The one harness stays for the whole loop, so windows from
// earlier rows are still there when later ones open.
TEST(AppModelWindows, EachCommandOpensItsWindowAndHidesTheAskPanel)
{
    struct Case
    {
        std::function<void(AppModel &)> command;
        const char *id;
        QString title;
        QSize size;
        bool resizable;
    };
    const Case cases[] = {
        {[](AppModel &m) { m.showHome(); }, "home", QStringLiteral("Ondrix"), {760, 640}, true},
        {[](AppModel &m) { m.showSettings(); },
         "settings",
         QStringLiteral("Ondrix Settings"),
         {720, 540},
         true},
        {[](AppModel &m) { m.showAutomations(); },
         "automations",
         QStringLiteral("Automations"),
         {900, 620},
         true},
        {[](AppModel &m) { m.showTasks(); },
         "tasks",
         QStringLiteral("Background Tasks"),
         {860, 560},
         true},
        {[](AppModel &m) { m.showOnboarding(); },
         "onboarding",
         QStringLiteral("Welcome to Ondrix"),
         {620, 560},
         false},
    };
    AppModelHarness h;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        h.model->showAsk(false);
        // Asserted first, so that the hidden panel after the command can only be the command's
        // doing: each earlier row left it hidden.
        ASSERT_TRUE(h.views->askPanel().isVisible());

        c.command(*h.model);
        EXPECT_FALSE(h.views->askPanel().isVisible());
        QWidget *window = h.views->windows().window(c.id);
        // Stops the test here on a null window, since the checks below dereference it.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), c.title);
        // Onboarding grows taller than its design size where the desktop's fonts need it.
        if (c.id == std::string_view("onboarding")) {
            EXPECT_EQ(window->width(), c.size.width());
            EXPECT_GE(window->height(), c.size.height());
        } else {
            EXPECT_EQ(window->size(), c.size);
        }
        // A window that can't be resized has equal minimum and maximum sizes. For onboarding both
        // sides are true, for the other four both are false.
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), !c.resizable);
        EXPECT_EQ(h.views->windows().activationPolicy(), ActivationPolicy::regular);
    }
    // Onboarding's content is held to four fifths of its size.
    const QWidget *content = h.views->windows().window("onboarding")->findChild<QWidget *>();
    ASSERT_NE(content, nullptr);
    // Four fifths of 620 by 560 is 496 by 448. The unnamed findChild takes the first widget it
    // finds, so the content has to be that one.
    EXPECT_EQ(content->minimumSize(), QSize(496, 448));
}

TEST(AppModelWindows, SettingsOpenOnTheAskedPaneInTheSameWindow)
{
    AppModelHarness h;
    h.model->showSettings();
    // Kept to compare with the window found after the second showSettings: the same pointer means
    // it was reused, not made again.
    QWidget *settings = h.views->windows().window("settings");
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::general);

    // Another window is presented in between, so the settings window is asked for again after
    // something else was shown.
    h.model->showHome();
    h.model->showSettings(SettingsTab::account);
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::account);
    EXPECT_EQ(h.views->windows().window("settings"), settings);
    EXPECT_TRUE(settings->isVisible());

    // Without a pane the window keeps the one it shows.
    h.model->showSettings();
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::account);

    // Random ids, different for the task and the automation, so a selection stored in the wrong
    // property would show.
    const UUID task = UUID::random();
    const UUID automation = UUID::random();
    h.model->showTasks(task);
    h.model->showAutomations(automation);
    EXPECT_EQ(h.model->selectedTaskID(), task);
    EXPECT_EQ(h.model->selectedAutomationID(), automation);
    // Without an id showTasks skips the setter, so the earlier selection has to survive.
    h.model->showTasks();
    EXPECT_EQ(h.model->selectedTaskID(), task);
}

TEST(AppModelWindows, ThePolicyTurnsAccessoryOnceTheLastWindowHasClosed)
{
    AppModelHarness h;
    AppWindows &windows = h.views->windows();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);
    // The ask panel alone changes nothing.
    h.model->showAsk(false);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);

    h.model->showHome();
    h.model->showSettings();
    h.model->closeWindow("home");
    // Whatever a close scheduled has run once a later posted call runs.
    bool settled = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(h.waitFor([&] { return settled; }));
    // Home is closed but settings is still open. The wait above gives a policy change scheduled by
    // that close the time to happen, so this check would catch it.
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);

    h.model->closeWindow("settings");
    // Polled rather than checked at once, because the change may come only after closeWindow has
    // returned.
    EXPECT_TRUE(
        h.waitFor([&] { return windows.activationPolicy() == ActivationPolicy::accessory; }));

    // An id that was never shown: nothing.
    h.model->closeWindow("tasks");
    // Closing must not make the window as a side effect; windows come from present() alone.
    EXPECT_EQ(windows.window("tasks"), nullptr);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);
}

TEST(AppModelWindows, AMovedWindowReopensWhereItWasAfterTheModelIsRebuilt)
{
    AppModelHarness h;
    h.model->showTasks();
    // Differs from the 860 by 560 that showTasks passes, so the final check can't succeed on the
    // default size.
    h.views->windows().window("tasks")->setGeometry(60, 80, 900, 600);
    h.model->closeWindow("tasks");

    h.rebuild();
    h.model->showTasks();
    // The window is looked up again through the harness, as the rebuild may have replaced the
    // views. The kept frame has to win over the size passed to present().
    EXPECT_EQ(h.views->windows().window("tasks")->geometry(), QRect(60, 80, 900, 600));
}
