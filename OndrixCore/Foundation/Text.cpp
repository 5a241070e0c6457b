/*
 * Trims, counts, cuts, case-maps and compares UTF-8 text, with results cut at byte offsets of the
 * input. The trimming functions share trimBy() and differ in the predicate they pass; two of them
 * first look at the end bytes alone and copy the text when neither end can be trimmed. The
 * grapheme functions rest on forEachBoundary(), and the suffix is worked out from the count and
 * the prefix. Case mapping handles pure ASCII by hand and sends the rest through ICU's UTF-16
 * strings, while the case-insensitive comparisons fold both sides first.
 */
#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace ondrix {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {

bool isSpaceSeparatorOrTab(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(UChar32 c)
{
    const auto type = u_charType(c);
    // Tab and the line breaks up to U+0085 are control characters, so the separator categories
    // alone would miss them.
    return c == '\t' || isLineBreak(static_cast<char32_t>(c)) || type == U_SPACE_SEPARATOR ||
           type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Decodes code points inwards from both ends and returns the bytes between. Ill-formed UTF-8
// decodes to a negative value, which stops the trimming at that end, so such bytes are kept as
// they are.
template <typename Predicate> std::string trimBy(std::string_view text, Predicate trims)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        // U8_NEXT moves its index past the code point even when that one is to be kept, so it
        // works on a copy and `start` follows only after the test.
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !trims(c))
            break;
        start = next;
    }
    int32_t end = length;
    // The backward scan stops at `start`, so text made up only of trimmed characters ends with
    // both equal and gives an empty string. For " a " start is 1 and end drops from 3 to 2, which
    // leaves "a".
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !trims(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Byte offsets of grapheme boundaries, visited in order until `visit` returns false.
template <typename Visit> void forEachBoundary(std::string_view text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    // An iterator holds its text and position, so each thread has its own, made on its first call
    // and reused. For the same reason `visit` must not call back into this function: that would
    // replace the text in mid-walk.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator)
        return;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return;
    }
    // The iterator takes a shallow clone of the UText, so closing ours below is fine, but the
    // bytes of `text` must stay in place during the walk.
    iterator->setText(utext, status);
    // The walk starts at offset 0, which is not visited, so there is one visit for each grapheme,
    // at its end. An "e" with a two-byte combining accent followed by "x" gives 3 and 4.
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        if (!visit(static_cast<size_t>(boundary)))
            break;
    }
    utext_close(utext);
}

} // namespace

namespace {

// Whether `text` starts and ends with ASCII characters that `asciiTrims` keeps: then nothing is
// trimmed, and no Unicode data has to be looked at (keys, JSON, model names, nearly everything
// trimmed here). The ASCII characters each trimming removes are few and fixed.
template <typename ASCIITrims> bool keepsASCIIEnds(std::string_view text, ASCIITrims asciiTrims)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    const auto kept = [&](char c) {
        return static_cast<unsigned char>(c) < 0x80 && !asciiTrims(c);
    };
    // front() and back() need a non-empty view; empty text goes on to trimBy(), which returns it
    // empty.
    return !text.empty() && kept(text.front()) && kept(text.back());
}

} // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    // Tab, the line breaks LF, VT, FF and CR, and space.
    if (keepsASCIIEnds(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
        return std::string(text);
    return trimBy(text, isWhitespaceOrNewline);
}

std::string trimmingWhitespace(std::string_view text)
{
    if (keepsASCIIEnds(text, [](char c) { return c == ' ' || c == '\t'; }))
        return std::string(text);
    return trimBy(text, isSpaceSeparatorOrTab);
}

std::string trimmingSpacesAndTabs(std::string_view text)
{
    return trimBy(text, [](UChar32 c) { return c == ' ' || c == '\t'; });
}

std::string trimmingPunctuation(std::string_view text)
{
    // Symbols such as "+" or "$" are not in the punctuation categories and stay: "(a+)" becomes
    // "a+".
    return trimBy(text, [](UChar32 c) { return u_ispunct(c) != 0; });
}

bool isBlank(std::string_view text)
{
    return trimmingWhitespaceAndNewlines(text).empty();
}

size_t graphemeCount(std::string_view text)
{
    if (text.empty())
        return 0;
    size_t count = 0;
    forEachBoundary(text, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string graphemePrefix(std::string_view text, size_t count)
{
    if (count == 0)
        return {};
    size_t seen = 0;
    // Stays at the full size when the text has fewer than `count` graphemes, as the visitor then
    // never sets it.
    size_t end = text.size();
    forEachBoundary(text, [&](size_t boundary) {
        if (++seen == count) {
            end = boundary;
            return false;
        }
        return true;
    });
    return std::string(text.substr(0, end));
}

// Walks the text twice: once to count, once to find the cut. With 5 graphemes and a count of 2,
// the byte size of the first 3 is the offset where the suffix begins.
std::string graphemeSuffix(std::string_view text, size_t count)
{
    const size_t total = graphemeCount(text);
    if (count >= total)
        return std::string(text);
    const size_t skip = total - count;
    return std::string(text.substr(graphemePrefix(text, skip).size()));
}

namespace {

// ASCII text maps letter by letter in the root locale; only other text needs ICU's tables.
bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string lowercased(std::string_view text)
{
    if (isASCII(text)) {
        std::string out(text);
        for (char &c : out)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    // ICU may change the byte length, and ill-formed UTF-8 comes back as U+FFFD.
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view text)
{
    if (isASCII(text)) {
        std::string out(text);
        for (char &c : out)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return out;
    }
    // The result can have more letters than the input: "ß" becomes "SS".
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

namespace {
// Full folding may lengthen the text, so "Straße" and "STRASSE" fold alike. Nothing is normalised:
// a composed "é" still differs from "e" with a combining accent.
icu::UnicodeString folded(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(
               icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase();
}
} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return folded(a) == folded(b);
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    // ICU's indexOf() reports no match for an empty string, so this case is answered here.
    if (needle.empty())
        return true;
    return folded(haystack).indexOf(folded(needle)) >= 0;
}

char lowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerASCII(std::string_view text)
{
    std::string lowered(text);
    // The bytes of non-ASCII characters in UTF-8 are all 0x80 or above, so going byte by byte
    // leaves them whole.
    for (char &c : lowered)
        c = lowerASCII(c);
    return lowered;
}

} // namespace ondrix
