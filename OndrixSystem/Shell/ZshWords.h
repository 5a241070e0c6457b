#pragma once
// Reads one simple command into its words the way zsh (started with -f) splits and unquotes
// them, and says how far each word's value is known before the shell runs. Pure functions;
// thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::ZshWords {

// One word of a simple command. A plain value.
struct Word
{
    // The word as written.
    std::string raw;
    // The word as the program receives it, quotes and backslashes removed. Exact only when
    // `literal`; otherwise the parts zsh expands are kept as written.
    std::string value;
    // The value is known for certain: nothing in the word is expanded (no parameter,
    // $'...', =program, brace or glob), so it reaches the program as exactly one word.
    bool literal = true;
    // Some character of the word was quoted or escaped.
    bool quoted = false;
    // Every part of the word is one the reader understands: literal text (quoted or not),
    // "~" or "~/...", a glob without qualifiers, a plain $NAME or ${NAME}. Any other expansion
    // (${NAME:=value} assigns, $~NAME globs a value, flags, modifiers, subscripts, braces,
    // =program, ~user, arithmetic, substitutions) may do more than read.
    bool understood = true;
    // The known text at the start of the value, before the first expanded part; the whole
    // value when `literal`.
    std::string known;

    // Whether the program can be sure to receive this as one word that is no option: a literal
    // not starting with "-", or an expanded word whose known start is no "-".
    bool isCertainlyOperand() const;
};

// The words of `piece` (one simple command: no ";", "|", "&" or line break outside quotes),
// split at unquoted blanks, tabs and line breaks. Returns nothing when the text cannot be read
// for certain (an unclosed quote, a trailing backslash).
std::optional<std::vector<Word>> read(std::string_view piece);

// The simple commands of `text`, split where zsh splits them: at ";", "|", "&" and line breaks
// outside quotes, each trimmed of blanks and tabs, empty ones dropped. Returns nothing when the
// quotes cannot be read for certain (an unclosed quote, a trailing backslash). When given,
// `piped` receives for each command whether a "|" stands right before it (its input is the
// output of the command before).
std::optional<std::vector<std::string>> commands(std::string_view text,
                                                 std::vector<bool> *piped = nullptr);

// A simple command's words without its harmless redirections: output to /dev/null, a
// duplicated or closed descriptor (2>&1, >&-), and input from a file ("<FILE", "< FILE"; the
// files are added to `inputs`). Returns nothing when a redirection is of any other kind: one
// that writes a file, opens one for reading and writing, or whose target is not understood.
std::optional<std::vector<Word>> withoutRedirections(const std::vector<Word> &words,
                                                     std::vector<Word> &inputs);

// Whether `word`, standing before the command, is an assignment to a variable: a valid name
// (letters, digits, underscores, not starting with a digit), optionally "+", then "=". Returns
// the name.
std::optional<std::string> assignedName(const Word &word);

// Whether `c` may stand in a variable's name after its first character: a letter, a digit or
// "_".
bool isNameCharacter(char c);

// Whether `word` names a command plainly: a literal written without quotes or escapes, made
// only of letters, digits and "_-./+:@,%" (or exactly "["), and not starting with "=" (zsh's
// =program expansion) or "~".
bool isPlainCommandName(const Word &word);

} // namespace ondrix::ZshWords
