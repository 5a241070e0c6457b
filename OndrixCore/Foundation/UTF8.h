#pragma once
// UTF-8 decoding helpers. Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace ondrix {

// Returns `bytes` as valid UTF-8: well-formed sequences are kept, and each maximal ill-formed
// subsequence (a stray continuation byte, a truncated or overlong sequence, a surrogate, a value
// above U+10FFFF) becomes one U+FFFD REPLACEMENT CHARACTER.
std::string decodeUTF8Lossy(std::string_view bytes);

} // namespace ondrix
