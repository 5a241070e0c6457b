// The self-test of the program `ondrix`, started as a person starts it: on an X server of the
// test's own, with the private keyring of scripts/with-keyring. The test reads the report and
// then looks at the keyring, the temporary folder and the data folder from outside.

#include "OndrixApp/Diagnostics/SelfTest.h"
#include "OndrixApp/Diagnostics/SelfTestResult.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "Platform/SystemCredentials.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);
// A key of the user's own, under the application's real service.
const std::string kUsersKey = "sk-ant-api03-the-users-own-key-0123456789";

// The environment of a person's session on `display`, with the keyring in reach and the
// temporary folder the test's `tmp`.
QProcessEnvironment sessionOn(const test::TempDir &dir, const test::PrivateXServer &display)
{
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    environment.remove(QStringLiteral("ONDRIX_NO_KEYCHAIN"));
    environment.remove(QStringLiteral("ONDRIX_ANTHROPIC_BASE_URL"));
    environment.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
    std::filesystem::create_directories(dir / "tmp");
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString((dir / "tmp").string()));
    return environment;
}

// Runs the program until it ends by itself; true when it ended normally with status 0.
bool runsToANormalEnd(const QProcessEnvironment &environment)
{
    test::RunningOndrix program(kProgram, environment);
    const bool ended = qttest::processEventsUntil(
        [&] { return program.process.state() == QProcess::NotRunning; }, std::chrono::minutes(2));
    EXPECT_TRUE(ended) << program.errorOutput.toStdString();
    const bool normal = ended && program.process.exitStatus() == QProcess::NormalExit &&
                        program.process.exitCode() == 0;
    // What the program said, when it ended otherwise: the caller's failure alone does not say why.
    if (ended && !normal)
        std::fprintf(stderr, "ondrix ended with status %d (%s):\n%s\n", program.process.exitCode(),
                     program.process.exitStatus() == QProcess::NormalExit ? "exited" : "crashed",
                     program.errorOutput.constData());
    return normal;
}

// The keyring's items whose attribute `name` is `value`, locked or not, asked of the Secret
// Service itself.
std::vector<std::string> keyringItemsWith(const char *name, const std::string &value)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    QMap<QString, QString> attributes;
    attributes.insert(QString::fromLatin1(name), QString::fromStdString(value));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    std::vector<std::string> items;
    for (const QVariant &argument : reply.arguments()) {
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(argument))
            items.push_back(path.path().toStdString());
    }
    return items;
}

// The service of the keyring item at `item`.
std::string serviceOf(const std::string &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QString::fromStdString(item),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return "";
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    return qdbus_cast<QMap<QString, QString>>(value).value(QStringLiteral("service")).toStdString();
}

// The self-test's keys in the keyring: under its service, or a run's service below it.
std::vector<std::string> selfTestKeyringItems()
{
    std::vector<std::string> found;
    for (const std::string &item : keyringItemsWith("account", "anthropic_api_key")) {
        const std::string service = serviceOf(item);
        if (service == SelfTest::keychainService() ||
            service.starts_with(SelfTest::keychainService() + "."))
            found.push_back(service);
    }
    return found;
}

