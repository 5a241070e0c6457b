#pragma once
// The user-facing text of each credential status the Linux back ends produce. Pure function.

#include <cstdint>
#include <optional>
#include <string>

namespace ondrix {

// The text for `status`, or nullopt for a status no Linux back end produces.
std::optional<std::string> credentialStatusMessage(int32_t status);

} // namespace ondrix
