#pragma once
// UTF-8 decoding helpers. Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace ondrix {

// The UTF-8 sequence that starts at a byte of a text.
struct UTF8Sequence
{
    // How many bytes it spans: a whole well-formed character, or else the maximal subpart of an
    // ill-formed one (the longest start of a well-formed sequence there, at least one byte),
    // which a decoder replaces with one U+FFFD.
    size_t length = 0;
    bool wellFormed = false;
};

// The sequence at `bytes[at]`; `at` must be inside `bytes`. Every decoder and writer of text
// reads UTF-8 through this, so all of them replace the same bytes with the same number of
// U+FFFD ("U+FFFD substitution of maximal subparts").
UTF8Sequence utf8SequenceAt(std::string_view bytes, size_t at);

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
