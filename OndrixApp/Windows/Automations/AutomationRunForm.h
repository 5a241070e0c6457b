#pragma once
// The run form of an automation's detail pane: one block per input of the pane's working copy
// (its label, with " (optional)" when it is not required, over a multi-line editor or a line
// field) and the "Run now" button, with the outcome of the last run beside it. What is typed goes
// at once into the pane's entries, under the input's name; the form itself keeps nothing. The
// blocks follow the copy's inputs when the pane calls rebuild(). Labels and placeholders show
// only their beginning when long; an entry too long to edit (a default of megabytes) is shown
// read-only, its beginning only, with a note and a "Copy all" button, and a run uses it whole
// (AutomationLongEntry). GUI thread only.

#include "OndrixCore/Automations/Automation.h"

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ondrix {

class AutomationRunForm final : public QWidget
{
    Q_OBJECT

public:
    // The pane's working copy and entries; both must outlive the form.
    AutomationRunForm(const Automation &automation, std::map<std::string, std::string> &values,
                      QWidget *parent = nullptr);

    // Builds the blocks again from the copy's inputs, showing the entries as they are.
    void rebuild();
    // Enables "Run now" only when `runnable`.
    void setRunnable(bool runnable);

    // Shows `message` beside "Run now", or nothing there when none.
    void setMessage(const std::optional<QString> &message);

    QPushButton *runButton() const { return m_runButton; }
    // The outcome beside the button; hidden while there is none.
    QLabel *messageLabel() const { return m_message; }
    // The entry field of the input `name` (a QLineEdit or a QPlainTextEdit, read-only for an
    // entry too long to edit); null when the copy has no such input.
    QWidget *field(const std::string &name) const;

signals:
    // "Run now" was pressed.
    void runRequested();

private:
    QWidget *makeBlock(const AutomationInput &input);

    const Automation &m_automation;
    std::map<std::string, std::string> &m_values;
    QWidget *m_blocks = nullptr;
    QVBoxLayout *m_blocksLayout = nullptr;
    QPushButton *m_runButton = nullptr;
    QWidget *m_messageRow = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace ondrix
