#pragma once
// The detail pane of the background tasks window for one task: what it is, how far it came and
// what it produced. A header with the title, the status line (badge, activity, the automation it
// came from, how long it ran) and its actions (Cancel while it runs; Copy and Run again once it
// finished); under a divider, scrolling: the approval cards this task waits for, its error, its
// answer (the live text while it runs, the result once finished) as Markdown or a busy row while
// there is nothing yet (of a very long answer only its beginning, with a note that Copy takes the
// whole), the log of its tool calls behind an "Activity" disclosure (its rows made only while
// it is shown, each showing the beginning of a long summary with a button that copies the whole),
// and the prompt behind "Instructions".
//
// The pane stands for one task: setTask() shows newer records of it in place, so the answer
// streams into the same Markdown view and the disclosures and the scroll position stay; another
// task gets a new pane. Only the answer is read as Markdown: titles, prompts, previews and errors
// are shown as plain text. A widget: GUI thread only. The application model must outlive it; the
// approvals centre may go first.

#include "OndrixCore/Tasks/BackgroundTaskManager.h"
#include "OndrixCore/Tasks/ToolLogEntry.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ondrix {

class AppModel;
class ApprovalCard;
class ApprovalCenter;
class ElidedLabel;
class MarkdownView;
class StatusBadge;

class TaskDetail final : public QWidget
{
    Q_OBJECT

public:
    // How long the companion says "Copied", in seconds.
    static constexpr double kCopiedSeconds = 1.5;
    // The answer's base font size, in points.
    static constexpr double kResultFontSize = 13;
    // The most bytes a log row shows of its summary or input preview (it shows three lines).
    static constexpr size_t kMostShownDetailBytes = 2048;

    // Shows `task` (not null). `approvals` supplies the cards (none without it); `onCancel` is
    // the header's Cancel. The activity log starts collapsed.
    TaskDetail(TaskSnapshot task, AppModel &app, ApprovalCenter *approvals,
               std::function<void()> onCancel, QWidget *parent = nullptr);

    const TaskSnapshot &task() const { return m_task; }
    // Shows a newer record of the same task (not null) in place.
    void setTask(TaskSnapshot task);

    // Whether the activity log is expanded.
    bool showLog() const { return m_showLog; }
    void setShowLog(bool show);

    // Copy: the result replaces what the clipboard held (an empty result puts an empty text),
    // and the companion says "Copied" for kCopiedSeconds.
    void copyResult();
    // Run again: a new task with this one's title, prompt and origin under the settings'
    // background configuration, without pre-approval; the new task is selected.
    void runAgain();

    // Whether a disclosure of the pane is expanded, and expanding or collapsing it (its arrow
    // and what it tells assistive tools; the caller shows or hides the content).
    static bool isExpanded(const QToolButton &disclosure);
    static void setExpanded(QToolButton &disclosure, bool expanded);

    // The symbol of a log entry's row: a dotted circle while the call runs, an exclamation mark
    // in a circle when it failed, a check mark in a circle when it succeeded.
    static QString logSymbolName(const ToolLogEntry &entry);

    // The parts, for assistive tools and tests.
    QLabel *titleLabel() const { return m_title; }
    StatusBadge *badge() const { return m_badge; }
    ElidedLabel *activityLabel() const { return m_activity; }
    // "· " and the automation's name; hidden unless the task came from one.
    ElidedLabel *originLabel() const { return m_origin; }
    // "· " and the run time; hidden unless the task has both started and finished.
    QLabel *runTimeLabel() const { return m_runTime; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *runAgainButton() const { return m_runAgain; }
    // The approval cards, top to bottom.
    QList<ApprovalCard *> cards() const;
    // The error's row and its text.
    QWidget *errorRow() const { return m_errorRow; }
    QLabel *errorLabel() const { return m_error; }
    MarkdownView *resultView() const { return m_result; }
    // The note under an answer too long to show whole; hidden otherwise.
    QWidget *cutNote() const { return m_cutNote; }
    QLabel *cutNoteLabel() const { return m_cutNoteText; }
    // "Working on it…" with a spinner.
    QWidget *busyRow() const { return m_busy; }
    QToolButton *logToggle() const { return m_logToggle; }
    // The rows of the log, one per entry in order, each with the children "symbol" (its
    // "symbolName" property names the symbol), "name", "detail" (at most kMostShownDetailBytes
    // of the summary, else of the input preview, then "…" when there is more) and "copyDetail"
    // (shown only beside a detail cut short; copies it whole). Made when the log is first
    // shown: none while it has always been collapsed.
    QList<QWidget *> logRows() const;
    // Puts the whole summary (else input preview) of the log entry `entryID` on the clipboard.
    void copyLogDetail(const std::string &entryID);
    QToolButton *instructionsToggle() const { return m_instructionsToggle; }
    QLabel *promptLabel() const { return m_prompt; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void build();
    // Shows m_task in every part.
    void refresh();
    // Brings the cards in line with the centre's requests of this task.
    void refreshCards();
    void refreshLog();

    TaskSnapshot m_task;
    AppModel &m_app;
    QPointer<ApprovalCenter> m_approvals;
    std::function<void()> m_onCancel;
    bool m_showLog = false;

    // Children.
    QLabel *m_title = nullptr;
    StatusBadge *m_badge = nullptr;
    ElidedLabel *m_activity = nullptr;
    ElidedLabel *m_origin = nullptr;
    QLabel *m_runTime = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_runAgain = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    std::map<UUID, ApprovalCard *> m_cards; // by request id
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    MarkdownView *m_result = nullptr;
    QWidget *m_cutNote = nullptr;
    QLabel *m_cutNoteText = nullptr;
    QWidget *m_busy = nullptr;
    QToolButton *m_logToggle = nullptr;
    QWidget *m_log = nullptr;
    QVBoxLayout *m_logColumn = nullptr;
    // A log row and what its detail shows.
    struct LogRow
    {
        QWidget *row = nullptr;
        std::string shown;
        bool cut = false;
    };
    std::map<std::string, LogRow> m_logRows; // by entry id
    QToolButton *m_instructionsToggle = nullptr;
    QLabel *m_prompt = nullptr;
};

} // namespace ondrix
