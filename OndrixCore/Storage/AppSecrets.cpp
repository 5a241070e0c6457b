#include "OndrixCore/Storage/AppSecrets.h"

#include "OndrixCore/Storage/CachedSecretStore.h"
#include "OndrixCore/Storage/ChainedSecretStore.h"
#include "OndrixCore/Storage/EnvironmentSecretStore.h"
#include "OndrixCore/Storage/FileSecretStore.h"
#include "OndrixCore/Storage/KeychainSecretStore.h"

namespace ondrix::AppSecrets {

std::shared_ptr<SecretStore> make(const AppPaths &paths, const std::string &keychainService,
                                  std::shared_ptr<CredentialBackend> keychain)
{
    auto environment = EnvironmentSecretStore::processEnvironment();
    const auto noKeychain = environment.find("ONDRIX_NO_KEYCHAIN");
    const bool keychainOff = noKeychain != environment.end() && noKeychain->second == "1";

    auto file = std::make_shared<CachedSecretStore>(
        std::make_shared<FileSecretStore>(paths.root / "secrets.json"));
    auto variables = std::make_shared<EnvironmentSecretStore>(std::move(environment));

    if (keychainOff)
        return std::make_shared<ChainedSecretStore>(
            std::vector<std::shared_ptr<SecretStore>>{file, variables});

    auto keychainStore = std::make_shared<CachedSecretStore>(
        std::make_shared<KeychainSecretStore>(keychainService, std::move(keychain)));
    return std::make_shared<ChainedSecretStore>(
        std::vector<std::shared_ptr<SecretStore>>{keychainStore, file, variables});
}

} // namespace ondrix::AppSecrets
