/*
 * Builds a pane around one working copy, m_automation, and moves data between that copy, the
 * widgets and the application model. The constructor makes the widgets empty and connects them;
 * loadSchedule() and refresh() then fill them, and do so again at each showing. Typing goes
 * straight into the copy, while the schedule is read from its editor only in save(). Saving and
 * running are coroutines that outlive the call that starts them, so they hold the pane weakly and
 * check it before reporting back. refresh() is the way from the copy to the screen, so setting
 * widgets there must not be mistaken for the user's edits.
 */
#include "OndrixApp/Windows/Automations/AutomationDetail.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Windows/Automations/AutomationFormatting.h"
#include "OndrixApp/Windows/Automations/AutomationIcon.h"
#include "OndrixApp/Windows/Automations/AutomationLongEntry.h"
#include "OndrixApp/Windows/Automations/AutomationNoteRow.h"
#include "OndrixApp/Windows/Automations/AutomationRunForm.h"
#include "OndrixApp/Windows/Automations/AutomationScheduleEditor.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Automations/TemplateRenderer.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Error.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <utility>

namespace ondrix {

namespace {

// Sizes of the header, in points: the icon as a large title, the name as a second-level title.
constexpr int kIconSize = 30;
// Used for both the name label and the name field, so the name keeps its size and weight when the
// pane switches between reading and editing.
constexpr double kNamePoints = 17;

// The colour of a button whose action cannot be undone.
const QColor kDestructive(0xd7, 0x26, 0x26);

// A card of the pane: the content on a rounded fill, 16 points in.
RoundedFill *card(QWidget *content, QWidget *parent)
{
    // The content may arrive without a parent. Giving it the panel as parent makes the panel its
    // owner, so deleting the card deletes the content too.
    auto *panel = new RoundedFill(12, QPalette::WindowText, 0.04, parent);
    auto *inset = new QVBoxLayout(panel);
    inset->setContentsMargins(16, 16, 16, 16);
    content->setParent(panel);
    inset->addWidget(content);
    return panel;
}

} // namespace

// The widgets have to exist before loadSchedule() and refresh() run at the end, since both use the
// forms and labels without checking for null. An empty clock is replaced in the initialiser list,
// so m_clock can be called everywhere without a test.
AutomationDetail::AutomationDetail(AppModel &app, Automation automation, Clock clock,
                                   QWidget *parent)
    : QWidget(parent), m_app(app),
      m_clock(clock ? std::move(clock) : Clock([] { return Date::now(); })),
      m_automation(std::move(automation))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport. With the horizontal scroll bar switched
    // off, the text has to wrap to that width instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    // The make functions return widgets without a parent; adding them to the column hands them to
    // `content`, which owns them from then on.
    column->addWidget(makeHeader());
    m_editor = makeEditor();
    column->addWidget(m_editor);
    // The form is given the copy and the entries once, here. After either changes, the pane calls
    // rebuild() on it.
    m_runForm = new AutomationRunForm(m_automation, m_values);
    m_runCard = card(m_runForm, content);
    column->addWidget(m_runCard);
    m_scheduleEditor = new AutomationScheduleEditor(
        m_automation, automationformat::weekdayNames(Calendar::current().localeID()));
    column->addWidget(card(m_scheduleEditor, content));

    m_messageText = windowtext::runtimeLabel(QString(), windowtext::font(13), content);
    m_messageText->setObjectName(QStringLiteral("message"));
    m_messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageRow = automationNoteRow(m_messageText, content);
    m_messageRow->setVisible(false);
    column->addWidget(m_messageRow);

    column->addWidget(makeFooter());
    // Takes up the spare height, so a short pane stays at the top instead of spreading its
    // sections over the window.
    column->addStretch();
    // Comes after the layout is set and filled, as QScrollArea expects, and passes ownership of
    // the content to the scroll area.
    scroll->setWidget(content);

