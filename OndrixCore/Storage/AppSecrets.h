#pragma once
// Assembles the secret store the application runs with.

#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/CredentialBackend.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <memory>
#include <string>

namespace ondrix {

namespace AppSecrets {

// The application's chained store, over a snapshot of the process environment taken now:
// the keyring (items of `keychainService` in `keychain`), then "secrets.json" in the data
// folder, then the environment's key variables; each of the first two behind its own cache.
// With ONDRIX_NO_KEYCHAIN set to exactly "1", the keyring is left out (and never called) and
// the file is the only store written. Blocks on nothing; `keychain` must not be null.
std::shared_ptr<SecretStore> make(const AppPaths &paths, const std::string &keychainService,
                                  std::shared_ptr<CredentialBackend> keychain);

} // namespace AppSecrets

} // namespace ondrix
