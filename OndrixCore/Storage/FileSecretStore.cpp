#include "OndrixCore/Storage/FileSecretStore.h"

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace ondrix {

namespace {

using SecretMap = std::map<std::string, std::string>;

// The stored keys; an empty map for a missing file, nullopt for a file that exists but is
// unreadable, malformed or holds anything but an object of strings.
std::optional<SecretMap> readSecrets(const std::filesystem::path &url)
{
    try {
        const std::optional<std::string> bytes = readFileIfExists(url);
        if (!bytes)
            return SecretMap{};
        const JSONValue document = JSONValue::parse(*bytes);
        const auto *object = document.objectPointer();
        if (!object)
            return std::nullopt;
        SecretMap secrets;
        for (const auto &[name, value] : *object) {
            const auto *text = value.stringPointer();
            if (!text)
                return std::nullopt;
            secrets.emplace(name, *text);
        }
        return secrets;
    } catch (const Error &) {
        return std::nullopt;
    }
}

// A file that cannot be read still holds the user's other keys: keep it beside, owner-only,
// rather than replace it with a file that holds only the key being written.
void keepUnreadableFileAside(const std::filesystem::path &url)
{
    const std::optional<std::filesystem::path> aside =
        ondrix::keepUnreadableFileAside(url, Date::now());
    if (!aside)
        throw Error("Could not keep the unreadable '" + url.string() + "' aside.");
    ::chmod(aside->c_str(), 0600);
}

} // namespace

FileSecretStore::FileSecretStore(std::filesystem::path url) : m_url(std::move(url)) {}

std::optional<std::string> FileSecretStore::get(SecretKey key)
{
    std::lock_guard lock(m_lock);
    const SecretMap secrets = readSecrets(m_url).value_or(SecretMap{});
    auto found = secrets.find(toString(key));
    if (found == secrets.end())
        return std::nullopt;
    return found->second;
}

void FileSecretStore::set(std::optional<std::string> value, SecretKey key)
{
    std::lock_guard lock(m_lock);
    std::optional<SecretMap> stored = readSecrets(m_url);
    if (!stored) {
        keepUnreadableFileAside(m_url);
        stored = SecretMap{};
    }
    SecretMap secrets = std::move(*stored);

    const std::string trimmed = value ? trimmingWhitespaceAndNewlines(*value) : std::string();
    if (!trimmed.empty())
        secrets[toString(key)] = trimmed;
    else
        secrets.erase(toString(key));

    createPrivateFolders(m_url.parent_path());

    JSONValue::Object object;
    for (auto &[name, secret] : secrets)
        object.emplace(name, JSONValue(secret));
    const std::string bytes =
        JSONValue(std::move(object)).serialized({.pretty = false, .escapeSlashes = true});
    // The temporary file is created owner-only before the first byte goes in, so no other user
    // can open it while the keys are written.
    writeFileAtomically(m_url, bytes, 0600);

    // A second guard for the final file, whatever the platform did on rename.
    if (::chmod(m_url.c_str(), 0600) != 0) {
        throw Error("Could not protect '" + m_url.string() +
                    "': " + std::system_category().message(errno));
    }
}

} // namespace ondrix
