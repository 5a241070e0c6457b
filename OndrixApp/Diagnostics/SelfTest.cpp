#include "OndrixApp/Diagnostics/SelfTest.h"

#include "OndrixApp/Diagnostics/HeldFolder.h"
#include "OndrixApp/Diagnostics/SelfTestResult.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/SingleInstance.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "Platform/SystemCredentials.h"

#include <QObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace ondrix {

namespace {

// The name of a data folder of the self-test's, before its UUID.
constexpr std::string_view kFolderPrefix = "ondrix-selftest-";

// The slot of the first provider's key, where every key check stores.
SecretKey keySlot()
{
    return *Provider::anthropic().secret;
}

std::string characterCount(const QString &text)
{
    return "field contains " + std::to_string(graphemeCount(text.toStdString())) + " chars";
}

// What the key checks work on: a data folder of their own, and the engine over it.
struct KeyWorld
{
    AppPaths paths;
    std::string service; // the run's own
    std::shared_ptr<OndrixEngine> engine;
};

// A new secret chain over `paths` and the run's `service`, as a new launch would make it.
std::shared_ptr<SecretStore> freshSecrets(const AppPaths &paths, const std::string &service)
{
    return AppSecrets::make(paths, service, makeSystemCredentialBackend());
}

// The engine over the run's claimed folder. Blocks on the keyring's bus and the disk: a
// worker's job.
KeyWorld buildKeyWorld(const SelfTest::Claim &claim)
{
    const AppPaths paths(claim.folder);
    const std::string service = SelfTest::runService(claim.id);
    auto engine = std::make_shared<OndrixEngine>(
        paths, freshSecrets(paths, service), std::nullopt, std::make_shared<URLSessionTransport>(),
        std::make_shared<AutoApprover>(false), [](const URL &) {});
    return {paths, service, std::move(engine)};
}

QCoro::Task<SelfTestResult> checkKeychain(QObject *owner, std::string key, std::string service)
{
    // Tasks are named before they are awaited: GCC destroys the temporaries of a co_await
    // expression twice.
    QCoro::Task<SelfTestResult> checking = onWorkerThread(owner, [key, service] {
        SelfTestResult result{"keychain_write_read_delete", false, ""};
        try {
            KeychainSecretStore store(service, makeSystemCredentialBackend());
            store.set(key, keySlot());
            const std::optional<std::string> readBack = store.get(keySlot());
            store.set(std::nullopt, keySlot());
            result.passed = readBack == key && !store.get(keySlot());
        } catch (...) {
            result.detail = describeCurrentException("The keyring failed.");
        }
        return result;
    });
    SelfTestResult result = co_await checking;
    co_return result;
}

// The checks of the key path on the engine and the application model, appended to `results`.
QCoro::Task<> checkKeyPath(QObject *owner, KeyWorld world, std::string key,
                           std::vector<SelfTestResult> &results)
{
    const SecretKey slot = keySlot();
    const std::shared_ptr<OndrixEngine> engine = world.engine;
    const AppPaths paths = world.paths;
    const std::string service = world.service;
    std::shared_ptr<AgentSession> session = engine->makeCompanionSession();
    const auto model =
        std::make_unique<AppModel>(engine, engine->settings()->current(), std::move(session));

    // A text that is no key of the provider is refused with a message naming how its keys begin.
    QCoro::Task<std::optional<std::string>> refusing = model->saveKey("hello-not-a-key-123", slot);
    if (const std::optional<std::string> message = co_await refusing) {
        const std::string prefix = Provider::anthropic().keyPrefix.value_or("");
        results.push_back(
            {"rejects_non_anthropic_key", message->find(prefix) != std::string::npos, *message});
    } else {
        results.push_back({"rejects_non_anthropic_key", false, "accepted"});
    }

    // Pasted with spaces, quotes and a line break around it, the key is stored bare.
    QCoro::Task<std::optional<std::string>> saving = model->saveKey("  \"" + key + "\"\n", slot);
    if (const std::optional<std::string> message = co_await saving) {
        results.push_back({"saves_pasted_key_with_quotes_and_newline", false, *message});
    } else {
        QCoro::Task<std::optional<std::string>> reading =
            onWorkerThread(owner, [engine, slot] { return engine->secrets()->get(slot); });
        const std::optional<std::string> stored = co_await reading;
        results.push_back({"saves_pasted_key_with_quotes_and_newline", stored == key, ""});
    }

    QCoro::Task<bool> asking =
        onWorkerThread(owner, [engine] { return engine->hasAnthropicKey(); });
    const bool hasKey = co_await asking;
    const std::optional<std::string> masked = model->maskedKey(slot);
    results.push_back({"has_key_after_save", hasKey && masked.has_value(), masked.value_or("")});

    QCoro::Task<std::optional<std::string>> relaunching = onWorkerThread(
        owner, [paths, service, slot] { return freshSecrets(paths, service)->get(slot); });
    const std::optional<std::string> relaunched = co_await relaunching;
    results.push_back({"key_persists_across_launch", relaunched == key, ""});

    // Only towards a service the environment names: the key is no real one.
    if (qEnvironmentVariableIsSet("ONDRIX_ANTHROPIC_BASE_URL")) {
        QCoro::Task<std::optional<std::string>> connecting = model->testAnthropicKey();
        const std::optional<std::string> failure = co_await connecting;
        results.push_back({"test_connection", !failure, failure.value_or("ok")});
    }

    QCoro::Task<std::optional<std::string>> removing = model->saveKey("", slot);
    if (const std::optional<std::string> message = co_await removing) {
        results.push_back({"remove_key", false, *message});
    } else {
        QCoro::Task<bool> looking = onWorkerThread(owner, [engine, paths, service, slot] {
            KeychainSecretStore keychain(service, makeSystemCredentialBackend());
            return !engine->hasAnthropicKey() && !freshSecrets(paths, service)->get(slot) &&
                   !keychain.get(slot);
        });
        const bool gone = co_await looking;
        results.push_back({"remove_key", gone, ""});
    }
}

// The run's id when `name` is the name of a self-test's folder, "ondrix-selftest-" and a UUID.
std::optional<std::string> runIdOf(std::string_view name)
{
    if (!name.starts_with(kFolderPrefix))
        return std::nullopt;
    const std::string_view id = name.substr(kFolderPrefix.size());
    if (!UUID::parse(id))
        return std::nullopt;
    return std::string(id);
}

// Removes the key of the run `id` from the keyring, then its `folder`. A keyring out of reach
// keeps both: the item stays, and the folder names it for the next start.
void removeRun(const std::string &id, const std::filesystem::path &folder,
               std::shared_ptr<CredentialBackend> backend)
{
    try {
        KeychainSecretStore(SelfTest::runService(id), std::move(backend))
            .set(std::nullopt, keySlot());
    } catch (...) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

SelfTest::Claim SelfTest::claim(const std::filesystem::path &temporaryFolder)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string id = UUID::random().string();
        const std::filesystem::path folder = temporaryFolder / (std::string(kFolderPrefix) + id);
        // A folder of its own, private from the start; one that exists already is not ours.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throw Error("The self-test cannot make the folder " + folder.string() + ": " +
                        std::strerror(errno));
        }
        // Waits for a start that took the new folder for a leftover in the moment before the
        // lock; that one has removed it by then, and the run makes another.
        FileDescriptor lock = holdFolder(folder);
        if (!lock.isValid())
            continue;
        return {id, folder, std::make_shared<FileDescriptor>(std::move(lock))};
    }
    throw Error("The self-test cannot make a folder of its own in " + temporaryFolder.string());
}

