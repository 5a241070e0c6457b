#include "OndrixSystem/Shell/CommandTree.h"

#include "OndrixCore/Foundation/Hex.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixSystem/Shell/BraceExpansion.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace ondrix::ShellSyntax {

namespace {

// Substitutions and compound commands nested deeper than this are not read.
constexpr int kMaxDepth = 40;
// A word whose brace expansion makes more words than this is kept as one unknown word, and so
// is every word once a command's brace expansions have made this many in all.
constexpr size_t kMaxBraceWords = 256;
constexpr size_t kMaxBraceWordsInAll = 4096;

// The escapes of $'...' that stand for one control character: the letter, then the character.
constexpr std::pair<char, char> kAnsiEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'e', '\x1b'}, {'E', '\x1b'}, {'f', '\f'},
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'},   {'v', '\v'},
};

using Kind = WordPart::Kind;
using Atoms = std::vector<WordAtom>;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What ends an unquoted word outside a glob's parentheses.
bool endsWord(char c)
{
    return isBlank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
           c == ')';
}

// `text` without its line continuations (a backslash before a line break), which zsh removes
// wherever no single quotes keep them.
std::string withoutContinuations(std::string_view text)
{
    std::string out;
    bool single = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'')
            single = !single;
        if (!single && c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] != '\n') {
                out.push_back(c);
                out.push_back(text[i + 1]);
            }
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Words zsh reads as reserved at the start of a command.
const std::set<std::string_view> &reservedWords()
{
    static const std::set<std::string_view> words = {
        "if",        "then",   "else",    "elif", "fi",   "do",     "done",     "while", "until",
        "for",       "select", "foreach", "case", "esac", "repeat", "function", "time",  "coproc",
        "nocorrect", "always", "end",     "!",    "[[",   "{",      "}",
    };
    return words;
}

// Builtins whose NAME=value arguments zsh reads as assignments (arrays included).
bool isTypesetWord(std::string_view word)
{
    return word == "declare" || word == "export" || word == "float" || word == "integer" ||
           word == "local" || word == "readonly" || word == "typeset";
}

// How a word is read.
enum class Mode {
    argument,          // a command's word: braces, tildes, globs
    assignment,        // a scalar assignment's value: tildes after "=" and ":", nothing else
    conditional,       // an operand of [[ ]]: no braces
    pattern,           // a case pattern: ends at "|" and ")" too
    redirectionTarget, // one word, no braces
};

// A word as written, before its braces are expanded.
struct RawWord
{
    Atoms atoms;
    // The texts of its literal atoms and the expansions of its part atoms.
    std::vector<std::string> texts;
    std::vector<WordPart> parts;
    std::string raw; // continuations removed
    size_t begin = 0;
    size_t end = 0;

    void addPlain(char c) { atoms.push_back({WordAtom::Type::plain, c, true, 0}); }
    // Quoted text; joined to the quoted text before it.
    void addLiteral(std::string_view text, bool understood = true)
    {
        if (!atoms.empty() && atoms.back().type == WordAtom::Type::literal &&
            atoms.back().understood == understood && !text.empty() &&
            !texts[atoms.back().index].empty()) {
            texts[atoms.back().index] += text;
            return;
        }
        texts.emplace_back(text);
        atoms.push_back(
            {WordAtom::Type::literal, 0, understood, static_cast<uint32_t>(texts.size() - 1)});
    }
    void addPart(WordPart part, bool understood)
    {
        parts.push_back(std::move(part));
        atoms.push_back(
            {WordAtom::Type::part, 0, understood, static_cast<uint32_t>(parts.size() - 1)});
    }
    // An expansion or substitution kept whole: its part's text is what was written.
    void addWhole(Kind kind, std::string written, bool inDoubleQuotes, bool understood)
    {
        raw += written;
        addPart({kind, std::move(written), inDoubleQuotes}, understood);
    }
    const std::string &text(const WordAtom &atom) const { return texts[atom.index]; }
    const WordPart &part(const WordAtom &atom) const { return parts[atom.index]; }
    // Nothing was read: no atom, and no character consumed.
    bool empty() const { return atoms.empty() && end == begin; }
};

// Where a list of commands stops.
enum class Until {
    end,        // the end of the text
    paren,      // an unmatched ")" (a command substitution's end)
    caseClause, // ";;", ";&", ";|", or "esac" where a command would start
};

class Parser
{
public:
    Parser(std::string_view text, CommandTree &tree, int depth, int substitution, bool recordTokens,
           size_t &braceWords)
        : m_text(text), m_tree(tree), m_depth(depth), m_substitution(substitution),
          m_recordTokens(recordTokens), m_scanBudget(4 * text.size() + 4096),
          m_braceWords(braceWords)
    {}

    // Reads commands from the current position; returns whether it stopped where `until` says
    // (false at the end of the text when something else was expected).
    bool parseCommands(Until until);

private:
    std::string_view m_text;
    size_t m_pos = 0;
    CommandTree &m_tree;
    int m_depth;
    // Inside how many substitutions the commands run.
    int m_substitution;
    // The tokens of this text are the whole command's (not a nested text's).
    bool m_recordTokens;
    // Expansions open inside one another in the word being read.
    int m_nesting = 0;
    // Characters left for the scans that look ahead for a closing bracket ("((", "[" of a
    // subscript): a text of many openings that never close would otherwise be scanned again
    // from each of them.
    size_t m_scanBudget = 0;
    // The words brace expansions have made in the whole command. Not owned.
    size_t &m_braceWords;
    // Subshells "(" open at this level.
    int m_subshells = 0;
    // Commands read after a "|" at this level run with piped input; nested groups inherit it.
    bool m_piped = false;
    // How the next command is joined to the one before it.
    SimpleCommand::Joined m_joined = SimpleCommand::Joined::list;
    std::vector<bool> m_pipedStack;
    // Where the current pipeline element and list element began (indices into the commands).
    size_t m_elementStart = 0;
    size_t m_sublistStart = 0;
    struct PendingHereDocument
    {
        size_t command;
        size_t redirection;
        std::string delimiter;
        bool stripTabs;
    };
    std::vector<PendingHereDocument> m_hereDocuments;
    // Here-documents of the simple command being read: its index is known once it is added.
    std::vector<PendingHereDocument> m_hereDocumentsOfCommand;

    // One more expansion open in another for as long as it lives; `entered` is false (the text
    // marked incomplete and left unread) past the bound, where the count stays raised.
    class Nesting final
    {
    public:
        explicit Nesting(Parser &parser) : m_parser(parser)
        {
            if (++m_parser.m_nesting > kMaxDepth) {
                m_parser.incomplete();
                m_parser.m_pos = m_parser.m_text.size();
                m_entered = false;
            }
        }
        ~Nesting()
        {
            if (m_entered)
                --m_parser.m_nesting;
        }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        bool entered() const { return m_entered; }

    private:
        Parser &m_parser;
        bool m_entered = true;
    };

    bool atEnd() const { return m_pos >= m_text.size(); }
    char at(size_t offset = 0) const
    {
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }
    bool startsWith(std::string_view prefix) const
    {
        return m_text.substr(m_pos).starts_with(prefix);
    }
    // Whether `word` stands at the position whole: the text's end or a character that ends
    // words follows it.
    bool atWord(std::string_view word) const
    {
        return startsWith(word) && (at(word.size()) == '\0' || endsWord(at(word.size())));
    }
    bool recordsTokens() const { return m_recordTokens; }
    void token(std::string text)
    {
        if (recordsTokens())
            m_tree.tokens.push_back(std::move(text));
    }
    // Consumes `text`, which stands at the position, as one token.
    void take(std::string_view text)
    {
        m_pos += text.size();
        token(std::string(text));
    }
    void incomplete() { m_tree.complete = false; }

