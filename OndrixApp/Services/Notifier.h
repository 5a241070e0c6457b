#pragma once
// The program's one way of telling the user something while no panel of it is in front: desktop
// notifications through the freedesktop notification service (org.freedesktop.Notifications on
// the session bus). Every notification has the same form (the program's name and entry, an
// "Open" default action, the message sound, the server's own time-out) and a body of at most 240
// characters; none replaces another. A click on one of ours (any action the server reports for
// it) opens its task, or the approvals, through two handlers that the application sets.
//
// GUI thread only. Nothing waits on the bus: calls go out asynchronously and their answers, like
// the server's signals, arrive as events of the GUI thread. Without a bus or a notification
// server nothing is shown and nothing is reported.

#include "OndrixCore/Foundation/UUID.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ondrix {

class Notifier final : public QObject
{
    Q_OBJECT

public:
    // What a notification carries back to its click: "taskID" (a task id as UUID text) and
    // "approval" = "1".
    using UserInfo = std::map<QString, QString>;

    // Bodies are cut to this many characters (user-perceived ones).
    static constexpr size_t kMaxBodyCharacters = 240;

    // Talks to the notification server on `bus`.
    explicit Notifier(QDBusConnection bus, QObject *parent = nullptr);

    // The application's notifier on the session bus, made on first use as a child of the
    // application object.
    static Notifier *shared();

    // Called on a click of a task's notification with that task's id.
    void setOnOpenTask(std::function<void(const UUID &taskID)> handler);
    // Called on a click of an approval notification.
    void setOnOpenApprovals(std::function<void()> handler);

    // Asks the server what it can show (whether bodies take markup) and starts listening for
    // clicks and closings. Call once at launch.
    void setUp();

    // Shows a notification: `title`, the first kMaxBodyCharacters characters of `body` (escaped
    // when the server reads bodies as markup), and as user info the task id when given and
    // "approval" = "1" when `approval` is set. Posts made before the server has said what it can
    // show go out once it has; they are dropped when it cannot be asked.
    void post(const QString &title, const QString &body,
              const std::optional<UUID> &taskID = std::nullopt, bool approval = false);

    // A click on a notification that carries `userInfo`: an approval notification ("approval" is
    // exactly "1") opens the approvals, else a valid "taskID" opens that task, else nothing
    // happens. The handler runs in a later turn of the GUI thread's event loop, never inside
    // this call; a handler not set by then does nothing.
    void open(const UserInfo &userInfo);

signals:
    // The server accepted a notification and named it `serverID`.
    void posted(uint serverID);

private slots:
    void actionInvoked(uint serverID, const QString &actionKey);
    void notificationClosed(uint serverID, uint reason);

private:
    struct Post
    {
        QString title;
        QString body;
        UserInfo userInfo;
    };

    void askCapabilities();
    void send(const Post &post);

    QDBusConnection m_bus;
    bool m_listening = false;
    bool m_askingCapabilities = false;
    std::optional<bool> m_bodyMarkup;    // known once the server has answered
    std::vector<Post> m_waiting;         // posted before that answer, oldest first
    std::map<uint, UserInfo> m_userInfo; // of our notifications the server still shows
    std::function<void(const UUID &)> m_onOpenTask;
    std::function<void()> m_onOpenApprovals;
};

} // namespace ondrix