// The self-test's data folders in `folder`.
std::vector<std::string> selfTestFolders(const std::filesystem::path &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : test::entryNames(folder)) {
        if (name.rfind("ondrix-selftest-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

std::vector<SelfTestResult> readReport(const std::string &text)
{
    std::vector<SelfTestResult> results;
    const JSONValue report = JSONValue::parse(text);
    EXPECT_TRUE(report.arrayPointer()) << text;
    if (report.arrayPointer()) {
        for (const JSONValue &record : *report.arrayPointer())
            results.push_back(selfTestResultFromJSON(record));
    }
    return results;
}

std::vector<std::string> namesOf(const std::vector<SelfTestResult> &results)
{
    std::vector<std::string> names;
    for (const SelfTestResult &result : results)
        names.push_back(result.name);
    return names;
}

// The detail of the result named `name`; a failure when there is none.
std::string detailOf(const std::vector<SelfTestResult> &results, const std::string &name)
{
    for (const SelfTestResult &result : results) {
        if (result.name == name)
            return result.detail;
    }
    ADD_FAILURE() << "no result named " << name;
    return "";
}

testing::AssertionResult matches(const char *pattern, const std::string &text)
{
    if (QRegularExpression(QString::fromUtf8(pattern))
            .match(QString::fromStdString(text))
            .hasMatch())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" does not match " << pattern;
}

} // namespace

TEST(SelfTest, ChecksTheKeyPathUnderItsOwnServiceAndLeavesNothingBehind)
{
    const struct
    {
        bool connection; // ONDRIX_ANTHROPIC_BASE_URL set, to the fake messages service
        std::vector<std::string> names;
    } cases[] = {
        {false,
         {"paste_without_menu_fails (diagnosis)", "paste_with_edit_menu",
          "keychain_write_read_delete", "rejects_non_anthropic_key",
          "saves_pasted_key_with_quotes_and_newline", "has_key_after_save",
          "key_persists_across_launch", "remove_key"}},
        {true,
         {"paste_without_menu_fails (diagnosis)", "paste_with_edit_menu",
          "keychain_write_read_delete", "rejects_non_anthropic_key",
          "saves_pasted_key_with_quotes_and_newline", "has_key_after_save",
          "key_persists_across_launch", "test_connection", "remove_key"}},
    };
    ASSERT_EQ(SelfTest::keychainService(), "ondrix.selftest");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.connection ? "with a connection check" : "without a connection check");
        test::TempDir dir;
        test::PrivateXServer display;
        ASSERT_FALSE(display.name().empty());
        test::FakeMessagesServer service;
        service.setAcceptedKey(SelfTest::testKey());

        KeychainSecretStore usersKeys(AppIdentity::kID, makeSystemCredentialBackend());
        usersKeys.set(kUsersKey, SecretKey::anthropicAPIKey);
        const std::filesystem::path report = dir / "report.json";
        test::writeFile(report, "an earlier report");

        QProcessEnvironment environment = sessionOn(dir, display);
        environment.insert(QStringLiteral("ONDRIX_SELFTEST_OUT"),
                           QString::fromStdString(report.string()));
        if (c.connection)
            environment.insert(QStringLiteral("ONDRIX_ANTHROPIC_BASE_URL"),
                               QString::fromStdString(service.baseURL()));
        ASSERT_TRUE(runsToANormalEnd(environment));

        const std::string text = test::readFile(report);
        const std::vector<SelfTestResult> results = readReport(text);
        EXPECT_EQ(namesOf(results), c.names) << text;
        for (const SelfTestResult &result : results) {
            if (result.name != "paste_without_menu_fails (diagnosis)") {
                EXPECT_TRUE(result.passed) << result.name << ": " << result.detail;
            }
        }
        // The test key shows masked at most.
        EXPECT_EQ(text.find(SelfTest::testKey()), std::string::npos) << text;

        // A field of Qt pastes Ctrl+V by itself, so only the form of this one is fixed.
        EXPECT_TRUE(matches("^field contains [0-9]+ chars$",
                            detailOf(results, "paste_without_menu_fails (diagnosis)")));
        EXPECT_TRUE(matches("^field contains 61 chars; active=(true|false) key=(true|false) "
                            "fr=\\S+ sentViaNSApp$",
                            detailOf(results, "paste_with_edit_menu")));
        EXPECT_NE(detailOf(results, "rejects_non_anthropic_key").find("\"sk-ant-\""),
                  std::string::npos);
        EXPECT_EQ(detailOf(results, "has_key_after_save"), "sk-ant-…xxxx");
        if (c.connection) {
            EXPECT_EQ(detailOf(results, "test_connection"), "ok");
        }

        // The key that went out was the test's, to the service the environment named.
        std::vector<std::string> sentKeys;
        for (const test::ReceivedRequest &request : service.requests())
            sentKeys.push_back(request.header("x-api-key").value_or(""));
        EXPECT_EQ(sentKeys, c.connection ? std::vector<std::string>{SelfTest::testKey()}
                                         : std::vector<std::string>{});

        // Nothing left behind, and nothing of the user's touched.
        EXPECT_TRUE(selfTestKeyringItems().empty());
        EXPECT_TRUE(selfTestFolders(dir / "tmp").empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "data"));
        EXPECT_EQ(usersKeys.get(SecretKey::anthropicAPIKey), kUsersKey);
        usersKeys.set(std::nullopt, SecretKey::anthropicAPIKey);
    }
}

TEST(SelfTest, AReportInAMissingFolderIsLeftOutAndTheRunStillEndsNormally)
{
    test::TempDir dir;
    test::PrivateXServer display;
    ASSERT_FALSE(display.name().empty());
    QProcessEnvironment environment = sessionOn(dir, display);
    const std::filesystem::path report = dir / "missing" / "report.json";
    environment.insert(QStringLiteral("ONDRIX_SELFTEST_OUT"),
                       QString::fromStdString(report.string()));

    EXPECT_TRUE(runsToANormalEnd(environment));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_TRUE(selfTestKeyringItems().empty());
    EXPECT_TRUE(selfTestFolders(dir / "tmp").empty());
}

