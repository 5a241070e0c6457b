// The settings window offscreen, as the program builds it and over a model of the test's own:
// the sidebar's tabs and symbols, the selection bound both ways to the model's tab, one pane at a
// time, the window's smallest size, and a recording ended by a change of tab.

#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Settings/GeneralSettings.h"
#include "OndrixApp/Windows/Settings/HotkeyRow.h"
#include "OndrixApp/Windows/Settings/SettingsView.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

TEST(SettingsView, OpensOnGeneralAndFollowsTheModelsTabInTheSameWindow)
{
    AppModelHarness h;
    h.model->showSettings();
    QWidget *window = h.views->windows().window("settings");
    ASSERT_NE(window, nullptr);
    auto *view = window->findChild<SettingsView *>();
    ASSERT_NE(view, nullptr);

    const struct
    {
        SettingsTab tab;
        const char *title;
        const char *symbol;
    } tabs[] = {
        {SettingsTab::general, "General", "gearshape"},
        {SettingsTab::account, "Account", "key"},
        {SettingsTab::integrations, "Apps", "square.grid.2x2"},
        {SettingsTab::permissions, "Permissions", "lock.shield"},
        {SettingsTab::memory, "Memory", "brain"},
    };
    ASSERT_EQ(view->sidebar()->count(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(tabs[row].title);
        EXPECT_EQ(view->sidebar()->item(row)->text(), QString::fromLatin1(tabs[row].title));
        EXPECT_EQ(SettingsView::symbolName(tabs[row].tab), QString::fromLatin1(tabs[row].symbol));
        EXPECT_FALSE(view->sidebar()->item(row)->icon().isNull());
    }
    EXPECT_EQ(view->sidebar()->currentRow(), 0);
    EXPECT_NE(qobject_cast<GeneralSettings *>(view->pane()), nullptr);
    window->grab().save(qttest::outputPath(QStringLiteral("settings-window-general.png")));

    // Asked for Account while open: the same window and view switch their pane.
    h.model->showSettings(SettingsTab::account);
    EXPECT_EQ(h.views->windows().window("settings"), window);
    EXPECT_EQ(window->findChild<SettingsView *>(), view);
    EXPECT_EQ(view->sidebar()->currentRow(), 1);
    EXPECT_EQ(qobject_cast<GeneralSettings *>(view->pane()), nullptr);

    // A click on Memory selects it in the model; reopened without a tab, Memory it is.
    view->sidebar()->setCurrentRow(4);
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::memory);
    h.model->closeWindow("settings");
    h.model->showSettings();
    EXPECT_EQ(view->sidebar()->currentRow(), 4);
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::memory);

    // Back on General, a fresh pane: exactly one exists.
    h.model->showSettings(SettingsTab::general);
    EXPECT_NE(qobject_cast<GeneralSettings *>(view->pane()), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChildren<GeneralSettings *>().size(), 1);

    // The content never gets smaller than four fifths of 720 × 540.
    window->resize(100, 100);
    EXPECT_EQ(window->size(), QSize(576, 432));
}

TEST(SettingsView, ATabWithoutAPaneIsEmptyAndSwitchingTabsEndsARecording)
{
    AppModelHarness h;
    h.model->start();
    SettingsView::Panes panes;
    panes[SettingsTab::general] = [&h](AppModel &app) {
        GeneralSettings::Services services;
        services.hotkeys = {&h.hotkeys, [] {}};
        return new GeneralSettings(app, services);
    };
    SettingsView view(*h.model, panes);
    view.resize(720, 540);
    view.show();
    QSignalSpy reregistrations(AppEvents::shared(), &AppEvents::ondrixReregisterHotkeys);

    auto *ask = view.pane()->findChild<HotkeyRow *>();
    ASSERT_NE(ask, nullptr);
    ask->button()->click();
    ASSERT_TRUE(ask->isRecording());
    ASSERT_TRUE(h.grabber->held.empty());

    view.sidebar()->setCurrentRow(1);
    EXPECT_EQ(h.model->settingsTab(), SettingsTab::account);
    EXPECT_EQ(reregistrations.count(), 1);
    EXPECT_FALSE(h.grabber->held.empty());
    // Account has no pane here: an empty one stands in.
    EXPECT_TRUE(view.pane()->children().isEmpty());
}

TEST(SettingsView, AtTheSmallestSizeEveryPaneCanBeSeenToItsRightEdge)
{
    AppModelHarness h;
    h.model->start();
    h.model->showSettings();
    QWidget *window = h.views->windows().window("settings");
    ASSERT_NE(window, nullptr);
    window->resize(576, 432);
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("settingsPane"));
    ASSERT_NE(scroll, nullptr);
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::account,
                                  SettingsTab::integrations, SettingsTab::memory}) {
        SCOPED_TRACE(toString(tab));
        h.model->showSettings(tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        QWidget *pane = scroll->widget();
        ASSERT_NE(pane, nullptr);
        // The pane is never squeezed below what its controls need; what the column cannot show
        // is reached by scrolling sideways.
        EXPECT_GE(pane->width(), pane->minimumSizeHint().width());
        const int hidden = pane->width() - scroll->viewport()->width();
        if (hidden > 0) {
            EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), hidden);
        }
        window->grab().save(qttest::outputPath(
            QStringLiteral("settings-smallest-%1.png").arg(QString::fromStdString(toString(tab)))));
    }
}
