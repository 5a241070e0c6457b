/*
 * Lays out a task list beside a column that holds either the new-task form or one task's pane. The
 * application model owns the tasks and the selected id: a choice in the list is written to the
 * model, and the model's signals then bring list, pane and buttons into line. m_followingSelection
 * marks the list changes that come from the model, so that they are not written back to it.
 * Whether a key is stored is read asynchronously, and a counter discards answers that have been
 * overtaken. While the view is shown, a tick that schedules its own successor moves the displayed
 * time on.
 */
#include "OndrixApp/Windows/Tasks/TasksView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/TaskListModel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Tasks/TaskDetail.h"
#include "OndrixApp/Windows/Tasks/TaskRow.h"
#include "OndrixCore/Foundation/Text.h"

#include <QCoroTask>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {

namespace {

using panelstyle::systemFont;

const QString kDescription = QStringLiteral(
    "Hand Ondrix something that takes a while: deep research, a list of leads, drafting a batch "
    "of emails. It works in the background and notifies you when it's done.");
const QString kPlaceholder = QStringLiteral(
    "e.g. Research the top 10 competitors of Linear and summarise their pricing in a table");

// Keeps the placeholder over its editor's top-leading corner, as wide as the editor allows.
class PlaceholderPlacement final : public QObject
{
public:
    // The label is the parent, so this object lives exactly as long as the label it places. The
    // first placement is made here because the filter only reacts to later resizes.
    PlaceholderPlacement(QLabel *placeholder, QWidget *editor)
        : QObject(placeholder), m_placeholder(placeholder)
    {
        editor->installEventFilter(this);
        place(editor->size());
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget *>(watched)->size());
        // The event is only observed; the editor must still get it to lay out its own text.
        return false;
    }

private:
    static constexpr int kPadding = 12;

    void place(const QSize &editor)
    {
        // An editor 400 wide leaves 400 - 24 = 376 for the text. One narrower than 24 would give a
        // negative width, hence the floor of 0. The height follows from the width because the
        // label wraps.
        const int width = std::max(0, editor.width() - 2 * kPadding);
        m_placeholder->setGeometry(kPadding, kPadding, width, m_placeholder->heightForWidth(width));
    }

    QLabel *m_placeholder;
};

} // namespace

// An empty clock is replaced by the system's, so m_clock can be called from here on. m_shownTime
// is read from it and therefore has to stay declared after it.
TasksView::TasksView(AppModel &app, Clock clock, QWidget *parent)
    : QWidget(parent), m_app(app), m_clock(clock ? std::move(clock) : Clock(&Date::now)),
      m_shownTime(m_clock())
{
    setObjectName(QStringLiteral("tasksView"));

    // Every change of the tasks reaches the list first; the list's selection changes that the
    // update itself causes (a selected row that went) are not the user's.
    connect(&app, &AppModel::tasksChanged, this, [this] { m_followingSelection = true; });
    // Qt runs slots in the order they were connected. A connection this constructor makes to
    // tasksChanged therefore runs after the guard above is raised and before the handler below
    // lowers it; moving this line breaks that order.
    m_tasks = new TaskListModel(app, this);
    connect(&app, &AppModel::tasksChanged, this, [this] {
        m_followingSelection = false;
        followSelection();
        showDetail();
        updateClearFinished();
    });
    // The lambda reads m_shownTime when it is called, so the rows count to the last tick and not
    // to the moment of construction.
    m_rows = new TaskRow([this] { return m_shownTime; }, this);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // Needs m_tasks and m_rows, which the list takes as its model and delegate.
    m_splitter->addWidget(buildSidebar());
    m_detailColumn = new QStackedWidget(m_splitter);
    m_detailColumn->setObjectName(QStringLiteral("detailColumn"));
    m_form = buildForm();
    m_detailColumn->addWidget(m_form);
    m_splitter->addWidget(m_detailColumn);
    // Extra width goes to the detail column; the sidebar keeps its size when the window grows.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarWidth, 4 * kSidebarWidth});
    root->addWidget(m_splitter);

    // Scrolling happens here and not on tasksChanged, so progress in some task does not move the
    // list while the user is reading it.
    connect(&app, &AppModel::selectedTaskIDChanged, this, [this] {
        followSelection();
        if (const std::optional<UUID> &id = m_app.selectedTaskID()) {
            if (const int row = m_tasks->rowOf(*id); row >= 0)
                m_list->scrollTo(m_tasks->index(row));
        }
        showDetail();
    });
    connect(&app, &AppModel::keysChanged, this, &TasksView::checkKey);

    // The signals tell only of changes, so the state the model already has is fetched once here,
    // after all the widgets exist.
    followSelection();
    showDetail();
    updateClearFinished();
    updateForm();
    checkKey();
}