TEST(SelfTest, AnEmptyVariableStartsTheProgramNormally)
{
    test::TempDir dir;
    test::PrivateXServer display;
    ASSERT_FALSE(display.name().empty());
    QProcessEnvironment environment = sessionOn(dir, display);
    environment.insert(QStringLiteral("ONDRIX_NO_KEYCHAIN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ONDRIX_SELFTEST_OUT"), QString());

    test::RunningOndrix program(kProgram, environment);
    EXPECT_TRUE(program.waitUntilStarted()) << program.errorOutput.toStdString();
}

TEST(SelfTest, TheNextStartRemovesWhatAKilledSelfTestLeftAndNothingElse)
{
    test::TempDir dir;
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    environment.remove(QStringLiteral("ONDRIX_NO_KEYCHAIN"));
    environment.remove(QStringLiteral("DISPLAY"));
    const std::filesystem::path tmp = dir / "tmp";
    std::filesystem::create_directories(tmp);
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.string()));
    environment.insert(QStringLiteral("ONDRIX_SNAPSHOT_DIR"),
                       QString::fromStdString((dir / "shots").string()));

    // A self-test killed part way: its key, and its folder with a key file inside; and the key
    // of an earlier build's, stored under the service itself.
    const std::string killedId = UUID::random().string();
    const std::string leftover = "ondrix-selftest-" + killedId;
    KeychainSecretStore selfTestKeys(SelfTest::runService(killedId), makeSystemCredentialBackend());
    selfTestKeys.set(SelfTest::testKey(), SecretKey::anthropicAPIKey);
    KeychainSecretStore earlierKeys(SelfTest::keychainService(), makeSystemCredentialBackend());
    earlierKeys.set(SelfTest::testKey(), SecretKey::anthropicAPIKey);
    KeychainSecretStore usersKeys(AppIdentity::kID, makeSystemCredentialBackend());
    usersKeys.set(kUsersKey, SecretKey::anthropicAPIKey);
    test::writeFile(tmp / leftover / "secrets.json", "{}");
    // What only looks like it: another name, a file, and a link to a folder of the user's.
    test::writeFile(tmp / "ondrix-selftest-notes" / "keep.txt", "mine");
    test::writeFile(tmp / ("ondrix-selftest-" + UUID::random().string()), "a file");
    test::writeFile(dir / "elsewhere" / "keep.txt", "mine");
    const std::string link = "ondrix-selftest-" + UUID::random().string();
    std::filesystem::create_directory_symlink(dir / "elsewhere", tmp / link);

    // While a self-test runs, nothing of it is a leftover, also for a start in another session.
    {
        const SelfTest::Claim running = SelfTest::claim(tmp);
        KeychainSecretStore runningKeys(SelfTest::runService(running.id),
                                        makeSystemCredentialBackend());
        runningKeys.set(SelfTest::testKey(), SecretKey::anthropicAPIKey);
        QProcessEnvironment elsewhere = environment;
        std::filesystem::create_directories(dir / "other-runtime");
        std::filesystem::permissions(dir / "other-runtime", std::filesystem::perms::owner_all);
        elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                         QString::fromStdString((dir / "other-runtime").string()));
        ASSERT_TRUE(runsToANormalEnd(elsewhere));
        EXPECT_EQ(runningKeys.get(SecretKey::anthropicAPIKey), SelfTest::testKey());
        EXPECT_TRUE(std::filesystem::is_directory(running.folder));
        runningKeys.set(std::nullopt, SecretKey::anthropicAPIKey);
        std::filesystem::remove_all(running.folder);
    }
    // That start removed the killed one's key and folder already; they are back for the next.
    selfTestKeys.set(SelfTest::testKey(), SecretKey::anthropicAPIKey);
    earlierKeys.set(SelfTest::testKey(), SecretKey::anthropicAPIKey);
    test::writeFile(tmp / leftover / "secrets.json", "{}");

    // Any start of the program, here the snapshots.
    ASSERT_TRUE(runsToANormalEnd(environment));

    EXPECT_TRUE(selfTestKeyringItems().empty());
    EXPECT_EQ(usersKeys.get(SecretKey::anthropicAPIKey), kUsersKey);
    EXPECT_FALSE(std::filesystem::exists(tmp / leftover));
    const std::vector<std::string> kept = test::entryNames(tmp);
    EXPECT_EQ(kept.size(), 3u) << testing::PrintToString(kept);
    EXPECT_EQ(test::readFile(tmp / "ondrix-selftest-notes" / "keep.txt"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / link));
    EXPECT_EQ(test::readFile(dir / "elsewhere" / "keep.txt"), "mine");
    usersKeys.set(std::nullopt, SecretKey::anthropicAPIKey);
}
