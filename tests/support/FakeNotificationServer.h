#pragma once
// Test-only: a desktop notification server (org.freedesktop.Notifications) on a bus the test
// names, which records every notification it is asked to show, answers with the capabilities the
// test gives, and sends the clicks (ActionInvoked) and closings the test asks for. Each call it
// records also wakes the GUI thread's event loop, so a test can wait for it with
// qttest::processEventsUntil. Confined to the test's thread, except for the recording itself.

#include "OndrixCore/Foundation/Mutex.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <vector>

namespace ondrix::test {

class FakeNotificationServer final : public QDBusVirtualObject
{
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";

    // One Notify call, its arguments in order.
    struct Notification
    {
        uint serverID = 0; // what the server answered
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // Serves on `bus` (a connection of the test's own) with these capabilities.
    FakeNotificationServer(QDBusConnection bus, QStringList capabilities)
        : m_bus(std::move(bus)), m_capabilities(std::move(capabilities))
    {
        EXPECT_TRUE(m_bus.registerVirtualObject(QString::fromLatin1(kPath), this));
        EXPECT_TRUE(m_bus.registerService(QString::fromLatin1(kService)));
    }

    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QString::fromLatin1(kService));
        m_bus.unregisterObject(QString::fromLatin1(kPath));
    }

    std::vector<Notification> notifications() const
    {
        MutexLock lock(m_mutex);
        return m_notifications;
    }

    // How many times the capabilities were asked for.
    int capabilityQuestions() const
    {
        MutexLock lock(m_mutex);
        return m_capabilityQuestions;
    }

    // The user clicks the action `key` of notification `serverID`.
    void invokeAction(uint serverID, const QString &key)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                       QStringLiteral("ActionInvoked"));
        signal << serverID << key;
        m_bus.send(signal);
    }

    // Notification `serverID` went away (reason 2: dismissed by the user).
    void close(uint serverID, uint reason = 2)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                       QStringLiteral("NotificationClosed"));
        signal << serverID << reason;
        m_bus.send(signal);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        QDBusMessage reply;
        if (member == u"GetCapabilities") {
            MutexLock lock(m_mutex);
            ++m_capabilityQuestions;
            reply = message.createReply(m_capabilities);
        } else if (member == u"GetServerInformation") {
            reply = message.createReply(QVariantList{QStringLiteral("fake"),
                                                     QStringLiteral("ondrix-tests"),
                                                     QStringLiteral("1"), QStringLiteral("1.2")});
        } else if (member == u"Notify" && arguments.size() == 8) {
            Notification notification;
            notification.appName = arguments[0].toString();
            notification.replacesID = arguments[1].toUInt();
            notification.appIcon = arguments[2].toString();
            notification.summary = arguments[3].toString();
            notification.body = arguments[4].toString();
            notification.actions = arguments[5].toStringList();
            notification.hints = qdbus_cast<QVariantMap>(arguments[6]);
            notification.expireTimeout = arguments[7].toInt();
            {
                MutexLock lock(m_mutex);
                notification.serverID = ++m_lastID;
                m_notifications.push_back(notification);
            }
            reply = message.createReply(QVariant::fromValue(notification.serverID));
        } else if (member == u"CloseNotification") {
            reply = message.createReply();
        } else {
            return false;
        }
        connection.send(reply);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

private:
    QDBusConnection m_bus;
    const QStringList m_capabilities;
    mutable Mutex m_mutex;
    std::vector<Notification> m_notifications ONDRIX_GUARDED_BY(m_mutex);
    int m_capabilityQuestions ONDRIX_GUARDED_BY(m_mutex) = 0;
    uint m_lastID ONDRIX_GUARDED_BY(m_mutex) = 0;
};

} // namespace ondrix::test