    void skipBlanks();
    void skipComment();
    bool atCommandEnd();
    std::optional<std::string> peekReserved(bool commandPosition);
    bool atClosingBrace() const;
    bool endsAfter(size_t at) const;
    std::optional<size_t> emptyParensEnd() const;
    bool takeEmptyParens();
    std::optional<size_t> descriptorVariableEnd(size_t from) const;
    std::optional<size_t> numericGlobEnd(size_t from) const;
    void readHereDocuments();

    void startGroup();
    void endGroup();
    void separator(bool background);
    void newSublist(bool background);

    void parseSimpleCommand();
    void parseConditional();
    void parseArithmeticCommand();
    void parseLoop(const std::string &keyword);
    void parseCase();
    void parseFunction();
    void parseRepeat();
    bool parseRedirection(SimpleCommand &command);
    std::optional<Assignment> parseAssignment();
    std::vector<Word> readWordList();
    void addWithWord(SimpleCommand command, const RawWord &raw);

    RawWord readRawWord(Mode mode);
    bool addWords(const RawWord &raw, Mode mode, std::vector<Word> &out);
    bool readWords(Mode mode, std::vector<Word> &out);
    void readSingleQuoted(RawWord &word);
    void readDoubleQuoted(RawWord &word);
    void readDollar(RawWord &word, bool inDoubleQuotes);
    void readBackquoted(RawWord &word, bool inDoubleQuotes);
    void readAnsiQuoted(RawWord &word);
    std::optional<size_t> scanBalanced(size_t from, char open, char close);
    void readSubstitution(RawWord &word, size_t start, bool inDoubleQuotes);
    void readArithmetic(RawWord &word, size_t start, size_t bodyStart, std::string_view closer);
    RawWord readDoubleParens();
    void readQuotedOrSubstituted(RawWord &word, bool inDoubleQuotes);
    void skipQuotedOrSubstituted(bool inDoubleQuotes);
    void readBracedParameter(RawWord &word, bool inDoubleQuotes);
    void parseNested(std::string_view text);
    void scanExpansions(std::string_view text);

    std::vector<Word> words(const RawWord &raw, Mode mode);
    Word word(const Atoms &atoms, const RawWord &raw, Mode mode, bool fromBraces) const;

    SimpleCommand newCommand(SimpleCommand::Kind kind) const
    {
        SimpleCommand command;
        command.kind = kind;
        command.pipedIn = m_piped;
        command.joined = m_joined;
        command.inSubstitution = m_substitution > 0;
        command.inSubshell = m_subshells > 0 || m_substitution > 0;
        return command;
    }
    void add(SimpleCommand command)
    {
        m_joined = SimpleCommand::Joined::list;
        m_tree.commands.push_back(std::move(command));
        for (auto &document : m_hereDocumentsOfCommand) {
            document.command = m_tree.commands.size() - 1;
            m_hereDocuments.push_back(std::move(document));
        }
        m_hereDocumentsOfCommand.clear();
    }
};

void Parser::skipBlanks()
{
    while (!atEnd()) {
        if (isBlank(at()))
            ++m_pos;
        else if (at() == '\\' && at(1) == '\n')
            m_pos += 2;
        else
            break;
    }
}

void Parser::skipComment()
{
    while (!atEnd() && at() != '\n')
        ++m_pos;
}

// A "}" standing as a word of its own closes a group wherever it stands.
bool Parser::atClosingBrace() const
{
    return at() == '}' && endsAfter(m_pos + 1);
}

// Whether a word ends at `at`: the text's end or a character that ends words, line
// continuations skipped.
bool Parser::endsAfter(size_t at) const
{
    while (at + 1 < m_text.size() && m_text[at] == '\\' && m_text[at + 1] == '\n')
        at += 2;
    return at >= m_text.size() || endsWord(m_text[at]);
}

// Where "()" standing at the position ends, blanks allowed inside: a function's parentheses.
std::optional<size_t> Parser::emptyParensEnd() const
{
    if (at() != '(')
        return std::nullopt;
    size_t close = m_pos + 1;
    while (close < m_text.size() && isBlank(m_text[close]))
        ++close;
    if (close < m_text.size() && m_text[close] == ')')
        return close + 1;
    return std::nullopt;
}

// Consumes a function's "()" when it stands at the position; false, nothing consumed, otherwise.
bool Parser::takeEmptyParens()
{
    const auto end = emptyParensEnd();
    if (!end)
        return false;
    m_pos = *end;
    token("()");
    return true;
}

// The index of the "}" of a descriptor variable ("{fd}>file") whose "{" stands at `from`, right
// before a "<" or ">"; nothing when none stands there.
std::optional<size_t> Parser::descriptorVariableEnd(size_t from) const
{
    if (from >= m_text.size() || m_text[from] != '{')
        return std::nullopt;
    size_t close = from + 1;
    while (close < m_text.size() && isNameCharacter(m_text[close]))
        ++close;
    if (close > from + 1 && close + 1 < m_text.size() && m_text[close] == '}' &&
        (m_text[close + 1] == '<' || m_text[close + 1] == '>'))
        return close;
    return std::nullopt;
}

// The index of the ">" of a numeric glob ("<1-9>") whose "<" stands at `from`; nothing when none
// stands there.
std::optional<size_t> Parser::numericGlobEnd(size_t from) const
{
    size_t k = from + 1;
    while (k < m_text.size() && isDigit(m_text[k]))
        ++k;
    if (k < m_text.size() && m_text[k] == '-') {
        ++k;
        while (k < m_text.size() && isDigit(m_text[k]))
            ++k;
        if (k < m_text.size() && m_text[k] == '>')
            return k;
    }
    return std::nullopt;
}

// Whether the simple command being read ends here.
bool Parser::atCommandEnd()
{
    if (atEnd())
        return true;
    const char c = at();
    if (c == '\n' || c == ';' || c == '|' || c == ')' || c == '#')
        return true;
    if (c == '&')
        return at(1) != '>';
    return atClosingBrace();
}

// The reserved word at the position, consumed, when one stands there whole and unquoted.
std::optional<std::string> Parser::peekReserved(bool commandPosition)
{
    size_t end = m_pos;
    while (end < m_text.size()) {
        const char c = m_text[end];
        if (!((c >= 'a' && c <= 'z') || c == '!' || c == '[' || c == '{' || c == '}'))
            break;
        ++end;
    }
    if (end == m_pos)
        return std::nullopt;
    const std::string word(m_text.substr(m_pos, end - m_pos));
    const char next = end < m_text.size() ? m_text[end] : '\0';
    // "{" opens a group before any word ("{ls}" is a group running ls, "{}" an empty group),
    // except a descriptor variable ("{fd}>file").
    if (word.starts_with('{') && commandPosition) {
        if (descriptorVariableEnd(m_pos))
            return std::nullopt;
        ++m_pos;
        return std::string("{");
    }
    if (!(next == '\0' || endsWord(next) || next == '(') || !reservedWords().contains(word))
        return std::nullopt;
    if (word == "}" && !atClosingBrace())
        return std::nullopt;
    m_pos = end;
    return word;
}

void Parser::startGroup()
{
    m_pipedStack.push_back(m_piped);
}

