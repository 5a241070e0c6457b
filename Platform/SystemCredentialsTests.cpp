#include "OndrixCore/Storage/KeychainSecretStore.h"
#include "Platform/SystemCredentials.h"
#include "Platform/UnavailableCredentialBackend.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Without a session bus the keyring is unavailable: reads find nothing and writes fail with a
// text that says what is missing.
void expectUnavailable(const std::shared_ptr<CredentialBackend> &backend)
{
    ASSERT_TRUE(std::dynamic_pointer_cast<UnavailableCredentialBackend>(backend));
    KeychainSecretStore store("org.ondrix.tests", backend);
    EXPECT_EQ(store.get(SecretKey::anthropicAPIKey), std::nullopt);
    try {
        store.set("sk-ant-key", SecretKey::anthropicAPIKey);
        ADD_FAILURE() << "the write was accepted";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.status, CredentialStatus::notAvailable);
        EXPECT_EQ(error.description(),
                  "Keyring error: No keyring is available. Keys need a desktop session with a "
                  "Secret Service keyring (such as GNOME Keyring) running.");
    }
    EXPECT_THROW(store.set(std::nullopt, SecretKey::anthropicAPIKey), KeychainError);
}

TEST(SystemCredentials, WithoutASessionBusTheKeyringIsUnavailable)
{
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    expectUnavailable(makeSystemCredentialBackend());
}

TEST(SystemCredentials, ASessionBusThatCannotBeReachedCountsAsNone)
{
    test::TempDir dir;
    const std::string address = "unix:path=" + (dir / "no-bus-here").string();
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    expectUnavailable(makeSystemCredentialBackend());
}

} // namespace
} // namespace ondrix