TasksView::~TasksView()
{
    // The pending tick holds a plain this and must not run once the view is gone.
    m_nextTick.cancel();
}

QWidget *TasksView::buildSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(kSidebarMinimumWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *listArea = new QWidget(sidebar);
    auto *stack = new QGridLayout(listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(listArea);
    m_list->setObjectName(QStringLiteral("taskList"));
    m_list->setAccessibleName(QStringLiteral("Background tasks"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view measures one row and uses its height for all, so the delegate has to give every row
    // the same size.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setItemDelegate(m_rows);
    m_list->setModel(m_tasks);
    stack->addWidget(m_list, 0, 0);

    m_empty = new QWidget(listArea);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    // The empty state shares the list's grid cell and lies over it; mouse events pass through to
    // the list.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addWidget(
        symbolLabel(QStringLiteral("tray"), panelstyle::tertiary(palette()), 28, m_empty), 0,
        Qt::AlignHCenter);
    QLabel *emptyText =
        windowtext::fixedLabel(QStringLiteral("No background tasks yet"), systemFont(13), m_empty);
    emptyText->setWordWrap(false);
    emptyText->setAlignment(Qt::AlignHCenter);
    windowtext::setColour(*emptyText, panelstyle::secondary(palette()));
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    column->addWidget(listArea, 1);

    column->addWidget(makeDivider(sidebar, QFrame::Plain));

    // Why the last deletion could not be saved, over the button that may have asked for it.
    m_deletionFailure = windowtext::runtimeLabel(QString(), systemFont(11), sidebar);
    m_deletionFailure->setObjectName(QStringLiteral("deletionFailure"));
    m_deletionFailure->setContentsMargins(8, 8, 8, 0);
    m_deletionFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    windowtext::setColour(*m_deletionFailure, panelstyle::orange());
    m_deletionFailure->setVisible(false);
    column->addWidget(m_deletionFailure);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    m_clearFinished = new QPushButton(QStringLiteral("Clear finished"), sidebar);
    m_clearFinished->setObjectName(QStringLiteral("clearFinished"));
    m_clearFinished->setFont(systemFont(11));
    // The outcome arrives through the callback, which fills or hides the failure label above this
    // button.
    connect(m_clearFinished, &QPushButton::clicked, this,
            [this] { m_app.clearFinishedTasks(deletionOutcome(kClearFailedPrefix)); });
    footer->addWidget(m_clearFinished);
    footer->addStretch(1);
    column->addLayout(footer);

    // Connected only after setModel, which gives the list a new selection model. No selected row
    // leaves the id empty, and that brings the form back once the model reports the change.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_followingSelection)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        std::optional<UUID> id;
        if (!rows.isEmpty()) {
            if (const TaskSnapshot record = m_tasks->task(rows.first().row()))
                id = record->id;
        }
        m_app.setSelectedTaskID(id);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // A point below the last row gives an invalid index, whose row is -1; without a record no
        // menu opens.
        const TaskSnapshot record = m_tasks->task(m_list->indexAt(point).row());
        if (!record)
            return;
        QMenu *menu = contextMenu(*record, this);
        // popup returns at once, so the menu has to delete itself. As a child of the view it would
        // otherwise stay until the view goes, one more for each right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(point));
    });
    return sidebar;
}

