#include "OndrixApp/Windows/Kit/SettingFollower.h"

#include "OndrixApp/Models/AppModel.h"

#include <QFutureWatcher>
#include <utility>

namespace ondrix {

SettingFollower::SettingFollower(AppModel &app, QObject *control, std::function<void()> show)
    : QObject(control), m_show(std::move(show))
{
    connect(&app, &AppModel::settingsChanged, this, &SettingFollower::refresh);
    m_show();
}

void SettingFollower::setHold(std::function<bool()> hold)
{
    m_hold = std::move(hold);
}

void SettingFollower::track(QFuture<void> write)
{
    ++m_writing;
    // A child: a control that goes takes its pending watchers with it, and nothing is shown.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        --m_writing;
        // A saved value is published by the model before or after this; either way the last
        // call to refresh() shows it. A failed save publishes nothing: this shows the old value.
        refresh();
    });
    watcher->setFuture(std::move(write));
}

void SettingFollower::refresh()
{
    if (m_writing > 0 || (m_hold && m_hold()))
        return;
    m_show();
}

} // namespace ondrix
