#pragma once
// Picks the credential back end of this machine.

#include "OndrixCore/Storage/CredentialBackend.h"

#include <memory>

namespace ondrix {

// The Secret Service back end when DBUS_SESSION_BUS_ADDRESS is set and that bus accepts a
// connection; otherwise the unavailable back end. Blocks briefly while it connects: call it
// from a worker thread, not the GUI thread.
std::shared_ptr<CredentialBackend> makeSystemCredentialBackend();

} // namespace ondrix
