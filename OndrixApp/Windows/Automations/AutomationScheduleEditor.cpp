/*
 * Builds the schedule controls once and keeps them in step with two places: m_state holds the kind
 * and its numbers, the referenced automation holds the scheduled values and the switch. A user's
 * action writes into one of these, while showState() and refresh() go the other way without being
 * taken for an edit. load() reads the automation's schedule into m_state, and nothing here writes
 * it back: the save button only emits saveRequested(). Which controls are visible follows from the
 * kind and from whether a stored schedule is being kept.
 */
#include "OndrixApp/Windows/Automations/AutomationScheduleEditor.h"

#include "OndrixApp/Windows/Automations/AutomationFormatting.h"
#include "OndrixApp/Windows/Automations/AutomationLongEntry.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {

namespace {

struct KindOption
{
    ScheduleKind kind;
    const char *title;
};

// The position in this table is also the button's id in the group and its index in m_kindButtons.
// That array has four places in the header, so both sizes have to change together.
constexpr std::array<KindOption, 4> kKindOptions = {{
    {ScheduleKind::none, "Only when I run it"},
    {ScheduleKind::interval, "Every N minutes"},
    {ScheduleKind::daily, "Daily"},
    {ScheduleKind::weekly, "Weekly"},
}};

// Pads to two decimal digits: 5 becomes "05" and 30 stays "30".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A picker with its title beside it, `width` points wide in all.
QWidget *titledPicker(const QString &title, QComboBox *box, int width, QWidget *parent)
{
    auto *picker = new QWidget(parent);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(windowtext::fixedLabel(title, windowtext::font(13), picker));
    // The constructor makes the boxes without a parent; from here on the picker owns the box and
    // deletes it.
    box->setParent(picker);
    box->setAccessibleName(title);
    row->addWidget(box, 1);
    picker->setFixedWidth(width);
    return picker;
}

// Shows `value` in `box`, whose entry i stands for i × step; no entry when none stands for it.
void showChoice(QComboBox &box, int64_t value, int step)
{
    const QSignalBlocker blocker(&box);
    // With step 5 and twelve entries, 30 gives entry 6, 7 leaves a remainder and gives none, and
    // 60 would be entry 12, one past the end. The comparison is made in 64 bits, so the value is
    // narrowed to int only once it is known to be below the count.
    const bool onGrid = value >= 0 && value % step == 0 && value / step < box.count();
    box.setCurrentIndex(onGrid ? int(value / step) : -1);
}

} // namespace