void Parser::endGroup()
{
    if (!m_pipedStack.empty()) {
        m_piped = m_pipedStack.back();
        m_pipedStack.pop_back();
    }
}

// After ";", "&", "&&", "||" or a line break: the next pipeline starts.
void Parser::separator(bool background)
{
    m_joined = SimpleCommand::Joined::list;
    if (background) {
        for (size_t i = m_sublistStart; i < m_tree.commands.size(); ++i)
            m_tree.commands[i].inSubshell = true;
    }
    m_piped = m_pipedStack.empty() ? false : m_pipedStack.back();
    m_elementStart = m_tree.commands.size();
}

// After ";", "&" or a line break: a new list starts, the commands of the one before ended.
void Parser::newSublist(bool background)
{
    separator(background);
    m_sublistStart = m_tree.commands.size();
}

bool Parser::parseCommands(Until until)
{
    if (m_depth > kMaxDepth) {
        incomplete();
        m_pos = m_text.size();
        return false;
    }
    m_sublistStart = m_elementStart = m_tree.commands.size();
    // Right after "}", ")", "fi", "done" or "esac" no command starts: a "{" there is a word's.
    bool commandPosition = true;
    while (true) {
        const bool wasCommandPosition = commandPosition;
        commandPosition = true;
        skipBlanks();
        if (atEnd())
            return until == Until::end && m_subshells == 0;
        const char c = at();
        if (c == '\n') {
            ++m_pos;
            token(";");
            readHereDocuments();
            newSublist(false);
            continue;
        }
        if (c == '#') {
            skipComment();
            continue;
        }
        if (c == ';') {
            if (at(1) == ';' || at(1) == '&' || at(1) == '|') {
                if (until == Until::caseClause)
                    return true;
                take(m_text.substr(m_pos, 2));
                incomplete(); // a case terminator outside a case
            } else {
                take(";");
            }
            newSublist(false);
            continue;
        }
        if (c == '&' && at(1) != '>') {
            if (at(1) == '&') {
                take("&&");
                separator(false);
                m_joined = SimpleCommand::Joined::onSuccess;
            } else {
                // "&!" and "&|" alike; zsh's lexer writes both as "&|".
                const bool disown = at(1) == '!' || at(1) == '|';
                take(disown ? "&|" : "&");
                newSublist(true);
            }
            continue;
        }
        if (c == '|') {
            if (at(1) == '|') {
                take("||");
                separator(false);
                m_joined = SimpleCommand::Joined::onFailure;
                continue;
            }
            const bool withErrors = at(1) == '&';
            take(withErrors ? "|&" : "|");
            // Every command of a pipeline but the last runs in a subshell.
            for (size_t i = m_elementStart; i < m_tree.commands.size(); ++i)
                m_tree.commands[i].inSubshell = true;
            m_elementStart = m_tree.commands.size();
            m_piped = true;
            m_joined = SimpleCommand::Joined::pipe;
            continue;
        }
        if (c == ')') {
            if (m_subshells > 0) {
                --m_subshells;
                endGroup();
                m_joined = SimpleCommand::Joined::list;
                take(")");
                commandPosition = false;
                continue;
            }
            if (until == Until::paren)
                return true;
            incomplete(); // zsh stops at an unmatched ")"
            take(")");
            continue;
        }
        if (c == '(') {
            // "((" at the start of a command is arithmetic, when its "))" closes it.
            if (at(1) == '(') {
                const auto inner = scanBalanced(m_pos + 1, '(', ')');
                if (inner && *inner + 1 < m_text.size() && m_text[*inner + 1] == ')') {
                    parseArithmeticCommand();
                    continue;
                }
            }
            take("(");
            ++m_subshells;
            startGroup();
            m_joined = SimpleCommand::Joined::list;
            continue;
        }
        if (const auto reserved = peekReserved(wasCommandPosition)) {
            token(*reserved);
            m_joined = SimpleCommand::Joined::list;
            const std::string &word = *reserved;
            if (word == "esac" && until == Until::caseClause) {
                m_pos -= 4;
                if (recordsTokens())
                    m_tree.tokens.pop_back();
                return true;
            }
            if (word == "{" || word == "if" || word == "while" || word == "until")
                startGroup();
            else if (word == "}" || word == "fi" || word == "done" || word == "end" ||
                     word == "esac") {
                endGroup();
                commandPosition = false;
            }
            if (word == "[[")
                parseConditional();
            else if (word == "for" || word == "select" || word == "foreach")
                parseLoop(word);
            else if (word == "case")
                parseCase();
            else if (word == "function")
                parseFunction();
            else if (word == "repeat")
                parseRepeat();
            // Any other reserved word is followed by a command ("do", "then", "!", "{" ...).
            continue;
        }
        parseSimpleCommand();
    }
}

void Parser::parseSimpleCommand()
{
    auto command = newCommand(SimpleCommand::Kind::plain);
    bool typeset = false;
    while (true) {
        skipBlanks();
        if (atCommandEnd())
            break;
        if (parseRedirection(command))
            continue;
        if (command.words.empty() || typeset) {
            const size_t tokens = m_tree.tokens.size();
            if (auto assignment = parseAssignment()) {
                if (typeset) {
                    // zsh's lexer keeps an argument of typeset and its kin as one word.
                    if (recordsTokens()) {
                        m_tree.tokens.resize(tokens);
                        token(assignment->raw);
                    }
                    // An argument of typeset and its kin: kept as a word for the rules.
                    Word word;
                    word.raw = assignment->raw;
                    word.value = assignment->raw;
                    word.literal = false;
                    word.understood = false;
                    word.parts.push_back({Kind::expansion, assignment->raw, false});
                    command.words.push_back(std::move(word));
                } else {
                    command.assignments.push_back(std::move(*assignment));
                }
                continue;
            }
        }
        const auto raw = readRawWord(Mode::argument);
        if (!addWords(raw, Mode::argument, command.words)) {
            // Nothing readable here (a stray character): passed over.
            ++m_pos;
            continue;
        }
        if (command.words.size() == 1 && !raw.atoms.empty()) {
            const auto &first = command.words.front();
            typeset = first.literal && !first.quoted && isTypesetWord(first.value);
            // "name () body" defines a function.
            skipBlanks();
            if (takeEmptyParens()) {
                command.kind = SimpleCommand::Kind::functionDefinition;
                add(std::move(command));
                return;
            }
        }
    }
    if (command.words.empty() && command.assignments.empty() && command.redirections.empty())
        return;
    add(std::move(command));
}