QWidget *TasksView::buildForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("newTaskForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    QLabel *title = windowtext::fixedLabel(QStringLiteral("Start a background task"),
                                           systemFont(17, QFont::DemiBold), form);
    column->addWidget(title);
    QLabel *description = windowtext::fixedLabel(kDescription, systemFont(13), form);
    windowtext::setColour(*description, panelstyle::secondary(palette()));
    column->addWidget(description);

    m_editor = new QPlainTextEdit(form);
    m_editor->setObjectName(QStringLiteral("prompt"));
    m_editor->setAccessibleName(QStringLiteral("Task for Ondrix"));
    m_editor->setFont(systemFont(13));
    m_editor->setMinimumHeight(140);
    // Tab moves on to the start button instead of typing a tab into the prompt.
    m_editor->setTabChangesFocus(true);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(6);
    const QColor fill = panelstyle::withAlpha(palette().color(QPalette::WindowText), 0.04);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: rgba(%1, %2, %3, "
                                           "%4); border: none; border-radius: 8px; }")
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alphaF()));
    m_placeholder = new QLabel(kPlaceholder, m_editor);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setFont(systemFont(13));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    windowtext::setColour(*m_placeholder, panelstyle::tertiary(palette()));
    // Not leaked: the label owns it. It has to come after the label's font and wrapping, since the
    // first placement measures the text.
    new PlaceholderPlacement(m_placeholder, m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &TasksView::updateForm);
    column->addWidget(m_editor);

    auto *startRow = new QHBoxLayout;
    startRow->addStretch(1);
    m_start =
        new ProminentButton(QStringLiteral("Start task"), ProminentButton::Size::regular, form);
    m_start->setObjectName(QStringLiteral("startTask"));
    connect(m_start, &QPushButton::clicked, this, &TasksView::startTask);
    startRow->addWidget(m_start);
    column->addLayout(startRow);

    m_keyHint = new QWidget(form);
    m_keyHint->setObjectName(QStringLiteral("keyHint"));
    auto *hintRow = new QHBoxLayout(m_keyHint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    hintRow->addWidget(symbolLabel(QStringLiteral("key"), panelstyle::orange(), 14, m_keyHint));
    QLabel *hint = windowtext::fixedLabel(
        QStringLiteral("Add your Anthropic API key in Settings first."), systemFont(13), m_keyHint);
    windowtext::setColour(*hint, panelstyle::orange());
    hintRow->addWidget(hint, 1);
    column->addWidget(m_keyHint);

    column->addStretch(1);
    return form;
}

TaskSnapshot TasksView::selected() const
{
    const std::optional<UUID> &id = m_app.selectedTaskID();
    if (!id)
        return nullptr;
    // The id is looked up afresh on each call, so a task deleted while selected gives null even
    // though the model may still hold its id. Null entries are skipped.
    for (const TaskSnapshot &record : m_app.tasks()) {
        if (record && record->id == *id)
            return record;
    }
    return nullptr;
}

void TasksView::cancel(const TaskRecord &task)
{
    m_app.cancelTask(task.id);
}

void TasksView::startTask()
{
    // This method is public and can be called without a click, so the button's state is checked
    // here as well.
    if (!m_start->isEnabled())
        return;
    // The prompt exactly as typed; the editor is empty before the task exists.
    const std::string prompt = m_editor->toPlainText().toStdString();
    // Clearing emits textChanged, and updateForm then disables the button, so a second press
    // cannot start the same prompt again. The text has to be copied out before this.
    m_editor->clear();
    // A prompt of 80 letters gives a title of its first 50, while the task itself gets all 80.
    m_app.startTask(graphemePrefix(prompt, kTitleCharacters), prompt, TaskOrigin::user(),
                    std::string("background"));
}

QMenu *TasksView::contextMenu(const TaskRecord &task, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The actions keep a copy of the id, because the record passed in may be gone by the time an
    // entry is chosen. The status is read once, when the menu is built.
    const UUID id = task.id;
    if (!isFinished(task.status)) {
        QAction *cancelling = menu->addAction(QStringLiteral("Cancel"));
        connect(cancelling, &QAction::triggered, this, [this, id] { m_app.cancelTask(id); });
    }
    QAction *deleting = menu->addAction(QStringLiteral("Delete"));
    // The destructive entry.
    deleting->setProperty("destructive", true);
    connect(deleting, &QAction::triggered, this,
            [this, id] { m_app.removeTask(id, deletionOutcome(kDeleteFailedPrefix)); });
    return menu;
}

// The callback may run after the view is destroyed, so it holds a QPointer and then does nothing.
// It keeps prefix as a bare pointer, which must stay valid until then; the callers pass static
// constants.
std::function<void(const std::optional<std::string> &)>
TasksView::deletionOutcome(const char *prefix)
{
    return [view = QPointer<TasksView>(this), prefix](const std::optional<std::string> &failure) {
        if (!view)
            return;
        // A failure of "disk full" on Delete reads "Couldn't delete the task: disk full". No
        // failure clears the text and hides the label, which also removes the message of an
        // earlier attempt.
        windowtext::setRuntimeText(
            *view->m_deletionFailure,
            failure ? QString::fromUtf8(prefix) + QString::fromStdString(*failure) : QString());
        view->m_deletionFailure->setVisible(failure.has_value());
    };
}

void TasksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Set before tick, which schedules a successor only while this is true.
    m_onScreen = true;
    tick();
    checkKey();
    // Nothing in the window has the keyboard yet when it is first shown: the form's editor
    // takes it, or the list while a task is shown. The window itself is only ever shown on the
    // user's request, so no other application loses its keyboard to it.
    if (!window()->focusWidget())
        (m_detail ? static_cast<QWidget *>(m_list) : m_editor)->setFocus(Qt::OtherFocusReason);
}