AutomationScheduleEditor::AutomationScheduleEditor(Automation &automation,
                                                   std::vector<std::string> weekdayNames,
                                                   QWidget *parent)
    : QWidget(parent), m_automation(automation)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(
        windowtext::fixedLabel(QStringLiteral("Schedule"), windowtext::headlineFont(), this));

    // The kind picker: segments side by side, one of them pressed.
    auto *segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("scheduleKind"));
    segments->setAccessibleName(QStringLiteral("Run"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto *group = m_kindGroup = new QButtonGroup(segments);
    // Checking one segment releases the others, and clicking the pressed one leaves it pressed.
    group->setExclusive(true);
    for (size_t i = 0; i < kKindOptions.size(); ++i) {
        auto *button = new QPushButton(QString::fromUtf8(kKindOptions[i].title), segments);
        button->setCheckable(true);
        // An auto-default button in a dialog is pressed by Enter, which here would change the kind
        // while the user types elsewhere.
        button->setAutoDefault(false);
        group->addButton(button, int(i));
        segmentRow->addWidget(button);
        m_kindButtons[i] = button;
        const ScheduleKind kind = kKindOptions[i].kind;
        // clicked comes from the user and not from setChecked(), so showState() can press a
        // segment without coming back into setKind(). The kind is captured by value because the
        // lambda outlives the loop.
        connect(button, &QPushButton::clicked, this, [this, kind] { setKind(kind); });
    }
    segmentRow->addStretch();
    column->addWidget(segments);

    m_keptSchedule = windowtext::runtimeLabel(QString(), windowtext::font(12), this);
    m_keptSchedule->setObjectName(QStringLiteral("keptSchedule"));
    m_keptSchedule->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_keptSchedule);

    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("interval"));
    // A new spin box stands at 0, so the range lifts it to the minimum and emits valueChanged. The
    // handler is connected further down and does not see that change.
    m_interval->setRange(kMinimumInterval, kMaximumInterval);
    m_interval->setSingleStep(kIntervalStep);
    m_interval->setPrefix(QStringLiteral("Every "));
    m_interval->setSuffix(QStringLiteral(" minutes"));
    m_interval->setAccessibleName(QStringLiteral("Minutes between runs"));
    m_interval->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // valueChanged also fires when code sets the value, unlike the pickers' activated. Code that
    // only shows a number must therefore block the box's signals, as showState() does.
    connect(m_interval, &QSpinBox::valueChanged, this, [this](int minutes) {
        m_state.touch();
        m_state.intervalMinutes = minutes;
    });
    column->addWidget(m_interval);

    m_timeRow = new QWidget(this);
    auto *timeRow = new QHBoxLayout(m_timeRow);
    timeRow->setContentsMargins(0, 0, 0, 0);
    m_day = new QComboBox();
    m_day->setObjectName(QStringLiteral("day"));
    // Entry 0 becomes weekday 1, so the order of the names decides which day is stored.
    for (const std::string &name : weekdayNames)
        m_day->addItem(QString::fromStdString(name));
    m_dayPicker = titledPicker(QStringLiteral("Day"), m_day, 240, m_timeRow);
    timeRow->addWidget(m_dayPicker);
    m_hour = new QComboBox();
    m_hour->setObjectName(QStringLiteral("hour"));
    for (int hour = 0; hour < 24; ++hour)
        m_hour->addItem(twoDigits(hour));
    timeRow->addWidget(titledPicker(QStringLiteral("Hour"), m_hour, 110, m_timeRow));
    m_minute = new QComboBox();
    m_minute->setObjectName(QStringLiteral("minute"));
    // Entry i stands for i × kMinuteStep: twelve entries, from 00 to 55.
    for (int minute = 0; minute < 60; minute += kMinuteStep)
        m_minute->addItem(twoDigits(minute));
    timeRow->addWidget(titledPicker(QStringLiteral("Minute"), m_minute, 120, m_timeRow));
    timeRow->addStretch();
    column->addWidget(m_timeRow);
    // A choice is taken only when the user makes one: a stored minute off the picker's grid
    // stays as it is until then.
    connect(m_day, &QComboBox::activated, this, [this](int index) {
        m_state.touch();
        m_state.weekday = index + 1;
    });
    connect(m_hour, &QComboBox::activated, this, [this](int index) {
        m_state.touch();
        m_state.hour = index;
    });
    connect(m_minute, &QComboBox::activated, this, [this](int index) {
        m_state.touch();
        // Entry 6 gives minute 30. This has to stay the inverse of the division in showChoice().
        m_state.minute = int64_t(index) * kMinuteStep;
    });

    // The note, the value fields and the switch share one parent, so showControlsOfKind() can hide
    // them together.
    m_scheduledPart = new QWidget(this);
    auto *scheduled = new QVBoxLayout(m_scheduledPart);
    scheduled->setContentsMargins(0, 0, 0, 0);
    scheduled->setSpacing(10);
    QLabel *note = windowtext::fixedLabel(
        QStringLiteral("Scheduled runs use the values below (or the defaults). Ondrix must be "
                       "running (it can launch at login)."),
        windowtext::font(11), m_scheduledPart);
    windowtext::setSecondary(*note);
    scheduled->addWidget(note);
    m_valueFields = new QWidget(m_scheduledPart);
    m_valueFieldsLayout = new QVBoxLayout(m_valueFields);
    m_valueFieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_valueFieldsLayout->setSpacing(10);
    scheduled->addWidget(m_valueFields);
    m_enabled = new QCheckBox(QStringLiteral("Enabled"), m_scheduledPart);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_automation.isEnabled = on; });
    scheduled->addWidget(m_enabled);
    column->addWidget(m_scheduledPart);

    auto *saveRow = new QHBoxLayout();
    saveRow->addStretch();
    m_save = new QPushButton(QStringLiteral("Save schedule"), this);
    m_save->setObjectName(QStringLiteral("saveSchedule"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &AutomationScheduleEditor::saveRequested);
    saveRow->addWidget(m_save);
    column->addLayout(saveRow);

    // Both calls reach into the widgets made above, so they come last.
    load();
    refresh();
}

// Returns null for a kind that is not in the table, which showState() checks for.
QAbstractButton *AutomationScheduleEditor::kindButton(ScheduleKind kind) const
{
    for (size_t i = 0; i < kKindOptions.size(); ++i) {
        if (kKindOptions[i].kind == kind)
            return m_kindButtons[i];
    }
    return nullptr;
}

// Looks the field up by the object name that rebuildValueFields() gives it. The pointer is good
// only until the next refresh(), which deletes the fields and makes new ones.
QLineEdit *AutomationScheduleEditor::valueField(const std::string &name) const
{
    return m_valueFields->findChild<QLineEdit *>(QStringLiteral("scheduledValue:") +
                                                 QString::fromStdString(name));
}

void AutomationScheduleEditor::load()
{
    m_state.load(m_automation.schedule);
    showState();
}

// Leaves m_state alone, so a kind or number chosen but not yet saved survives a refresh.
void AutomationScheduleEditor::refresh()
{
    {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(m_automation.isEnabled);
    }
    rebuildValueFields();
}

// The numbers in m_state are left as they are, so a time picked under Daily is still there under
// Weekly. showState() comes after touch() because it reads m_state.kept to decide what to show.
void AutomationScheduleEditor::setKind(ScheduleKind kind)
{
    m_state.touch();
    m_state.kind = kind;
    showState();
}

