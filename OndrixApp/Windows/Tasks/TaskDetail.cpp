/*
 * Shows one background task: header with actions, approval cards, error, answer, activity log and
 * prompt. build() makes the fixed widgets once, and refresh() writes the current snapshot into
 * them, when constructed and for each new snapshot from setTask. Cards and log rows vary in
 * number, so refreshCards() and refreshLog() match them by id with what the task has now, reusing
 * widgets that still apply. Cards also follow the approval centre's own signal, while log rows are
 * touched only when the log is open.
 */
#include "OndrixApp/Windows/Tasks/TaskDetail.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Tasks/StatusBadge.h"
#include "OndrixApp/Windows/Tasks/TaskTexts.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <set>

namespace ondrix {

namespace {

using panelstyle::systemFont;

// The red of a button that destroys or stops something.
QColor destructiveRed()
{
    return QColor(255, 59, 48);
}

// A label of outside text: plain, and selectable when asked.
QLabel *textLabel(const QFont &font, QWidget *parent, bool selectable = false)
{
    auto *label = new QLabel(parent);
    // QLabel's default format guesses, and would render outside text that looks like HTML as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(selectable
                                       ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    return label;
}

// The header of a disclosure group: an arrow that points right while the group is collapsed and
// down while it is expanded, and its title. A click flips the group; the button itself keeps no
// pressed look.
QToolButton *disclosure(const QString &title, const QFont &font, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(panelstyle::mnemonicFree(title));
    button->setFont(font);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TaskDetail::setExpanded(*button, false);
    return button;
}

QString fromUTF8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

bool TaskDetail::isExpanded(const QToolButton &disclosure)
{
    // The arrow is itself the stored state, so a disclosure needs no flag beside it. setExpanded
    // changes arrow and spoken description together; setting the arrow directly would let them
    // disagree.
    return disclosure.arrowType() == Qt::DownArrow;
}

void TaskDetail::setExpanded(QToolButton &disclosure, bool expanded)
{
    disclosure.setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    disclosure.setAccessibleDescription(expanded ? QStringLiteral("Expanded")
                                                 : QStringLiteral("Collapsed"));
}

TaskDetail::TaskDetail(TaskSnapshot task, AppModel &app, ApprovalCenter *approvals,
                       std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_task(std::move(task)), m_app(app), m_approvals(approvals),
      m_onCancel(std::move(onCancel))
{
    // The snapshot must not be null: build() and refresh() both read through it unchecked. build()
    // has to come first, as refresh() writes into the widgets it makes. A null `approvals` is
    // allowed and means that no cards are shown.
    Q_ASSERT(m_task);
    build();
    refresh();
    if (m_approvals)
        connect(m_approvals, &ApprovalCenter::pendingChanged, this, &TaskDetail::refreshCards);
}

void TaskDetail::build()
{
    setObjectName(QStringLiteral("taskDetail"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(8);
    auto *summary = new QVBoxLayout;
    summary->setSpacing(4);
    m_title = textLabel(systemFont(15, QFont::DemiBold), header);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setWordWrap(true);
    summary->addWidget(m_title);
    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    const QColor secondary = panelstyle::secondary(palette());
    m_badge = new StatusBadge(m_task->status, 13, header);
    statusLine->addWidget(m_badge);
    // The activity can be a whole error message and the origin a long name: they give way
    // rather than widen the window.
    m_activity = new ElidedLabel(header);
    m_activity->setObjectName(QStringLiteral("activity"));
    m_activity->setFont(systemFont(12));
    panelstyle::setTextColour(*m_activity, secondary);
    statusLine->addWidget(m_activity);
    m_origin = new ElidedLabel(header);
    m_origin->setObjectName(QStringLiteral("origin"));
    m_origin->setFont(systemFont(12));
    panelstyle::setTextColour(*m_origin, secondary);
    statusLine->addWidget(m_origin);
    m_runTime = textLabel(systemFont(12), header);
    m_runTime->setObjectName(QStringLiteral("runTime"));
    panelstyle::setTextColour(*m_runTime, secondary);
    statusLine->addWidget(m_runTime);
    statusLine->addStretch(1);
    summary->addLayout(statusLine);
    headerRow->addLayout(summary, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), header);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    panelstyle::setTextColour(*m_cancel, destructiveRed());
    // The detail does not cancel anything itself; it passes the click to its owner's callback,
    // which may be empty. The view changes when a later snapshot arrives through setTask.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    actions->addWidget(m_cancel);
    m_copy =
        new QPushButton(Symbol::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy"), header);
    m_copy->setObjectName(QStringLiteral("copy"));
    connect(m_copy, &QPushButton::clicked, this, &TaskDetail::copyResult);
    actions->addWidget(m_copy);
    m_runAgain = new QPushButton(Symbol::icon(QStringLiteral("arrow.clockwise")),
                                 QStringLiteral("Run again"), header);
    m_runAgain->setObjectName(QStringLiteral("runAgain"));
    connect(m_runAgain, &QPushButton::clicked, this, &TaskDetail::runAgain);
    actions->addWidget(m_runAgain);
    headerRow->addLayout(actions);
    // Keeps the buttons level with the first line when a long title wraps over several.
    headerRow->setAlignment(actions, Qt::AlignTop);
    root->addWidget(header);

    root->addWidget(makeDivider(this, QFrame::Plain));

    // Content.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, and with the horizontal bar off nothing can be
    // reached by scrolling sideways. Text added to this column therefore has to wrap or elide.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto *cards = new QWidget(content);
    cards->setObjectName(QStringLiteral("cards"));
    // This layout holds approval cards and nothing else, no stretch and no spacer, because
    // refreshCards() uses a card's place among the requests as its layout index. The `cards`
    // widget is reached later as the layout's parentWidget().
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(10);
    column->addWidget(cards);

    m_errorRow = new QWidget(content);
    m_errorRow->setObjectName(QStringLiteral("errorRow"));
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    errorLine->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                     panelstyle::orange(), 14, m_errorRow),
                         0, Qt::AlignTop);
    m_error = textLabel(systemFont(13), m_errorRow, true);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    panelstyle::setTextColour(*m_error, panelstyle::orange());
    errorLine->addWidget(m_error, 1);
    column->addWidget(m_errorRow);

    m_result = new MarkdownView(content);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setFontSize(kResultFontSize);
    column->addWidget(m_result);

    // Under an answer shown only in part: the sign that there is more, and where the whole is.
    m_cutNote = new QWidget(content);
    m_cutNote->setObjectName(QStringLiteral("cutNote"));
    auto *cutLine = new QHBoxLayout(m_cutNote);
    cutLine->setContentsMargins(0, 0, 0, 0);
    cutLine->setSpacing(6);
    cutLine->addWidget(symbolLabel(QStringLiteral("info.circle"), secondary, 14, m_cutNote), 0,
                       Qt::AlignTop);
    m_cutNoteText = textLabel(systemFont(12), m_cutNote);
    m_cutNoteText->setObjectName(QStringLiteral("cutNoteText"));
    m_cutNoteText->setWordWrap(true);
    panelstyle::setTextColour(*m_cutNoteText, secondary);
    cutLine->addWidget(m_cutNoteText, 1);
    m_cutNote->setVisible(false);
    column->addWidget(m_cutNote);

    m_busy = new QWidget(content);
    m_busy->setObjectName(QStringLiteral("busy"));
    auto *busyLine = new QHBoxLayout(m_busy);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->setSpacing(8);
    busyLine->addWidget(new ActivitySpinner(ActivitySpinner::Size::small, m_busy));
    QLabel *working = textLabel(systemFont(13), m_busy);
    working->setText(QStringLiteral("Working on it…"));
    panelstyle::setTextColour(*working, secondary);
    busyLine->addWidget(working);
    busyLine->addStretch(1);
    column->addWidget(m_busy);

    // The activity log: its disclosure and, while expanded, one row per tool call.
    auto *logGroup = new QWidget(content);
    auto *logStack = new QVBoxLayout(logGroup);
    logStack->setContentsMargins(0, 0, 0, 0);
    logStack->setSpacing(0);
    // Made without a title: refresh() writes the heading, which depends on the number of calls and
    // the usage.
    m_logToggle = disclosure(QString(), systemFont(12), logGroup);
    m_logToggle->setObjectName(QStringLiteral("activityToggle"));
    panelstyle::setTextColour(*m_logToggle, secondary);
    logStack->addWidget(m_logToggle, 0, Qt::AlignLeft);
    m_log = new QWidget(logGroup);
    m_log->setObjectName(QStringLiteral("log"));
    m_logColumn = new QVBoxLayout(m_log);
    m_logColumn->setContentsMargins(0, 6, 0, 0);
    m_logColumn->setSpacing(6);
    logStack->addWidget(m_log);
    m_log->setVisible(false);
    connect(m_logToggle, &QToolButton::clicked, this, [this] { setShowLog(!m_showLog); });
    column->addWidget(logGroup);

    // The prompt, behind its own disclosure, collapsed at first.
    auto *instructions = new QWidget(content);
    auto *instructionsStack = new QVBoxLayout(instructions);
    instructionsStack->setContentsMargins(0, 0, 0, 0);
    instructionsStack->setSpacing(0);
    m_instructionsToggle = disclosure(QStringLiteral("Instructions"), systemFont(12), instructions);
    m_instructionsToggle->setObjectName(QStringLiteral("instructionsToggle"));
    instructionsStack->addWidget(m_instructionsToggle, 0, Qt::AlignLeft);
    m_prompt = textLabel(systemFont(11), instructions, true);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_prompt->setContentsMargins(0, 4, 0, 0);
    panelstyle::setTextColour(*m_prompt, secondary);
    m_prompt->setVisible(false);
    // Unlike the log, this group has no member for its state; the arrow is read and flipped.
    // refresh() sets the prompt's text even while it is hidden, so expanding it has nothing to
    // fill in.
    connect(m_instructionsToggle, &QToolButton::clicked, this, [this] {
        const bool expanded = !isExpanded(*m_instructionsToggle);
        setExpanded(*m_instructionsToggle, expanded);
        m_prompt->setVisible(expanded);
    });
    instructionsStack->addWidget(m_prompt);
    column->addWidget(instructions);

    column->addStretch(1);
    // The scroll area takes ownership of `content`, which was made without a parent, and with it
    // of everything in the column.
    m_scroll->setWidget(content);
    root->addWidget(m_scroll, 1);
}

void TaskDetail::setTask(TaskSnapshot task)
{
    // A detail stays with one task for life: its cards, log rows and expanded groups carry over
    // from snapshot to snapshot. Another task needs a new TaskDetail.
    Q_ASSERT(task && task->id == m_task->id);
    // With assertions compiled out, a null snapshot is ignored and the last one stays on screen.
    // One equal to the current snapshot needs no refresh.
    if (!task || task == m_task)
        return;
    m_task = std::move(task);
    refresh();
}

void TaskDetail::setShowLog(bool show)
{
    m_showLog = show;
    setExpanded(*m_logToggle, show);
    // The rows are made when the log is first shown, and kept up to date only while it is: a
    // collapsed log of thousands of calls costs nothing.
    if (show)
        refreshLog();
    // Comes after refreshLog(), so the log appears with its rows already up to date. Collapsing
    // hides the rows but keeps them, and opening again reuses them and brings in whatever changed
    // meanwhile.
    m_log->setVisible(show);
}

// Rewrites every part from m_task, whatever was shown before, so a part that no longer applies has
// to be hidden here as well as shown. The expensive parts, the answer and the log rows, compare
// first and skip what has not changed.
void TaskDetail::refresh()
{
    const TaskRecord &task = *m_task;
    const bool finished = isFinished(task.status);

    // Outside texts can be megabytes with no place to break: each label gets what it can show.
    m_title->setText(windowtext::shownText(task.title));
    m_badge->setStatus(task.status);
    m_activity->setText(windowtext::shownLineKeepingEnd(task.activity()));
    m_activity->setAccessibleName(m_activity->text());
    const bool fromAutomation = task.origin.kind == TaskOrigin::Kind::automation;
    m_origin->setText(fromAutomation ? QStringLiteral("· ") + windowtext::shownLineKeepingEnd(
                                                                  task.origin.automationName)
                                     : QString());
    m_origin->setAccessibleName(m_origin->text());
    m_origin->setVisible(fromAutomation);
    // A run time needs both ends; while either is missing, the label is emptied and hidden.
    const bool timed = task.startedAt && task.finishedAt;
    m_runTime->setText(timed ? QStringLiteral("· ") +
                                   tasktexts::runTime(*task.finishedAt - *task.startedAt)
                             : QString());
    m_runTime->setVisible(timed);
    // Cancel excludes Copy and Run again: the first belongs to a task still going, the other two
    // to a finished one.
    m_cancel->setVisible(!finished);
    m_copy->setVisible(finished);
    m_runAgain->setVisible(finished);

    refreshCards();

    m_error->setText(task.errorMessage ? windowtext::shownText(*task.errorMessage) : QString());
    // Visibility follows the presence of a message, not its length: an empty message still shows
    // the warning symbol.
    m_errorRow->setVisible(task.errorMessage.has_value());

    // A finished task shows its result even when it is empty: the busy row is for work going on.
    const std::string &answer = finished ? task.resultText : task.liveText;
    // Three cases follow. Unfinished with empty liveText, the busy row shows; unfinished with some
    // text, that text takes its place; finished, resultText shows and the busy row is gone.
    // Exactly one of m_result and m_busy is visible.
    const bool showAnswer = !answer.empty() || finished;
    // An answer can be megabytes: the Markdown view lays out its beginning only, and is given it
    // again only when that changed (a long answer streaming on past it changes nothing shown).
    const std::string_view shown = largetext::head(answer, largetext::kMostShownAnswerBytes);
    // Both sizes are in bytes. `shown` is a view into the snapshot's own string, so it holds as
    // long as m_task is not replaced.
    const bool cut = showAnswer && shown.size() < answer.size();
    // While the busy row shows, the view is hidden with whatever text it had; the comparison
    // replaces that once there is an answer.
    if (showAnswer && m_result->text() != shown)
        m_result->setText(std::string(shown));
    m_result->setVisible(showAnswer);
    m_busy->setVisible(!showAnswer);
    // The finished wording points to Copy, which is visible only then; for a running task the note
    // must not mention it.
    m_cutNoteText->setText(finished ? QStringLiteral("Only the beginning of this long result is "
                                                     "shown. Copy puts all of it on the clipboard.")
                                    : QStringLiteral("Only the beginning of this long answer is "
                                                     "shown."));
    m_cutNote->setVisible(cut);

    m_logToggle->setText(tasktexts::activityHeading(task.toolLog.size(), task.usage));
    m_logToggle->setAccessibleName(m_logToggle->text());
    if (m_showLog)
        refreshLog();

    // Set even while the prompt is collapsed, since the Instructions toggle changes visibility
    // alone.
    m_prompt->setText(windowtext::shownText(task.prompt));
}

// Read from the layout rather than from m_cards, so the list is in the order on screen. Cards
// waiting to be deleted are already out of the layout and do not appear.
QList<ApprovalCard *> TaskDetail::cards() const
{
    QList<ApprovalCard *> shown;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (auto *card = qobject_cast<ApprovalCard *>(m_cardColumn->itemAt(i)->widget()))
            shown.append(card);
    }
    return shown;
}

// Works in three passes: collect this task's requests, drop the cards whose request is gone, then
// make or move the rest into order. With cards for A and B and requests A and C, B's card goes,
// A's stays the same widget and C's is made at index 1.
void TaskDetail::refreshCards()
{
    std::vector<ApprovalRequest> requests;
    if (m_approvals) {
        for (const ApprovalRequest &request : m_approvals->pending()) {
            if (request.taskID == m_task->id)
                requests.push_back(request);
        }
    }

    std::set<UUID> waiting;
    for (const ApprovalRequest &request : requests)
        waiting.insert(request.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (waiting.contains(it->first)) {
            ++it;
            continue;
        }
        // Taken out of the layout at once, so the indexes below count only live cards. Deletion
        // waits for the event loop, because this can run inside a click on one of the card's own
        // buttons.
        m_cardColumn->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        // erase() returns the next entry; advancing the erased iterator would be undefined.
        it = m_cards.erase(it);
    }

    // In the centre's order; a card stays the same widget while its request waits. The card's
    // buttons answer through the centre, which then takes the card away.
    int index = 0;
    for (const ApprovalRequest &request : requests) {
        // For a new request, operator[] adds a null entry, and the reference lets the card made
        // below go straight into the map.
        ApprovalCard *&card = m_cards[request.id];
        if (!card)
            card =
                ApprovalCard::answeringThrough(*m_approvals, request, m_cardColumn->parentWidget());
        // A new card is not in the layout, so indexOf gives -1 and it is inserted by the same
        // branch that moves an old one. If the column holds A, B and the centre now lists B, A,
        // then B moves from 1 to 0; A is then at 1 already and stays.
        if (m_cardColumn->indexOf(card) != index) {
            m_cardColumn->removeWidget(card);
            m_cardColumn->insertWidget(index, card);
        }
        card->show();
        ++index;
    }
    // Hiding the empty container also removes the gap the content column would leave around it.
    m_cardColumn->parentWidget()->setVisible(!requests.empty());
}

QString TaskDetail::logSymbolName(const ToolLogEntry &entry)
{
    // isError has three states: no value while the call has no outcome, then true or false. The
    // test for a value must come first, as the next line dereferences it.
    if (!entry.isError)
        return QStringLiteral("circle.dotted");
    return *entry.isError ? QStringLiteral("exclamationmark.circle")
                          : QStringLiteral("checkmark.circle");
}

// Rows in the order on screen, from the layout; like cards(), it leaves out rows that were removed
// and await deletion.
QList<QWidget *> TaskDetail::logRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_logColumn->count(); ++i) {
        if (QWidget *row = m_logColumn->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

// Matches the rows in m_logRows to the snapshot's calls by entry id, which must therefore be
// unique within a task. Rows of vanished entries go first; then one walk over the entries makes,
// updates and places each row. A row that already fits is left with its symbol and detail
// untouched, so a snapshot that adds one call builds one row.
void TaskDetail::refreshLog()
{
    const std::vector<ToolLogEntry> &entries = m_task->toolLog;
    std::set<std::string> listed;
    for (const ToolLogEntry &entry : entries)
        listed.insert(entry.id);
    for (auto it = m_logRows.begin(); it != m_logRows.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        // Removal has to precede the walk below, which takes layout positions as entry positions;
        // a leftover row would shift all those after it.
        m_logColumn->removeWidget(it->second.row);
        it->second.row->hide();
        it->second.row->deleteLater();
        it = m_logRows.erase(it);
    }

    const QColor secondary = panelstyle::secondary(palette());
    const QFont nameFont = systemFont(11, QFont::Medium);
    const QFont detailFont = panelstyle::monospacedFont(10);
    // Drawn once for all the rows: a log can hold thousands of calls.
    std::map<QString, QPixmap> symbols;
    QIcon copyIcon;
    int index = 0;
    for (const ToolLogEntry &entry : entries) {
        // A first lookup adds an entry whose row is null, which is how a call without widgets is
        // recognised.
        LogRow &logRow = m_logRows[entry.id];
        const bool made = !logRow.row;
        if (made) {
            QWidget *row = logRow.row = new QWidget(m_log);
            row->setObjectName(QStringLiteral("logRow"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto *symbol = new QLabel(row);
            symbol->setObjectName(QStringLiteral("symbol"));
            symbol->setFixedSize(12, 12);
            line->addWidget(symbol, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            QLabel *name = textLabel(nameFont, row);
            name->setObjectName(QStringLiteral("name"));
            texts->addWidget(name);
            // Previews are compact JSON: the detail wraps anywhere, and shows three lines at most.
            auto *detail = new RichTextLabel(row);
            detail->setObjectName(QStringLiteral("detail"));
            detail->setFont(detailFont);
            detail->document()->setDefaultFont(detailFont);
            detail->setTextColor(secondary);
            // Three lines of the detail font: at a line spacing of 13 the limit is 39.
            detail->setMaximumHeight(3 * QFontMetrics(detailFont).lineSpacing());
            texts->addWidget(detail);
            line->addLayout(texts, 1);
            // Beside a detail shown only in part: copies it whole.
            auto *copy = new QToolButton(row);
            copy->setObjectName(QStringLiteral("copyDetail"));
            copy->setAutoRaise(true);
            // Made at the first new row and shared by the others of this pass; a pass without new
            // rows never draws it.
            if (copyIcon.isNull())
                copyIcon = Symbol::icon(QStringLiteral("doc.on.doc"), secondary);
            copy->setIcon(copyIcon);
            copy->setIconSize(QSize(12, 12));
            setHelpTip(*copy, QStringLiteral("Copy all of it"));
            // The id is captured by value because `entry` belongs to a snapshot that may be gone
            // by the time of the click.
            connect(copy, &QToolButton::clicked, this,
                    [this, id = entry.id] { copyLogDetail(id); });
            // Starts hidden; the comparison of the detail below shows it when the text is cut.
            copy->hide();
            line->addWidget(copy, 0, Qt::AlignTop);
        }
        QWidget *row = logRow.row;

        const QString symbolName = logSymbolName(entry);
        auto *symbol = row->findChild<QLabel *>(QStringLiteral("symbol"));
        // The label remembers which symbol it shows in a property, so it is redrawn only on a
        // change, such as from circle.dotted to checkmark.circle. A new label has no such
        // property, reads as an empty name and gets its first pixmap here.
        if (symbol->property("symbolName").toString() != symbolName) {
            // The name is enough as a key: orange goes with an error, and an error has a symbol
            // name of its own, so one name never needs two tints.
            QPixmap &drawn = symbols[symbolName];
            if (drawn.isNull()) {
                const QColor tint =
                    entry.isError.value_or(false) ? panelstyle::orange() : secondary;
                drawn = Symbol::icon(symbolName, tint)
                            .pixmap(QSize(12, 12), symbol->devicePixelRatioF());
            }
            symbol->setPixmap(drawn);
            symbol->setProperty("symbolName", symbolName);
        }
        row->findChild<QLabel *>(QStringLiteral("name"))
            ->setText(fromUTF8(ToolLogEntry::friendlyName(entry.name)));
        // A summary (a web search's query, a tool's result) can be megabytes: the detail shows
        // its beginning and a sign, and the button beside it copies the whole. What is shown is
        // kept, so a row is compared with its entry by no more than that beginning.
        const std::string_view whole =
            entry.summary ? std::string_view(*entry.summary) : std::string_view(entry.inputPreview);
        const std::string_view shown = largetext::head(whole, kMostShownDetailBytes);
        const bool cut = shown.size() < whole.size();
        // `cut` is compared as well, because a text can outgrow the limit while its beginning
        // stays the same; then just the sign and the button change.
        if (logRow.shown != shown || logRow.cut != cut) {
            logRow.shown = std::string(shown);
            logRow.cut = cut;
            auto *detail = row->findChild<RichTextLabel *>(QStringLiteral("detail"));
            QString text = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
            // The ellipsis goes into the displayed text, not into logRow.shown; stored there, it
            // would make every later comparison differ and lay the row out again each time.
            if (cut)
                text += QChar(0x2026);
            // Set as plain text, so markup inside a preview or a result stays literal.
            detail->document()->setPlainText(text);
            detail->contentChanged();
            row->findChild<QToolButton *>(QStringLiteral("copyDetail"))->setVisible(cut);
        }

        // Looked up by place, not searched for: a search of the column for every row of
        // thousands made showing the log grow with the square of its length. A new row goes
        // where it stands (calls are added at the end); one out of place is moved.
        QLayoutItem *placed = m_logColumn->itemAt(index);
        if (made) {
            m_logColumn->insertWidget(index, row);
        } else if (!placed || placed->widget() != row) {
            m_logColumn->removeWidget(row);
            m_logColumn->insertWidget(index, row);
        }
        row->show();
        ++index;
    }
}

// Searches the snapshot current at the time of the click and takes the text from there, as the row
// keeps no more than its beginning. If the entry is no longer in the log, the clipboard stays as
// it was.
void TaskDetail::copyLogDetail(const std::string &entryID)
{
    for (const ToolLogEntry &entry : m_task->toolLog) {
        if (entry.id == entryID) {
            QGuiApplication::clipboard()->setText(
                fromUTF8(entry.summary.value_or(entry.inputPreview)));
            return;
        }
    }
}

void TaskDetail::copyResult()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Takes the record's whole resultText, not the text of m_result, which may hold just the
    // beginning.
    clipboard->setText(fromUTF8(m_task->resultText));
    m_app.companion().show(CompanionMode::done(), QStringLiteral("Copied"), kCopiedSeconds);
}

// Hands the title, prompt and origin of this record to the model as a new start. No id or settings
// go along, and this detail keeps showing the task it was made for.
void TaskDetail::runAgain()
{
    const TaskRecord &task = *m_task;
    m_app.startTask(task.title, task.prompt, task.origin);
}

} // namespace ondrix