    connect(m_runForm, &AutomationRunForm::runRequested, this, &AutomationDetail::run);
    connect(m_scheduleEditor, &AutomationScheduleEditor::saveRequested, this,
            &AutomationDetail::save);
    // A key saved elsewhere (settings, onboarding) enables Run now while the pane is open.
    connect(&m_app, &AppModel::keysChanged, this, &AutomationDetail::showRunnable);

    // Defaults go into the entries first, so that refresh() builds the run form with them already
    // in place.
    loadSchedule();
    refresh();
}

// Puts the two labels and the two fields for name and summary in the same column. All four exist
// for the life of the pane, and showMode() decides which pair is visible.
QWidget *AutomationDetail::makeHeader()
{
    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_icon = new QLabel(header);
    m_icon->setObjectName(QStringLiteral("icon"));
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    const QFont nameFont = windowtext::font(kNamePoints, QFont::DemiBold);
    m_name = windowtext::runtimeLabel(QString(), nameFont, header);
    m_name->setObjectName(QStringLiteral("name"));
    texts->addWidget(m_name);
    m_summary = windowtext::runtimeLabel(QString(), windowtext::font(13), header);
    m_summary->setObjectName(QStringLiteral("summary"));
    windowtext::setSecondary(*m_summary);
    texts->addWidget(m_summary);

    m_nameField = new QLineEdit(header);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setFrame(false);
    m_nameField->setFont(nameFont);
    m_nameField->setPlaceholderText(QStringLiteral("Name"));
    m_nameField->setAccessibleName(QStringLiteral("Name"));
    // textEdited is emitted for typing but not for setText(), so refresh() can fill the field
    // without writing back into the copy. The same holds for the summary field.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_automation.name = text.toStdString(); });
    texts->addWidget(m_nameField);
    m_summaryField = new QLineEdit(header);
    m_summaryField->setObjectName(QStringLiteral("summaryField"));
    m_summaryField->setFrame(false);
    m_summaryField->setFont(windowtext::font(13));
    windowtext::setSecondary(*m_summaryField);
    m_summaryField->setPlaceholderText(QStringLiteral("Summary"));
    m_summaryField->setAccessibleName(QStringLiteral("Summary"));
    connect(m_summaryField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_automation.summary = text.toStdString(); });
    texts->addWidget(m_summaryField);
    row->addLayout(texts, 1);

    m_editButton = new QPushButton(QStringLiteral("Edit"), header);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_editButton->setAutoDefault(false);
    connect(m_editButton, &QPushButton::clicked, this, &AutomationDetail::toggleEditing);
    row->addWidget(m_editButton, 0, Qt::AlignTop);
    return header;
}

