// Runs against a real Secret Service: scripts/with-keyring starts a private D-Bus session with
// its own unlocked GNOME Keyring for this executable.
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "Platform/SecretServiceCredentialBackend.h"
#include "Platform/SystemCredentials.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <latch>
#include <libsecret/secret.h>
#include <thread>

namespace ondrix {
namespace {

// Each test works on items of its own service, so tests never see each other's items.
std::string freshService()
{
    return "org.ondrix.keyring-tests." + UUID::random().string();
}

struct FoundItem
{
    std::string label;
    std::string secret;
};

// Every item with these attributes, read directly from the Secret Service.
std::vector<FoundItem> itemsOf(const std::string &service, const std::string &account)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"),
                        const_cast<char *>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char *>("account"),
                        const_cast<char *>(account.c_str()));
    GError *error = nullptr;
    GList *items = secret_service_search_sync(
        nullptr, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref(attributes);
    std::vector<FoundItem> found;
    if (error) {
        ADD_FAILURE() << "search failed: " << error->message;
        g_error_free(error);
        return found;
    }
    for (GList *entry = items; entry; entry = entry->next) {
        auto *item = static_cast<SecretItem *>(entry->data);
        FoundItem result;
        gchar *label = secret_item_get_label(item);
        result.label = label ? label : "";
        g_free(label);
        if (SecretValue *value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            result.secret.assign(bytes, length);
            secret_value_unref(value);
        }
        found.push_back(result);
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

void relabel(const std::string &service, const std::string &account, const std::string &label)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"),
                        const_cast<char *>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char *>("account"),
                        const_cast<char *>(account.c_str()));
    GList *items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, nullptr);
    g_hash_table_unref(attributes);
    for (GList *entry = items; entry; entry = entry->next)
        secret_item_set_label_sync(static_cast<SecretItem *>(entry->data), label.c_str(), nullptr,
                                   nullptr);
    g_list_free_full(items, g_object_unref);
}

TEST(SecretServiceKeyring, TheSessionBusSelectsTheSecretService)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/with-keyring";
    EXPECT_TRUE(
        std::dynamic_pointer_cast<SecretServiceCredentialBackend>(makeSystemCredentialBackend()));
}

TEST(SecretServiceKeyring, SavesUpdatesAndDeletesOneLabelledItem)
{
    const std::string service = freshService();
    KeychainSecretStore store(service, makeSystemCredentialBackend());

    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), std::nullopt);
    store.set("  sk-ant-first\n", SecretKey::anthropicAPIKey);
    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), "sk-ant-first");
    auto items = itemsOf(service, "anthropic_api_key");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Ondrix anthropic_api_key");
    EXPECT_EQ(items[0].secret, "sk-ant-first");

    // An update changes only the value: a label the user gave the item stays.
    relabel(service, "anthropic_api_key", "Renamed by the user");
    store.set("sk-ant-second", SecretKey::anthropicAPIKey);
    items = itemsOf(service, "anthropic_api_key");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Renamed by the user");
    EXPECT_EQ(items[0].secret, "sk-ant-second");

    // Another service's items are not this store's.
    KeychainSecretStore other(freshService(), makeSystemCredentialBackend());
    EXPECT_EQ(other.get(SecretKey::anthropicAPIKey), std::nullopt);

    store.set("   ", SecretKey::anthropicAPIKey);
    EXPECT_TRUE(itemsOf(service, "anthropic_api_key").empty());
    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), std::nullopt);
    EXPECT_NO_THROW(store.set(std::nullopt, SecretKey::anthropicAPIKey));
}

TEST(SecretServiceKeyring, BytesThatAreNotTextReadAsNoKey)
{
    const std::string service = freshService();
    auto backend = makeSystemCredentialBackend();
    ASSERT_EQ(backend->add({service, "groq_api_key"}, std::string("gsk\xff\xfe", 5), "label"),
              CredentialStatus::success);
    std::string raw;
    EXPECT_EQ(backend->copyMatching({service, "groq_api_key"}, raw), CredentialStatus::success);
    EXPECT_EQ(raw, std::string("gsk\xff\xfe", 5));
    EXPECT_EQ(KeychainSecretStore(service, backend).get(SecretKey::groqAPIKey), std::nullopt);
}

TEST(SecretServiceKeyring, MissingItemsAnswerNotFound)
{
    const std::string service = freshService();
    auto backend = makeSystemCredentialBackend();
    std::string data;
    EXPECT_EQ(backend->copyMatching({service, "xai_api_key"}, data),
              CredentialStatus::itemNotFound);
    EXPECT_EQ(backend->update({service, "xai_api_key"}, "x"), CredentialStatus::itemNotFound);
    EXPECT_EQ(backend->remove({service, "xai_api_key"}), CredentialStatus::itemNotFound);
    EXPECT_TRUE(itemsOf(service, "xai_api_key").empty()) << "update must not create an item";
}

TEST(SecretServiceKeyring, ThreadsSavingDifferentKeysAtOnceAllSucceed)
{
    const std::string service = freshService();
    auto store = std::make_shared<KeychainSecretStore>(service, makeSystemCredentialBackend());
    std::latch start(2);
    auto saveHalf = [&](size_t offset) {
        start.arrive_and_wait();
        for (size_t i = offset; i < kAllSecretKeys.size(); i += 2)
            store->set("key-" + std::to_string(i), kAllSecretKeys[i]);
    };
    std::thread even(saveHalf, 0);
    std::thread odd(saveHalf, 1);
    even.join();
    odd.join();
    for (size_t i = 0; i < kAllSecretKeys.size(); ++i)
        EXPECT_EQ(store->get(kAllSecretKeys[i]), "key-" + std::to_string(i));
}

TEST(SecretServiceKeyring, TheApplicationChainWritesTheKeyringFirst)
{
    test::ScopedEnv keychainOn("ONDRIX_NO_KEYCHAIN", nullptr);
    test::TempDir dir;
    const std::string service = freshService();
    auto secrets = AppSecrets::make(AppPaths(dir.path()), service, makeSystemCredentialBackend());

    secrets->set("sk-or-chain", SecretKey::openRouterAPIKey);
    EXPECT_FALSE(std::filesystem::exists(dir / "secrets.json"));
    EXPECT_EQ(KeychainSecretStore(service, makeSystemCredentialBackend())
                  .get(SecretKey::openRouterAPIKey),
              "sk-or-chain");

    secrets->set(std::nullopt, SecretKey::openRouterAPIKey);
    EXPECT_TRUE(itemsOf(service, "openrouter_api_key").empty());
    EXPECT_EQ(test::readFile(dir / "secrets.json"), "{}");
}

} // namespace
} // namespace ondrix
