#pragma once
// The application's ordinary windows (home, settings, automations, background tasks,
// onboarding), each made on first use under its id, kept for the life of the process and shown
// again by the next call with that id: closing one only hides it, so its content and view state
// stay. Each window's frame is saved under "Ondrix." + id in the window settings as it changes,
// and a window made later, in this run or the next, opens where that one was left.
//
// The activation policy follows the windows as model state (Linux has no Dock icon to show):
// `regular` from the first window shown, `accessory` again once the last visible one has closed,
// decided on a zero-delay timer after the close so that the closing window has left the screen.
//
// What a window shows comes from the content factory installed for its id (the window views
// install theirs); without one it shows an empty view. GUI thread only.

#include <QObject>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

namespace ondrix {

enum class ActivationPolicy {
    // An application with windows: in the task switcher.
    regular,
    // A status-bar application: only the status item and panels.
    accessory,
};

class AppWindows final : public QObject
{
    Q_OBJECT

public:
    // Builds the root view of a window; the window takes ownership of the returned widget.
    using ContentFactory = std::function<QWidget *()>;

    // The share of the given size below which a window's content never shrinks.
    static constexpr double kMinimumContentShare = 0.8;
    // The settings key of a window's saved frame is this prefix followed by its id.
    static constexpr const char *kFrameKeyPrefix = "Ondrix.";

    // `settingsFile` holds the saved frames; empty means the user's configuration folder
    // ($XDG_CONFIG_HOME/ondrix/windows.conf). The file and its folder are made private to the
    // user (0600, 0700) whatever the umask.
    explicit AppWindows(const QString &settingsFile = {}, QObject *parent = nullptr);
    // Saves the frames of the windows and deletes them.
    ~AppWindows() override;

    // Shows the window of `id`, making it first when there is none: titled `title`, closable
    // and minimizable, its content `size` (fixed unless `resizable`), the view `content` builds
    // held to at least kMinimumContentShare of `size`, centred on the primary screen unless a
    // frame was saved for `id`. An existing window keeps its content and frame and is only
    // brought forward. Either way the window ends up visible and raised, active only when
    // `takeFocus` (otherwise the application in front keeps the keyboard), and the policy
    // `regular`. Returns the window, owned by this object.
    QWidget *present(const std::string &id, const QString &title, QSize size, bool resizable,
                     const ContentFactory &content, bool takeFocus = true);

    // Closes (hides) the window of `id`; nothing when it was never shown.
    void close(const std::string &id);

    // The window of `id`, or null when it was never shown.
    QWidget *window(const std::string &id) const;

    // Installs the factory of the content of the window `id`. Takes effect for a window made
    // after the call.
    void setContentFactory(const std::string &id, ContentFactory factory);
    // The factory installed for `id`, or one that builds an empty view.
    ContentFactory contentFactory(const std::string &id) const;

    ActivationPolicy activationPolicy() const { return m_policy; }

signals:
    void activationPolicyChanged(ondrix::ActivationPolicy policy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setActivationPolicy(ActivationPolicy policy);
    // After a window closed: accessory once no window is visible any more.
    void windowClosed();
    void saveFrame(const std::string &id, const QWidget &window);
    std::string idOf(const QObject *window) const;
    static void bringForward(QWidget &window, bool takeFocus);

    QSettings m_settings;
    std::map<std::string, ContentFactory> m_factories;
    // Owned; deleted by the destructor. The keys are never removed.
    std::map<std::string, QWidget *> m_windows;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
};

} // namespace ondrix
