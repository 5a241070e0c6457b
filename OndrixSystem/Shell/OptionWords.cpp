/*
 * Splits a command's argument words into options and operands without running anything. One
 * function answers yes or no by whitelist and stops at the first word it can't account for;
 * another gathers operands only; the fullest builds a record of options, values and operands, and
 * flags doubt in it instead of stopping. They walk the words left to right, and step the index
 * over a following word when an option takes it as its value. No state is kept between calls, but
 * results point into the caller's words, which must outlive them.
 */
#include "OndrixSystem/Shell/OptionWords.h"

#include <algorithm>

namespace ondrix::OptionWords {

// A lone "-" is not an option, while "--" does count as one, so the loops below test for "--"
// before they read a word as an option.
bool isOption(std::string_view text)
{
    return text.size() > 1 && text.front() == '-';
}

// The long form must match the whole word. The letter may stand anywhere in a single-dash word, so
// 'n' is found in "-rn", and 'f' is also found in "-ofile".
bool namesOption(std::string_view text, std::string_view longOption, char letter)
{
    return text == longOption || (isOption(text) && !text.starts_with("--") &&
                                  text.find(letter) != std::string_view::npos);
}

// True only when every word up to a literal "--" is an operand or a listed option. An empty list
// of words gives true.
bool onlyKnownOptions(std::span<const Word> args, const std::set<std::string_view> &flags,
                      const std::set<std::string_view> &valued, std::string_view shortFlags,
                      std::string_view shortValued)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        // A word whose text isn't fixed could turn out to be an option, so it passes only when it
        // is certain to be an operand.
        if (!word.literal && !word.isCertainlyOperand())
            return false;
        const std::string_view text = word.value;
        if (word.literal && text == "--")
            return true;
        if (!word.literal || !isOption(text))
            continue;
        // Whole words are matched before clusters, so a single-dash word listed here is never
        // split into letters.
        if (flags.contains(text))
            continue;
        const auto equals = text.find('=');
        if (text.starts_with("--")) {
            if (equals != std::string_view::npos && valued.contains(text.substr(0, equals)))
                continue;
            if (equals == std::string_view::npos && valued.contains(text)) {
                // Steps over the value, which is not examined; if no word follows, the loop simply
                // ends.
                ++i;
                continue;
            }
            return false;
        }
        if (valued.contains(text)) {
            ++i;
            continue;
        }
        // With n a flag and k taking a value, "-nk2" accepts n, then stops at k because "2" is its
        // value. "-nk" ends at k, so the next word is skipped as the value.
        for (size_t j = 1; j < text.size(); ++j) {
            const char letter = text[j];
            if (shortValued.find(letter) != std::string_view::npos) {
                if (j + 1 == text.size())
                    ++i;
                break;
            }
            if (shortFlags.find(letter) == std::string_view::npos)
                return false;
        }
    }
    return true;
}

// Only options that match an entry of `valued` as a whole word take the next word with them;
// "--name=value" is one word and skips nothing more. Words that are not literal are kept as
// operands.
std::vector<const Word *> operands(std::span<const Word> args,
                                   const std::set<std::string_view> &valued)
{
    std::vector<const Word *> found;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!endOfOptions && word.literal && word.value == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && word.literal && isOption(word.value)) {
            if (valued.contains(word.value))
                ++i;
            continue;
        }
        found.push_back(&word);
    }
    return found;
}

bool Parsed::has(std::initializer_list<std::string_view> names) const
{
    return !valuesOf(names).empty();
}

// Keeps command-line order and repeats, so the last entry is the last one given. The pointers go
// into `options` and are invalid once that vector changes.
std::vector<const Parsed::Option *>
Parsed::valuesOf(std::initializer_list<std::string_view> names) const
{
    std::vector<const Option *> found;
    for (const auto &option : options) {
        if (std::find(names.begin(), names.end(), option.name) != names.end())
            found.push_back(&option);
    }
    return found;
}

// Never fails: an option outside the grammar is still recorded, with `unknown` set, so callers
// must check `unknown` before relying on the result.
Parsed parse(std::span<const Word> args, const Grammar &grammar)
{
    Parsed parsed;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (endOfOptions || word.isCertainlyOperand()) {
            parsed.operands.push_back(&word);
            continue;
        }
        // A word not known whose known start is an option ("--output=$X", "-o$X") is read as
        // far as it is known: an option, with a value not known. Where the rest may be more
        // of the option itself, the reading is not certain.
        const bool knownStart = !word.literal && OptionWords::isOption(word.known);
        if (!word.literal && !knownStart) {
            // A value set by an earlier command: read as the operand it stands as.
            parsed.operands.push_back(&word);
            continue;
        }
        const std::string_view text = word.value;
        const size_t knownLength = word.literal ? text.size() : word.known.size();
        if (text == "--") {
            endOfOptions = true;
            continue;
        }
        // Moves the outer loop's index, so the value is not read again as a word of its own, even
        // if it starts with a dash. With no word left, the value stays unset.
        auto takeNext = [&](Parsed::Option &option) {
            if (i + 1 < args.size()) {
                option.valueWord = &args[++i];
                option.value = option.valueWord->value;
            }
        };
        if (text.starts_with("--")) {
            const auto equals = text.find('=');
            // The name is certain only if "=" lies within the known start: "--output=$X" has a
            // fixed name, "--out$X" does not.
            if (equals == std::string_view::npos || equals >= knownLength)
                parsed.unknown = parsed.unknown || !word.literal; // its name is not known
            Parsed::Option option{std::string(text.substr(0, equals)), std::nullopt, nullptr};
            if (equals != std::string_view::npos)
                option.value = std::string(text.substr(equals + 1));
            // A plain flag needs nothing more. Written with "=value" it doesn't match here and
            // counts as unknown unless another set lists it.
            if (grammar.flags.contains(option.name) && !option.value) {
            } else if (grammar.values.contains(option.name)) {
                if (!option.value)
                    takeNext(option);
            } else if (!grammar.optionalValues.contains(option.name)) {
                parsed.unknown = true;
            }
            parsed.options.push_back(std::move(option));
            continue;
        }
        for (size_t j = 1; j < text.size(); ++j) {
            const char letter = text[j];
            Parsed::Option option{std::string{'-', letter}, std::nullopt, nullptr};
            // Tested before the check on the known length, because in "-o$X" the unknown part is
            // just the value of o and the option itself is certain.
            if (grammar.shortValues.find(letter) != std::string::npos) {
                if (j + 1 < text.size())
                    option.value = std::string(text.substr(j + 1));
                else
                    takeNext(option);
                parsed.options.push_back(std::move(option));
                break;
            }
            // An optional value must be attached; the next word is left to be read by itself.
            if (grammar.shortOptionalValues.find(letter) != std::string::npos) {
                if (j + 1 < text.size())
                    option.value = std::string(text.substr(j + 1));
                parsed.options.push_back(std::move(option));
                break;
            }
            if (j >= knownLength) {
                parsed.unknown = true; // the rest may be any letters
                break;
            }
            if (grammar.shortFlags.find(letter) == std::string::npos)
                parsed.unknown = true;
            parsed.options.push_back(std::move(option));
        }
    }
    return parsed;
}

} // namespace ondrix::OptionWords
