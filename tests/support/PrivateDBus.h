#pragma once
// Test-only: a D-Bus message bus of the test's own, so that a test can be a client and a server
// of a D-Bus protocol at once without touching any session. The bus (dbus-daemon) starts no
// services on demand and lets every client own any name; it is stopped, by its process id, when
// the object goes. Confined to the test's thread.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ondrix::test {

class PrivateDBus final
{
public:
    PrivateDBus()
    {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write the bus configuration";
            return;
        }
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        // The daemon prints its address once it accepts connections.
        while (m_address.isEmpty() && m_daemon.waitForReadyRead(20000)) {
            m_output += m_daemon.readAllStandardOutput();
            if (const qsizetype end = m_output.indexOf('\n'); end >= 0)
                m_address = QString::fromUtf8(m_output.left(end)).trimmed();
        }
        EXPECT_FALSE(m_address.isEmpty()) << "dbus-daemon did not start";
    }

    ~PrivateDBus()
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(20000);
        }
    }

    PrivateDBus(const PrivateDBus &) = delete;
    PrivateDBus &operator=(const PrivateDBus &) = delete;

    const QString &address() const { return m_address; }

    // A new connection to this bus, closed when the bus object goes.
    QDBusConnection connect()
    {
        static int count = 0;
        const QString name = QStringLiteral("ondrix-test-bus-%1").arg(++count);
        m_connections.push_back(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_output;
    QString m_address;
    QStringList m_connections;
};

} // namespace ondrix::test
