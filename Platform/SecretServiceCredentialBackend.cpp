#include "Platform/SecretServiceCredentialBackend.h"

#include "Platform/CredentialStatusMessages.h"

#include <libsecret/secret.h>

namespace ondrix {

namespace {

// The generic schema, matched by attributes only, so items written by other tools with the same
// service and account are found too.
const SecretSchema *schema()
{
    static const SecretSchema generic = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &generic;
}

struct ErrorHolder
{
    GError *error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

int32_t statusFor(const GError *error)
{
    if (!error)
        return CredentialStatus::internalComponent;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return CredentialStatus::interactionNotAllowed;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        return CredentialStatus::itemNotFound;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return CredentialStatus::userCanceled;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            return CredentialStatus::notAvailable;
        default:
            break;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_BROKEN_PIPE:
            return CredentialStatus::notAvailable;
        default:
            break;
        }
    }
    return CredentialStatus::internalComponent;
}

SecretValue *newValue(const std::string &data)
{
    return secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain");
}

} // namespace

int32_t SecretServiceCredentialBackend::copyMatching(const CredentialQuery &query,
                                                     std::string &data)
{
    ErrorHolder failure;
    SecretValue *value = secret_password_lookup_binary_sync(
        schema(), nullptr, &failure.error, "service", query.service.c_str(), "account",
        query.account.c_str(), nullptr);
    if (failure.error)
        return statusFor(failure.error);
    if (!value)
        return CredentialStatus::itemNotFound;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    data.assign(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return CredentialStatus::success;
}

int32_t SecretServiceCredentialBackend::update(const CredentialQuery &query,
                                               const std::string &data)
{
    GHashTable *attributes = secret_attributes_build(schema(), "service", query.service.c_str(),
                                                     "account", query.account.c_str(), nullptr);
    ErrorHolder failure;
    GList *items = secret_service_search_sync(nullptr, schema(), attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK),
                                              nullptr, &failure.error);
    g_hash_table_unref(attributes);
    if (failure.error)
        return statusFor(failure.error);
    if (!items)
        return CredentialStatus::itemNotFound;

    // Only the secret changes: the item keeps its label and attributes.
    auto *item = static_cast<SecretItem *>(items->data);
    SecretValue *value = newValue(data);
    const gboolean stored = secret_item_set_secret_sync(item, value, nullptr, &failure.error);
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);
    if (!stored)
        return statusFor(failure.error);
    return CredentialStatus::success;
}

int32_t SecretServiceCredentialBackend::add(const CredentialQuery &query, const std::string &data,
                                            const std::string &label)
{
    ErrorHolder failure;
    SecretValue *value = newValue(data);
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &failure.error,
        "service", query.service.c_str(), "account", query.account.c_str(), nullptr);
    secret_value_unref(value);
    if (!stored)
        return statusFor(failure.error);
    return CredentialStatus::success;
}

int32_t SecretServiceCredentialBackend::remove(const CredentialQuery &query)
{
    ErrorHolder failure;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &failure.error,
                                                        "service", query.service.c_str(), "account",
                                                        query.account.c_str(), nullptr);
    if (failure.error)
        return statusFor(failure.error);
    return removed ? CredentialStatus::success : CredentialStatus::itemNotFound;
}

std::optional<std::string> SecretServiceCredentialBackend::messageForStatus(int32_t status) const
{
    return credentialStatusMessage(status);
}

} // namespace ondrix
