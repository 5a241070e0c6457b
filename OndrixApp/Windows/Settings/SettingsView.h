#pragma once
// The content of the settings window: a sidebar of the five tabs (General, Account, Apps,
// Permissions, Memory, each with its symbol), 170 points wide, and beside it a scroll area with
// the pane of the selected tab, padded 24 points and stretched to the full width. The selection
// is AppModel::settingsTab() both ways: a click on a row sets it, and a change of it from
// anywhere (AppModel::showSettings) selects the row. Each change of tab makes the new tab's pane
// afresh and lets the old one go, so exactly one pane exists and a pane returned to starts from
// its defaults. The view keeps no state of its own. GUI thread only.

#include "OndrixApp/Models/SettingsTab.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class QListWidget;
class QScrollArea;

namespace ondrix {

class AppModel;

class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    // Makes the pane of a tab; the view owns what it returns. A tab without a factory (or one
    // returning null) shows an empty pane.
    using PaneFactory = std::function<QWidget *(AppModel &)>;
    using Panes = std::map<SettingsTab, PaneFactory>;

    // The sidebar's width and the padding around a pane, in points.
    static constexpr int kSidebarWidth = 170;
    static constexpr int kPanePadding = 24;

    // A tab's title in the sidebar ("Apps" for integrations) and its symbol's name.
    static QString title(SettingsTab tab);
    static QString symbolName(SettingsTab tab);

    // `app` must outlive the view.
    SettingsView(AppModel &app, Panes panes, QWidget *parent = nullptr);

    QListWidget *sidebar() const { return m_sidebar; }
    // The pane shown now.
    QWidget *pane() const { return m_pane; }

private:
    // Selects the model's tab in the sidebar and shows its pane.
    void showTab(SettingsTab tab);

    AppModel &m_app;
    Panes m_panes;
    QListWidget *m_sidebar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_pane = nullptr;
};

} // namespace ondrix