// Reads a redirection at the position into `command`; false when none stands there.
bool Parser::parseRedirection(SimpleCommand &command)
{
    const size_t start = m_pos;
    size_t cursor = m_pos;
    Redirection redirection;
    // A descriptor: digits, or a variable in braces, right before the operator.
    while (cursor < m_text.size() && isDigit(m_text[cursor]))
        ++cursor;
    if (cursor > m_pos && cursor < m_text.size() &&
        (m_text[cursor] == '<' || m_text[cursor] == '>')) {
        const auto digits = m_text.substr(m_pos, cursor - m_pos);
        redirection.fd = digits.size() > 4 ? 9999 : std::stoi(std::string(digits));
    } else {
        cursor = m_pos;
        if (const auto close = descriptorVariableEnd(cursor)) {
            redirection.fdVariable = std::string(m_text.substr(cursor + 1, *close - cursor - 1));
            cursor = *close + 1;
        }
    }
    const auto rest = m_text.substr(cursor);
    using Op = Redirection::Op;
    struct Operator
    {
        std::string_view text;
        Op op;
    };
    // Longest first.
    static const Operator operators[] = {
        {"&>>|", Op::appendOutputAndError},
        {"&>>!", Op::appendOutputAndError},
        {">>&|", Op::appendOutputAndError},
        {">>&!", Op::appendOutputAndError},
        {"&>>", Op::appendOutputAndError},
        {">>&", Op::appendOutputAndError},
        {"&>|", Op::outputAndError},
        {"&>!", Op::outputAndError},
        {">&|", Op::outputAndError},
        {">&!", Op::outputAndError},
        {">>|", Op::append},
        {">>!", Op::append},
        {"<<<", Op::hereString},
        {"<<-", Op::hereDocument},
        {"&>", Op::outputAndError},
        {">&", Op::duplicateOutput},
        {"<&", Op::duplicateInput},
        {">>", Op::append},
        {">|", Op::output},
        {">!", Op::output},
        {"<>", Op::readWrite},
        {"<<", Op::hereDocument},
        {">", Op::output},
        {"<", Op::input},
    };
    const Operator *found = nullptr;
    for (const auto &candidate : operators) {
        if (rest.starts_with(candidate.text)) {
            found = &candidate;
            break;
        }
    }
    if (!found)
        return false;
    // "<(" and ">(" start a process substitution word; "<1-9>" is a glob.
    if ((found->text == "<" || found->text == ">") && rest.size() > 1 && rest[1] == '(' &&
        cursor == m_pos)
        return false;
    if (found->text == "<" && cursor == m_pos && numericGlobEnd(m_pos))
        return false;
    // "&>" always reaches here as this operator: atCommandEnd() and parseCommands() take "&" for
    // a separator only when no ">" follows it.
    redirection.op = found->op;
    m_pos = cursor + found->text.size();
    redirection.written = std::string(m_text.substr(start, m_pos - start));
    // zsh's lexer writes "!" after ">" as "|".
    std::string normal = redirection.written;
    if (normal.ends_with('!'))
        normal.back() = '|';
    token(normal);
    skipBlanks();
    if (atEnd() || m_text[m_pos] == '\n' || m_text[m_pos] == ';' || m_text[m_pos] == '#' ||
        m_text[m_pos] == '|' || m_text[m_pos] == '&' || m_text[m_pos] == ')' ||
        m_text[m_pos] == '<' || m_text[m_pos] == '>') {
        incomplete(); // an operator without its word
        command.redirections.push_back(std::move(redirection));
        return true;
    }
    const auto raw = readRawWord(Mode::redirectionTarget);
    token(raw.raw);
    const auto targets = words(raw, Mode::redirectionTarget);
    redirection.target = targets.empty() ? Word{} : targets.front();
    if (redirection.op == Op::duplicateOutput || redirection.op == Op::duplicateInput) {
        const auto &value = redirection.target.value;
        const bool descriptor =
            redirection.target.literal &&
            (value == "-" || value == "p" ||
             (!value.empty() && std::all_of(value.begin(), value.end(), isDigit)));
        if (!descriptor && redirection.op == Op::duplicateOutput)
            redirection.op = Op::outputAndError; // ">& FILE" writes both outputs to FILE
    }
    if (redirection.op == Op::hereDocument) {
        m_tree.substitutes = true;
        std::string delimiter;
        bool quoted = false;
        for (const auto &atom : raw.atoms) {
            if (atom.type == WordAtom::Type::plain)
                delimiter.push_back(atom.c);
            else if (atom.type == WordAtom::Type::literal) {
                delimiter += raw.text(atom);
                quoted = true;
            } else {
                delimiter += raw.part(atom).text;
            }
        }
        redirection.bodyExpands = !quoted;
        m_hereDocumentsOfCommand.push_back(
            {0, command.redirections.size(), delimiter, redirection.written.ends_with("<<-")});
    }
    command.redirections.push_back(std::move(redirection));
    return true;
}

// Reads the bodies of the here-documents of the line just ended.
void Parser::readHereDocuments()
{
    auto pending = std::move(m_hereDocuments);
    m_hereDocuments.clear();
    for (const auto &document : pending) {
        // Its lines up to the delimiter. zsh runs a here-document whose delimiter never comes,
        // the text's end closing it, so the tree stays complete.
        std::string body;
        while (!atEnd()) {
            const size_t lineEnd = std::min(m_text.find('\n', m_pos), m_text.size());
            std::string_view line = m_text.substr(m_pos, lineEnd - m_pos);
            m_pos = std::min(lineEnd + 1, m_text.size());
            if (document.stripTabs)
                line.remove_prefix(std::min(line.size(), line.find_first_not_of('\t')));
            if (line == document.delimiter)
                break;
            body += line;
            body += '\n';
        }
        // The command is the one the redirection was read into: it is added before the line
        // ends, or it is the one being read (a here-document inside a substitution's line).
        if (document.command < m_tree.commands.size()) {
            auto &redirection =
                m_tree.commands[document.command].redirections[document.redirection];
            redirection.body = body;
            if (redirection.bodyExpands)
                scanExpansions(body);
        }
    }
}

// Reads the commands of substitutions in `text`, expanded as a here-document's body is.
void Parser::scanExpansions(std::string_view text)
{
    Parser inner(text, m_tree, m_depth + 1, m_substitution + 1, false, m_braceWords);
    while (!inner.atEnd()) {
        const char c = inner.at();
        if (c == '\\')
            inner.m_pos += 2;
        else if (c == '$' || c == '`')
            inner.skipQuotedOrSubstituted(true);
        else
            ++inner.m_pos;
    }
}

void Parser::parseConditional()
{
    auto command = newCommand(SimpleCommand::Kind::conditional);
    while (true) {
        skipBlanks();
        if (atEnd()) {
            incomplete();
            break;
        }
        if (at() == '\n') {
            ++m_pos;
            continue;
        }
        if (atWord("]]")) {
            take("]]");
            break;
        }
        std::string_view op;
        for (const std::string_view candidate : {"&&", "||", "(", ")", "!", "<", ">"}) {
            if (startsWith(candidate)) {
                op = candidate;
                break;
            }
        }
        if (!op.empty() && (op != "!" || at(1) == '\0' || endsWord(at(1)) || isBlank(at(1)))) {
            take(op);
            command.words.push_back(literalWord(op));
            continue;
        }
        if (!readWords(Mode::conditional, command.words))
            ++m_pos;
    }
    add(std::move(command));
}

// Adds `command` with the words of `raw` (read in its position) as its own, after its token.
void Parser::addWithWord(SimpleCommand command, const RawWord &raw)
{
    token(raw.raw);
    command.words = words(raw, Mode::argument);
    add(std::move(command));
}

void Parser::parseArithmeticCommand()
{
    auto command = newCommand(SimpleCommand::Kind::arithmetic);
    auto raw = readDoubleParens();
    raw.raw = withoutContinuations(raw.raw);
    addWithWord(std::move(command), raw);
}

void Parser::parseLoop(const std::string &keyword)
{
    auto command = newCommand(SimpleCommand::Kind::loop);
    skipBlanks();
    if (keyword == "for" && startsWith("((")) {
        addWithWord(std::move(command), readDoubleParens());
        return;
    }
    // The names, then "in WORDS" up to the line's end, or "(WORDS)".
    while (true) {
        skipBlanks();
        if (atEnd() || at() == '\n' || at() == ';' || at() == '(' || at() == '{')
            break;
        if (atWord("in")) {
            take("in");
            while (true) {
                skipBlanks();
                if (atCommandEnd())
                    break;
                if (!readWords(Mode::argument, command.words))
                    ++m_pos;
            }
            add(std::move(command));
            return;
        }
        if (atWord("do"))
            break;
        const auto raw = readRawWord(Mode::argument);
        if (raw.empty()) {
            incomplete();
            break;
        }
        token(raw.raw);
    }
    if (at() == '(') {
        take("(");
        command.words = readWordList();
    }
    add(std::move(command));
}

