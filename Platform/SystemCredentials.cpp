#include "Platform/SystemCredentials.h"

#include "Platform/SecretServiceCredentialBackend.h"
#include "Platform/UnavailableCredentialBackend.h"

#include <cstdlib>
#include <gio/gio.h>

namespace ondrix {

namespace {

bool sessionBusReachable()
{
    // Without the variable, the D-Bus library would try to autolaunch a bus through X11.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return false;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return false;
    }
    g_object_unref(bus);
    return true;
}

} // namespace

std::shared_ptr<CredentialBackend> makeSystemCredentialBackend()
{
    if (sessionBusReachable())
        return std::make_shared<SecretServiceCredentialBackend>();
    return std::make_shared<UnavailableCredentialBackend>();
}

} // namespace ondrix
