#include "OndrixSystem/Shell/ZshWords.h"

#include <algorithm>

namespace ondrix::ZshWords {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Builds one word as the reader walks it.
class Builder
{
public:
    explicit Builder(std::string_view raw) : m_raw(raw) {}

    // A character that reaches the program as written.
    void known(char c)
    {
        m_word.value.push_back(c);
        if (m_word.literal)
            m_word.known.push_back(c);
    }
    // Text that zsh replaces before the program sees it: its value is unknown from here on.
    void expanded(std::string_view text)
    {
        m_word.value.append(text);
        m_word.literal = false;
    }
    void quoted() { m_word.quoted = true; }
    void notUnderstood() { m_word.understood = false; }

    Word finish(size_t end)
    {
        m_word.raw = std::string(m_raw.substr(0, end));
        return std::move(m_word);
    }

private:
    std::string_view m_raw;
    Word m_word;
};

// Where the parameter expansion at `at` (a "$") ends when it is a plain $NAME or ${NAME}; nothing
// for any other form. A name followed by "[" (a subscript) or ":" (a modifier) is no plain one.
std::optional<size_t> plainParameterEnd(std::string_view piece, size_t at)
{
    size_t j = at + 1;
    if (j < piece.size() && piece[j] == '{') {
        size_t k = j + 1;
        if (k >= piece.size() || !isNameStart(piece[k]))
            return std::nullopt;
        while (k < piece.size() && isNameCharacter(piece[k]))
            ++k;
        if (k < piece.size() && piece[k] == '}')
            return k + 1;
        return std::nullopt;
    }
    if (j >= piece.size() || !isNameStart(piece[j]))
        return std::nullopt;
    while (j < piece.size() && isNameCharacter(piece[j]))
        ++j;
    if (j < piece.size() && (piece[j] == '[' || piece[j] == ':'))
        return std::nullopt;
    return j;
}

} // namespace

bool Word::isCertainlyOperand() const
{
    if (literal)
        return !(value.size() > 1 && value.front() == '-');
    return !known.empty() && known.front() != '-';
}

std::optional<std::vector<Word>> read(std::string_view piece)
{
    std::vector<Word> words;
    size_t i = 0;
    while (true) {
        while (i < piece.size() && isBlank(piece[i]))
            ++i;
        if (i >= piece.size())
            break;
        const size_t start = i;
        const std::string_view rest = piece.substr(start);
        Builder word(rest);
        // Braces and brackets make a pattern only when they close within the word; whether
        // they do is judged on the whole word below.
        bool atStart = true;
        while (i < piece.size() && !isBlank(piece[i])) {
            const char c = piece[i];
            if (c == '\\') {
                if (i + 1 >= piece.size())
                    return std::nullopt;
                word.quoted();
                word.known(piece[i + 1]);
                i += 2;
            } else if (c == '\'') {
                const size_t close = piece.find('\'', i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                word.quoted();
                for (size_t j = i + 1; j < close; ++j)
                    word.known(piece[j]);
                i = close + 1;
            } else if (c == '$' && i + 1 < piece.size() && piece[i + 1] == '\'') {
                // ANSI-C quoting: escapes such as \x2d make any character.
                size_t j = i + 2;
                while (j < piece.size() && piece[j] != '\'')
                    j += piece[j] == '\\' ? 2 : 1;
                if (j >= piece.size())
                    return std::nullopt;
                word.quoted();
                word.expanded(piece.substr(i, j + 1 - i));
                i = j + 1;
            } else if (c == '"') {
                size_t j = i + 1;
                for (; j < piece.size() && piece[j] != '"'; ++j) {
                    const char d = piece[j];
                    if (d == '\\' && j + 1 < piece.size() &&
                        std::string_view("$`\"\\").find(piece[j + 1]) != std::string_view::npos) {
                        word.known(piece[++j]);
                    } else if (d == '$' || d == '`') {
                        if (d == '`' || !plainParameterEnd(piece, j))
                            word.notUnderstood();
                        word.expanded(piece.substr(j, 1));
                    } else {
                        word.known(d);
                    }
                }
                if (j >= piece.size())
                    return std::nullopt;
                word.quoted();
                i = j + 1;
            } else if (c == '$') {
                // A lone "$" before a blank or the end stays a dollar sign; anything else after
                // it is a parameter, arithmetic or command expansion.
                if (i + 1 >= piece.size() || isBlank(piece[i + 1])) {
                    word.known(c);
                    ++i;
                } else if (const auto end = plainParameterEnd(piece, i);
                           end && piece[i + 1] == '{') {
                    word.expanded(piece.substr(i, *end - i)); // ${NAME}: its braces are its own
                    i = *end;
                } else {
                    if (!end)
                        word.notUnderstood();
                    // What follows is read on as usual: its quotes still end where zsh ends
                    // them, and the word's value is unknown from the "$" on.
                    word.expanded(piece.substr(i, 1));
                    ++i;
                }
            } else if (atStart && (c == '~' || c == '=' || c == '#')) {
                // A tilde names a folder and "=name" the path of a program (both start with
                // "/" when they expand); "#" may open a comment. None of them is an option.
                // Only the home folder's own tilde is understood: ~user, ~+, ~- and ~N name
                // other users' homes and the directory stack.
                const bool homeTilde = c == '~' && (i + 1 >= piece.size() ||
                                                    isBlank(piece[i + 1]) || piece[i + 1] == '/');
                if (c == '=' || (c == '~' && !homeTilde))
                    word.notUnderstood();
                word.known(c);
                word.expanded({});
                ++i;
            } else if (std::string_view("*?`(){}|<>;&").find(c) != std::string_view::npos) {
                // A glob's "*" and "?" are understood; the rest open qualifiers, alternatives,
                // brace expansion, substitutions or redirections.
                if (c != '*' && c != '?')
                    word.notUnderstood();
                word.expanded(piece.substr(i, 1));
                ++i;
            } else if (c == '[') {
                // "[" alone is the test command; with a closing "]" later it is a pattern.
                const size_t close = piece.find(']', i + 1);
                const size_t end =
                    std::find_if(piece.begin() + static_cast<long>(i), piece.end(), isBlank) -
                    piece.begin();
                if (close != std::string_view::npos && close < end)
                    word.expanded(piece.substr(i, 1));
                else
                    word.known(c);
                ++i;
            } else {
                word.known(c);
                ++i;
            }
            atStart = false;
        }
        words.push_back(word.finish(i - start));
    }
    return words;
}

std::optional<std::vector<std::string>> commands(std::string_view text, std::vector<bool> *piped)
{
    std::vector<std::string> pieces;
    std::string current;
    bool afterPipe = false;
    auto flush = [&](bool pipe) {
        const auto first = current.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const auto last = current.find_last_not_of(" \t");
            pieces.push_back(current.substr(first, last - first + 1));
            if (piped)
                piped->push_back(afterPipe);
        }
        current.clear();
        afterPipe = pipe;
    };
    bool afterDollar = false; // the previous character is an unquoted, unescaped "$"
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dollarQuote = afterDollar;
        afterDollar = false;
        if (c == '\\') {
            if (i + 1 >= text.size())
                return std::nullopt;
            current.push_back(c);
            current.push_back(text[++i]);
        } else if (c == '\'' || c == '"') {
            // Single quotes end at the next one; double quotes and $'...' skip escaped ones.
            const bool escapes = c == '"' || dollarQuote;
            size_t j = i + 1;
            while (j < text.size() && text[j] != c)
                j += escapes && text[j] == '\\' ? 2 : 1;
            if (j >= text.size())
                return std::nullopt;
            current.append(text.substr(i, j + 1 - i));
            i = j;
        } else if (c == ';' || c == '|' || c == '&' || c == '\n' || c == '\r') {
            // "|&" pipes too; "||" runs the next command on failure, with the same input.
            const bool pipe = c == '|' && (i + 1 >= text.size() || text[i + 1] != '|') &&
                              (i == 0 || text[i - 1] != '|');
            flush(pipe || (afterPipe && current.find_first_not_of(" \t") == std::string::npos));
        } else {
            afterDollar = c == '$';
            current.push_back(c);
        }
    }
    flush(false);
    return pieces;
}