// Builds the part shown only in edit mode. Its widgets stay filled while hidden, so entering edit
// mode only has to change visibility.
QWidget *AutomationDetail::makeEditor()
{
    auto *editor = new QWidget();
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(windowtext::fixedLabel(QStringLiteral("Instructions"),
                                             windowtext::font(12, QFont::Medium), editor));

    auto *field = new RoundedFill(6, QPalette::WindowText, 0.04, editor);
    auto *inset = new QVBoxLayout(field);
    inset->setContentsMargins(4, 4, 4, 4);
    m_templateEditor = new QPlainTextEdit(field);
    m_templateEditor->setObjectName(QStringLiteral("instructions"));
    m_templateEditor->setFrameShape(QFrame::NoFrame);
    // Without its own background the viewport lets the rounded fill behind it show through.
    m_templateEditor->viewport()->setAutoFillBackground(false);
    // Only the family comes from the system's fixed-width font; the size stays the one the window
    // text uses. The style hint makes Qt look for another monospaced font when that family cannot
    // be matched.
    QFont monospace = windowtext::font(12);
    monospace.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    monospace.setStyleHint(QFont::Monospace);
    m_templateEditor->setFont(monospace);
    // The inset adds 4 points above and 4 below, so 252 for the editor makes the whole field at
    // least 260 high.
    m_templateEditor->setMinimumHeight(260 - 8);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the editor.
    m_templateEditor->setTabChangesFocus(true);
    m_templateEditor->setAccessibleName(QStringLiteral("Instructions"));
    // textChanged is also emitted when the program sets the text, which is why showTemplate()
    // blocks the signal while it fills the editor.
    connect(m_templateEditor, &QPlainTextEdit::textChanged, this, [this] {
        // A read-only beginning of long instructions is never taken for the instructions.
        if (!m_templateEditable)
            return;
        // Both strings are updated together. The next refresh() then finds them equal in
        // showTemplate() and leaves the editor, and with it the cursor, alone.
        m_editorTemplate = m_templateEditor->toPlainText().toStdString();
        m_automation.promptTemplate = m_editorTemplate;
        showHint();
    });
    inset->addWidget(m_templateEditor);
    column->addWidget(field);

    // The button's text is fetched from the copy through this function, not from the editor, which
    // holds only the beginning in that case.
    m_templateNote = longEntryNote(
        QStringLiteral("These instructions are too long to edit here: only their beginning is "
                       "shown, and they stay as they are."),
        QStringLiteral("copyTemplate"), [this] { return m_automation.promptTemplate; }, editor);
    m_copyTemplate = m_templateNote->findChild<QPushButton *>(QStringLiteral("copyTemplate"));
    m_templateNote->setObjectName(QStringLiteral("templateNote"));
    m_templateNote->setVisible(false);
    column->addWidget(m_templateNote);

    m_hint = windowtext::runtimeLabel(QString(), windowtext::font(11), editor);
    m_hint->setObjectName(QStringLiteral("hint"));
    windowtext::setSecondary(*m_hint);
    column->addWidget(m_hint);

    m_approval =
        new QCheckBox(QStringLiteral("Ask before actions that send or change things"), editor);
    m_approval->setObjectName(QStringLiteral("approval"));
    // toggled is emitted for setChecked() as well as for clicks, so refresh() blocks it while it
    // shows the copy.
    connect(m_approval, &QCheckBox::toggled, this,
            [this](bool on) { m_automation.requiresApprovalForActions = on; });
    column->addWidget(m_approval);
    return editor;
}

QWidget *AutomationDetail::makeFooter()
{
    auto *footer = new QWidget();
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    m_lastRun = windowtext::runtimeLabel(QString(), windowtext::font(11), footer);
    m_lastRun->setObjectName(QStringLiteral("lastRun"));
    m_lastRun->setWordWrap(false);
    windowtext::setSecondary(*m_lastRun);
    row->addWidget(m_lastRun);
    // The stretch keeps the delete button at the right edge, also while the label for the last run
    // is hidden.
    row->addStretch();
    m_deleteButton = new QPushButton(QStringLiteral("Delete automation"), footer);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setAutoDefault(false);
    m_deleteButton->setFont(windowtext::font(11));
    windowtext::setColour(*m_deleteButton, kDestructive);
    connect(m_deleteButton, &QPushButton::clicked, this, &AutomationDetail::deleteAutomation);
    row->addWidget(m_deleteButton);
    return footer;
}

// An entry that is already there wins over the default, even when it is empty, because the test is
// for the key and not for its value. With a default of "Oslo" for `city`, no entry becomes "Oslo",
// while an entry of "" stays "". That makes it harmless to run at each showing.
void AutomationDetail::loadSchedule()
{
    m_scheduleEditor->load();
    bool filled = false;
    for (const AutomationInput &input : m_automation.inputs) {
        if (!m_values.contains(input.name) && !input.defaultValue.empty()) {
            m_values[input.name] = input.defaultValue;
            filled = true;
        }
    }
    if (filled)
        m_runForm->rebuild();
}

