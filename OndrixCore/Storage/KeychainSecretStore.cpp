/*
 * Stores and fetches one secret per key through the credential back end it is handed, turning
 * status codes into values or KeychainError. Reading and writing address an item by the same pair,
 * service name and storage name. Reading folds every failure status into nullopt, while writing
 * throws, so only a write tells the caller which status the back end gave.
 */
#include "OndrixCore/Storage/KeychainSecretStore.h"

#include "OndrixCore/Foundation/Text.h"

#include <unicode/utf8.h>

namespace ondrix {

namespace {

std::string keychainErrorText(int32_t status, const std::optional<std::string> &systemMessage)
{
    if (systemMessage)
        return "Keyring error: " + *systemMessage;
    return "Keyring error: status " + std::to_string(status);
}

// U8_NEXT moves offset past one sequence and makes c negative for an ill-formed one, which ends
// the loop. Empty bytes count as valid, so an item stored with an empty value reads back as an
// empty string, not nullopt.
bool isValidUTF8(const std::string &bytes)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(data, offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace

KeychainError::KeychainError(int32_t status, const std::optional<std::string> &systemMessage)
    : Error(keychainErrorText(status, systemMessage)), status(status)
{}

KeychainSecretStore::KeychainSecretStore(std::string service,
                                         std::shared_ptr<CredentialBackend> backend)
    : m_service(std::move(service)), m_backend(std::move(backend))
{}

std::optional<std::string> KeychainSecretStore::get(SecretKey key)
{
    std::string data;
    const int32_t status = m_backend->copyMatching({m_service, toString(key)}, data);
    if (status != CredentialStatus::success || !isValidUTF8(data))
        return std::nullopt;
    return data;
}

void KeychainSecretStore::set(std::optional<std::string> value, SecretKey key)
{
    const CredentialQuery query{m_service, toString(key)};
    // nullopt and an all-blank text both become the empty string, so one test picks between
    // storing and deleting.
    const std::string trimmed = value ? trimmingWhitespaceAndNewlines(*value) : std::string();

    if (!trimmed.empty()) {
        int32_t status = m_backend->update(query, trimmed);
        // The status of add replaces itemNotFound, so the check below judges whichever call ran
        // last.
        if (status == CredentialStatus::itemNotFound)
            status = m_backend->add(query, trimmed, "Ondrix " + query.account);
        if (status != CredentialStatus::success)
            throw KeychainError(status, m_backend->messageForStatus(status));
        return;
    }

    const int32_t status = m_backend->remove(query);
    if (status != CredentialStatus::success && status != CredentialStatus::itemNotFound)
        throw KeychainError(status, m_backend->messageForStatus(status));
}

} // namespace ondrix
