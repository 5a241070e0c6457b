#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixCore/Storage/CachedSecretStore.h"
#include "OndrixCore/Storage/ChainedSecretStore.h"
#include "OndrixCore/Storage/EnvironmentSecretStore.h"
#include "OndrixCore/Storage/FileSecretStore.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "tests/support/FakeCredentialBackend.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <latch>
#include <limits.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The secrets file must never be readable by others, not even its temporary file while the keys
// are written into it. To see the temporary file, this test executable interposes write() and
// rename(): while `watchTemporaryFiles` is set, the mode of a temporary secrets file is taken at
// its first write and again just before it is renamed into place. Otherwise they only forward.
namespace {

std::atomic<bool> watchTemporaryFiles{false};
ondrix::Mutex seenLock;
std::vector<std::pair<std::string, mode_t>> seenModes ONDRIX_GUARDED_BY(seenLock);

bool isTemporarySecretsFile(const std::string &path)
{
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.rfind(".secrets.json.tmp", 0) == 0;
}

void noteMode(const char *event, int fd, const char *path)
{
    struct stat info;
    if ((fd >= 0 ? ::fstat(fd, &info) : ::stat(path, &info)) != 0)
        return;
    ondrix::MutexLock lock(seenLock);
    seenModes.emplace_back(event, info.st_mode & 07777);
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t count)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (watchTemporaryFiles.load()) {
        char link[64];
        char target[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, target, sizeof target - 1);
        if (length > 0 && isTemporarySecretsFile(std::string(target, static_cast<size_t>(length))))
            noteMode("write", fd, nullptr);
    }
    return realWrite(fd, bytes, count);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const Rename realRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (watchTemporaryFiles.load() && isTemporarySecretsFile(from))
        noteMode("rename", -1, from);
    return realRename(from, to);
}

namespace ondrix {
namespace {

using test::FakeCredentialBackend;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

constexpr const char *kService = "org.ondrix.tests";

mode_t modeOf(const std::filesystem::path &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A one-key store that records what it is given and can be told to refuse every write.
class RecordingStore final : public SecretStore
{
public:
    RecordingStore(std::optional<std::string> value, std::optional<std::string> refusal)
        : value(std::move(value)), refusal(std::move(refusal))
    {}

    std::optional<std::string> get(SecretKey) override { return value; }
    void set(std::optional<std::string> newValue, SecretKey) override
    {
        received.push_back(newValue);
        if (refusal)
            throw Error(*refusal);
        value = std::move(newValue);
    }

    std::optional<std::string> value;
    std::optional<std::string> refusal;
    std::vector<std::optional<std::string>> received;
};

// Counts the reads that reach the wrapped store.
class CountingStore final : public SecretStore
{
public:
    explicit CountingStore(std::shared_ptr<SecretStore> base) : m_base(std::move(base)) {}
    std::optional<std::string> get(SecretKey key) override
    {
        ++reads;
        return m_base->get(key);
    }
    void set(std::optional<std::string> value, SecretKey key) override
    {
        m_base->set(std::move(value), key);
    }
    std::atomic<int> reads{0};

private:
    std::shared_ptr<SecretStore> m_base;
};

// --- Keys ------------------------------------------------------------------------------------

TEST(SecretKey, StorageNamesAndVariablesFollowTheTable)
{
    struct Row
    {
        SecretKey key;
        const char *storageName;
        const char *variable;
    };
    const Row rows[] = {
        {SecretKey::anthropicAPIKey, "anthropic_api_key", "ANTHROPIC_API_KEY"},
        {SecretKey::composioAPIKey, "composio_api_key", "COMPOSIO_API_KEY"},
        {SecretKey::openAIAPIKey, "openai_api_key", "OPENAI_API_KEY"},
        {SecretKey::geminiAPIKey, "gemini_api_key", "GEMINI_API_KEY"},
        {SecretKey::xaiAPIKey, "xai_api_key", "XAI_API_KEY"},
        {SecretKey::deepseekAPIKey, "deepseek_api_key", "DEEPSEEK_API_KEY"},
        {SecretKey::mistralAPIKey, "mistral_api_key", "MISTRAL_API_KEY"},
        {SecretKey::groqAPIKey, "groq_api_key", "GROQ_API_KEY"},
        {SecretKey::openRouterAPIKey, "openrouter_api_key", "OPENROUTER_API_KEY"},
        {SecretKey::customAPIKey, "custom_api_key", "ONDRIX_CUSTOM_API_KEY"},
    };
    ASSERT_EQ(std::size(rows), kAllSecretKeys.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(kAllSecretKeys[i], rows[i].key) << "order at " << i;
        EXPECT_EQ(toString(rows[i].key), rows[i].storageName);
        EXPECT_EQ(secretKeyFromString(rows[i].storageName), rows[i].key);
        EXPECT_EQ(EnvironmentSecretStore::variable(rows[i].key), rows[i].variable);
    }
    for (const char *other : {"Anthropic_api_key", "ANTHROPIC_API_KEY", "anthropic", ""})
        EXPECT_FALSE(secretKeyFromString(other)) << other;
}

// --- In memory and environment ----------------------------------------------------------------

TEST(InMemorySecretStore, KeepsValuesExactlyAsGiven)
{
    InMemorySecretStore store({{SecretKey::groqAPIKey, ""}});
    EXPECT_EQ(store.get(SecretKey::groqAPIKey), "");
    store.set(" key \n", SecretKey::openAIAPIKey);
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), " key \n");
    store.set(std::nullopt, SecretKey::openAIAPIKey);
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), std::nullopt);
}

