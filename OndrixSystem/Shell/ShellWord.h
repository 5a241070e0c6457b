#pragma once
// One word of a shell command as zsh (started with -f) reads it: its parts (text, quoted text,
// tilde, parameters, other expansions and substitutions), the value the program receives, and
// how far that value is known before the shell runs. Plain values; the functions are pure and
// thread-safe.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::ShellSyntax {

// A stretch of a word that zsh treats alike.
struct WordPart
{
    enum class Kind {
        text,         // unquoted characters, as written: glob characters in it are live
        quotedText,   // characters quoted or escaped, or decoded from $'...': literal
        tilde,        // "~" at the start (text: what follows it up to a "/": a user, +, -, N)
        equals,       // "=name" at the start: the path of a program (text: the name)
        parameter,    // $NAME or ${NAME} (text: NAME)
        expansion,    // any other parameter, arithmetic or special expansion (text: as written)
        substitution, // $(...), `...`, <(...), >(...), =(...) (text: as written)
    };
    Kind kind = Kind::text;
    std::string text;
    // Inside double quotes: a parameter's value is not globbed.
    bool inDoubleQuotes = false;
};

// One word as the program receives it. A plain value.
struct Word
{
    // The word as written, line continuations removed.
    std::string raw;
    // Where it is written in the text it was read from (the whole source word for the words a
    // brace expansion makes).
    size_t begin = 0;
    size_t end = 0;
    std::vector<WordPart> parts;
    // The word as the program receives it, quotes and backslashes removed and $'...' decoded.
    // Exact only when `literal`; otherwise expansions are kept as written ("~", "$HOME").
    std::string value;
    // The value is known for certain: nothing in the word is expanded (no tilde, parameter,
    // =program, substitution or live glob), so it reaches the program as exactly this word.
    bool literal = true;
    // Some character of the word was quoted or escaped.
    bool quoted = false;
    // Every part is one the reader understands to do nothing but stand for its value: literal
    // text (quoted or not), "~" or "~/...", a glob of *, ? and [...] without qualifiers, a plain
    // $NAME or ${NAME}. Any other expansion (${NAME:=value} assigns, $~NAME globs a value,
    // flags, modifiers, subscripts, arithmetic, =program, ~user, substitutions, glob groups
    // and qualifiers) may do more than read; so may a word made by brace expansion, which
    // reading rules leave to the user.
    bool understood = true;
    // The word is one of several a brace expansion made of one written word.
    bool fromBraces = false;
    // The known text at the start of the value, before the first expanded part; the whole
    // value when `literal`.
    std::string known;

    // Whether the program can be sure to receive this as one word that is no option: a literal
    // not starting with "-", or an expanded word whose known start is no "-".
    bool isCertainlyOperand() const;
    // Whether the value holds a live glob character (*, ? or [ unquoted).
    bool globs() const;
};

// Whether `c` may stand in a variable's name after its first character: a letter, a digit or
// "_".
bool isNameCharacter(char c);

// Whether `c` may begin a variable's name: a letter or "_".
bool isNameStart(char c);

// Whether `name` is a valid variable name.
bool isName(std::string_view name);

// Whether `word` names a command plainly: a literal written without quotes or escapes, made
// only of letters, digits and "_-./+:@,%" (or exactly "["), and not starting with "=" or "~".
bool isPlainCommandName(const Word &word);

// A literal word made of `text` (as if written in single quotes where needed). For the rules
// that hand a value on as a word of its own (an option's attached value).
Word literalWord(std::string_view text);

} // namespace ondrix::ShellSyntax
