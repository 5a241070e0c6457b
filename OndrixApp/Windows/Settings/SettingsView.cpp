/*
 * Builds the sidebar and the pane column and keeps both in step with the model's tab. A row change
 * writes the tab to AppModel; its settingsTabChanged signal then runs showTab, which selects the
 * row and swaps the pane. A click and a change made elsewhere therefore end in the same code, and
 * no pane is built in the sidebar's own handler.
 */
#include "OndrixApp/Windows/Settings/SettingsView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Symbol.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ondrix {

namespace {

// The sidebar is filled in the order of kAllSettingsTabs, so a tab's index there is its row:
// account, the second entry, gives 1. A tab absent from the array would give the array's size, one
// past the last row.
int rowOf(SettingsTab tab)
{
    return int(std::find(kAllSettingsTabs.begin(), kAllSettingsTabs.end(), tab) -
               kAllSettingsTabs.begin());
}

} // namespace

QString SettingsView::title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::account:
        return QStringLiteral("Account");
    case SettingsTab::integrations:
        return QStringLiteral("Apps");
    case SettingsTab::permissions:
        return QStringLiteral("Permissions");
    case SettingsTab::memory:
        return QStringLiteral("Memory");
    }
    return QString();
}

QString SettingsView::symbolName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape");
    case SettingsTab::account:
        return QStringLiteral("key");
    case SettingsTab::integrations:
        return QStringLiteral("square.grid.2x2");
    case SettingsTab::permissions:
        return QStringLiteral("lock.shield");
    case SettingsTab::memory:
        return QStringLiteral("brain");
    }
    return QString();
}

SettingsView::SettingsView(AppModel &app, Panes panes, QWidget *parent)
    : QWidget(parent), m_app(app), m_panes(std::move(panes))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_sidebar = new QListWidget(split);
    m_sidebar->setObjectName(QStringLiteral("settingsTabs"));
    m_sidebar->setAccessibleName(QStringLiteral("Settings"));
    m_sidebar->setFixedWidth(kSidebarWidth);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setIconSize(QSize(16, 16));
    for (const SettingsTab tab : kAllSettingsTabs) {
        auto *item = new QListWidgetItem(Symbol::icon(symbolName(tab)), title(tab), m_sidebar);
        item->setData(Qt::UserRole, QString::fromStdString(toString(tab)));
    }

    m_scroll = new QScrollArea(split);
    m_scroll->setObjectName(QStringLiteral("settingsPane"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A pane that cannot be made as narrow as the column scrolls sideways rather than lose its
    // right edge.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The sidebar keeps its width; the pane takes the rest.
    split->setSizes({kSidebarWidth, QWIDGETSIZE_MAX});

    // Qt reports row -1 when no row is current; the test for it comes before the cast to size_t,
    // which would turn -1 into a huge index.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && size_t(row) < kAllSettingsTabs.size())
            m_app.setSettingsTab(kAllSettingsTabs[size_t(row)]);
    });
    connect(&m_app, &AppModel::settingsTabChanged, this, &SettingsView::showTab);
    // The signal tells of later changes, so the tab the model already has is shown by hand.
    showTab(m_app.settingsTab());
}

void SettingsView::showTab(SettingsTab tab)
{
    {
        // Unblocked, setCurrentRow would emit currentRowChanged and write the tab back to the
        // model in the middle of the model's own change signal.
        const QSignalBlocker blocker(m_sidebar);
        m_sidebar->setCurrentRow(rowOf(tab));
    }

    // The old pane goes before the new one is made: hidden at once (a shortcut it records
    // stops here), deleted once the event loop gets to it, as this may run inside a click of
    // its own.
    if (QWidget *old = m_scroll->widget()) {
        old->hide();
        // QScrollArea deletes the widget it holds when given another, so the old page is taken out
        // first; otherwise setWidget below would destroy it on the spot.
        m_scroll->takeWidget();
        old->deleteLater();
    }
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("settingsPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(kPanePadding, kPanePadding, kPanePadding, kPanePadding);
    column->setSpacing(0);
    const auto factory = m_panes.find(tab);
    // A missing entry and an empty std::function both end as null here; calling an empty one would
    // throw.
    m_pane = factory != m_panes.end() && factory->second ? factory->second(m_app) : nullptr;
    if (!m_pane)
        m_pane = new QWidget();
    column->addWidget(m_pane);
    column->addStretch(1);
    m_scroll->setWidget(page);
}

} // namespace ondrix
