// One instance per user, with both launches in this process: the second hands its message to the
// first over the real local socket.

#include "OndrixApp/Services/SingleInstance.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ondrix;

namespace {

QString folderIn(const test::TempDir &dir)
{
    return QString::fromStdString((dir / "runtime").string());
}

QString qPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Makes `folder` as the user nobody (uid 65534) would, from a child process that has dropped to
// that user; false when that cannot be done (the tests do not run as root).
bool makeFolderAsAnotherUser(const std::filesystem::path &folder)
{
    if (::geteuid() != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(::mkdir(folder.c_str(), 0755) == 0 ? 0 : 4);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A launch without a runtime folder: the temporary folder is a shared one (like /tmp) in `dir`,
// the cache folder $XDG_CACHE_HOME is `dir`/cache.
struct NoRuntimeFolder
{
    explicit NoRuntimeFolder(const test::TempDir &dir)
        : temporary(dir / "tmp"), cache(dir / "cache"),
          temporaryVariable("TMPDIR", temporary.c_str()),
          cacheVariable("XDG_CACHE_HOME", cache.c_str())
    {
        // Others must reach the shared temporary folder, as they reach /tmp.
        ::chmod(dir.path().c_str(), 0755);
        std::filesystem::create_directory(temporary);
        ::chmod(temporary.c_str(), 01777);
    }

    // "ondrix-<uid>" in the temporary folder, where the socket goes when nobody took it first.
    std::filesystem::path taken() const
    {
        return temporary / ("ondrix-" + std::to_string(::getuid()));
    }

    std::filesystem::path temporary, cache;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", nullptr};
    test::ScopedEnv temporaryVariable, cacheVariable;
};

} // namespace

TEST(SingleInstance, ALaterLaunchHandsItsMessageToTheRunningOneAndEnds)
{
    test::TempDir dir;
    SingleInstance first(folderIn(dir));
    ASSERT_EQ(first.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    // Made for us alone.
    struct stat status = {};
    ASSERT_EQ(::stat((dir / "runtime").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::vector<QString> received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &message) { received.push_back(message); });

    const QString link = QStringLiteral("ondrix://ask?q=caf%C3%A9 \u00E9");
    for (const QString &message : {link, QStringLiteral("reopen")}) {
        SingleInstance later(folderIn(dir));
        EXPECT_EQ(later.claim(message), SingleInstance::Outcome::handedOver);
    }
    ASSERT_TRUE(qttest::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<QString>{link, QStringLiteral("reopen")}));
}

TEST(SingleInstance, WhatAPreviousRunLeftBehindDoesNotStopTheNextOne)
{
    test::TempDir dir;
    {
        SingleInstance crashed(folderIn(dir));
        ASSERT_EQ(crashed.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    }
    // A socket file nobody listens on.
    test::writeFile(dir / "runtime" / "ondrix", "");
    SingleInstance next(folderIn(dir));
    EXPECT_EQ(next.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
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

    const auto send = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(running.path());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        // The listener reads on this thread too: serve both ends until the bytes are out, or the
        // listener has hung up.
        ASSERT_TRUE(qttest::processEventsUntil([&] {
            return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState;
        }));
        socket.disconnectFromServer();
    };
    send("ondrix://task?q=half a link");                          // no end mark
    send(QByteArray(SingleInstance::kMaxMessageBytes + 10, 'x')); // too long, never ended
    send(QByteArray("ondrix://home") + '\0');
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QString>{QStringLiteral("ondrix://home")});
}

TEST(SingleInstance, AFolderOthersCouldUseIsNotTrusted)
{
    test::TempDir dir;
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
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(dir.path().string()));
    }
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv temporary("TMPDIR", dir.path().c_str());
    EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(dir.path().string()) +
                                                   QStringLiteral("/ondrix-") +
                                                   QString::number(::getuid()));
}

TEST(SingleInstance, AFolderTakenFirstInTheTemporaryFolderGivesWayToOneInTheCacheFolder)
{
    // Whoever creates "ondrix-<uid>" before the program does must not make every launch a second
    // program (which would also lose the link it was started with).
    const struct
    {
        const char *name;
        std::function<bool(const std::filesystem::path &, const std::filesystem::path &)> take;
    } cases[] = {
        {"another user's folder",
         [](const std::filesystem::path &taken, const std::filesystem::path &) {
             return makeFolderAsAnotherUser(taken);
         }},
        {"a link to a private folder",
         [](const std::filesystem::path &taken, const std::filesystem::path &elsewhere) {
             std::filesystem::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             std::filesystem::create_directory_symlink(elsewhere, taken);
             return true;
         }},
        {"a file",
         [](const std::filesystem::path &taken, const std::filesystem::path &) {
             test::writeFile(taken, "");
             return true;
         }},
        {"a folder others can enter",
         [](const std::filesystem::path &taken, const std::filesystem::path &) {
             std::filesystem::create_directory(taken);
             return ::chmod(taken.c_str(), 0755) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const NoRuntimeFolder launch(dir);
        if (!c.take(launch.taken(), dir / "elsewhere")) {
            EXPECT_NE(::geteuid(), 0u) << "could not take the folder";
            continue;
        }

        const QString folder = SingleInstance::defaultFolder();
        EXPECT_EQ(folder, qPath(launch.cache / "ondrix"));
        struct stat status = {};
        ASSERT_EQ(::lstat((launch.cache / "ondrix").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        SingleInstance first(folder);
        ASSERT_EQ(first.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
        std::vector<QString> received;
        QObject::connect(&first, &SingleInstance::messageReceived,
                         [&](const QString &message) { received.push_back(message); });
        SingleInstance later(SingleInstance::defaultFolder());
        EXPECT_EQ(later.claim(QStringLiteral("ondrix://home")),
                  SingleInstance::Outcome::handedOver);
        ASSERT_TRUE(qttest::processEventsUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<QString>{QStringLiteral("ondrix://home")});
    }
}

TEST(SingleInstance, ALaunchFindsTheProgramInTheCacheFolderAfterTheTemporaryOneWasFreed)
{
    test::TempDir dir;
    const NoRuntimeFolder launch(dir);
    test::writeFile(launch.taken(), "");
    SingleInstance first(SingleInstance::defaultFolder());
    ASSERT_EQ(first.claim(QStringLiteral("reopen")), SingleInstance::Outcome::primary);
    ASSERT_EQ(first.path(), qPath(launch.cache / "ondrix" / "ondrix"));

    // Whoever took the name gives it up again; a later launch must not start a second program
    // in the folder it could now make there.
    std::filesystem::remove(launch.taken());
    SingleInstance later(SingleInstance::defaultFolder());
    EXPECT_EQ(later.claim(QStringLiteral("reopen")), SingleInstance::Outcome::handedOver);
}
