#pragma once
// How the classifier's rules read a program's options in its words, as getopt reads them: short
// options clustered ("-vf"), a value attached or in the next word, long options written in full
// (getopt takes any unique start of one, so an abbreviation may stand for any option), "--"
// ending the options. Pure functions; thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::OptionWords {

using ShellSyntax::Word;

// Whether `text` is written as an option: "-" followed by more ("-" alone names standard input).
bool isOption(std::string_view text);

// Whether `text` is the long option `longOption` or a cluster of short options holding `letter`
// ("-vf" for -f).
bool namesOption(std::string_view text, std::string_view longOption, char letter);

// Whether every option word of `args` (before "--") is in `flags`, or in `valued` with its value
// attached after "=" or in the next word, or a cluster of the letters of `shortFlags` optionally
// ending in one of `shortValued` (whose value is the rest of the word or the next word). A word
// that may expand to an option counts as an unknown one.
bool onlyKnownOptions(std::span<const Word> args, const std::set<std::string_view> &flags,
                      const std::set<std::string_view> &valued, std::string_view shortFlags = {},
                      std::string_view shortValued = {});

// The words of `args` that are no options (GNU programs take options anywhere before "--"), less
// the values of the options in `valued` written apart from them.
std::vector<const Word *> operands(std::span<const Word> args,
                                   const std::set<std::string_view> &valued = {});

// A program's options as getopt knows them.
struct Grammar
{
    // Letters alone or in a cluster ("-nr").
    std::string shortFlags = {};
    // Letters whose value is the rest of the word or the next word ("-k2", "-k 2", "-nrk 2").
    std::string shortValues = {};
    // Letters whose value may only be attached ("-i.bak" of sed).
    std::string shortOptionalValues = {};
    // Long options (written in full), and those that take a value (attached with "=" or the
    // next word), or only an attached one.
    std::set<std::string_view> flags = {};
    std::set<std::string_view> values = {};
    std::set<std::string_view> optionalValues = {};
};

// One program's words read with its options.
struct Parsed
{
    struct Option
    {
        // "-o" or "--output".
        std::string name;
        // Its value: attached, or the next word's (then `valueWord`).
        std::optional<std::string> value;
        const Word *valueWord = nullptr;
    };
    std::vector<Option> options;
    std::vector<const Word *> operands;
    // A word is an option the grammar does not know: the reading is not certain. (A word whose
    // value is not known is read as the operand it stands as.)
    bool unknown = false;

    // Whether an option named `name` (any of its names) was given.
    bool has(std::initializer_list<std::string_view> names) const;
    // The values of the options named `names`.
    std::vector<const Option *> valuesOf(std::initializer_list<std::string_view> names) const;
};

// Reads `args` as getopt would with `grammar`: clusters letter by letter, a value letter taking the
// rest of the word or the next word, long options in full, "--" ending the options; GNU programs
// take options after operands too.
Parsed parse(std::span<const Word> args, const Grammar &grammar);

} // namespace ondrix::OptionWords
