#pragma once
// The schedule section of an automation's detail pane: when the automation runs by itself (only
// when the user runs it, every N minutes, daily or weekly at a time), and under a schedule the
// values its scheduled runs use and the switch that pauses it; "Save schedule" asks the pane to
// save. The kind and the numbers live here as a ScheduleState, which becomes the automation's
// schedule only when the pane saves; the values and the switch change the pane's working copy at
// once. A stored schedule the controls cannot show (one that can never run, or an interval
// outside the stepper's range) is shown as what it is, in words with its stored numbers, no kind
// chosen, and is saved as stored until the person chooses a kind or a number. GUI thread only.

#include "OndrixApp/Windows/Automations/AutomationEditing.h"
#include "OndrixCore/Automations/Automation.h"

#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace ondrix {

class AutomationScheduleEditor final : public QWidget
{
    Q_OBJECT

public:
    // The interval stepper's range and step, in minutes (at most a week).
    static constexpr int kMinimumInterval = int(ScheduleState::kMinimumInterval);
    static constexpr int kMaximumInterval = int(ScheduleState::kMaximumInterval);
    static constexpr int kIntervalStep = int(ScheduleState::kIntervalStep);
    // The minutes the Minute picker offers are the multiples of this below 60.
    static constexpr int kMinuteStep = 5;

    // `automation` is the pane's working copy, which must outlive the editor. `weekdayNames`
    // are the seven day names, Sunday first.
    AutomationScheduleEditor(Automation &automation, std::vector<std::string> weekdayNames,
                             QWidget *parent = nullptr);

    const ScheduleState &state() const { return m_state; }
    // Takes the kind and numbers of the copy's schedule (see ScheduleState::load) and shows them.
    void load();
    // Shows the copy again: the value fields of its inputs, its values and its switch.
    void refresh();

    // The controls, for the pane and its tests.
    QAbstractButton *kindButton(ScheduleKind kind) const;
    QSpinBox *intervalBox() const { return m_interval; }
    QComboBox *dayBox() const { return m_day; }
    QComboBox *hourBox() const { return m_hour; }
    QComboBox *minuteBox() const { return m_minute; }
    QCheckBox *enabledBox() const { return m_enabled; }
    // The words that stand for a stored schedule the controls cannot show; hidden otherwise.
    QLabel *keptScheduleLabel() const { return m_keptSchedule; }
    QPushButton *saveButton() const { return m_save; }
    // The value field of the input `name`; null when the copy has no such input.
    QLineEdit *valueField(const std::string &name) const;

signals:
    // "Save schedule" was pressed.
    void saveRequested();

private:
    // The person chose `kind`.
    void setKind(ScheduleKind kind);
    // Shows the state in the controls, without reporting it back as an edit.
    void showState();
    void showControlsOfKind();
    void rebuildValueFields();

    Automation &m_automation;
    ScheduleState m_state;

    QButtonGroup *m_kindGroup = nullptr;
    std::array<QAbstractButton *, 4> m_kindButtons{};
    QLabel *m_keptSchedule = nullptr;
    QSpinBox *m_interval = nullptr;
    QWidget *m_timeRow = nullptr;
    QWidget *m_dayPicker = nullptr;
    QComboBox *m_day = nullptr;
    QComboBox *m_hour = nullptr;
    QComboBox *m_minute = nullptr;
    QWidget *m_scheduledPart = nullptr;
    QWidget *m_valueFields = nullptr;
    QVBoxLayout *m_valueFieldsLayout = nullptr;
    QCheckBox *m_enabled = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace ondrix
