#include "OndrixApp/Diagnostics/SelfTest.h"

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
#include <unistd.h>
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
    std::shared_ptr<OndrixEngine> engine;
};

// A new secret chain over `paths` and the self-test's service, as a new launch would make it.
std::shared_ptr<SecretStore> freshSecrets(const AppPaths &paths)
{
    return AppSecrets::make(paths, SelfTest::keychainService(), makeSystemCredentialBackend());
}

// Makes the temporary data folder and the engine over it. Throws when the folder cannot be
// made. Blocks on the keyring's bus and the disk: a worker's job.
KeyWorld buildKeyWorld()
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       (std::string(kFolderPrefix) + UUID::random().string());
    // A folder of its own, private from the start; one that exists already is not ours to use.
    if (::mkdir(root.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot make the folder " + root.string());
    const AppPaths paths(root);
    auto engine = std::make_shared<OndrixEngine>(
        paths, freshSecrets(paths), std::nullopt, std::make_shared<URLSessionTransport>(),
        std::make_shared<AutoApprover>(false), [](const URL &) {});
    return {paths, std::move(engine)};
}

QCoro::Task<SelfTestResult> checkKeychain(QObject *owner, std::string key)
{
    // Tasks are named before they are awaited: GCC destroys the temporaries of a co_await
    // expression twice.
    QCoro::Task<SelfTestResult> checking = onWorkerThread(owner, [key] {
        SelfTestResult result{"keychain_write_read_delete", false, ""};
        try {
            KeychainSecretStore store(SelfTest::keychainService(), makeSystemCredentialBackend());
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

    QCoro::Task<std::optional<std::string>> relaunching =
        onWorkerThread(owner, [paths, slot] { return freshSecrets(paths)->get(slot); });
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
        QCoro::Task<bool> looking = onWorkerThread(owner, [engine, paths, slot] {
            KeychainSecretStore keychain(SelfTest::keychainService(),
                                         makeSystemCredentialBackend());
            return !engine->hasAnthropicKey() && !freshSecrets(paths)->get(slot) &&
                   !keychain.get(slot);
        });
        const bool gone = co_await looking;
        results.push_back({"remove_key", gone, ""});
    }
}

// A shared lock on `path`, held while the descriptor lives; an invalid descriptor when the file
// cannot be opened (a run then goes on unguarded).
FileDescriptor lockShared(const std::filesystem::path &path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.isValid() && ::flock(fd.get(), LOCK_SH) != 0)
        return FileDescriptor();
    return fd;
}

} // namespace

void SelfTest::removeLeftovers(const std::filesystem::path &temporaryFolder,
                               const std::filesystem::path &lockFile,
                               std::shared_ptr<CredentialBackend> backend)
{
    // While a self-test runs, its key and folder are in use, not left over.
    const FileDescriptor lock(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return;

    try {
        KeychainSecretStore(keychainService(), std::move(backend)).set(std::nullopt, keySlot());
    } catch (...) {
        // A keyring out of reach keeps the item for the next start.
    }

    std::error_code failed;
    for (std::filesystem::directory_iterator it(temporaryFolder, failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::string name = it->path().filename().string();
        // Only a folder of this user's in the form the self-test makes; not a link to one.
        struct stat info = {};
        if (!name.starts_with(kFolderPrefix) ||
            !UUID::parse(std::string_view(name).substr(kFolderPrefix.size())) ||
            ::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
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

std::string SelfTest::testKey()
{
    return "sk-ant-api03-SELFTEST" + std::string(40, 'x');
}

QCoro::Task<> SelfTest::run(std::filesystem::path out)
{
    // Owns the run's work on workers for as long as the run lasts.
    QObject owner;
    // Held to the end: a program starting meanwhile must not take this run's key and folder for
    // the leftovers of a killed one. Taken after the leftovers of earlier runs are gone.
    QCoro::Task<std::shared_ptr<FileDescriptor>> locking = onWorkerThread(&owner, [] {
        removeLeftovers();
        return std::make_shared<FileDescriptor>(lockShared(lockFile()));
    });
    const std::shared_ptr<FileDescriptor> running = co_await locking;
    std::vector<SelfTestResult> results;
    const std::string key = testKey();
    const QString pasted = QString::fromStdString(key);

    // Without the application's shortcuts first: whether the field pastes by itself.
    MainMenu::remove();
    QCoro::Task<Paste> pastingBare = pasteIntoSecureField(pasted);
    const Paste bare = co_await pastingBare;
    results.push_back(
        {"paste_without_menu_fails (diagnosis)", bare.value.isEmpty(), characterCount(bare.value)});
    MainMenu::install();
    QCoro::Task<Paste> pastingWithMenu = pasteIntoSecureField(pasted);
    const Paste withMenu = co_await pastingWithMenu;
    results.push_back({"paste_with_edit_menu", withMenu.value == pasted,
                       characterCount(withMenu.value) + "; " + withMenu.detail.toStdString()});

    QCoro::Task<SelfTestResult> keychain = checkKeychain(&owner, key);
    results.push_back(co_await keychain);

    std::optional<KeyWorld> world;
    try {
        QCoro::Task<KeyWorld> building = onWorkerThread(&owner, [] { return buildKeyWorld(); });
        world = co_await building;
        QCoro::Task<> checking = checkKeyPath(&owner, *world, key, results);
        co_await checking;
    } catch (const std::exception &error) {
        // The report then ends early; what went wrong is said on the console.
        std::fprintf(stderr, "Ondrix: the self-test stopped early: %s\n", error.what());
    }

    if (world) {
        // The engine stops and joins its threads as it goes, and only then is its folder free.
        QCoro::Task<> ending = onWorkerThread(&owner, [world = std::move(*world)]() mutable {
            const std::filesystem::path root = world.paths.root;
            world.engine.reset();
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        co_await ending;
    }

    QCoro::Task<> reporting =
        onWorkerThread(&owner, [out, results] { writeSelfTestReport(out, results); });
    co_await reporting;
}

} // namespace ondrix
