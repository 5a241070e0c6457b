#pragma once
// Unicode-aware text helpers over UTF-8 strings (ICU underneath). Pure functions; thread-safe.
//
// Three kinds of trimming are kept apart on purpose:
//   - white space and line breaks: Unicode separators (Z*), tab, and line breaks;
//   - white space but not line breaks: space separators (Zs) and tab;
//   - spaces and tabs: exactly U+0020 and U+0009.
// "Characters" are user-perceived characters (extended grapheme clusters).

#include <cstddef>
#include <string>
#include <string_view>

namespace ondrix {

std::string trimmingWhitespaceAndNewlines(std::string_view text);
std::string trimmingWhitespace(std::string_view text);
std::string trimmingSpacesAndTabs(std::string_view text);
// Characters of the Unicode punctuation categories (P*) trimmed off both ends.
std::string trimmingPunctuation(std::string_view text);

// Whether the text is empty after trimming white space and line breaks.
bool isBlank(std::string_view text);

// The number of user-perceived characters.
size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view text, size_t count);

// The last `count` user-perceived characters (the whole text when it has fewer).
std::string graphemeSuffix(std::string_view text, size_t count);

// Full Unicode case mapping, independent of the user's locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Case-insensitive comparison by Unicode case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// A-Z lowered and every other byte kept: for the words of protocols and formats (header
// names, tag names, schemes), which Unicode case rules must not touch.
char lowerASCII(char c);
std::string lowerASCII(std::string_view text);

// Whether a code point is one of the line breaks (LF, VT, FF, CR, NEL, LS, PS).
bool isLineBreak(char32_t c);

} // namespace ondrix
