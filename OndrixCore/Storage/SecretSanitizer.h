#pragma once
// Checks for API keys pasted by the user: reduces pasted text to the bare key and says, in one
// short sentence, why a key cannot be right for the slot it was pasted into. Pure functions;
// thread-safe.

#include "OndrixCore/Values/SecretKey.h"

#include <optional>
#include <string>
#include <string_view>

namespace ondrix::SecretSanitizer {

// The bare key inside pasted text: trimmed, without a leading upper-case variable name and "="
// (ANTHROPIC_API_KEY=...), without a leading "Bearer ", without surrounding quotes or backticks,
// and with every white-space character removed (a key broken over lines is joined).
std::string clean(std::string_view pasted);

// Why the cleaned key cannot be saved in `slot`: empty, another provider's key, missing the
// provider's prefix, or too short. nullopt when it may be saved.
std::optional<std::string> problem(std::string_view key, SecretKey slot);

} // namespace ondrix::SecretSanitizer