void Parser::parseCase()
{
    auto command = newCommand(SimpleCommand::Kind::caseSubject);
    skipBlanks();
    const auto subject = readRawWord(Mode::argument);
    token(subject.raw);
    for (auto &w : words(subject, Mode::conditional))
        command.words.push_back(std::move(w));
    // "in" (or "{") after blanks and line breaks.
    while (true) {
        skipBlanks();
        if (at() == '\n') {
            ++m_pos;
            token(";");
            continue;
        }
        break;
    }
    bool braced = false;
    if (atWord("in")) {
        take("in");
    } else if (at() == '{') {
        take("{");
        braced = true;
    } else {
        incomplete();
        add(std::move(command));
        return;
    }
    const size_t index = m_tree.commands.size();
    add(std::move(command));
    startGroup();
    while (true) {
        skipBlanks();
        if (atEnd()) {
            incomplete();
            break;
        }
        if (at() == '\n' || at() == ';') {
            token(";");
            ++m_pos;
            continue;
        }
        if (at() == '#') {
            skipComment();
            continue;
        }
        if ((!braced && atWord("esac")) || (braced && at() == '}')) {
            take(braced ? "}" : "esac");
            break;
        }
        // A clause: "(" optionally, patterns joined by "|", ")", then its commands.
        if (at() == '(')
            take("(");
        // Gathered apart: a substitution in a pattern adds commands, which moves the subject's.
        std::vector<Word> patterns;
        while (true) {
            skipBlanks();
            if (atEnd() || at() == '\n') {
                incomplete();
                break;
            }
            if (at() == ')') {
                take(")");
                break;
            }
            if (at() == '|') {
                take("|");
                continue;
            }
            if (!readWords(Mode::pattern, patterns))
                ++m_pos;
        }
        auto &subject = m_tree.commands[index].words;
        subject.insert(subject.end(), std::make_move_iterator(patterns.begin()),
                       std::make_move_iterator(patterns.end()));
        if (!m_tree.complete && atEnd())
            break;
        Parser clause(m_text, m_tree, m_depth + 1, m_substitution, m_recordTokens, m_braceWords);
        clause.m_pos = m_pos;
        clause.m_piped = m_piped;
        const bool ended = clause.parseCommands(Until::caseClause);
        m_pos = clause.m_pos;
        if (!ended) {
            incomplete();
            break;
        }
        if (at() == ';')
            take(m_text.substr(m_pos, 2));
    }
    endGroup();
}

void Parser::parseFunction()
{
    auto command = newCommand(SimpleCommand::Kind::functionDefinition);
    while (true) {
        skipBlanks();
        if (atEnd() || at() == '\n' || at() == ';' || at() == '{' || at() == '(')
            break;
        if (!readWords(Mode::argument, command.words))
            break;
    }
    takeEmptyParens();
    add(std::move(command));
}

void Parser::parseRepeat()
{
    auto command = newCommand(SimpleCommand::Kind::repeat);
    skipBlanks();
    addWithWord(std::move(command), readRawWord(Mode::argument));
}

// NAME=value, NAME+=value, NAME[...]=value or NAME=(...) at the position, consumed; nothing
// (and nothing consumed) when no assignment stands there.
std::optional<Assignment> Parser::parseAssignment()
{
    size_t cursor = m_pos;
    if (cursor >= m_text.size() || !isNameStart(m_text[cursor]))
        return std::nullopt;
    while (cursor < m_text.size() && isNameCharacter(m_text[cursor]))
        ++cursor;
    Assignment assignment;
    assignment.name = std::string(m_text.substr(m_pos, cursor - m_pos));
    if (cursor < m_text.size() && m_text[cursor] == '[') {
        const auto close = scanBalanced(cursor, '[', ']');
        if (!close)
            return std::nullopt;
        assignment.subscripted = true;
        cursor = *close + 1;
    }
    if (cursor < m_text.size() && m_text[cursor] == '+') {
        assignment.append = true;
        ++cursor;
    }
    if (cursor >= m_text.size() || m_text[cursor] != '=')
        return std::nullopt;
    const size_t start = m_pos;
    m_pos = cursor + 1;
    if (at() == '(') {
        assignment.array = true;
        ++m_pos;
        token(std::string(m_text.substr(start, m_pos - start)));
        assignment.elements = readWordList();
        assignment.raw = std::string(m_text.substr(start, m_pos - start));
        return assignment;
    }
    RawWord value;
    if (!atEnd() && !endsWord(at()) && !atClosingBrace())
        value = readRawWord(Mode::assignment);
    else
        value.begin = value.end = m_pos;
    const auto values = words(value, Mode::assignment);
    assignment.value = values.empty() ? Word{} : values.front();
    assignment.raw = std::string(m_text.substr(start, m_pos - start));
    token(std::string(m_text.substr(start, cursor + 1 - start)) + value.raw);
    return assignment;
}

// The words of a list in parentheses ("a=(x y)", "for i (x y)") up to its ")", consumed; line
// breaks and comments may stand between them.
std::vector<Word> Parser::readWordList()
{
    std::vector<Word> elements;
    while (true) {
        skipBlanks();
        if (atEnd()) {
            incomplete();
            break;
        }
        if (at() == '\n') {
            ++m_pos;
            token(";");
            continue;
        }
        if (at() == '#') {
            skipComment();
            continue;
        }
        if (at() == ')') {
            take(")");
            break;
        }
        if (!readWords(Mode::argument, elements))
            ++m_pos;
    }
    return elements;
}

// --- Words ------------------------------------------------------------------------------------

RawWord Parser::readRawWord(Mode mode)
{
    RawWord word;
    word.begin = m_pos;
    int parens = 0; // open glob parentheses
    int braces = 0; // open plain braces
    auto plain = [&](char c) {
        word.addPlain(c);
        word.raw.push_back(c);
        ++m_pos;
    };
    while (!atEnd()) {
        const char c = at();
        if (c == '\\') {
            if (at(1) == '\0') {
                incomplete(); // a trailing backslash joins the next line, which is not ours
                ++m_pos;
                break;
            }
            if (at(1) == '\n') {
                m_pos += 2;
                continue;
            }
            word.addLiteral(m_text.substr(m_pos + 1, 1));
            word.raw += m_text.substr(m_pos, 2);
            m_pos += 2;
            continue;
        }
        if (c == '\'' || c == '"' || c == '$' || c == '`') {
            readQuotedOrSubstituted(word, false);
            continue;
        }
        const bool atStart = word.atoms.empty();
        if (parens > 0) {
            if (c == '\n') {
                incomplete();
                break;
            }
            if (c == '(')
                ++parens;
            else if (c == ')')
                --parens;
            plain(c);
            continue;
        }
        if (mode == Mode::pattern && (c == '|' || c == ')'))
            break;
        // A process substitution at the start of an argument.
        if (atStart && (c == '<' || c == '>' || c == '=') && at(1) == '(' &&
            mode != Mode::conditional) {
            readSubstitution(word, m_pos + 1, false);
            continue;
        }
        // A numeric glob: <N-M>.
        if (c == '<' && mode != Mode::conditional) {
            if (const auto close = numericGlobEnd(m_pos)) {
                while (m_pos <= *close)
                    plain(at());
                word.atoms.back().understood = false;
                continue;
            }
        }
        if (endsWord(c))
            break;
        if (c == '(') {
            if (mode == Mode::conditional && atStart)
                break;
            // "()" after a word ends it: a function's parentheses.
            if (!atStart && emptyParensEnd())
                break;
            ++parens;
            plain(c);
            word.atoms.back().understood = false;
            continue;
        }
        if (c == '}' && braces == 0 && !atStart && endsAfter(m_pos + 1))
            break; // the "}" closing a group
        if (c == '{')
            ++braces;
        else if (c == '}' && braces > 0)
            --braces;
        plain(c);
    }
    if (parens > 0)
        incomplete();
    word.end = m_pos;
    return word;
}