void AutomationDetail::save()
{
    // The schedule and the inputs are put into the copy before it is handed to the model, so the
    // record sent for storing matches what the pane shows. The inputs follow the placeholders in
    // the template as it is now.
    m_automation.schedule = m_scheduleEditor->state().schedule();
    m_automation.inputs = rebuiltInputs(m_automation.inputs, m_automation.promptTemplate);
    // The model stores it on its store queue; the answer comes back to this pane while it
    // exists. The store keeps the runs it recorded since the copy was taken, and the copy takes
    // them over with the rest of the stored record.
    [](QPointer<AutomationDetail> pane, QCoro::Task<Automation> saving) -> QCoro::Task<> {
        // The pane is a parameter of the lambda and not a capture. Parameters live in the
        // coroutine's frame, whereas the lambda object itself is gone once the statement ends,
        // which can be before the save completes.
        std::optional<Automation> saved;
        QString message;
        try {
            // A failed save arrives here as an exception, rethrown by co_await. `saved` then stays
            // empty, and that is how the code below knows to keep the copy.
            saved = co_await saving;
            message = QString::fromLatin1(kSavedMessage);
        } catch (...) {
            // Has to be called inside the handler, since it describes the exception being handled
            // at that moment.
            message = QString::fromLatin1(kSaveFailedPrefix) +
                      QString::fromStdString(describeCurrentException("Unknown error"));
        }
        // The pane may have been deleted while the save was under way, for instance because
        // another automation was selected. No member may be touched before this check.
        if (!pane)
            co_return;
        if (saved)
            pane->m_automation = std::move(*saved);
        pane->setMessage(std::move(message), MessageSource::save);
        // Runs after a failure too, so the run form shows the rebuilt inputs that the copy keeps.
        pane->refresh();
    }(QPointer<AutomationDetail>(this), m_app.saveAutomation(m_automation, m_clock()));
}

// Leaving edit mode does not wait for the save: save() returns once it has started, and the
// outcome appears later in the status line. The mode is therefore the same after a save that
// fails.
void AutomationDetail::toggleEditing()
{
    if (m_editing)
        save();
    m_editing = !m_editing;
    showMode();
}

void AutomationDetail::run()
{
    // Queued and marked on the model's store queue; the answer comes back to this pane while it
    // exists.
    [](QPointer<AutomationDetail> pane, QCoro::Task<TaskSnapshot> running) -> QCoro::Task<> {
        // Stays empty when the run cannot be started, so the test below opens the tasks window
        // only for a task that exists.
        TaskSnapshot record;
        QString message;
        try {
            record = co_await running;
            // Read as UTF-8 because the text contains a dash outside Latin-1. Read as Latin-1, its
            // three bytes would become three wrong characters. The messages of a save are plain
            // ASCII, so fromLatin1() is enough there.
            message = QString::fromUtf8(kStartedMessage);
        } catch (...) {
            message = QString::fromStdString(describeCurrentException("Unknown error"));
        }
        // As in save(), the pane can be gone by now. The task itself is not affected; only the
        // report and the switch to the tasks window are skipped.
        if (!pane)
            co_return;
        pane->setMessage(std::move(message), MessageSource::run);
        if (record)
            pane->m_app.showTasks(record->id);
    }(QPointer<AutomationDetail>(this), m_app.runAutomation(m_automation, m_values));
}

void AutomationDetail::deleteAutomation()
{
    // The window goes back to the gallery at once, also when the delete fails: an automation
    // still stored stays in the list and can be selected again.
    m_app.removeAutomation(m_automation.id);
    // Must stay the last statement, because clearing the selection makes the window drop this
    // pane, and a member used afterwards could belong to a deleted object.
    m_app.setSelectedAutomationID(std::nullopt);
}

void AutomationDetail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Reloading then would put the copy's schedule back over one the user is still
    // editing.
    if (event->spontaneous())
        return;
    loadSchedule();
    // The key and the "Last run" words are read again at every showing.
    refresh();
}

void AutomationDetail::setMessage(QString message, MessageSource source)
{
    // A run's outcome is read where the button was pressed: the status line under the schedule
    // can lie below what the window shows.
    const bool byRun = source == MessageSource::run;
    // Both places are set on each call, one to the message and the other to nothing, so an older
    // message from the other source never stays beside the new one.
    m_runForm->setMessage(byRun ? std::optional<QString>(message) : std::nullopt);
    windowtext::setRuntimeText(*m_messageText, byRun ? QString() : message);
    m_messageRow->setVisible(!byRun);
    // Moved only here, after the last use of `message` above.
    m_message = std::move(message);
}