namespace {

// The descriptor number that may open a redirection ("2>"): the digits at the word's start.
size_t afterDescriptor(std::string_view raw)
{
    size_t at = 0;
    while (at < raw.size() && raw[at] >= '0' && raw[at] <= '9')
        ++at;
    return at;
}

} // namespace

std::optional<std::vector<Word>> withoutRedirections(const std::vector<Word> &words,
                                                     std::vector<Word> &inputs)
{
    std::vector<Word> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        const Word &word = words[i];
        const std::string_view raw = word.raw;
        const size_t at = afterDescriptor(raw);
        if (at >= raw.size() || (raw[at] != '<' && raw[at] != '>')) {
            kept.push_back(word);
            continue;
        }
        std::string_view op = raw.substr(at);
        // The target: the rest of the word, else the next word.
        auto target = [&](std::string_view rest) -> std::optional<Word> {
            if (!rest.empty()) {
                const auto read = ZshWords::read(rest);
                if (!read || read->size() != 1)
                    return std::nullopt;
                return read->front();
            }
            if (i + 1 >= words.size())
                return std::nullopt;
            return words[++i];
        };
        if (op.starts_with(">&") || op.starts_with("<&")) {
            const auto rest = op.substr(2);
            if (rest != "-" && (rest.empty() || afterDescriptor(rest) != rest.size()))
                return std::nullopt; // >&FILE writes the file
            continue;
        }
        if (op.starts_with(">")) {
            op.remove_prefix(op.starts_with(">>") ? 2 : 1);
            const auto file = target(op);
            if (!file || !file->literal || file->value != "/dev/null")
                return std::nullopt;
            continue;
        }
        op.remove_prefix(1); // "<"
        if (op.starts_with("<") || op.starts_with(">") || op.starts_with("("))
            return std::nullopt; // here-documents, read-write opens, substitutions
        const auto file = target(op);
        if (!file || !file->understood)
            return std::nullopt;
        inputs.push_back(*file);
    }
    return kept;
}

std::optional<std::string> assignedName(const Word &word)
{
    const std::string &raw = word.raw;
    if (raw.empty() || !isNameStart(raw.front()))
        return std::nullopt;
    size_t end = 1;
    while (end < raw.size() && isNameCharacter(raw[end]))
        ++end;
    const std::string name = raw.substr(0, end);
    if (end < raw.size() && raw[end] == '+')
        ++end;
    if (end < raw.size() && raw[end] == '=')
        return name;
    return std::nullopt;
}

bool isNameCharacter(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isPlainCommandName(const Word &word)
{
    if (!word.literal || word.quoted || word.value.empty())
        return false;
    if (word.value == "[")
        return true;
    if (word.value.front() == '=' || word.value.front() == '~')
        return false;
    return std::all_of(word.value.begin(), word.value.end(), [](char c) {
        return isNameCharacter(c) || std::string_view("-./+:@,%").find(c) != std::string_view::npos;
    });
}

} // namespace ondrix::ZshWords