TEST(EnvironmentSecretStore, ReadsNonEmptyVariablesUntrimmedAndRefusesEveryWrite)
{
    EnvironmentSecretStore store({{"OPENAI_API_KEY", " sk-env "}, {"GROQ_API_KEY", ""}});
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), " sk-env ");
    EXPECT_EQ(store.get(SecretKey::groqAPIKey), std::nullopt);
    EXPECT_EQ(store.get(SecretKey::xaiAPIKey), std::nullopt);
    for (const std::optional<std::string> &value :
         {std::optional<std::string>("new"), std::optional<std::string>()}) {
        try {
            store.set(value, SecretKey::openAIAPIKey);
            ADD_FAILURE() << "a write was accepted";
        } catch (const ReadOnlyStoreError &error) {
            EXPECT_EQ(error.description(), "This secret store is read-only.");
        }
    }
}

TEST(EnvironmentSecretStore, SnapshotOfTheProcessDoesNotSeeLaterChanges)
{
    ScopedEnv before("XAI_API_KEY", "xai-before");
    EnvironmentSecretStore store(EnvironmentSecretStore::processEnvironment());
    ScopedEnv after("XAI_API_KEY", "xai-after");
    EXPECT_EQ(store.get(SecretKey::xaiAPIKey), "xai-before");
}

// --- Keychain ------------------------------------------------------------------------------------

TEST(KeychainSecretStore, AddsATrimmedLabelledItemThenUpdatesOnlyItsValue)
{
    auto backend = std::make_shared<FakeCredentialBackend>();
    KeychainSecretStore store(kService, backend);

    store.set("  sk-ant-first\n", SecretKey::anthropicAPIKey);
    EXPECT_EQ(backend->calls(),
              (std::vector<std::string>{"update anthropic_api_key", "add anthropic_api_key"}));
    auto item = backend->item(kService, "anthropic_api_key");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, "sk-ant-first");
    EXPECT_EQ(item->label, "Ondrix anthropic_api_key");

    backend->put(kService, "anthropic_api_key", {"sk-ant-first", "Renamed by the user"});
    backend->clearCalls();
    store.set("sk-ant-second", SecretKey::anthropicAPIKey);
    EXPECT_EQ(backend->calls(), (std::vector<std::string>{"update anthropic_api_key"}));
    item = backend->item(kService, "anthropic_api_key");
    EXPECT_EQ(item->data, "sk-ant-second");
    EXPECT_EQ(item->label, "Renamed by the user");
    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), "sk-ant-second");
    // Items of another service are not this store's.
    EXPECT_EQ(KeychainSecretStore("other", backend).get(SecretKey::anthropicAPIKey), std::nullopt);
}

