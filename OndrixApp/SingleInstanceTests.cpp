// One instance per user, with both launches in this process: the second hands its message to the
// first over the real local socket.

#include "OndrixApp/SingleInstance.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ondrix;

namespace {

// Only composes the path. Nothing is created here, so the mode checked in the first test is the
// one claim() gave the folder.
QString folderIn(const test::TempDir &dir)
{
    return QString::fromStdString((dir / "runtime").string());
}

} // namespace

TEST(SingleInstance, ALaterLaunchHandsItsMessageToTheRunningOneAndEnds)
{
    test::TempDir dir;
    SingleInstance first(folderIn(dir));
    // Everything below needs this instance to hold the socket, hence ASSERT: without a primary
    // there is no one to hand a message to.
    ASSERT_EQ(first.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    // Made for us alone.
    struct stat status = {};
    ASSERT_EQ(::stat((dir / "runtime").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the nine permission
    // bits. 0700 leaves group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::vector<QString> received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &message) { received.push_back(message); });

    // Holds percent escapes, a space and a letter outside ASCII, so the comparison at the end
    // shows that the text arrives exactly as given, neither decoded nor encoded once more.
    const QString link = QStringLiteral("ondrix://ask?q=caf%C3%A9 \u00E9");
    for (const QString &message : {link, QStringLiteral("reopen")}) {
        SingleInstance later(folderIn(dir));
        EXPECT_EQ(later.claim(message), SingleInstance::Outcome::handedOver);
    }
    // Both ends live on this thread, so the messages arrive only while events are processed. The
    // list is compared afterwards, which also checks the order of the two launches.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<QString>{link, QStringLiteral("reopen")}));
}

TEST(SingleInstance, WhatAPreviousRunLeftBehindDoesNotStopTheNextOne)
{
    test::TempDir dir;
    {
        // The inner scope destroys this instance before the file is written, so the folder already
        // exists and nobody is listening when the next claim starts.
        SingleInstance crashed(folderIn(dir));
        ASSERT_EQ(crashed.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    }
    // A socket file nobody listens on.
    test::writeFile(dir / "runtime" / "ondrix", "");
    SingleInstance next(folderIn(dir));
    EXPECT_EQ(next.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    // A further launch proves that `next` really listens at that path and did not merely report
    // itself primary.
    SingleInstance later(folderIn(dir));
    EXPECT_EQ(later.claim(QStringLiteral("reopen")), SingleInstance::Outcome::handedOver);
}

TEST(SingleInstance, AMessageCutShortOrTooLongIsDropped)
{
    test::TempDir dir;
    SingleInstance running(folderIn(dir));
    ASSERT_EQ(running.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    std::vector<QString> received;
    QObject::connect(&running, &SingleInstance::messageReceived,
                     [&](const QString &message) { received.push_back(message); });

    // An ASSERT that fails in this lambda returns from the lambda only; the test itself goes on to
    // its next step.
    const auto send = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(running.path());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        // The listener reads on this thread too: serve both ends until the bytes are out, or the
        // listener has hung up.
        ASSERT_TRUE(qttest::processEventsUntil([&] {
            // The second condition is needed for the oversized message: once the listener hangs
            // up, the remaining bytes are never written and waiting for zero alone would time out.
            return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState;
        }));
        socket.disconnectFromServer();
    };
    send("ondrix://task?q=half a link");                          // no end mark
    send(QByteArray(SingleInstance::kMaxMessageBytes + 10, 'x')); // too long, never ended
    // The end mark is appended as a single char. Inside the literal it would be lost, because a
    // QByteArray made from a C string stops at the first zero byte.
    send(QByteArray("ondrix://home") + '\0');
    // The complete message goes out last, so once it is in, an exact match of the list shows that
    // neither of the two earlier sends came through before it.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QString>{QStringLiteral("ondrix://home")});
}

TEST(SingleInstance, AFolderOthersCouldUseIsNotTrusted)
{
    test::TempDir dir;
    // Two ways to fail: "open" gets mode 0755, which lets others list and enter it, and "link" is
    // a symbolic link rather than a folder of its own.
    std::filesystem::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0755);
    std::filesystem::create_directories(dir / "private");
    std::filesystem::create_symlink(dir / "private", dir / "link");
    for (const char *name : {"open", "link"}) {
        SingleInstance instance(QString::fromStdString((dir / name).string()));
        EXPECT_EQ(instance.claim(QStringLiteral("reopen")), SingleInstance::Outcome::unguarded)
            << name;
    }
}

TEST(SingleInstance, ALaunchHandsOverItsLinkOrAsksToReopen)
{
    // Arguments that are no link of ours are passed over, so "--verbose" does not hide the link
    // after it. The scheme matches in any case here and the link is handed on as written; no link
    // at all gives "reopen".
    const struct
    {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{}, QStringLiteral("reopen")},
        {{QStringLiteral("ondrix://ask?q=hi")}, QStringLiteral("ondrix://ask?q=hi")},
        {{QStringLiteral("--verbose"), QStringLiteral("ONDRIX://Ask")},
         QStringLiteral("ONDRIX://Ask")},
        {{QStringLiteral("https://example.com")}, QStringLiteral("reopen")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SingleInstance::messageFor(c.arguments), c.message)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(SingleInstance, TheSocketLivesInTheRuntimeFolderElseInAPrivateTemporaryOne)
{
    test::TempDir dir;
    {
        // Lives in its own scope so that this setting has ended before the variable is set again
        // for the second half.
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(dir.path().string()));
    }
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv temporary("TMPDIR", dir.path().c_str());
    // The user's number keeps the folders of several users apart under one temporary directory:
    // user 1000 gets "/ondrix-1000" below TMPDIR.
    EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(dir.path().string()) +
                                                   QStringLiteral("/ondrix-") +
                                                   QString::number(::getuid()));
}