void SelfTest::removeLeftovers(const std::filesystem::path &temporaryFolder,
                               const std::filesystem::path &lockFile,
                               std::shared_ptr<CredentialBackend> backend)
{
    std::error_code failed;
    for (std::filesystem::directory_iterator it(temporaryFolder, failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::optional<std::string> id = runIdOf(it->path().filename().string());
        if (!id)
            continue;
        // Only a folder of this user's in the form the self-test makes, not a link to one; a
        // self-test that runs holds its folder, and only one that ended without removing it, or
        // was killed, lets go.
        const FileDescriptor folder = takeUnheldFolder(it->path());
        if (!folder.isValid())
            continue;
        removeRun(*id, it->path(), backend);
    }

    // What an earlier build's self-test stored under the service itself; while one runs, it
    // holds the lock file of its runtime folder.
    const FileDescriptor lock(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    try {
        KeychainSecretStore(keychainService(), std::move(backend)).set(std::nullopt, keySlot());
    } catch (...) {
        // A keyring out of reach keeps the item for the next start.
    }
}

void SelfTest::removeLeftovers()
{
    std::error_code failed;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(failed);
    if (failed)
        return;
    removeLeftovers(temporary, lockFile(), makeSystemCredentialBackend());
}

std::filesystem::path SelfTest::lockFile()
{
    return std::filesystem::path(SingleInstance::defaultFolder().toStdString()) /
           "ondrix-selftest.lock";
}

std::string SelfTest::keychainService()
{
    return std::string(AppIdentity::kID) + ".selftest";
}

std::string SelfTest::runService(std::string_view id)
{
    return keychainService() + "." + std::string(id);
}

std::string SelfTest::testKey()
{
    return "sk-ant-api03-SELFTEST" + std::string(40, 'x');
}

QCoro::Task<std::vector<SelfTestResult>> SelfTest::checkPastes(QString key, ClipboardCare care)
{
    QObject owner;
    QCoro::Task<BorrowedClipboard> borrowing = onWorkerThread(
        &owner, [care](std::stop_token stop) { return borrowClipboard(care, stop); });
    const BorrowedClipboard borrowed = co_await borrowing;
    if (borrowed.refusal) {
        // The key would take the clipboard from what the person keeps there.
        const std::string notRun = "not run: " + *borrowed.refusal;
        MainMenu::install();
        co_return std::vector<SelfTestResult>{
            {"paste_without_menu_fails (diagnosis)", false, notRun},
            {"paste_with_edit_menu", false, notRun}};
    }

    std::vector<SelfTestResult> results;
    // Without the application's shortcuts first: whether the field pastes by itself.
    MainMenu::remove();
    QCoro::Task<Paste> pastingBare = pasteIntoSecureField(key, borrowed);
    const Paste bare = co_await pastingBare;
    results.push_back(
        {"paste_without_menu_fails (diagnosis)", bare.value.isEmpty(), characterCount(bare.value)});
    MainMenu::install();
    QCoro::Task<Paste> pastingWithMenu = pasteIntoSecureField(key, borrowed);
    const Paste withMenu = co_await pastingWithMenu;
    results.push_back({"paste_with_edit_menu", withMenu.value == key,
                       characterCount(withMenu.value) + "; " + withMenu.detail.toStdString()});
    co_return results;
}

QCoro::Task<> SelfTest::run(std::filesystem::path out)
{
    // Owns the run's work on workers for as long as the run lasts.
    QObject owner;
    // Held to the end: a program starting meanwhile must not take this run's key and folder for
    // the leftovers of a killed one. Made after the leftovers of earlier runs are gone.
    QCoro::Task<std::optional<Claim>> claiming =
        onWorkerThread(&owner, []() -> std::optional<Claim> {
            removeLeftovers();
            try {
                return claim(std::filesystem::temp_directory_path());
            } catch (const std::exception &error) {
                std::fprintf(stderr, "Ondrix: the self-test stopped early: %s\n", error.what());
                return std::nullopt;
            }
        });
    const std::optional<Claim> claimed = co_await claiming;
    const std::string key = testKey();
    QCoro::Task<std::vector<SelfTestResult>> pasting =
        checkPastes(QString::fromStdString(key), ClipboardCare::desktop());
    std::vector<SelfTestResult> results = co_await pasting;

    // Without a folder of its own no key is stored: nothing would mark it as this run's.
    if (claimed) {
        QCoro::Task<SelfTestResult> keychain = checkKeychain(&owner, key, runService(claimed->id));
        results.push_back(co_await keychain);

        std::optional<KeyWorld> world;
        try {
            QCoro::Task<KeyWorld> building =
                onWorkerThread(&owner, [claim = *claimed] { return buildKeyWorld(claim); });
            world = co_await building;
            QCoro::Task<> checking = checkKeyPath(&owner, *world, key, results);
            co_await checking;
        } catch (const std::exception &error) {
            // The report then ends early; what went wrong is said on the console.
            std::fprintf(stderr, "Ondrix: the self-test stopped early: %s\n", error.what());
        }

        // The engine stops and joins its threads as it goes, and only then is the folder free.
        // The key goes first, also when a check stopped before removing it; a keyring out of
        // reach keeps the folder too, so that the next start removes both.
        QCoro::Task<> ending =
            onWorkerThread(&owner, [claim = *claimed, world = std::move(world)]() mutable {
                if (world)
                    world->engine.reset();
                removeRun(claim.id, claim.folder, makeSystemCredentialBackend());
            });
        co_await ending;
    }

    QCoro::Task<> reporting =
        onWorkerThread(&owner, [out, results] { writeSelfTestReport(out, results); });
    co_await reporting;
}

} // namespace ondrix