TEST(KeychainSecretStore, BlankOrAbsentValueDeletesAndAMissingItemIsFine)
{
    auto backend = std::make_shared<FakeCredentialBackend>();
    KeychainSecretStore store(kService, backend);
    backend->put(kService, "groq_api_key", {"gsk_x", "Ondrix groq_api_key"});

    store.set(" \t\n", SecretKey::groqAPIKey);
    EXPECT_FALSE(backend->item(kService, "groq_api_key"));
    EXPECT_NO_THROW(store.set(std::nullopt, SecretKey::groqAPIKey));
    EXPECT_EQ(backend->calls(),
              (std::vector<std::string>{"remove groq_api_key", "remove groq_api_key"}));
}

TEST(KeychainSecretStore, FailedCallsThrowTheBackEndStatus)
{
    using namespace CredentialStatus;
    struct Case
    {
        const char *name;
        std::optional<int32_t> failUpdate, failAdd, failRemove;
        std::optional<std::string> value;
        int32_t expectedStatus;
        std::vector<std::string> expectedCalls;
    };
    const Case cases[] = {
        {"update fails: no add",
         interactionNotAllowed,
         {},
         {},
         "k",
         interactionNotAllowed,
         {"update xai_api_key"}},
        {"add after not found fails",
         {},
         notAvailable,
         {},
         "k",
         notAvailable,
         {"update xai_api_key", "add xai_api_key"}},
        {"delete fails", {}, {}, userCanceled, std::nullopt, userCanceled, {"remove xai_api_key"}},
        {"blank delete fails",
         {},
         {},
         internalComponent,
         "  ",
         internalComponent,
         {"remove xai_api_key"}},
    };
    for (const auto &c : cases) {
        auto backend = std::make_shared<FakeCredentialBackend>();
        backend->failUpdate = c.failUpdate;
        backend->failAdd = c.failAdd;
        backend->failRemove = c.failRemove;
        KeychainSecretStore store(kService, backend);
        try {
            store.set(c.value, SecretKey::xaiAPIKey);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const KeychainError &error) {
            EXPECT_EQ(error.status, c.expectedStatus) << c.name;
        }
        EXPECT_EQ(backend->calls(), c.expectedCalls) << c.name;
    }
}

TEST(KeychainSecretStore, ReadsFailuresAndBytesThatAreNotTextAsNoKey)
{
    auto backend = std::make_shared<FakeCredentialBackend>();
    KeychainSecretStore store(kService, backend);
    backend->put(kService, "openai_api_key", {"sk-ok", ""});
    backend->put(kService, "gemini_api_key", {std::string("AIza\xff\xfe", 6), ""});

    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), "sk-ok");
    EXPECT_EQ(store.get(SecretKey::geminiAPIKey), std::nullopt);
    EXPECT_EQ(store.get(SecretKey::mistralAPIKey), std::nullopt);
    backend->failCopy = CredentialStatus::interactionNotAllowed;
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), std::nullopt);
}

TEST(KeychainError, DescribesTheStatusByTheBackEndsTextOrItsNumber)
{
    EXPECT_EQ(KeychainError(-25308, "The keyring is locked.").description(),
              "Keyring error: The keyring is locked.");
    EXPECT_EQ(KeychainError(-25291, std::nullopt).description(), "Keyring error: status -25291");
    EXPECT_EQ(KeychainError(-1, "a"), KeychainError(-1, "b"));
    EXPECT_FALSE(KeychainError(-1, "a") == KeychainError(-2, "a"));
}

// --- Cache ---------------------------------------------------------------------------------------

