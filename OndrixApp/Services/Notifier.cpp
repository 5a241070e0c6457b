#include "OndrixApp/Services/Notifier.h"

#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Text.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace ondrix {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The server reads a body with markup as a subset of HTML, where these three are special.
QString escapedMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

Notifier::Notifier(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

Notifier *Notifier::shared()
{
    static QPointer<Notifier> instance;
    if (!instance)
        instance = new Notifier(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return instance;
}

void Notifier::setOnOpenTask(std::function<void(const UUID &taskID)> handler)
{
    m_onOpenTask = std::move(handler);
}

void Notifier::setOnOpenApprovals(std::function<void()> handler)
{
    m_onOpenApprovals = std::move(handler);
}

void Notifier::setUp()
{
    if (!m_bus.isConnected())
        return;
    if (!m_listening) {
        // Named by the service, so only the server that owns the name is heard: another client
        // on the bus cannot click our notifications.
        m_listening = m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                    this, SLOT(actionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
    }
    askCapabilities();
}

void Notifier::askCapabilities()
{
    if (m_askingCapabilities || !m_bus.isConnected())
        return;
    m_askingCapabilities = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                m_askingCapabilities = false;
                const QDBusPendingReply<QStringList> reply = *finished;
                std::vector<Post> waiting = std::exchange(m_waiting, {});
                if (reply.isError())
                    return; // no server: what waited is not shown, the next post asks again
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                for (const Post &post : waiting)
                    send(post);
            });
}

void Notifier::post(const QString &title, const QString &body, const std::optional<UUID> &taskID,
                    bool approval)
{
    if (!m_bus.isConnected())
        return;
    Post post;
    post.title = title;
    post.body = QString::fromStdString(graphemePrefix(body.toStdString(), kMaxBodyCharacters));
    if (taskID)
        post.userInfo[QStringLiteral("taskID")] = QString::fromStdString(taskID->string());
    if (approval)
        post.userInfo[QStringLiteral("approval")] = QStringLiteral("1");
    if (m_bodyMarkup) {
        send(post);
        return;
    }
    m_waiting.push_back(std::move(post));
    askCapabilities();
}

void Notifier::send(const Post &post)
{
    const QString id = QString::fromLatin1(AppIdentity::kID);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints = {
        {QStringLiteral("desktop-entry"), id},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    call << QString::fromLatin1(AppIdentity::kName) // app_name
         << uint(0)                                 // replaces_id: a new notification every time
         << id                                      // app_icon: the entry's icon
         << post.title << (m_bodyMarkup.value_or(false) ? escapedMarkup(post.body) : post.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints
         << int(-1); // expire_timeout: the server's own
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = post.userInfo](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError())
                    return; // not shown; nothing to tell
                const uint serverID = reply.value();
                if (!userInfo.empty())
                    m_userInfo[serverID] = userInfo;
                emit posted(serverID);
            });
}

void Notifier::actionInvoked(uint serverID, const QString &)
{
    // Whatever the action, a click on one of ours opens it.
    const auto found = m_userInfo.find(serverID);
    if (found != m_userInfo.end())
        open(found->second);
}

void Notifier::notificationClosed(uint serverID, uint)
{
    m_userInfo.erase(serverID);
}

void Notifier::open(const UserInfo &userInfo)
{
    std::optional<UUID> taskID;
    if (const auto found = userInfo.find(QStringLiteral("taskID")); found != userInfo.end())
        taskID = UUID::parse(found->second.toStdString());
    const auto approvalFlag = userInfo.find(QStringLiteral("approval"));
    const bool approval = approvalFlag != userInfo.end() && approvalFlag->second == u"1";
    // The server's signal handler returns first; the program acts on the click afterwards.
    postToGuiThread(this, [this, taskID, approval] {
        try {
            if (approval) {
                if (m_onOpenApprovals)
                    m_onOpenApprovals();
            } else if (taskID && m_onOpenTask) {
                m_onOpenTask(*taskID);
            }
        } catch (...) {
            // A handler's failure stays here: nothing may leave an event of the GUI thread.
        }
    });
}

} // namespace ondrix