void AutomationDetail::showTemplate()
{
    // m_editorFilled lets the first call through even for empty instructions, when the two strings
    // would already compare equal.
    if (m_editorFilled && m_editorTemplate == m_automation.promptTemplate)
        return;
    m_editorFilled = true;
    m_editorTemplate = m_automation.promptTemplate;
    // Decided before the text is set, since it selects between the whole text and its beginning,
    // and also sets the read-only state and the note.
    m_templateEditable = largetext::isEditable(m_editorTemplate);
    // With the signal let through, setting the text would run the handler that copies the editor's
    // content back into the copy.
    const QSignalBlocker blocker(m_templateEditor);
    m_templateEditor->setPlainText(m_templateEditable ? QString::fromStdString(m_editorTemplate)
                                                      : entryBeginning(m_editorTemplate, true));
    m_templateEditor->setReadOnly(!m_templateEditable);
    m_templateNote->setVisible(!m_templateEditable);
}

void AutomationDetail::refresh()
{
    // Looked up at each refresh, so the icon is drawn again with the accent colour in force at
    // that time.
    const QColor accent = accentColour(*this);
    m_icon->setPixmap(automationIcon(m_automation.icon, accent).pixmap(kIconSize, kIconSize));
    const QString name = QString::fromStdString(m_automation.name);
    const QString summary = QString::fromStdString(m_automation.summary);
    windowtext::setRuntimeText(*m_name, name);
    windowtext::setRuntimeText(*m_summary, summary);
    // Fields are set only when they differ, so a save does not move the cursor of the one the
    // user types in.
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    if (m_summaryField->text() != summary)
        m_summaryField->setText(summary);
    showTemplate();
    {
        // Keeps setChecked() from emitting toggled, so showing the copy does not run the handler
        // that writes to it.
        const QSignalBlocker blocker(m_approval);
        m_approval->setChecked(m_automation.requiresApprovalForActions);
    }
    m_runForm->rebuild();
    m_scheduleEditor->refresh();
    if (m_automation.lastRunAt) {
        const Calendar calendar = Calendar::current();
        m_lastRun->setText(
            QStringLiteral("Last run ") +
            QString::fromStdString(automationformat::relativeDate(
                *m_automation.lastRunAt, m_clock(), calendar.timeZoneID(), calendar.localeID())));
    }
    // Set outside the condition, so the label is also hidden again when the copy has no last run,
    // whatever text it still holds.
    m_lastRun->setVisible(m_automation.lastRunAt.has_value());
    showHint();
    showMode();
    showRunnable();
}

// Changes visibility and the button's words only, never the copy. The editor and the run card
// exclude each other, while the schedule, the status line and the footer are left alone and so
// appear in both modes.
void AutomationDetail::showMode()
{
    m_name->setVisible(!m_editing);
    m_summary->setVisible(!m_editing);
    m_nameField->setVisible(m_editing);
    m_summaryField->setVisible(m_editing);
    m_editor->setVisible(m_editing);
    m_runCard->setVisible(!m_editing);
    m_editButton->setText(m_editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
}

void AutomationDetail::showHint()
{
    QStringList names;
    // Reads the placeholders from the template and not from the copy's inputs, which are rebuilt
    // only on saving, so the list follows the typing. "Weather in {{city}}" gives "Current inputs:
    // city"; without placeholders nothing follows the colon.
    for (const std::string &name : TemplateRenderer::placeholders(m_automation.promptTemplate))
        names.append(QString::fromStdString(name));
    windowtext::setRuntimeText(
        *m_hint,
        QStringLiteral("Use {{name}} placeholders; each becomes an input field. Current inputs: ") +
            names.join(QStringLiteral(", ")));
}

void AutomationDetail::showRunnable()
{
    // Asked afresh on each call, from refresh() and whenever the model reports a change of keys,
    // so the pane holds no flag of its own that could go stale.
    m_runForm->setRunnable(m_app.isKeyStored(SecretKey::anthropicAPIKey));
}

} // namespace ondrix