TEST(CachedSecretStore, ReadsTheWrappedStoreOncePerKeyAndRemembersMisses)
{
    auto counting = std::make_shared<CountingStore>(std::make_shared<InMemorySecretStore>(
        std::unordered_map<SecretKey, std::string>{{SecretKey::openAIAPIKey, "sk-1"}}));
    CachedSecretStore cache(counting);

    EXPECT_EQ(cache.get(SecretKey::openAIAPIKey), "sk-1");
    EXPECT_EQ(cache.get(SecretKey::openAIAPIKey), "sk-1");
    EXPECT_EQ(cache.get(SecretKey::xaiAPIKey), std::nullopt);
    EXPECT_EQ(cache.get(SecretKey::xaiAPIKey), std::nullopt);
    EXPECT_EQ(counting->reads, 2);

    // A change behind the cache's back stays unseen.
    counting->set("sk-2", SecretKey::openAIAPIKey);
    counting->set("xai-2", SecretKey::xaiAPIKey);
    EXPECT_EQ(cache.get(SecretKey::openAIAPIKey), "sk-1");
    EXPECT_EQ(cache.get(SecretKey::xaiAPIKey), std::nullopt);
}

TEST(CachedSecretStore, OwnWritesUpdateTheCacheAsTheKeychainStoresThem)
{
    auto backend = std::make_shared<FakeCredentialBackend>();
    CachedSecretStore cache(std::make_shared<KeychainSecretStore>(kService, backend));

    cache.set("  sk-ant-key\n", SecretKey::anthropicAPIKey);
    EXPECT_EQ(cache.get(SecretKey::anthropicAPIKey), "sk-ant-key");
    EXPECT_EQ(backend->item(kService, "anthropic_api_key")->data, "sk-ant-key");

    cache.set("   ", SecretKey::anthropicAPIKey);
    EXPECT_EQ(cache.get(SecretKey::anthropicAPIKey), std::nullopt);
    // Every answer came from the cache.
    for (const auto &call : backend->calls())
        EXPECT_NE(call.rfind("copy", 0), 0u) << call;
}

TEST(CachedSecretStore, AFailedWriteLeavesTheCacheUntouched)
{
    auto backend = std::make_shared<FakeCredentialBackend>();
    backend->put(kService, "openai_api_key", {"sk-old", ""});
    CachedSecretStore cache(std::make_shared<KeychainSecretStore>(kService, backend));
    EXPECT_EQ(cache.get(SecretKey::openAIAPIKey), "sk-old");

    backend->failUpdate = CredentialStatus::interactionNotAllowed;
    EXPECT_THROW(cache.set("sk-new", SecretKey::openAIAPIKey), KeychainError);
    EXPECT_EQ(cache.get(SecretKey::openAIAPIKey), "sk-old");
}

// --- Chain ---------------------------------------------------------------------------------------

