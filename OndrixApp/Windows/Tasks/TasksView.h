#pragma once
// The content of the background tasks window. A splitter: on the left the list of every task,
// newest first (status badge, title, activity and how long ago it was made), its selection the
// application model's selected task, each row with a context menu (Cancel while the task runs,
// Delete), "No background tasks yet" over an empty list and "Clear finished" under it; on the
// right the detail pane of the selected task, or, with no task selected, the form that starts a
// new one from a typed prompt.
//
// The elapsed times move on with one timer of the view's own, on the model's GUI time, running
// only while the view is on screen: a hidden window costs nothing. The time they count to comes
// from a clock that tests may replace.
//
// A widget: GUI thread only. The application model must outlive it.

#include "OndrixApp/Services/GuiTime.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace ondrix {

class AppModel;
class TaskDetail;
class TaskListModel;
class TaskRow;

class TasksView final : public QWidget
{
    Q_OBJECT

public:
    // The sidebar's narrowest and first width, in points.
    static constexpr int kSidebarMinimumWidth = 240;
    static constexpr int kSidebarWidth = 280;
    // How often the elapsed times move on while the view is shown, in seconds.
    static constexpr double kTickSeconds = 1;
    // The title of a new task: this many characters of the prompt as typed.
    static constexpr size_t kTitleCharacters = 50;

    using Clock = std::function<Date()>;

    // `clock` tells the time the elapsed times count to; the system's when empty.
    explicit TasksView(AppModel &app, Clock clock = {}, QWidget *parent = nullptr);
    ~TasksView() override;

    // The selected task's record: the first of the model's tasks with the selected id; null when
    // nothing is selected or the selected task is no longer listed.
    TaskSnapshot selected() const;

    // Refuses the approvals `task` waits for, then cancels it.
    void cancel(const TaskRecord &task);
    // "Start task": starts the prompt as typed (the editor is emptied at once) and selects the
    // new task once the manager has it. Nothing when the button is disabled.
    void startTask();

    // The context menu of a row: "Cancel" while the task is not finished, then "Delete". Owned
    // by `parent`.
    QMenu *contextMenu(const TaskRecord &task, QWidget *parent);

    // What the sidebar says when a deletion could not be saved, before the reason.
    static constexpr const char *kDeleteFailedPrefix = "Couldn't delete the task: ";
    static constexpr const char *kClearFailedPrefix = "Couldn't clear the finished tasks: ";

    // The parts, for assistive tools and tests.
    QSplitter *splitter() const { return m_splitter; }
    QListView *list() const { return m_list; }
    TaskListModel &tasks() const { return *m_tasks; }
    TaskRow &rows() const { return *m_rows; }
    // "No background tasks yet" with its symbol; shown only over an empty list.
    QWidget *emptyState() const { return m_empty; }
    QPushButton *clearFinishedButton() const { return m_clearFinished; }
    // Why the last Delete or "Clear finished" could not be saved; hidden once one is saved.
    QLabel *deletionFailureLabel() const { return m_deletionFailure; }
    // The detail pane on show; null while the form is shown.
    TaskDetail *detail() const { return m_detail; }
    QWidget *newTaskForm() const { return m_form; }
    QPlainTextEdit *promptEditor() const { return m_editor; }
    // The example over the editor; shown only while the prompt is exactly empty.
    QLabel *placeholder() const { return m_placeholder; }
    QPushButton *startButton() const { return m_start; }
    // "Add your Anthropic API key in Settings first."; shown only when no key is stored.
    QWidget *keyHint() const { return m_keyHint; }
    // Whether an Anthropic key is stored, as last read; none before the first read came back.
    std::optional<bool> hasAnthropicKey() const { return m_hasKey; }
    // The time the elapsed times count to, as of the last tick.
    Date shownTime() const { return m_shownTime; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildForm();
    // Shows the selected task in the list and in the detail column.
    void followSelection();
    // Shows the selected task's newest record, or the form.
    void showDetail();
    void updateClearFinished();
    // Shows how a deletion ended under the list: nothing once saved, else `prefix` and why.
    std::function<void(const std::optional<std::string> &)> deletionOutcome(const char *prefix);
    void updateForm();
    // Reads on a worker whether a key is stored.
    void checkKey();
    // Moves the elapsed times to now and, while shown, schedules the next tick.
    void tick();

    AppModel &m_app;
    Clock m_clock;
    Date m_shownTime;
    DelayedWork m_nextTick;
    std::optional<bool> m_hasKey;
    // The key read last asked for: an older read that comes back later is dropped.
    uint64_t m_keyRead = 0;
    // Between a show and a hide of the view's own or its window's: the timer runs.
    bool m_onScreen = false;
    // The list's selection is being set from the model's: not the user's choice.
    bool m_followingSelection = false;

    // Children.
    TaskListModel *m_tasks = nullptr;
    TaskRow *m_rows = nullptr;
    QSplitter *m_splitter = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_clearFinished = nullptr;
    QLabel *m_deletionFailure = nullptr;
    QStackedWidget *m_detailColumn = nullptr;
    QWidget *m_form = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QPushButton *m_start = nullptr;
    QWidget *m_keyHint = nullptr;
    TaskDetail *m_detail = nullptr;
};

} // namespace ondrix
