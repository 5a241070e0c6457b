#pragma once
// The content of the automations window: a sidebar that lists every automation (its icon, name,
// and when it has a schedule, when it runs) with "New automation" at the bottom, and beside it
// the detail pane of the selected automation, or the gallery while none is selected or the list
// does not hold the selected one (yet). The selection is AppModel::selectedAutomationID(), shared
// with the gallery's cards and the detail pane. The pane is made afresh only when the selected id
// changes: updates of the list leave it, and its unsaved edits, alone. GUI thread only.

#include "OndrixCore/Foundation/Date.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QListView;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace ondrix {

class AppModel;
class AutomationDetail;
class AutomationGallery;
class AutomationListModel;

class AutomationsView final : public QWidget
{
    Q_OBJECT

public:
    // The current date and time.
    using Clock = std::function<Date()>;

    static constexpr int kSidebarMinimumWidth = 220;
    static constexpr int kSidebarWidth = 250;

    // `app` must outlive the view; `clock` empty means the system's clock.
    explicit AutomationsView(AppModel &app, Clock clock = {}, QWidget *parent = nullptr);

    // Stores a new automation (see newAutomationDraft) and selects it, also when it could not
    // be stored: the gallery then stays until a list holding it arrives.
    void newAutomation();

    // The detail pane shown, or null while the gallery is.
    AutomationDetail *detail() const;
    AutomationGallery *gallery() const { return m_gallery; }
    QListView *list() const { return m_list; }
    QPushButton *newButton() const { return m_newButton; }
    QSplitter *splitter() const { return m_splitter; }

private:
    QWidget *makeSidebar();
    // Selects the row of the model's selection in the sidebar, without reporting it back.
    void showSelection();
    // Shows the pane of the selected automation, made afresh when the selected id changed, or
    // the gallery.
    void showDetail();

    AppModel &m_app;
    Clock m_clock;
    AutomationListModel *m_rows = nullptr;
    QSplitter *m_splitter = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_newButton = nullptr;
    QStackedWidget *m_detailColumn = nullptr;
    QScrollArea *m_galleryScroll = nullptr;
    AutomationGallery *m_gallery = nullptr;
    QPointer<AutomationDetail> m_detail;
    bool m_showingSelection = false;
};

} // namespace ondrix
