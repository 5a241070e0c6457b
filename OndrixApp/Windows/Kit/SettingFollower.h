#pragma once
// What keeps one bound settings control showing the stored settings (see SettingBinding.h): it
// shows the value now, after each settings change the model publishes, and once every write that
// the control's own edits asked for has been tried. While such writes are under way a published
// change waits for them, so the control goes on showing the user's latest edit instead of
// stepping back through the values on their way; when the last one has been tried the control
// shows what the model published, which is the old value when the store could not save. A hold
// (a text field the user is typing in) keeps even that back until refresh() is called again.
// Lives as a child of its control. GUI thread only.

#include <QFuture>
#include <QObject>
#include <functional>

namespace ondrix {

class AppModel;

class SettingFollower final : public QObject
{
    Q_OBJECT

public:
    // Calls `show` now and whenever the stored value is to be shown again; `control` owns the
    // follower, and `app` must outlive it.
    SettingFollower(AppModel &app, QObject *control, std::function<void()> show);

    // While `hold` returns true nothing is shown; call refresh() once it has let go.
    void setHold(std::function<bool()> hold);

    // Keeps the control on the user's edit until `write` (a settings update) and every other
    // tracked write have finished, then shows the stored value.
    void track(QFuture<void> write);

    // Shows the stored value now, unless a tracked write is under way or the hold holds.
    void refresh();

    // Whether a tracked write is under way.
    bool isWriting() const { return m_writing > 0; }

private:
    std::function<void()> m_show;
    std::function<bool()> m_hold;
    int m_writing = 0;
};

} // namespace ondrix