TEST(ChainedSecretStore, ReadsAndWritesFollowTheChainRules)
{
    using Value = std::optional<std::string>;
    using Received = std::vector<Value>;
    struct Case
    {
        const char *name;
        Value first, second, environment;
        Value firstRefusal, secondRefusal;
        bool writes;
        Value written;       // the value set, when `writes`
        Value expectedError; // the description thrown, if any
        Received firstReceived, secondReceived;
        Value expectedRead; // what the chain reads afterwards
    };
    const Value none;
    const Case cases[] = {
        {"first non-empty answer wins", "a", "b", "e", none, none, false, none, none, {}, {}, "a"},
        {"an empty string is skipped", "", "b", "e", none, none, false, none, none, {}, {}, "b"},
        {"the environment answers last",
         none,
         none,
         "e",
         none,
         none,
         false,
         none,
         none,
         {},
         {},
         "e"},
        {"nothing anywhere", none, "", none, none, none, false, none, none, {}, {}, none},
        {"a write stops at the first store",
         none,
         none,
         none,
         none,
         none,
         true,
         "k",
         none,
         {"k"},
         {},
         "k"},
        {"a refused write moves on",
         none,
         none,
         none,
         "first refused",
         none,
         true,
         "k",
         none,
         {"k"},
         {"k"},
         "k"},
        {"refused everywhere: the first error",
         none,
         none,
         "e",
         "first refused",
         "second refused",
         true,
         "k",
         "first refused",
         {"k"},
         {"k"},
         "e"},
        {"only spaces is a write",
         none,
         none,
         none,
         none,
         none,
         true,
         "   ",
         none,
         {"   "},
         {},
         "   "},
        {"a deletion reaches every store, the environment stays",
         "a",
         "b",
         "e",
         none,
         none,
         true,
         none,
         none,
         {none},
         {none},
         "e"},
        {"an empty string deletes",
         "a",
         "b",
         none,
         none,
         none,
         true,
         "",
         none,
         {none},
         {none},
         none},
        {"a deletion succeeds when one store accepts and the refusing one holds nothing",
         none,
         "b",
         none,
         "first refused",
         none,
         true,
         none,
         none,
         {none},
         {none},
         none},
        {"a deletion refused by a store that still holds the key fails with its error",
         "a",
         "b",
         none,
         "first refused",
         none,
         true,
         none,
         "first refused",
         {none},
         {none},
         "a"},
        {"a write refused by a store that holds an older key fails there",
         "old",
         none,
         none,
         "first refused",
         none,
         true,
         "new",
         "first refused",
         {"new"},
         {},
         "old"},
        {"a write refused by a store that already holds the same key moves on",
         "k",
         none,
         none,
         "first refused",
         none,
         true,
         " k\n",
         none,
         {" k\n"},
         {" k\n"},
         "k"},
        {"a deletion refused everywhere throws the first error",
         "a",
         "b",
         none,
         "first refused",
         "second refused",
         true,
         none,
         "first refused",
         {none},
         {none},
         "a"},
    };
    for (const auto &c : cases) {
        auto first = std::make_shared<RecordingStore>(c.first, c.firstRefusal);
        auto second = std::make_shared<RecordingStore>(c.second, c.secondRefusal);
        std::map<std::string, std::string> environment;
        if (c.environment)
            environment["MISTRAL_API_KEY"] = *c.environment;
        ChainedSecretStore chain(
            {first, second, std::make_shared<EnvironmentSecretStore>(environment)});

        if (c.writes) {
            Value thrown;
            try {
                chain.set(c.written, SecretKey::mistralAPIKey);
            } catch (const Error &error) {
                thrown = error.description();
            }
            EXPECT_EQ(thrown, c.expectedError) << c.name;
        }
        EXPECT_EQ(first->received, c.firstReceived) << c.name;
        EXPECT_EQ(second->received, c.secondReceived) << c.name;
        EXPECT_EQ(chain.get(SecretKey::mistralAPIKey), c.expectedRead) << c.name;
    }
}

TEST(ChainedSecretStore, WithOnlyEnvironmentStoresAWriteDoesNothing)
{
    ChainedSecretStore chain({std::make_shared<EnvironmentSecretStore>(
        std::map<std::string, std::string>{{"GROQ_API_KEY", "gsk_env"}})});
    EXPECT_NO_THROW(chain.set("gsk_new", SecretKey::groqAPIKey));
    EXPECT_NO_THROW(chain.set(std::nullopt, SecretKey::groqAPIKey));
    EXPECT_EQ(chain.get(SecretKey::groqAPIKey), "gsk_env");
}

// --- File ----------------------------------------------------------------------------------------

TEST(FileSecretStore, WritesCompactTrimmedJSONAndKeepsEntriesItDoesNotKnow)
{
    TempDir dir;
    const auto url = dir / "secrets.json";
    writeFile(url, R"({"future_key": "kept", "openai_api_key": "sk-old"})");
    FileSecretStore store(url);

    store.set("\n sk-ant-a/b \t", SecretKey::anthropicAPIKey);
    store.set(std::nullopt, SecretKey::openAIAPIKey);
    EXPECT_EQ(readFile(url), R"({"anthropic_api_key":"sk-ant-a\/b","future_key":"kept"})");
    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), "sk-ant-a/b");
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), std::nullopt);
}

