/*
 * Judges words from the parts and flags they already carry, expanding nothing, and builds
 * ready-made literal ones.
 */
#include "OndrixSystem/Shell/ShellWord.h"

#include <algorithm>

namespace ondrix::ShellSyntax {

bool Word::isCertainlyOperand() const
{
    // A lone "-" or an empty word still counts as an operand.
    if (literal)
        return !(value.size() > 1 && value.front() == '-');
    // With nothing known at the start, as in $X, the value could turn out to be -rf, so the answer
    // is no.
    return !known.empty() && known.front() != '-';
}

bool Word::globs() const
{
    return std::any_of(parts.begin(), parts.end(), [](const WordPart &part) {
        return part.kind == WordPart::Kind::text &&
               part.text.find_first_of("*?[") != std::string::npos;
    });
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameCharacter(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isName(std::string_view name)
{
    return !name.empty() && isNameStart(name.front()) &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

bool isPlainCommandName(const Word &word)
{
    if (!word.literal || word.quoted || word.value.empty() || word.fromBraces)
        return false;
    // Let through here because the character check below would turn it down.
    if (word.value == "[")
        return true;
    if (word.value.front() == '=' || word.value.front() == '~')
        return false;
    return std::all_of(word.value.begin(), word.value.end(), [](char c) {
        return isNameCharacter(c) || std::string_view("-./+:@,%").find(c) != std::string_view::npos;
    });
}

Word literalWord(std::string_view text)
{
    Word word;
    word.raw = word.value = word.known = std::string(text);
    // Marked as quoted text so that globs() stays false even for "*".
    word.parts.push_back({WordPart::Kind::quotedText, std::string(text), false});
    return word;
}

} // namespace ondrix::ShellSyntax