// Appends the words `raw` makes to `out`, after its token; false (the text marked incomplete)
// when nothing was read.
bool Parser::addWords(const RawWord &raw, Mode mode, std::vector<Word> &out)
{
    if (raw.empty()) {
        incomplete();
        return false;
    }
    token(raw.raw);
    for (auto &w : words(raw, mode))
        out.push_back(std::move(w));
    return true;
}

// Reads the word at the position and appends the words it makes to `out`; false (the text
// marked incomplete, nothing consumed) when none stands there.
bool Parser::readWords(Mode mode, std::vector<Word> &out)
{
    return addWords(readRawWord(mode), mode, out);
}

void Parser::readSingleQuoted(RawWord &word)
{
    const auto close = m_text.find('\'', m_pos + 1);
    if (close == std::string_view::npos) {
        incomplete();
        word.addLiteral(m_text.substr(m_pos + 1), false);
        word.raw += m_text.substr(m_pos);
        m_pos = m_text.size();
        return;
    }
    word.addLiteral(m_text.substr(m_pos + 1, close - m_pos - 1));
    word.raw += m_text.substr(m_pos, close + 1 - m_pos);
    m_pos = close + 1;
}

void Parser::readDoubleQuoted(RawWord &word)
{
    const Nesting nesting(*this);
    if (!nesting.entered())
        return;
    word.raw.push_back('"');
    ++m_pos;
    // An empty pair still makes a (quoted, empty) word.
    word.addLiteral({});
    while (!atEnd() && at() != '"') {
        const char c = at();
        if (c == '\\') {
            const char d = at(1);
            if (d == '\n') {
                m_pos += 2;
                continue;
            }
            if (d == '$' || d == '`' || d == '"' || d == '\\') {
                word.addLiteral(std::string_view(&d, 1));
                word.raw += m_text.substr(m_pos, 2);
                m_pos += 2;
                continue;
            }
        }
        if (c == '$' || c == '`') {
            readQuotedOrSubstituted(word, true);
            continue;
        }
        word.addLiteral(std::string_view(&c, 1));
        word.raw.push_back(c);
        ++m_pos;
    }
    if (atEnd()) {
        incomplete();
        return;
    }
    word.raw.push_back('"');
    ++m_pos;
}

// The index of the `close` that matches the `open` at `from`, quotes and nested pairs skipped;
// nothing when none does.
std::optional<size_t> Parser::scanBalanced(size_t from, char open, char close)
{
    int depth = 0;
    for (size_t i = from; i < m_text.size(); ++i) {
        if (m_scanBudget == 0) {
            incomplete(); // unread: the cautious answer
            return std::nullopt;
        }
        --m_scanBudget;
        const char c = m_text[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '\'' && open != '[') {
            const auto end = m_text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end;
            continue;
        }
        if (c == '"' && open != '[') {
            size_t j = i + 1;
            while (j < m_text.size() && m_text[j] != '"')
                j += m_text[j] == '\\' ? 2 : 1;
            if (j >= m_text.size())
                return std::nullopt;
            i = j;
            continue;
        }
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return i;
    }
    return std::nullopt;
}

// Reads the commands of a substitution whose "(" stands at `open`.
void Parser::readSubstitution(RawWord &word, size_t open, bool inDoubleQuotes)
{
    const size_t start = m_pos;
    Parser inner(m_text, m_tree, m_depth + 1, m_substitution + 1, false, m_braceWords);
    inner.m_pos = open + 1;
    const bool closed = inner.parseCommands(Until::paren);
    m_pos = closed ? inner.m_pos + 1 : m_text.size();
    if (!closed)
        incomplete();
    m_tree.substitutes = true;
    word.addWhole(Kind::substitution, std::string(m_text.substr(start, m_pos - start)),
                  inDoubleQuotes, false);
}

// Reads an arithmetic expansion from `start` whose expression begins at `bodyStart` and ends
// with `closer` ("))" or "]"); substitutions inside are read as commands.
void Parser::readArithmetic(RawWord &word, size_t start, size_t bodyStart, std::string_view closer)
{
    const Nesting nesting(*this);
    if (!nesting.entered())
        return;
    m_pos = bodyStart;
    int depth = 0;
    const char open = closer.front() == ')' ? '(' : '[';
    const char close = closer.front();
    bool closed = false;
    while (!atEnd()) {
        const char c = at();
        if (c == '\\') {
            m_pos += 2;
            continue;
        }
        if (c == '$' || c == '`' || c == '\'' || c == '"') {
            skipQuotedOrSubstituted(true);
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close) {
            if (depth == 0 && startsWith(closer)) {
                m_pos += closer.size();
                closed = true;
                break;
            }
            if (depth > 0)
                --depth;
        }
        ++m_pos;
    }
    if (!closed)
        incomplete();
    word.addWhole(Kind::expansion, withoutContinuations(m_text.substr(start, m_pos - start)), false,
                  false);
}

// "((...))" at the position, read as one word as written.
RawWord Parser::readDoubleParens()
{
    RawWord raw;
    raw.begin = m_pos;
    readArithmetic(raw, m_pos, m_pos + 2, "))");
    raw.end = m_pos;
    raw.raw = std::string(m_text.substr(raw.begin, m_pos - raw.begin));
    return raw;
}

// Reads the quotes or the substitution at the position ("'", '"', "$" or "`") into `word`.
void Parser::readQuotedOrSubstituted(RawWord &word, bool inDoubleQuotes)
{
    switch (at()) {
    case '\'':
        readSingleQuoted(word);
        break;
    case '"':
        readDoubleQuoted(word);
        break;
    case '$':
        readDollar(word, inDoubleQuotes);
        break;
    default:
        readBackquoted(word, inDoubleQuotes);
        break;
    }
}

// Reads past the quotes or the substitution at the position, its commands read as any, its word
// not kept.
void Parser::skipQuotedOrSubstituted(bool inDoubleQuotes)
{
    RawWord ignored;
    readQuotedOrSubstituted(ignored, inDoubleQuotes);
}

