#include "OndrixSystem/Shell/BraceExpansion.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace ondrix::ShellSyntax {

namespace {

using Atoms = std::vector<WordAtom>;

bool isPlain(const WordAtom &atom, char c)
{
    return atom.type == WordAtom::Type::plain && atom.c == c;
}

// For every plain "{", the plain "}" that closes it (nested braces counted; npos when none
// does) and whether a plain "," stands directly inside it. One pass over the atoms.
struct Groups
{
    std::vector<size_t> close;
    std::vector<bool> comma;

    explicit Groups(const Atoms &atoms)
        : close(atoms.size(), std::string::npos), comma(atoms.size(), false)
    {
        std::vector<size_t> open;
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (isPlain(atoms[i], '{')) {
                open.push_back(i);
            } else if (isPlain(atoms[i], ',') && !open.empty()) {
                comma[open.back()] = true;
            } else if (isPlain(atoms[i], '}') && !open.empty()) {
                close[open.back()] = i;
                open.pop_back();
            }
        }
    }
};

// The alternatives between `open` and `close`, split at the plain commas of the top level.
std::vector<Atoms> alternatives(const Atoms &atoms, size_t open, size_t close)
{
    std::vector<Atoms> found(1);
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        const auto &atom = atoms[i];
        if (isPlain(atom, '{'))
            ++depth;
        else if (isPlain(atom, '}'))
            --depth;
        if (depth == 0 && isPlain(atom, ',')) {
            found.emplace_back();
            continue;
        }
        found.back().push_back(atom);
    }
    return found;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number as a sequence writes it: an optional sign and digits.
std::optional<int64_t> number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    size_t at = text.front() == '-' || text.front() == '+' ? 1 : 0;
    if (at == text.size() || text.size() > 12)
        return std::nullopt;
    int64_t value = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return text.front() == '-' ? -value : value;
}

// Whether a number is written with leading zeros, which pad every number of the sequence.
bool padded(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return text.size() > 1 && text.front() == '0';
}

// The words of a sequence {A..B} or {A..B..STEP} (numbers), or {X..Y} (single characters);
// nothing when `text` is no sequence, or (`tooLong` set) when it makes more than `limit` words.
std::optional<std::vector<std::string>> sequence(std::string_view text, size_t limit, bool &tooLong)
{
    const auto dots = text.find("..");
    if (dots == std::string_view::npos)
        return std::nullopt;
    const auto first = text.substr(0, dots);
    auto rest = text.substr(dots + 2);
    std::string_view stepText;
    if (const auto more = rest.find(".."); more != std::string_view::npos) {
        stepText = rest.substr(more + 2);
        rest = rest.substr(0, more);
    }
    const auto from = number(first);
    const auto to = number(rest);
    if (from && to) {
        int64_t step = 1;
        if (!stepText.empty()) {
            const auto given = number(stepText);
            if (!given)
                return std::nullopt;
            step = *given;
        }
        const bool reversed = step < 0;
        step = step == 0 ? 1 : (step < 0 ? -step : step);
        const int64_t span = *from <= *to ? *to - *from : *from - *to;
        if (static_cast<uint64_t>(span / step) + 1 > limit) {
            tooLong = true;
            return std::nullopt;
        }
        size_t width = 0;
        if (padded(first) || padded(rest))
            width = std::max(first.size(), rest.size());
        std::vector<std::string> words;
        for (int64_t value = *from;; value += *from <= *to ? step : -step) {
            if ((*from <= *to && value > *to) || (*from > *to && value < *to))
                break;
            std::string digits = std::to_string(value < 0 ? -value : value);
            const size_t sign = value < 0 ? 1 : 0;
            if (digits.size() + sign < width)
                digits.insert(0, width - digits.size() - sign, '0');
            words.push_back((value < 0 ? "-" : "") + digits);
        }
        if (reversed)
            std::reverse(words.begin(), words.end());
        return words;
    }
    if (first.size() == 1 && rest.size() == 1 && stepText.empty() && dots == 1) {
        const auto a = static_cast<unsigned char>(first.front());
        const auto b = static_cast<unsigned char>(rest.front());
        if (a >= 0x80 || b >= 0x80)
            return std::nullopt;
        std::vector<std::string> words;
        for (int c = a;; c += a <= b ? 1 : -1) {
            words.emplace_back(1, static_cast<char>(c));
            if (c == b)
                break;
        }
        return words;
    }
    return std::nullopt;
}

// The text of atoms that are all plain characters; nothing otherwise.
std::optional<std::string> plainText(const Atoms &atoms, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i) {
        if (atoms[i].type != WordAtom::Type::plain)
            return std::nullopt;
        text.push_back(atoms[i].c);
    }
    return text;
}

// Expands the braces of `atoms` from `from` on into `out`; false once `limit` is passed.
bool expand(const Atoms &atoms, size_t from, size_t limit, std::vector<Atoms> &out)
{
    const Groups groups(atoms);
    for (size_t open = from; open < atoms.size(); ++open) {
        const size_t close = groups.close[open];
        if (close == std::string::npos)
            continue;
        std::vector<Atoms> choices;
        if (groups.comma[open]) {
            choices = alternatives(atoms, open, close);
        } else if (close - open <= 48) {
            // A sequence is short: longer braces hold no choice and are kept as written.
            const auto text = plainText(atoms, open + 1, close);
            bool tooLong = false;
            const auto words = text ? sequence(*text, limit, tooLong) : std::nullopt;
            if (tooLong)
                return false;
            if (!words)
                continue;
            for (const auto &word : *words) {
                Atoms choice;
                for (const char c : word)
                    choice.push_back({WordAtom::Type::plain, c, true, 0});
                choices.push_back(std::move(choice));
            }
        } else {
            continue;
        }
        for (const auto &choice : choices) {
            if (out.size() >= limit)
                return false;
            Atoms next(atoms.begin(), atoms.begin() + static_cast<long>(open));
            next.insert(next.end(), choice.begin(), choice.end());
            next.insert(next.end(), atoms.begin() + static_cast<long>(close) + 1, atoms.end());
            if (!expand(next, open, limit, out))
                return false;
        }
        return true;
    }
    if (out.size() >= limit)
        return false;
    out.push_back(atoms);
    return true;
}

} // namespace

std::optional<std::vector<std::vector<WordAtom>>> expandBraces(const std::vector<WordAtom> &atoms,
                                                               size_t limit)
{
    std::vector<Atoms> out;
    if (!expand(atoms, 0, limit, out))
        return std::nullopt;
    return out;
}

} // namespace ondrix::ShellSyntax
