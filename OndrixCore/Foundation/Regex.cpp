/*
 * Wraps ICU's regular expressions for UTF-8 callers. The constructor compiles the pattern once;
 * each search converts its text to ICU's UTF-16 string, makes a matcher of its own from the shared
 * pattern, and converts results back to UTF-8. ICU reports failures through a status code, which
 * the code here turns into an Error, an empty optional or an ended search, depending on the
 * method.
 */
#include "OndrixCore/Foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace ondrix {

namespace {

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString &text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The matcher refers to `input` without copying it, so callers keep the string in a local declared
// before the matcher; a temporary would leave it dangling.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern &pattern,
                                              const icu::UnicodeString &input)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        throw Error("The text could not be searched.");
    // The default 8 MB backtracking limit fails on large pages; the heap may grow instead.
    matcher->setStackLimit(0, status);
    return matcher;
}

} // namespace

Regex::Regex(std::string_view pattern, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const uint32_t icuFlags = (flags & caseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0;
    m_pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags, parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        throw Error("Invalid regular expression: " + std::string(pattern));
}

// Defined here, where ICU's full RegexPattern is known; the header only declares that class, and
// unique_ptr needs the complete type to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;

std::optional<Regex> Regex::compile(std::string_view pattern, uint32_t flags)
{
    try {
        return Regex(pattern, flags);
    } catch (const Error &) {
        return std::nullopt;
    }
}

bool Regex::search(std::string_view text) const
{
    const auto input = toUnicode(text);
    auto matcher = matcherFor(*m_pattern, input);
    UErrorCode status = U_ZERO_ERROR;
    // Searches from index 0. An ICU failure during the search counts as no match rather than
    // throwing.
    const bool found = matcher->find(0, status);
    return U_SUCCESS(status) && found;
}

std::vector<std::vector<std::string>> Regex::findAll(std::string_view text) const
{
    const auto input = toUnicode(text);
    auto matcher = matcherFor(*m_pattern, input);
    std::vector<std::vector<std::string>> matches;
    UErrorCode status = U_ZERO_ERROR;
    // Each find() goes on after the previous match. A failure ends the loop, and the matches found
    // so far are returned.
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::vector<std::string> groups;
        // Runs up to and including groupCount(), which leaves out group 0, the whole match. For
        // (\w+)=(\d*) on "a=1" the groups are "a=1", "a" and "1".
        for (int32_t g = 0; g <= matcher->groupCount(); ++g) {
            UErrorCode groupStatus = U_ZERO_ERROR;
            groups.push_back(toUTF8(matcher->group(g, groupStatus)));
        }
        matches.push_back(std::move(groups));
    }
    return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const
{
    const auto input = toUnicode(text);
    auto matcher = matcherFor(*m_pattern, input);
    // ICU treats "$" and "\" in a replacement specially; quote them so it stays literal.
    std::string quoted;
    for (char c : replacement) {
        if (c == '$' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto result = matcher->replaceAll(toUnicode(quoted), status);
    if (U_FAILURE(status))
        throw Error("The text could not be searched.");
    return toUTF8(result);
}

} // namespace ondrix