void Parser::readBracedParameter(RawWord &word, bool inDoubleQuotes)
{
    const Nesting nesting(*this);
    if (!nesting.entered())
        return;
    const size_t start = m_pos;
    m_pos += 2;
    // ${NAME} alone is a plain parameter.
    size_t name = m_pos;
    while (name < m_text.size() && isNameCharacter(m_text[name]))
        ++name;
    if (name > m_pos && isNameStart(m_text[m_pos]) && name < m_text.size() && m_text[name] == '}') {
        const std::string text(m_text.substr(m_pos, name - m_pos));
        m_pos = name + 1;
        word.addPart({Kind::parameter, text, inDoubleQuotes}, true);
        word.raw += m_text.substr(start, m_pos - start);
        return;
    }
    // Any other form, read to its "}" with its quotes and substitutions.
    int depth = 1;
    bool closed = false;
    while (!atEnd()) {
        const char c = at();
        if (c == '\\') {
            m_pos += 2;
            continue;
        }
        if ((c == '\'' && !inDoubleQuotes) || c == '"' || c == '`' ||
            (c == '$' && (at(1) == '(' || at(1) == '{' || at(1) == '['))) {
            skipQuotedOrSubstituted(inDoubleQuotes);
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0) {
            ++m_pos;
            closed = true;
            break;
        }
        ++m_pos;
    }
    if (!closed)
        incomplete();
    word.addWhole(Kind::expansion, std::string(m_text.substr(start, m_pos - start)), inDoubleQuotes,
                  false);
}

void Parser::readDollar(RawWord &word, bool inDoubleQuotes)
{
    const size_t start = m_pos;
    const char next = at(1);
    auto literalDollar = [&] {
        if (inDoubleQuotes)
            word.addLiteral("$");
        else
            word.addPlain('$');
        word.raw.push_back('$');
        ++m_pos;
    };
    if (next == '\'' && !inDoubleQuotes) {
        readAnsiQuoted(word);
        return;
    }
    if (next == '(') {
        if (at(2) == '(') {
            readArithmetic(word, start, start + 3, "))");
            return;
        }
        readSubstitution(word, start + 1, inDoubleQuotes);
        return;
    }
    if (next == '{') {
        readBracedParameter(word, inDoubleQuotes);
        return;
    }
    if (next == '[') {
        readArithmetic(word, start, start + 2, "]");
        return;
    }
    auto expansion = [&](size_t end, bool understood) {
        m_pos = end;
        word.addWhole(Kind::expansion, std::string(m_text.substr(start, m_pos - start)),
                      inDoubleQuotes, understood);
    };
    size_t cursor = start + 1;
    // Flags before a name: $=x, $~x, $^x, $#x, $+x.
    bool flagged = false;
    while (cursor < m_text.size() &&
           std::string_view("=~^#+").find(m_text[cursor]) != std::string::npos &&
           cursor + 1 < m_text.size() &&
           (isNameStart(m_text[cursor + 1]) ||
            std::string_view("=~^#+").find(m_text[cursor + 1]) != std::string::npos)) {
        ++cursor;
        flagged = true;
    }
    if (cursor < m_text.size() && isNameStart(m_text[cursor])) {
        size_t end = cursor;
        while (end < m_text.size() && isNameCharacter(m_text[end]))
            ++end;
        if (flagged) {
            expansion(end, false);
            return;
        }
        // A subscript or a modifier makes it more than a plain parameter.
        if (end < m_text.size() && m_text[end] == '[') {
            const auto close = scanBalanced(end, '[', ']');
            expansion(close ? *close + 1 : end, false);
            return;
        }
        if (end < m_text.size() && m_text[end] == ':') {
            expansion(end, false);
            return;
        }
        m_pos = end;
        word.addPart(
            {Kind::parameter, std::string(m_text.substr(cursor, end - cursor)), inDoubleQuotes},
            true);
        word.raw += m_text.substr(start, end - start);
        return;
    }
    if (flagged) {
        expansion(cursor, false);
        return;
    }
    if (cursor < m_text.size() &&
        (isDigit(m_text[cursor]) ||
         std::string_view("?$!-*@_#0").find(m_text[cursor]) != std::string::npos)) {
        expansion(cursor + 1, false);
        return;
    }
    literalDollar();
}

// Reads `...`, whose text is read again as commands once its escapes are undone.
void Parser::readBackquoted(RawWord &word, bool inDoubleQuotes)
{
    const size_t start = m_pos;
    std::string inner;
    size_t i = m_pos + 1;
    bool closed = false;
    for (; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c == '\\' && i + 1 < m_text.size()) {
            const char d = m_text[i + 1];
            if (d == '`' || d == '\\' || d == '$' || (inDoubleQuotes && d == '"')) {
                inner.push_back(d);
                ++i;
                continue;
            }
            if (d == '\n') {
                ++i;
                continue;
            }
            inner.push_back(c);
            continue;
        }
        if (c == '`') {
            closed = true;
            break;
        }
        inner.push_back(c);
    }
    m_pos = closed ? i + 1 : m_text.size();
    if (!closed)
        incomplete();
    m_tree.substitutes = true;
    parseNested(inner);
    word.addWhole(Kind::substitution, std::string(m_text.substr(start, m_pos - start)),
                  inDoubleQuotes, false);
}

// Reads commands from a text of their own (a backquoted substitution).
void Parser::parseNested(std::string_view text)
{
    // The nested text must outlive the parse: its words copy what they keep.
    Parser inner(text, m_tree, m_depth + 1, m_substitution + 1, false, m_braceWords);
    if (!inner.parseCommands(Until::end))
        incomplete();
}

void Parser::readAnsiQuoted(RawWord &word)
{
    const size_t start = m_pos;
    m_pos += 2;
    std::string value;
    bool understood = true;
    bool closed = false;
    while (!atEnd()) {
        const char c = at();
        if (c == '\'') {
            ++m_pos;
            closed = true;
            break;
        }
        if (c != '\\') {
            value.push_back(c);
            ++m_pos;
            continue;
        }
        const char e = at(1);
        m_pos += 2;
        if (const auto *escape = std::find_if(std::begin(kAnsiEscapes), std::end(kAnsiEscapes),
                                              [&](const auto &pair) { return pair.first == e; });
            escape != std::end(kAnsiEscapes)) {
            value.push_back(escape->second);
            continue;
        }
        switch (e) {
        case 'x':
        case 'u':
        case 'U': {
            const int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
            uint32_t code = 0;
            int read = 0;
            while (read < digits && hexDigitValue(at()) >= 0) {
                code = code * 16 + static_cast<uint32_t>(hexDigitValue(at()));
                ++m_pos;
                ++read;
            }
            if (read == 0) {
                understood = false; // zsh keeps "\x" as written
                value += '\\';
                value.push_back(e);
            } else if (e == 'x') {
                value.push_back(static_cast<char>(code));
            } else {
                // A surrogate or a value past U+10FFFF: zsh refuses the first and writes bytes
                // no UTF-8 reader takes for the second, so the word is not vouched for.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    understood = false;
                appendUTF8(value, code);
            }
            if (code == 0 && read > 0)
                understood = false; // a NUL ends the word for a program
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            uint32_t code = static_cast<uint32_t>(e - '0');
            for (int read = 1; read < 3 && at() >= '0' && at() <= '7'; ++read) {
                code = code * 8 + static_cast<uint32_t>(at() - '0');
                ++m_pos;
            }
            value.push_back(static_cast<char>(code & 0xFF));
            if ((code & 0xFF) == 0)
                understood = false;
            break;
        }
        case '\\':
        case '\'':
        case '"':
        case '?':
            value.push_back(e);
            break;
        case '\0':
            m_pos = m_text.size();
            break;
        default:
            // Other escapes ("\c", "\q", a line break) stand for the character itself in zsh,
            // or for something the reader does not vouch for.
            if (e != '\n')
                understood = understood && std::string_view("cqz").find(e) == std::string::npos;
            value.push_back(e);
            break;
        }
    }
    if (!closed)
        incomplete();
    word.addLiteral(value, understood);
    word.raw += m_text.substr(start, m_pos - start);
}

