#pragma once
// Binds a control to one field of the settings. The control shows the field of
// AppModel::settings() and follows every settings change the model publishes (with its signals
// blocked while it is set, so showing a value writes nothing); an edit of the user's is handed
// to AppModel::updateSettings as a mutation of that one field, and the control shows the new
// value only once the store has saved it and the model published it back. Nothing here keeps a
// value: a failed save leaves the control on the stored value at its next change, and edits of
// different fields made in quick succession never overwrite each other. GUI thread only.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixCore/Storage/AppSettings.h"

#include <QAbstractButton>
#include <QComboBox>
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

    // The stored value, as the model publishes it.
    const T &value() const { return m_app->settings().*m_field; }

    // Hands the store a mutation that sets the field to `value`.
    void set(T value) const
    {
        const Field field = m_field;
        m_app->updateSettings(
            [field, value = std::move(value)](AppSettings &settings) { settings.*field = value; });
    }

    // Calls `show` with the stored value now and after each settings change, while `context`
    // lives, with `context`'s signals blocked.
    void follow(QObject *context, std::function<void(const T &)> show) const
    {
        const auto refresh = [context, app = m_app, field = m_field, show = std::move(show)] {
            const QSignalBlocker blocker(context);
            show(app->settings().*field);
        };
        QObject::connect(m_app, &AppModel::settingsChanged, context, refresh);
        refresh();
    }

private:
    AppModel *m_app;
    Field m_field;
};

// A check box or switch over a flag.
inline void bindSetting(QAbstractButton *button, AppModel &app, bool AppSettings::*field)
{
    const SettingBinding<bool> binding(app, field);
    button->setCheckable(true);
    binding.follow(button, [button](const bool &on) { button->setChecked(on); });
    QObject::connect(button, &QAbstractButton::toggled, button, [binding, button](bool on) {
        binding.set(on);
        // The control goes on showing the stored value until the saved one comes back.
        const QSignalBlocker blocker(button);
        button->setChecked(binding.value());
    });
}

// A number field (its range set by the caller) over an integer.
template <std::integral N> void bindSetting(QSpinBox *box, AppModel &app, N AppSettings::*field)
{
    const SettingBinding<N> binding(app, field);
    binding.follow(box, [box](const N &value) { box->setValue(int(value)); });
    QObject::connect(box, &QSpinBox::valueChanged, box,
                     [binding](int value) { binding.set(N(value)); });
}

// A line field over a text: an edit is handed over when the user finishes it (Return or the
// focus leaving), and a stored change never overwrites the field while the user types in it.
inline void bindSetting(QLineEdit *edit, AppModel &app, std::string AppSettings::*field)
{
    const SettingBinding<std::string> binding(app, field);
    binding.follow(edit, [edit](const std::string &value) {
        if (!edit->hasFocus())
            edit->setText(QString::fromStdString(value));
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [binding, edit] { binding.set(edit->text().toStdString()); });
}

// A pop-up menu over a value of a fixed set: `choices` are the entries' titles with their
// values, in order. A stored value that none of them has leaves no entry selected.
template <typename T>
void bindSetting(QComboBox *box, AppModel &app, T AppSettings::*field,
                 std::vector<std::pair<QString, T>> choices)
{
    const SettingBinding<T> binding(app, field);
    box->clear();
    for (const auto &[title, value] : choices) {
        (void)value;
        box->addItem(title);
    }
    binding.follow(box, [box, choices](const T &stored) {
        int index = -1;
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].second == stored)
                index = int(i);
        }
        box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, box, [binding, box, choices](int index) {
        if (index >= 0 && size_t(index) < choices.size())
            binding.set(choices[size_t(index)].second);
        // Shown again from the store: the saved value arrives with the settings change.
        const QSignalBlocker blocker(box);
        int shown = -1;
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].second == binding.value())
                shown = int(i);
        }
        box->setCurrentIndex(shown);
    });
}

} // namespace ondrix
