#pragma once
// Test-only: the program `ondrix` started as a person starts it, in a session of the test's own
// (data, keys and the session's folders in a temporary folder), with its console collected as it
// comes. Header-only; Qt tests (QtTestEnvironment.h) on the test thread only. The program's path
// is the test executable's to give (the build knows where it lands).

#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>

namespace ondrix::test {

// The environment of a person's session: the test's own platform choice left out, data and
// keys kept in the test's folder, and the session's folders (the runtime folder with the
// single-instance socket, the desktop entries, the handlers of links) the test's own, so that
// no program of another test counts as running already.
inline QProcessEnvironment sessionEnvironment(const TempDir &dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("ONDRIX_DATA_DIR"),
                       QString::fromStdString((dir / "data").string()));
    environment.insert(QStringLiteral("ONDRIX_NO_KEYCHAIN"), QStringLiteral("1"));
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "share" / "applications");
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((dir / "home").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir / "share").string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((dir / "config").string()));
    return environment;
}

// The environment of a session whose model is `model`, with a key for it; links are confirmed
// unless `autorun`.
inline QProcessEnvironment modelEnvironment(const TempDir &dir, const FakeMessagesServer &model,
                                            bool autorun = false)
{
    QProcessEnvironment environment = sessionEnvironment(dir);
    environment.insert(QStringLiteral("ONDRIX_ANTHROPIC_BASE_URL"),
                       QString::fromStdString(model.baseURL()));
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-test"));
    if (autorun)
        environment.insert(QStringLiteral("ONDRIX_ALLOW_URL_AUTORUN"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("ONDRIX_ALLOW_URL_AUTORUN"));
    return environment;
}

// The program at `program` started with `environment`, whose console is collected as it comes;
// terminated when the object goes, if it still runs.
struct RunningOndrix
{
    RunningOndrix(const QString &program, const QProcessEnvironment &environment,
                  const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errorOutput += process.readAllStandardError(); });
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted());
    }

    ~RunningOndrix()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(20000);
        }
    }

    RunningOndrix(const RunningOndrix &) = delete;
    RunningOndrix &operator=(const RunningOndrix &) = delete;

    // Waits until the program said it has started (or ended); true when it has started.
    bool waitUntilStarted()
    {
        qttest::processEventsUntil([&] {
            return errorOutput.contains("Ondrix: started\n") ||
                   process.state() == QProcess::NotRunning;
        });
        return errorOutput.contains("Ondrix: started\n");
    }

    QProcess process;
    QByteArray errorOutput;
};

} // namespace ondrix::test