// The words `raw` makes: brace expansion (in argument words), then each word's parts.
std::vector<Word> Parser::words(const RawWord &raw, Mode mode)
{
    const bool braces = std::any_of(raw.atoms.begin(), raw.atoms.end(), [](const WordAtom &atom) {
        return atom.type == WordAtom::Type::plain && atom.c == '{';
    });
    if (mode == Mode::argument && braces) {
        const size_t limit = std::min(kMaxBraceWords, kMaxBraceWordsInAll - m_braceWords);
        if (const auto expanded = expandBraces(raw.atoms, limit)) {
            if (expanded->size() > 1)
                m_braceWords += expanded->size();
            std::vector<Word> out;
            for (const auto &atoms : *expanded)
                out.push_back(word(atoms, raw, mode, expanded->size() > 1));
            return out;
        }
        // Too many words to make: one word that may stand for any.
        auto unknown = word(raw.atoms, raw, mode, true);
        unknown.literal = false;
        unknown.understood = false;
        unknown.known.clear();
        return {unknown};
    }
    return {word(raw.atoms, raw, mode, false)};
}

Word Parser::word(const Atoms &atoms, const RawWord &raw, Mode mode, bool fromBraces) const
{
    Word word;
    word.raw = raw.raw;
    word.begin = raw.begin;
    word.end = raw.end;
    word.fromBraces = fromBraces;
    word.understood = !fromBraces;
    bool knownSoFar = true;
    auto addText = [&](Kind kind, std::string_view text) {
        if (!word.parts.empty() && word.parts.back().kind == kind && kind != Kind::tilde)
            word.parts.back().text += text;
        else
            word.parts.push_back({kind, std::string(text), false});
        word.value += text;
        if (knownSoFar)
            word.known += text;
    };
    auto expanded = [&](WordPart part) {
        word.value += part.kind == Kind::parameter ? "$" + part.text : part.text;
        word.parts.push_back(std::move(part));
        word.literal = false;
        knownSoFar = false;
    };
    // A "[" opens a bracket expression only when a plain "]" follows it.
    size_t lastBracket = std::string::npos;
    for (size_t k = 0; k < atoms.size(); ++k) {
        if (atoms[k].type == WordAtom::Type::plain && atoms[k].c == ']')
            lastBracket = k;
    }
    auto bracketCloses = [&](size_t from) {
        return lastBracket != std::string::npos && lastBracket > from;
    };
    bool inBracket = false;
    // Where the word starts for a tilde or "=": empty quotes before it vanish first ("''~" is
    // the home folder).
    size_t start = 0;
    while (start < atoms.size() && atoms[start].type == WordAtom::Type::literal &&
           raw.text(atoms[start]).empty())
        ++start;
    // A tilde where zsh expands one: the start of a word, or in an assignment's value the start
    // and after each ":".
    auto tildeAt = [&](size_t i) {
        if (atoms[i].type != WordAtom::Type::plain || atoms[i].c != '~')
            return false;
        if (mode == Mode::redirectionTarget || mode == Mode::argument || mode == Mode::conditional)
            return i == start;
        if (mode == Mode::assignment)
            return i == start ||
                   (i > 0 && atoms[i - 1].type == WordAtom::Type::plain && atoms[i - 1].c == ':');
        return false;
    };
    for (size_t i = 0; i < atoms.size(); ++i) {
        const auto &atom = atoms[i];
        if (!atom.understood)
            word.understood = false;
        if (atom.type == WordAtom::Type::literal) {
            word.quoted = true;
            addText(Kind::quotedText, raw.text(atom));
            continue;
        }
        if (atom.type == WordAtom::Type::part) {
            if (raw.part(atom).kind == Kind::substitution)
                word.understood = false;
            expanded(raw.part(atom));
            continue;
        }
        const char c = atom.c;
        if (tildeAt(i)) {
            // What follows up to a "/" (quoted or not) is a user, "+", "-" or a number of the
            // directory stack; an expansion ends it too ("~$x" is the home folder and x).
            std::string user;
            std::string rest; // the part of a quoted atom after its "/"
            bool quotedUser = false;
            size_t k = i + 1;
            for (; k < atoms.size(); ++k) {
                const auto &next = atoms[k];
                if (next.type == WordAtom::Type::part)
                    break;
                if (next.type == WordAtom::Type::plain) {
                    if (next.c == '/' || (mode == Mode::assignment && next.c == ':'))
                        break;
                    user.push_back(next.c);
                    continue;
                }
                quotedUser = true;
                const auto &text = raw.text(next);
                const auto slash = text.find('/');
                user += text.substr(0, slash);
                if (slash != std::string::npos) {
                    rest = text.substr(slash);
                    ++k;
                    break;
                }
            }
            if (!user.empty() || quotedUser)
                word.understood = false;
            // A tilde expands to a folder: never an option.
            if (knownSoFar)
                word.known += "~";
            word.parts.push_back({Kind::tilde, user, false});
            word.value += "~" + user;
            word.literal = false;
            knownSoFar = false;
            if (!rest.empty()) {
                word.quoted = true;
                addText(Kind::quotedText, rest);
            }
            i = k - 1;
            continue;
        }
        // "=" and more at the start names a program's path (EQUALS): "=ls", "==", "=\x".
        if (i == start && c == '=' && mode == Mode::argument && atoms.size() > i + 1) {
            std::string name;
            for (size_t k = i + 1; k < atoms.size(); ++k) {
                const auto &next = atoms[k];
                name += next.type == WordAtom::Type::plain     ? std::string(1, next.c)
                        : next.type == WordAtom::Type::literal ? raw.text(next)
                                                               : raw.part(next).text;
            }
            word.understood = false;
            expanded({Kind::equals, "=" + name, false});
            break;
        }
        const bool closesBracket = c == ']' && inBracket;
        if (c == '[' && bracketCloses(i))
            inBracket = true;
        else if (closesBracket)
            inBracket = false;
        const bool glob = c == '*' || c == '?' || (c == '[' && inBracket) || closesBracket;
        const bool group = c == '(' || c == ')' || c == '|' || c == '<' || c == '>';
        if ((glob || group) && mode != Mode::assignment) {
            if (group)
                word.understood = false;
            // The glob character stays in the value as written; the word is known no further.
            word.literal = false;
            knownSoFar = false;
            addText(Kind::text, std::string_view(&c, 1));
            continue;
        }
        if (c == '{' || c == '}')
            word.understood = false;
        // A "[" that no "]" closes is a plain character: kept apart from the live globs.
        if (c == '[' || c == ']') {
            addText(Kind::quotedText, std::string_view(&c, 1));
            continue;
        }
        addText(Kind::text, std::string_view(&c, 1));
    }
    return word;
}

} // namespace

bool Redirection::writes() const
{
    switch (op) {
    case Op::output:
    case Op::append:
    case Op::readWrite:
    case Op::outputAndError:
    case Op::appendOutputAndError:
        return true;
    default:
        return false;
    }
}

bool Redirection::truncates() const
{
    return op == Op::output || op == Op::outputAndError || (op == Op::readWrite && fd > 0);
}

bool Redirection::feedsInput() const
{
    return op == Op::input || op == Op::hereDocument || op == Op::hereString ||
           (op == Op::readWrite && fd <= 0) || (op == Op::duplicateInput && fd <= 0);
}

CommandTree read(std::string_view text)
{
    CommandTree tree;
    size_t braceWords = 0;
    Parser parser(text, tree, 0, 0, true, braceWords);
    if (!parser.parseCommands(Until::end))
        tree.complete = false;
    return tree;
}

} // namespace ondrix::ShellSyntax
