#pragma once
// UTF-8 decoding helpers. Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace ondrix {

// Returns `bytes` as valid UTF-8: well-formed sequences are kept, and each maximal ill-formed
// subsequence (a stray continuation byte, a truncated or overlong sequence, a surrogate, a value
// above U+10FFFF) becomes one U+FFFD REPLACEMENT CHARACTER.
std::string decodeUTF8Lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
bool isValidUTF8(std::string_view bytes);

// The Unicode scalars of the text, ill-formed bytes read as U+FFFD as decodeUTF8Lossy does.
std::u32string codePoints(std::string_view bytes);

// Appends the UTF-8 form of one Unicode scalar (a surrogate or a value above U+10FFFF is
// appended as U+FFFD).
void appendUTF8(std::string &out, char32_t scalar);

} // namespace ondrix
