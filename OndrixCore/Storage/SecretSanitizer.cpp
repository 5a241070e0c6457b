/*
 * Strips what tends to surround a pasted key and judges whether the key fits its slot. The
 * stripping runs in a fixed order, each step working on the result of the one before. The
 * judgement does not strip anything itself, so a leading blank or quote left in the text would
 * defeat its prefix tests. Names, prefixes and key addresses come from the Provider rows; a slot
 * with no row is tested only for emptiness and length.
 */
#include "OndrixCore/Storage/SecretSanitizer.h"

#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URL.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ondrix::SecretSanitizer {

namespace {

// Calls `visit(codePoint)` for each code point; false from `visit` stops. Returns false when
// stopped or when the text is not valid UTF-8.
template <typename Visit> bool everyCodePoint(std::string_view text, Visit visit)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || !visit(c))
            return false;
    }
    return true;
}

// "ANTHROPIC_API_KEY=..." -> "...". The name needs at least three characters, each an
// upper-case letter or "_"; anything else leaves the text as it is.
std::string withoutVariableName(const std::string &text)
{
    // Only the first "=" splits the text, so "API_KEY=ab=cd" gives "ab=cd". A digit in the name is
    // enough to leave the text whole, as in "KEY2=ab".
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return text;
    const std::string_view name(text.data(), equals);
    if (graphemeCount(name) < 3)
        return text;
    const bool isName =
        everyCodePoint(name, [](UChar32 c) { return c == '_' || u_isUUppercase(c); });
    return isName ? text.substr(equals + 1) : text;
}

std::string withoutBearer(const std::string &text)
{
    static constexpr std::string_view kBearer = "bearer ";
    // Keeps the loop below from reading past the end. The blank is part of the seven characters
    // compared, so "Bearer abc" gives "abc" while "bearer" alone stays.
    if (text.size() < kBearer.size())
        return text;
    for (size_t i = 0; i < kBearer.size(); ++i) {
        if (lowerASCII(text[i]) != kBearer[i])
            return text;
    }
    return text.substr(kBearer.size());
}

bool isQuoteMark(char c)
{
    return c == '"' || c == '\'' || c == '`';
}

// Trims white space, line breaks, quotes and backticks at both ends, in any mix.
std::string withoutWrapping(std::string text)
{
    // Removing quotes can uncover blanks and further quotes, hence the rounds. With "k" inside
    // single quotes, blanks and double quotes, the first round drops the double quotes, the second
    // the blanks and single quotes, and the third changes nothing and returns. Every other round
    // shortens the text, so the loop ends.
    while (true) {
        std::string trimmed = trimmingWhitespaceAndNewlines(text);
        size_t start = 0;
        size_t end = trimmed.size();
        while (start < end && isQuoteMark(trimmed[start]))
            ++start;
        while (end > start && isQuoteMark(trimmed[end - 1]))
            --end;
        trimmed = trimmed.substr(start, end - start);
        if (trimmed == text)
            return text;
        text = std::move(trimmed);
    }
}

std::string withoutWhitespace(const std::string &text)
{
    std::string result;
    result.reserve(text.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // An ill-formed sequence has a negative c and is copied as it stands; only white space is
        // dropped.
        if (c >= 0 && u_isUWhiteSpace(c))
            continue;
        result.append(text, static_cast<size_t>(start), static_cast<size_t>(offset - start));
    }
    return result;
}

// Compared with a count of graphemes, not bytes. The 1 for a custom key adds nothing to the
// earlier test for an empty key.
size_t minimumLength(SecretKey slot)
{
    switch (slot) {
    case SecretKey::composioAPIKey:
        return 10;
    case SecretKey::customAPIKey:
        return 1;
    default:
        return 20;
    }
}

// Falls back to the whole address when it does not parse or has no host.
std::string hostOf(const std::string &address)
{
    if (const auto url = URL::parse(address)) {
        if (const auto host = url->host(); host && !host->empty())
            return *host;
    }
    return address;
}

} // namespace

std::string clean(std::string_view pasted)
{
    std::string text = trimmingWhitespaceAndNewlines(pasted);
    // The name goes before the quotes because they usually follow the "=": KEY="abc" becomes "abc"
    // with its quotes, then abc. Blanks were trimmed earlier since this step and the next look at
    // the very start of the text.
    text = withoutVariableName(text);
    text = withoutBearer(text);
    text = withoutWrapping(std::move(text));
    return withoutWhitespace(text);
}

std::optional<std::string> problem(std::string_view key, SecretKey slot)
{
    if (key.empty())
        return "The key is empty.";

    const Provider *own = nullptr;
    for (const auto &row : Provider::all()) {
        if (row.secret == slot) {
            own = &row;
            break;
        }
    }

    if (own) {
        const Provider *match = nullptr;
        for (const auto &row : Provider::all()) {
            // The longest matching prefix wins, as one prefix may begin another: with "ab-" and
            // "ab-c-", the key "ab-c-1" belongs to the second. On equal lengths the earlier row
            // stays.
            if (row.keyPrefix && key.starts_with(*row.keyPrefix) &&
                (!match || row.keyPrefix->size() > match->keyPrefix->size()))
                match = &row;
        }
        // A provider without a prefix counts as length 0, so a longer prefix of another provider
        // is enough to redirect the user. A match no longer than the own prefix falls through to
        // the next test.
        const size_t ownPrefixLength = own->keyPrefix ? own->keyPrefix->size() : 0;
        if (match && match->id != own->id && match->keyPrefix->size() > ownPrefixLength) {
            return "That looks like " + match->name + " key, not " + own->name +
                   ". Paste it under " + match->name + " instead.";
        }
        if (own->keyPrefix && !key.starts_with(*own->keyPrefix)) {
            return "That doesn't look like " + own->name + " key (they start with \"" +
                   *own->keyPrefix + "\"). Get one at " + hostOf(own->keyURL) + ".";
        }
    }

    if (graphemeCount(key) < minimumLength(slot))
        return "That key looks too short — make sure you copied all of it.";
    return std::nullopt;
}

} // namespace ondrix::SecretSanitizer