TEST(FileSecretStore, RemovingAKeyWithNoFileCreatesPrivateFolderAndEmptyObject)
{
    TempDir dir;
    const auto url = dir / "data" / "Ondrix" / "secrets.json";
    FileSecretStore store(url);
    store.set(std::nullopt, SecretKey::composioAPIKey);
    EXPECT_EQ(readFile(url), "{}");
    EXPECT_EQ(modeOf(url), 0600u);
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    EXPECT_EQ(modeOf(url.parent_path()), 0700u);
}

TEST(FileSecretStore, AnUnreadableOrMalformedFileReadsAsEmpty)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> content; // nullopt: a folder stands at the path
    };
    const Case cases[] = {
        {"not JSON", "{\"openai_api_key\": "},
        {"an array", "[\"sk-1\"]"},
        {"a value that is not a string", R"({"openai_api_key": "sk-1", "other": 3})"},
        {"a folder", std::nullopt},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const auto url = dir / "secrets.json";
        if (c.content)
            writeFile(url, *c.content);
        else
            std::filesystem::create_directory(url);
        EXPECT_EQ(FileSecretStore(url).get(SecretKey::openAIAPIKey), std::nullopt) << c.name;
    }
    TempDir dir;
    EXPECT_EQ(FileSecretStore(dir / "missing.json").get(SecretKey::openAIAPIKey), std::nullopt);
}

