#pragma once
// Binds a control to one field of the settings. The control shows the field of
// AppModel::settings() and follows every settings change the model publishes (with its signals
// blocked while it is set, so showing a value writes nothing); an edit of the user's is handed
// to AppModel::updateSettings as a mutation of that one field. Nothing here keeps a value: the
// control shows the user's edit until the writes it asked for have been tried and then whatever
// the model published, so a failed save leaves it on the stored value, edits of different fields
// made in quick succession never overwrite each other, and two quick edits of one field end on
// the second (the model applies updates in the order asked). A text field the user is typing in
// is never overwritten. GUI thread only.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Kit/SettingFollower.h"
#include "OndrixCore/Storage/AppSettings.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFuture>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QString>
#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

template <typename T> class SettingBinding
{
public:
    using Field = T AppSettings::*;

    SettingBinding(AppModel &app, Field field) : m_app(&app), m_field(field) {}

    AppModel &app() const { return *m_app; }

    // The stored value, as the model publishes it.
    const T &value() const { return m_app->settings().*m_field; }

    // Hands the store a mutation that sets the field to `value`. The future finishes once the
    // save was tried.
    QFuture<void> set(T value) const
    {
        const Field field = m_field;
        return m_app->updateSettings(
            [field, value = std::move(value)](AppSettings &settings) { settings.*field = value; });
    }

    // Calls `show` with the stored value now and whenever `control` is to show it again (see
    // SettingFollower), with `control`'s signals blocked, while `control` lives. Returns the
    // follower, owned by `control`, through which the control's edits go (edit()).
    SettingFollower *follow(QObject *control, std::function<void(const T &)> show) const
    {
        return new SettingFollower(*m_app, control,
                                   [control, app = m_app, field = m_field, show = std::move(show)] {
                                       const QSignalBlocker blocker(control);
                                       show(app->settings().*field);
                                   });
    }

    // The user set `follower`'s control to `value`: the store gets it, and the control shows the
    // stored value again once the write has been tried.
    void edit(SettingFollower *follower, T value) const { follower->track(set(std::move(value))); }

private:
    AppModel *m_app;
    Field m_field;
};

// A check box or switch over a flag.
inline void bindSetting(QAbstractButton *button, AppModel &app, bool AppSettings::*field)
{
    const SettingBinding<bool> binding(app, field);
    button->setCheckable(true);
    SettingFollower *follower =
        binding.follow(button, [button](const bool &on) { button->setChecked(on); });
    QObject::connect(button, &QAbstractButton::toggled, follower,
                     [binding, follower](bool on) { binding.edit(follower, on); });
}

// A number field (its range set by the caller) over an integer. Every change of the number is
// one write; while the field has the keyboard focus it shows what the user typed.
template <std::integral N> void bindSetting(QSpinBox *box, AppModel &app, N AppSettings::*field)
{
    const SettingBinding<N> binding(app, field);
    SettingFollower *follower =
        binding.follow(box, [box](const N &value) { box->setValue(int(value)); });
    follower->setHold([box] { return box->hasFocus(); });
    QObject::connect(box, &QSpinBox::valueChanged, follower,
                     [binding, follower](int value) { binding.edit(follower, N(value)); });
    QObject::connect(box, &QAbstractSpinBox::editingFinished, follower, &SettingFollower::refresh);
}

// A line field over a text: every change the user makes to the text is one write. A stored
// change never overwrites the field while the user types in it; it shows once the field has
// lost the focus (or Return was pressed).
inline void bindSetting(QLineEdit *edit, AppModel &app, std::string AppSettings::*field)
{
    const SettingBinding<std::string> binding(app, field);
    SettingFollower *follower = binding.follow(edit, [edit](const std::string &value) {
        const QString text = QString::fromStdString(value);
        if (edit->text() != text)
            edit->setText(text);
    });
    follower->setHold([edit] { return edit->hasFocus(); });
    QObject::connect(
        edit, &QLineEdit::textEdited, follower,
        [binding, follower](const QString &text) { binding.edit(follower, text.toStdString()); });
    QObject::connect(edit, &QLineEdit::editingFinished, follower, &SettingFollower::refresh);
}

// A pop-up menu over a value of a fixed set: `choices` are the entries' titles with their
// values, in order. A stored value that none of them has leaves no entry selected.
template <typename T>
void bindSetting(QComboBox *box, AppModel &app, T AppSettings::*field,
                 std::vector<std::pair<QString, T>> choices)
{
    const SettingBinding<T> binding(app, field);
    box->clear();
    for (const auto &choice : choices)
        box->addItem(choice.first);
    SettingFollower *follower = binding.follow(box, [box, choices](const T &stored) {
        int index = -1;
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].second == stored)
                index = int(i);
        }
        box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, follower, [binding, follower, choices](int index) {
        if (index >= 0 && size_t(index) < choices.size())
            binding.edit(follower, choices[size_t(index)].second);
    });
}

} // namespace ondrix
