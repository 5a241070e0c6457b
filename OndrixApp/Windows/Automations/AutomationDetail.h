#pragma once
// The detail pane of the automations window for one automation. It edits a working copy taken
// when it is made: the header (icon, name and summary, with Edit and Done), in edit mode the
// instructions (the prompt template) and the approval switch, otherwise the run form, the
// schedule section in both modes, a status line and the footer (when it last ran, and Delete).
// Saving turns the schedule being edited into the copy's schedule, rebuilds the inputs from the
// template's placeholders and stores the copy; the stored record then replaces the copy. The
// window makes a fresh pane for each automation it selects, so a pane's edits last only as
// long as it shows the same automation.
//
// Instructions too long for an editor to answer each keystroke at once (see largetext) are shown
// read-only, only their beginning, with a note and a button that copies them whole; the copy
// keeps them as stored.
//
// Saving, running and deleting go through the application model, which writes the store on its
// store queue: a save's stored record replaces the copy when it comes back, a moment later.
// GUI thread only.

#include "OndrixApp/Windows/Automations/AutomationEditing.h"
#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/UUID.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ondrix {

class AppModel;
class AutomationRunForm;
class AutomationScheduleEditor;

class AutomationDetail final : public QWidget
{
    Q_OBJECT

public:
    // The current date and time.
    using Clock = std::function<Date()>;

    // The status lines of a save and a run.
    static constexpr const char *kSavedMessage = "Saved.";
    static constexpr const char *kSaveFailedPrefix = "Couldn't save: ";
    static constexpr const char *kStartedMessage = "Started \u2014 follow it in Background Tasks.";

    // `app` must outlive the pane; `clock` empty means the system's clock.
    AutomationDetail(AppModel &app, Automation automation, Clock clock = {},
                     QWidget *parent = nullptr);

    // The id of the automation the pane was made for.
    const UUID &automationID() const { return m_automation.id; }
    // The working copy.
    const Automation &automation() const { return m_automation; }
    // The run form's entries, by input name.
    const std::map<std::string, std::string> &values() const { return m_values; }
    // The status line; none until a save or a run reports.
    const std::optional<QString> &message() const { return m_message; }
    bool isEditing() const { return m_editing; }

    // Sets the schedule being edited from the copy's schedule and puts the non-empty default of
    // every input that has no entry yet into the run form. Runs each time the pane is shown.
    void loadSchedule();
    // Stores the copy (see the header comment) and reports "Saved." or "Couldn't save: " and
    // why; a failure keeps the copy with the edits, the schedule and the rebuilt inputs.
    void save();
    // Edit enters edit mode; Done saves, then leaves it.
    void toggleEditing();
    // Runs the copy with the entries as a background task and opens it in the tasks window;
    // a failure (a required input without a value, above all) becomes the status line.
    void run();
    // Deletes the automation and clears the window's selection, also when the delete fails.
    // The window then drops this pane: do not use it after the call.
    void deleteAutomation();

    // The controls, for the window and its tests.
    QPushButton *editButton() const { return m_editButton; }
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *summaryField() const { return m_summaryField; }
    QPlainTextEdit *templateEditor() const { return m_templateEditor; }
    QLabel *hintLabel() const { return m_hint; }
    // The note under instructions too long to edit, with its "Copy all" button; hidden otherwise.
    QWidget *templateNote() const { return m_templateNote; }
    QPushButton *copyTemplateButton() const { return m_copyTemplate; }
    QCheckBox *approvalBox() const { return m_approval; }
    AutomationRunForm *runForm() const { return m_runForm; }
    AutomationScheduleEditor *scheduleEditor() const { return m_scheduleEditor; }
    QLabel *messageLabel() const { return m_messageText; }
    QLabel *lastRunLabel() const { return m_lastRun; }
    QPushButton *deleteButton() const { return m_deleteButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeEditor();
    QWidget *makeFooter();
    // Where a status line is shown: a run's by the run form's button, a save's under the
    // schedule section.
    enum class MessageSource { save, run };
    void setMessage(QString message, MessageSource source);
    // Puts the copy's instructions in the editor unless it already shows them.
    void showTemplate();
    // Shows the copy in every part of the pane.
    void refresh();
    void showMode();
    void showHint();
    void showRunnable();

    AppModel &m_app;
    Clock m_clock;
    Automation m_automation;
    std::map<std::string, std::string> m_values;
    std::optional<QString> m_message;
    bool m_editing = false;

    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_summary = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_summaryField = nullptr;
    QPushButton *m_editButton = nullptr;
    QWidget *m_editor = nullptr;
    QPlainTextEdit *m_templateEditor = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_templateNote = nullptr;
    QPushButton *m_copyTemplate = nullptr;
    // The instructions the editor stands for: what it holds when they are editable, else what
    // it shows the beginning of. Kept so that showing the copy again compares bytes rather than
    // reading the editor's whole text.
    std::string m_editorTemplate;
    bool m_editorFilled = false;
    bool m_templateEditable = true;
    QCheckBox *m_approval = nullptr;
    QWidget *m_runCard = nullptr;
    AutomationRunForm *m_runForm = nullptr;
    AutomationScheduleEditor *m_scheduleEditor = nullptr;
    QWidget *m_messageRow = nullptr;
    QLabel *m_messageText = nullptr;
    QLabel *m_lastRun = nullptr;
    QPushButton *m_deleteButton = nullptr;
};

} // namespace ondrix