void TasksView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Lowered first, so that a tick from here on updates the time but does not start the timer
    // again.
    m_onScreen = false;
    m_nextTick.cancel();
    m_nextTick = DelayedWork();
}

void TasksView::followSelection()
{
    const std::optional<UUID> &id = m_app.selectedTaskID();
    // A selected task that is not listed counts as row -1: the list's selection is cleared, but
    // the model's id is left alone.
    const int row = id ? m_tasks->rowOf(*id) : -1;
    QItemSelectionModel *selection = m_list->selectionModel();
    // The selection model emits selectionChanged during the calls below. Without the guard the
    // handler in buildSidebar would take that for the user's choice and write it back to the
    // model.
    m_followingSelection = true;
    if (row >= 0) {
        const QModelIndex index = m_tasks->index(row);
        // A row already selected is left as it is, so repeated task updates do not reset the
        // list's current index.
        if (!selection->isSelected(index))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else if (selection->hasSelection()) {
        selection->clearSelection();
    }
    m_followingSelection = false;
    m_empty->setVisible(m_tasks->rowCount() == 0);
}

void TasksView::showDetail()
{
    const TaskSnapshot record = selected();
    // The pane is dropped when nothing is selected or another id is. When the same task merely
    // changes, say from running to succeeded, the pane stays and gets the new record below.
    if (m_detail && (!record || m_detail->task()->id != record->id)) {
        // removeWidget only takes the pane out of the stack; it remains a child widget, hence the
        // hide. Deletion is deferred because the change may have started in one of the pane's own
        // handlers, still running.
        m_detailColumn->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (!record) {
        m_detailColumn->setCurrentWidget(m_form);
        return;
    }
    if (m_detail) {
        m_detail->setTask(record);
        return;
    }
    const UUID id = record->id;
    // The cancel callback captures the id by value, so it keeps naming this task whatever is
    // selected later.
    m_detail = new TaskDetail(
        record, m_app, m_app.approvals(), [this, id] { m_app.cancelTask(id); }, m_detailColumn);
    m_detailColumn->addWidget(m_detail);
    m_detailColumn->setCurrentWidget(m_detail);
}

void TasksView::updateClearFinished()
{
    const std::vector<TaskSnapshot> &records = m_app.tasks();
    // One finished record is enough. With no tasks any_of is false, so the button is disabled over
    // an empty list.
    m_clearFinished->setEnabled(
        std::any_of(records.begin(), records.end(), [](const TaskSnapshot &record) {
            return record && isFinished(record->status);
        }));
}

void TasksView::updateForm()
{
    const QString prompt = m_editor->toPlainText();
    // Exactly empty: a single space already hides the example.
    m_placeholder->setVisible(prompt.isEmpty());
    // An unread key counts as missing here, so the button stays disabled until the first read
    // returns. A prompt of spaces alone does not enable it either, although it hides the example.
    m_start->setEnabled(m_hasKey.value_or(false) && !isBlank(prompt.toStdString()));
    // An empty optional is not equal to false, so the hint waits for a read that found no key and
    // does not flash up before it.
    m_keyHint->setVisible(m_hasKey == false);
}

void TasksView::checkKey()
{
    // The secret store may be the keyring, which can keep a caller waiting.
    const uint64_t read = ++m_keyRead;
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine's
    // frame, whereas captures would live in this temporary lambda, which is destroyed at the end
    // of the statement while the coroutine may still be suspended.
    [](QPointer<TasksView> view, AppModel *app, uint64_t read) -> QCoro::Task<> {
        QCoro::Task<bool> reading = app->hasAnthropicKey();
        const bool stored = co_await reading;
        // If keysChanged starts read 2 while read 1 is under way, a late answer to read 1 finds
        // m_keyRead at 2 and is dropped. The view is tested first because the counter is reached
        // through it.
        if (!view || read != view->m_keyRead)
            co_return;
        view->m_hasKey = stored;
        view->updateForm();
    }(QPointer<TasksView>(this), &m_app, read);
}

void TasksView::tick()
{
    m_shownTime = m_clock();
    // Only a repaint: the delegate gets the new time from m_shownTime, and neither model nor
    // selection changes.
    m_list->viewport()->update();
    // tick is also called directly from showEvent; cancelling whatever is still waiting keeps a
    // single chain of ticks.
    m_nextTick.cancel();
    m_nextTick =
        m_onScreen ? m_app.time().runAfter(kTickSeconds, [this] { tick(); }) : DelayedWork();
}

} // namespace ondrix