TEST(FileSecretStore, AWriteKeepsAnUnreadableFileAsideInsteadOfLosingItsKeys)
{
    TempDir dir;
    const auto url = dir / "secrets.json";
    const std::string broken = R"({"openai_api_key": "sk-1", "other": 3})";
    writeFile(url, broken);
    FileSecretStore store(url);
    store.set(std::string("gsk_new"), SecretKey::groqAPIKey);

    std::vector<std::filesystem::path> kept;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("secrets.json.unreadable-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept.front()), broken);
    EXPECT_EQ(std::filesystem::status(kept.front()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(store.get(SecretKey::groqAPIKey), "gsk_new");
}

TEST(FileSecretStore, TheTemporaryAndTheFinalFileAreOwnerOnly)
{
    TempDir dir;
    const auto url = dir / "secrets.json";
    writeFile(url, "{}");
    std::filesystem::permissions(url, std::filesystem::perms(0644));
    const mode_t oldMask = ::umask(0);

    watchTemporaryFiles = true;
    FileSecretStore(url).set("sk-secret-value", SecretKey::openAIAPIKey);
    watchTemporaryFiles = false;
    ::umask(oldMask);

    ondrix::MutexLock lock(seenLock);
    ASSERT_FALSE(seenModes.empty()) << "the temporary file was never seen";
    EXPECT_EQ(seenModes.front().first, "write") << "first seen at " << seenModes.front().first;
    EXPECT_EQ(seenModes.back().first, "rename");
    for (const auto &[event, mode] : seenModes)
        EXPECT_EQ(mode, 0600u) << "at " << event;
    EXPECT_EQ(modeOf(url), 0600u);
}

TEST(FileSecretStore, ConcurrentWritesOfDifferentKeysAllSurvive)
{
    TempDir dir;
    auto store = std::make_shared<FileSecretStore>(dir / "secrets.json");
    std::latch start(2);
    auto writeHalf = [&](size_t offset) {
        start.arrive_and_wait();
        for (size_t i = offset; i < kAllSecretKeys.size(); i += 2)
            store->set("key-" + std::to_string(i), kAllSecretKeys[i]);
    };
    std::thread even(writeHalf, 0);
    std::thread odd(writeHalf, 1);
    even.join();
    odd.join();
    for (size_t i = 0; i < kAllSecretKeys.size(); ++i)
        EXPECT_EQ(store->get(kAllSecretKeys[i]), "key-" + std::to_string(i));
}

TEST(FileSecretStore, AFileInPlaceOfTheFolderMakesTheWriteThrow)
{
    TempDir dir;
    writeFile(dir / "blocker", "a file, not a folder");
    FileSecretStore store(dir / "blocker" / "secrets.json");
    EXPECT_THROW(store.set("sk-1", SecretKey::openAIAPIKey), Error);
    EXPECT_EQ(store.get(SecretKey::openAIAPIKey), std::nullopt);
}

// --- The application's chain -------------------------------------------------------------------

TEST(AppSecrets, OnlyTheExactValueOneTurnsTheKeychainOff)
{
    struct Case
    {
        const char *value; // nullptr: unset
        bool keychainUsed;
    };
    const Case cases[] = {{nullptr, true}, {"1", false}, {"true", true}, {"yes", true},
                          {"0", true},     {"", true},   {" 1", true}};
    for (const auto &c : cases) {
        const std::string label = c.value ? std::string("\"") + c.value + "\"" : "unset";
        ScopedEnv variable("ONDRIX_NO_KEYCHAIN", c.value);
        TempDir dir;
        auto backend = std::make_shared<FakeCredentialBackend>();
        auto secrets = AppSecrets::make(AppPaths(dir.path()), kService, backend);

        secrets->set("sk-written", SecretKey::openAIAPIKey);
        EXPECT_EQ(secrets->get(SecretKey::openAIAPIKey), "sk-written") << label;
        if (c.keychainUsed) {
            EXPECT_EQ(backend->item(kService, "openai_api_key")->data, "sk-written") << label;
            EXPECT_FALSE(std::filesystem::exists(dir / "secrets.json")) << label;
        } else {
            EXPECT_TRUE(backend->calls().empty()) << label;
            EXPECT_EQ(readFile(dir / "secrets.json"), R"({"openai_api_key":"sk-written"})")
                << label;
        }
    }
}

TEST(AppSecrets, ALockedKeychainSendsTheKeyToTheFile)
{
    ScopedEnv variable("ONDRIX_NO_KEYCHAIN", nullptr);
    TempDir dir;
    auto backend = std::make_shared<FakeCredentialBackend>();
    backend->failCopy = backend->failUpdate = backend->failAdd = backend->failRemove =
        CredentialStatus::interactionNotAllowed;

    EXPECT_NO_THROW(AppSecrets::make(AppPaths(dir.path()), kService, backend)
                        ->set(" sk-locked ", SecretKey::deepseekAPIKey));
    // A later run (fresh caches) finds it in the file.
    auto later = AppSecrets::make(AppPaths(dir.path()), kService, backend);
    EXPECT_EQ(later->get(SecretKey::deepseekAPIKey), "sk-locked");
    EXPECT_EQ(modeOf(dir / "secrets.json"), 0600u);
}

TEST(AppSecrets, RemovalClearsKeychainAndFileButNotTheEnvironment)
{
    ScopedEnv variable("ONDRIX_NO_KEYCHAIN", nullptr);
    ScopedEnv environmentKey("GEMINI_API_KEY", "AIza-from-environment");
    TempDir dir;
    writeFile(dir / "secrets.json", R"({"gemini_api_key":"AIza-file"})");
    auto backend = std::make_shared<FakeCredentialBackend>();
    backend->put(kService, "gemini_api_key", {"AIza-keychain", "Ondrix gemini_api_key"});
    auto secrets = AppSecrets::make(AppPaths(dir.path()), kService, backend);
    EXPECT_EQ(secrets->get(SecretKey::geminiAPIKey), "AIza-keychain");

    secrets->set(std::nullopt, SecretKey::geminiAPIKey);
    EXPECT_FALSE(backend->item(kService, "gemini_api_key"));
    EXPECT_EQ(readFile(dir / "secrets.json"), "{}");
    EXPECT_EQ(secrets->get(SecretKey::geminiAPIKey), "AIza-from-environment");
}

TEST(AppSecrets, TheKeySavedOrRemovedLastIsInForceOrTheCallFails)
{
    ScopedEnv variable("ONDRIX_NO_KEYCHAIN", nullptr);
    using Value = std::optional<std::string>;
    const Value none;
    struct Case
    {
        const char *name;
        Value inKeychain, inFile;
        bool keychainLocked; // every keychain call fails as a locked keyring does
        std::optional<int32_t> failRemove, failUpdate;
        Value written; // nullopt removes the key
        Value expectedError;
        Value expectedRead; // now, and after a restart with the keyring working
    };
    const Case cases[] = {
        {"a removal the keychain refuses while it holds the key", "sk-old", "sk-file", false,
         CredentialStatus::internalComponent, std::nullopt, none, "Keyring error: status -26276",
         "sk-old"},
        {"a replacement the keychain refuses while it holds the old key", "sk-old", none, false,
         std::nullopt, CredentialStatus::internalComponent, "sk-new",
         "Keyring error: status -26276", "sk-old"},
        {"a replacement the keychain refuses while it holds nothing", none, none, false,
         std::nullopt, CredentialStatus::internalComponent, "sk-new", none, "sk-new"},
        {"a removal with the keyring locked and the key in the file", none, "sk-file", true,
         std::nullopt, std::nullopt, none, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.inFile)
            writeFile(dir / "secrets.json", R"({"openai_api_key":")" + *c.inFile + R"("})");
        auto backend = std::make_shared<FakeCredentialBackend>();
        if (c.inKeychain)
            backend->put(kService, "openai_api_key", {*c.inKeychain, "Ondrix openai_api_key"});
        auto secrets = AppSecrets::make(AppPaths(dir.path()), kService, backend);
        // The settings show the key first, so the chain has read it before the change.
        secrets->get(SecretKey::openAIAPIKey);
        if (c.keychainLocked)
            backend->failCopy = backend->failUpdate = backend->failAdd = backend->failRemove =
                CredentialStatus::interactionNotAllowed;
        if (c.failRemove)
            backend->failRemove = c.failRemove;
        if (c.failUpdate)
            backend->failUpdate = c.failUpdate;

        Value thrown;
        try {
            secrets->set(c.written, SecretKey::openAIAPIKey);
        } catch (const Error &error) {
            thrown = error.description();
        }
        EXPECT_EQ(thrown, c.expectedError);
        EXPECT_EQ(secrets->get(SecretKey::openAIAPIKey), c.expectedRead);

        backend->failCopy = backend->failUpdate = backend->failAdd = backend->failRemove =
            std::nullopt;
        auto restarted = AppSecrets::make(AppPaths(dir.path()), kService, backend);
        EXPECT_EQ(restarted->get(SecretKey::openAIAPIKey), c.expectedRead);
    }
}

TEST(AppSecrets, RemovingAKeyStoredNowhereLeavesAnEmptySecretsFile)
{
    ScopedEnv variable("ONDRIX_NO_KEYCHAIN", nullptr);
    TempDir dir;
    auto secrets =
        AppSecrets::make(AppPaths(dir.path()), kService, std::make_shared<FakeCredentialBackend>());
    EXPECT_NO_THROW(secrets->set(std::nullopt, SecretKey::customAPIKey));
    EXPECT_EQ(readFile(dir / "secrets.json"), "{}");
}

TEST(AppSecrets, SavingOnlySpacesDeletesTheKeychainItemAndStopsThere)
{
    ScopedEnv variable("ONDRIX_NO_KEYCHAIN", nullptr);
    TempDir dir;
    writeFile(dir / "secrets.json", R"({"xai_api_key":"xai-file"})");
    auto backend = std::make_shared<FakeCredentialBackend>();
    backend->put(kService, "xai_api_key", {"xai-keychain", "Ondrix xai_api_key"});
    auto secrets = AppSecrets::make(AppPaths(dir.path()), kService, backend);

    secrets->set("   ", SecretKey::xaiAPIKey);
    EXPECT_FALSE(backend->item(kService, "xai_api_key"));
    EXPECT_EQ(readFile(dir / "secrets.json"), R"({"xai_api_key":"xai-file"})");
}

} // namespace
} // namespace ondrix