void AutomationScheduleEditor::showState()
{
    // A kept schedule is no choice of a kind: every segment is up until the person picks one.
    const bool kept = m_state.kept.has_value();
    if (kept) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while all segments are released.
        m_kindGroup->setExclusive(false);
        for (QAbstractButton *button : m_kindButtons)
            button->setChecked(false);
        m_kindGroup->setExclusive(true);
    } else if (QAbstractButton *button = kindButton(m_state.kind)) {
        button->setChecked(true);
    }
    windowtext::setRuntimeText(
        *m_keptSchedule,
        kept ? QString::fromStdString(automationformat::keptScheduleText(*m_state.kept))
             : QString());
    m_keptSchedule->setVisible(kept);
    // Only numbers of a schedule the controls can show ever reach them (ScheduleState::load),
    // so none is brought into a control's range here.
    {
        // Without the blocker, setValue() would run the valueChanged handler and its touch(),
        // turning mere showing into an edit.
        const QSignalBlocker blocker(m_interval);
        m_interval->setValue(int(m_state.intervalMinutes));
    }
    // Weekday n is the entry n − 1; hours and minutes are entries of their own step.
    {
        const QSignalBlocker blocker(m_day);
        // With seven names, weekday 1 gives entry 0 and 7 gives entry 6; 0 or 8 shows no entry.
        const bool known = m_state.weekday >= 1 && m_state.weekday <= m_day->count();
        m_day->setCurrentIndex(known ? int(m_state.weekday - 1) : -1);
    }
    showChoice(*m_hour, m_state.hour, 1);
    // For a stored 06:07 the hour shows entry 6 and the minute shows nothing, while m_state.minute
    // stays 7 and is what a save would take.
    showChoice(*m_minute, m_state.minute, kMinuteStep);
    showControlsOfKind();
}

void AutomationScheduleEditor::showControlsOfKind()
{
    const ScheduleKind kind = m_state.kind;
    const bool kept = m_state.kept.has_value();
    m_interval->setVisible(!kept && kind == ScheduleKind::interval);
    m_timeRow->setVisible(!kept && (kind == ScheduleKind::daily || kind == ScheduleKind::weekly));
    // The day picker sits inside m_timeRow, so a kept weekly schedule hides it along with the row
    // and needs no test of its own.
    m_dayPicker->setVisible(kind == ScheduleKind::weekly);
    // Depends on the kind alone, so the values and the switch stay reachable under a kept
    // schedule.
    m_scheduledPart->setVisible(kind != ScheduleKind::none);
}

void AutomationScheduleEditor::rebuildValueFields()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting the
    // widget at once, not later, keeps valueField() from finding an old field under the same name.
    while (QLayoutItem *item = m_valueFieldsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AutomationInput &input : m_automation.inputs) {
        auto *field = new QLineEdit(m_valueFields);
        const std::string name = input.name;
        field->setObjectName(QStringLiteral("scheduledValue:") + QString::fromStdString(name));
        // A label or a value can be megabytes: the field gets what it can show, and a value too
        // long to edit stays as it is.
        const QString prompt =
            windowtext::shownLine(input.label) + QStringLiteral(" for scheduled runs");
        field->setPlaceholderText(prompt);
        field->setAccessibleName(prompt);
        // Uses find() because operator[] would add an empty value to the automation just by
        // showing the field.
        const auto value = m_automation.scheduledValues.find(name);
        const std::string_view text = value == m_automation.scheduledValues.end()
                                          ? std::string_view()
                                          : std::string_view(value->second);
        const bool editable = fitsEntryField(text, false);
        field->setText(editable ? QString::fromUtf8(text.data(), qsizetype(text.size()))
                                : entryBeginning(text, false));
        field->setReadOnly(!editable);
        // A shortened text is never connected, so the beginning on show cannot overwrite the full
        // value. textEdited reports only typing, not setText(), and the field as context ends the
        // connection when the field is deleted.
        if (editable)
            connect(field, &QLineEdit::textEdited, field, [this, name](const QString &typed) {
                m_automation.scheduledValues[name] = typed.toStdString();
            });
        m_valueFieldsLayout->addWidget(field);
        // A child made after its parent was shown starts hidden, and refresh() can run while the
        // editor is on screen.
        field->show();
        if (!editable) {
            // The callback looks the value up again by name each time it is called, so it holds no
            // copy of a huge text and gives an empty string if the entry has gone.
            QWidget *note = longEntryNote(
                QStringLiteral("This value is too long to edit here: only its beginning is "
                               "shown, and scheduled runs use all of it."),
                QStringLiteral("copyScheduledValue:") + QString::fromStdString(name),
                [this, name] {
                    const auto found = m_automation.scheduledValues.find(name);
                    return found == m_automation.scheduledValues.end() ? std::string()
                                                                       : found->second;
                },
                m_valueFields);
            m_valueFieldsLayout->addWidget(note);
            note->show();
        }
    }
    // A hidden widget takes no spacing in the layout, so no gap remains when there are no inputs.
    m_valueFields->setVisible(!m_automation.inputs.empty());
}

} // namespace ondrix
