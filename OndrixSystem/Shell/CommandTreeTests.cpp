#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Shell/CommandTree.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ondrix {
namespace {

using ShellSyntax::CommandTree;
using ShellSyntax::SimpleCommand;
using ShellSyntax::Word;
using ShellSyntax::WordPart;

// The words of a command as text, for failure messages.
std::string shown(const std::vector<std::string> &words)
{
    std::string text = "[";
    for (const auto &word : words) {
        text += (text.size() > 1 ? ", \"" : "\"");
        for (const char c : word) {
            if (c == '\n')
                text += "\\n";
            else if (c == '\t')
                text += "\\t";
            else
                text.push_back(c);
        }
        text += "\"";
    }
    return text + "]";
}

// The value a word has once its tildes are expanded with `home`; nothing when it holds
// anything else that zsh expands from its state (parameters, substitutions, other tildes).
std::optional<std::string> expected(const Word &word, const std::string &home)
{
    std::string value;
    for (const auto &part : word.parts) {
        switch (part.kind) {
        case WordPart::Kind::text:
        case WordPart::Kind::quotedText:
            value += part.text;
            break;
        case WordPart::Kind::tilde:
            if (!part.text.empty())
                return std::nullopt;
            value += home;
            break;
        default:
            return std::nullopt;
        }
    }
    return value;
}

// Whether the written word may be handed to zsh to print: nothing in it can run a command.
bool safeToPrint(const std::string &written)
{
    for (const std::string_view risky : {"$(", "`", "<(", ">(", "=(", "$[", "${"}) {
        if (written.find(risky) != std::string::npos)
            return false;
    }
    return true;
}

// One command's reading as the tree gives it, and what zsh says of the same.
struct Comparison
{
    std::string command;
    CommandTree tree;
    // The tree's tokens, and zsh's ${(Z+C+)...} of the text.
    std::vector<std::string> zshTokens;
    // For each simple command compared: the tree's words and zsh's print of their source.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> words;
    std::vector<std::string> problems;
};

// Reads every command with the tree and with zsh (one zsh for all of them, started with -f, no
// program it could run on its PATH, globbing off, HOME a folder of the test's own), and
// compares: the tokens zsh's lexer makes of the text, and for every simple command whose words
// hold nothing but text, quotes, escapes, braces and the home folder's tilde, the words zsh's
// print gives for their source. zsh reads the source words only: it runs no command of them.
std::vector<Comparison> compareWithZsh(const std::vector<std::string> &commands)
{
    test::TempDir dir;
    const std::string home = (dir / "home").string();
    std::vector<Comparison> comparisons;
    std::string script = "setopt noglob\n";
    for (size_t i = 0; i < commands.size(); ++i) {
        Comparison comparison;
        comparison.command = commands[i];
        comparison.tree = ShellSyntax::read(commands[i]);
        const auto file = dir / ("command" + std::to_string(i));
        test::writeFile(file, commands[i]);
        script += "IFS= read -rd '' c < '" + file.string() + "'\n";
        script += "print -rN -- @@T" + std::to_string(i) + " \"${(@Z+C+)c}\"\n";
        const auto &tree = comparison.tree;
        for (size_t j = 0; j < tree.commands.size(); ++j) {
            const auto &simple = tree.commands[j];
            if (simple.inSubstitution || simple.kind != SimpleCommand::Kind::plain)
                continue;
            std::vector<std::string> values;
            std::string sources;
            size_t lastBegin = std::string::npos;
            size_t lastEnd = 0;
            bool comparable = !simple.words.empty();
            for (const auto &word : simple.words) {
                const auto value = expected(word, home);
                if (!value || word.end > commands[i].size()) {
                    comparable = false;
                    break;
                }
                values.push_back(*value);
                if (word.begin == lastBegin)
                    continue; // another word of the same braces
                const std::string source = commands[i].substr(word.begin, word.end - word.begin);
                if (!safeToPrint(source)) {
                    comparable = false;
                    break;
                }
                // Two words of the tree with nothing between them would be one word to zsh.
                if (lastBegin != std::string::npos && word.begin <= lastEnd)
                    comparison.problems.push_back("no blank between words at " +
                                                  std::to_string(word.begin));
                sources += " " + source;
                lastBegin = word.begin;
                lastEnd = word.end;
            }
            if (!comparable)
                continue;
            // Through eval, so that a source zsh cannot parse fails alone.
            const std::string line = "print -rN -- @@W" + std::to_string(i) + "." +
                                     std::to_string(comparison.words.size()) + sources;
            std::string quoted;
            for (const char c : line)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            script += "eval '" + quoted + "'\n";
            comparison.words.push_back({values, {}});
        }
        comparisons.push_back(std::move(comparison));
    }
    test::writeFile(dir / "script.zsh", script);
    std::filesystem::create_directories(home);
    SpawnRequest request;
    request.path = "/bin/zsh";
    request.arguments = {"-f", (dir / "script.zsh").string()};
    request.environment = {{"HOME=" + home, "PATH=" + (dir / "nothing").string(), "LANG=C.UTF-8"}};
    request.workingDirectory = dir.path();
    request.discardErrors = true;
    const auto run = runChild(request, 60, std::nullopt);
    EXPECT_TRUE(run.status) << "zsh did not finish";

    // The fields of the output, each a marker ("@@T3", "@@W3.1") or a word of the last one.
    std::vector<std::string> *into = nullptr;
    std::string field;
    for (const char c : run.bytes) {
        if (c != '\0') {
            field.push_back(c);
            continue;
        }
        if (field.starts_with("@@T")) {
            into = &comparisons.at(std::stoul(field.substr(3))).zshTokens;
        } else if (field.starts_with("@@W")) {
            const auto dot = field.find('.');
            auto &comparison = comparisons.at(std::stoul(field.substr(3, dot - 3)));
            into = &comparison.words.at(std::stoul(field.substr(dot + 1))).second;
        } else if (into) {
            into->push_back(field);
        }
        field.clear();
    }
    return comparisons;
}

// Whether the tree reads the command as zsh does; the differences otherwise.
void expectReadAsZshReads(const std::vector<Comparison> &comparisons)
{
    for (const auto &c : comparisons) {
        // A here-document's lines are no tokens to zsh's ${(z)}.
        const bool hereDocument =
            c.command.find("<<") != std::string::npos && c.command.find("<<<") == std::string::npos;
        if (!hereDocument) {
            EXPECT_EQ(shown(c.tree.tokens), shown(c.zshTokens)) << "tokens of: " << c.command;
        }
        for (const auto &[tree, zsh] : c.words)
            EXPECT_EQ(shown(tree), shown(zsh)) << "words of: " << c.command;
        for (const auto &problem : c.problems)
            ADD_FAILURE() << problem << " in: " << c.command;
    }
}

TEST(CommandTree, ReadsHostileAndEverydayCommandsAsZshDoes)
{
    const std::vector<std::string> commands = {
        // Everyday commands.
        "ls -la",
        "cd src && ls | wc -l",
        "git status --short; git log --oneline -5",
        "grep -rn 'def main(self):' app.py",
        "jq '.items[] | .name' data.json",
        "find . -name '*.o' -exec rm {} +",
        "echo \"hello $USER\" > /dev/null 2>&1",
        "FOO=1 BAR=\"two words\" make -j4 all",
        "cat <<EOF\nhello\nEOF\nls",
        "for f in a b c; do echo $f; done",
        "if [[ -f x ]]; then cat x; else echo none; fi",
        "while read -r line; do echo \"$line\"; done < notes.txt",
        "(cd build && make) || echo failed",
        "{ ls; pwd; } > listing.txt",
        "x=(a b c) y=2",
        "sort -k2,2 -t, file | uniq -c | sort -rn | head",
        "tar -czf out.tgz --exclude='*.o' src/",
        "curl -sSL -H 'Accept: application/json' https://x/api | jq .",
        "npm run build && npm test",
        "python3 -m venv .venv && . .venv/bin/activate",
        // Continuations, quoting, escapes and ANSI-C quoting.
        "rm -rf \\\n~",
        "cat ~/.local/share/Ond\\\nrix/secrets.json",
        "nice\\\n rm a \\\nb",
        "echo a\\ b c\\;d e\\|f \\#g h#i",
        "echo 'a\\\nb' \"c\\\nd\" $'e\\\nf'",
        "echo $'\\x41\\101\\u00e9\\t|' $'it\\'s' \"q\\\"uote\" 'single''joined'",
        "printf '%s\\n' $\"locale\" \"$\" '$HOME' \"\\$HOME\"",
        "po''weroff; 'poweroff'; /sbin/poweroff; \\poweroff",
        "echo \"\" '' x\"\"y",
        // Braces, tildes and globs.
        "nice {rm,-rf,~}",
        "command {rm,-rf,~}; exec {rm,-rf,~}; time {rm,-rf,~}; noglob {rm,-rf,~}",
        "echo {a,b}{c,d} x{,y} {1..3} {01..10..3} {z..w} {a} {} {,} {a,{b,c}}",
        "echo {a,b\\,c} {a\\,b} \"{a,b}\"c '{x,y}'",
        "rm -rf {~,/tmp/x}/Documents /{home,tmp}/tester",
        "echo ~ ~/x ~+ ~- ~alice \\~ '~' x~ {~,/y}/z",
        "A=~/a:~/b:x~ B=~ env",
        "ls *.txt ./[ab].c src/**/?.h",
        "echo *(.) a(b c) (x|y) <1-3> x<y",
        "{ls}; {echo,hi}",
        "{ echo a b}",
        // Separators, redirections and compound commands.
        "a|b||c&&d;e&f&!g&|h|&i",
        "cat < in > out 2>> err 3<> both &> all >| over >! over2 <<< here",
        "echo x 2>&1 >&2 1>&- <&0 >&file",
        "echo a>b c<d 2>e",
        "f() { echo in; }; f",
        "function g { echo in; }",
        "[[ $a -eq 1 && -n \"$b\" ]] || (( c > 2 ))",
        "case $x in a) echo a;; b|c) echo bc;; esac",
        "repeat 3 echo x",
        "for x (a b) echo $x",
        "for x (a #b\nc) echo $x",
        "if true { echo yes } else { echo no }",
        "! grep -q x file",
        "echo a # a comment\necho b",
        "echo $(ls -la) `date` \"$(pwd)/x\" $((1 + 2)) ${x:-default}",
        "cat <(ls) >(wc) =(date)",
        "echo ${PATH::=/tmp/x} ${(e):-\\$\\(touch\\ x\\)} $=cmd $~x $#x $x[1] $1 $?",
        "local arr=(one two) x=3",
        "export LESSOPEN='|./x %s'; unset LESSOPEN",
    };
    expectReadAsZshReads(compareWithZsh(commands));
}

TEST(CommandTree, FindsEverySimpleCommandInsideSubstitutionsAndCompoundCommands)
{
    const auto tree = ShellSyntax::read(
        "echo $(rm -rf a; touch b) `mv c d` \"$(shred e)\"; if x; then y; fi | while z; do "
        "w; done; cat <<EOF\n$(unlink f)\nEOF\ncase q in (r) s;; esac; [[ $(t) ]]; f() { u; }");
    std::vector<std::string> programs;
    for (const auto &command : tree.commands) {
        if (command.kind == SimpleCommand::Kind::plain && !command.words.empty())
            programs.push_back(command.words.front().value);
    }
    std::sort(programs.begin(), programs.end());
    EXPECT_EQ(shown(programs), shown({"cat", "echo", "mv", "rm", "s", "shred", "t", "touch", "u",
                                      "unlink", "w", "x", "y", "z"}));
    EXPECT_TRUE(tree.complete);
    EXPECT_TRUE(tree.substitutes);
}

TEST(CommandTree, SaysWhatItCouldNotReadAndKeepsWhatItReadBefore)
{
    for (const char *text : {"echo \"unclosed", "echo 'unclosed", "echo $(ls", "echo x \\",
                             "echo `ls", "echo ${x", "echo $((1+2)"}) {
        const auto tree = ShellSyntax::read(text);
        EXPECT_FALSE(tree.complete) << text;
        // The command itself comes after those of its substitutions.
        ASSERT_FALSE(tree.commands.empty()) << text;
        EXPECT_EQ(tree.commands.back().words.front().value, "echo") << text;
    }
    // Deep nesting stops at the bound instead of exhausting the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "$(";
    EXPECT_FALSE(ShellSyntax::read("echo " + deep).complete);
    EXPECT_FALSE(
        ShellSyntax::read("echo " + std::string(100000, '{') + "a,b" + std::string(100000, '}'))
            .commands.empty());
    // A brace expansion past the bound is one word that may stand for any, in one word and in
    // all of them.
    const auto many = ShellSyntax::read("echo {a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}{q,r}");
    ASSERT_EQ(many.commands.front().words.size(), 2u);
    EXPECT_FALSE(many.commands.front().words.back().literal);
    std::string braces = "echo";
    for (int i = 0; i < 200; ++i)
        braces += " {a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}";
    const auto all = ShellSyntax::read(braces);
    EXPECT_LE(all.commands.front().words.size(), 5000u);
    EXPECT_FALSE(all.commands.front().words.back().literal);
}

// An ANSI-C escape of a surrogate or of a value past U+10FFFF makes no character: zsh refuses the
// first and writes bytes no UTF-8 reader takes for the second, so such a word is not vouched for.
TEST(CommandTree, VouchesOnlyForTheCharactersAnsiEscapesMake)
{
    struct Case
    {
        const char *text;
        const char *value;
        bool understood;
    };
    const Case cases[] = {
        {"echo $'\\u00e9'", "\xc3\xa9", true},   {"echo $'\\U0010FFFF'", "\xf4\x8f\xbf\xbf", true},
        {"echo $'\\uD800'", nullptr, false},     {"echo $'\\U00110000'", nullptr, false},
        {"echo $'\\U7FFFFFFF'", nullptr, false},
    };
    for (const auto &c : cases) {
        const auto tree = ShellSyntax::read(c.text);
        ASSERT_EQ(tree.commands.size(), 1u) << c.text;
        ASSERT_EQ(tree.commands.front().words.size(), 2u) << c.text;
        const auto &word = tree.commands.front().words.back();
        EXPECT_EQ(word.understood, c.understood) << c.text;
        if (c.value) {
            EXPECT_EQ(word.value, c.value) << c.text;
        }
    }
}

// Random commands from a small grammar of what the classifier must read exactly: words of
// letters, options, quotes of every kind, escapes, continuations, braces, tildes and globs,
// joined by separators and redirections into lists, groups, subshells and loops.
class RandomCommands
{
public:
    explicit RandomCommands(unsigned seed) : m_random(seed) {}

    std::string command()
    {
        std::string text = list(0);
        if (pick(6) == 0)
            text += "\n" + list(0);
        return text;
    }

private:
    std::mt19937 m_random;

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    template <typename T> const T &oneOf(const std::vector<T> &choices)
    {
        return choices[pick(choices.size())];
    }

    std::string atom()
    {
        static const std::vector<std::string> atoms = {
            "a",           "rm",
            "x",           "-rf",
            "--opt",       "-",
            "/tmp",        "file.txt",
            "..",          ".",
            "=",           ":",
            ",",           "'quoted text'",
            "'a;b|c'",     "\"dq\"",
            "\"a b\"",     "\"\\$x\\\"\"",
            "$'\\x41\\n'", "$'\\''",
            "$'\\t'",      "\\;",
            "\\ ",         "\\|",
            "\\{",         "\\}",
            "\\'",         "\\\"",
            "\\\n",        "''",
            "\"\"",        "*",
            "?",           "[ab]",
            "{a,b}",       "{1..3}",
            "{x,y,z}",     "{,q}",
            "{}",          "{a}",
            "#",           "x#y",
            "%",           "@",
            "+",           "^",
            "!",           "$HOME",
            "${HOME}",     "\"$HOME/x\"",
            "$x",
        };
        return oneOf(atoms);
    }

    std::string word()
    {
        std::string text;
        const size_t parts = 1 + pick(3);
        for (size_t i = 0; i < parts; ++i)
            text += atom();
        // A word may not start a comment or a continuation alone, nor close a group.
        if (text.starts_with('#') || text.starts_with("\\\n") || text == "!" ||
            text.starts_with('}'))
            text = "w" + text;
        if (pick(8) == 0)
            text = (pick(2) == 0 ? "~" : "~/") + text;
        return text;
    }

    std::string simple()
    {
        std::string text;
        if (pick(5) == 0)
            text += "V" + std::to_string(pick(3)) + "=" + word() + " ";
        text += oneOf<std::string>({"echo", "rm", "ls", "cat", "nice", "env", "x"});
        const size_t words = pick(5);
        for (size_t i = 0; i < words; ++i) {
            text += oneOf<std::string>({" ", "  ", "\t", " \\\n "});
            text += word();
        }
        if (pick(5) == 0)
            text += oneOf<std::string>({" > out", " 2>&1", " < in", " >> log", " &> all",
                                        " 2>/dev/null", " <<< " + word()});
        return text;
    }

    std::string list(int depth)
    {
        std::string text = item(depth);
        const size_t more = pick(3);
        for (size_t i = 0; i < more; ++i) {
            // A comment runs to the line's end.
            text += oneOf<std::string>(
                {"; ", " && ", " || ", " | ", "\n", " & ", ";", " # note x;y 'a\n", "\t#{}\n"});
            text += item(depth);
        }
        return text;
    }

    std::string item(int depth)
    {
        if (depth >= 2)
            return simple();
        switch (pick(11)) {
        case 0:
            return "{ " + list(depth + 1) + "; }";
        case 1:
            // "((" would open arithmetic.
            return "( " + list(depth + 1) + ")";
        case 2:
            return "if " + simple() + "; then " + list(depth + 1) + "; fi";
        case 3:
            return "for v in " + word() + " " + word() + "; do " + list(depth + 1) + "; done";
        case 4:
            return "! " + simple();
        case 5:
            return "[[ " + word() + " == " + word() + " ]]";
        case 6:
            return "f() { " + list(depth + 1) + "; }";
        case 7:
            return "A=(" + word() + " " + word() + ") " + simple();
        default:
            return simple();
        }
    }
};

TEST(CommandTree, ReadsRandomCommandsAsZshDoes)
{
    // Seeded, so a failure names a command that fails again.
    const char *seedText = std::getenv("ONDRIX_FUZZ_SEED");
    RandomCommands random(seedText ? static_cast<unsigned>(std::stoul(seedText)) : 20240611);
    const char *countText = std::getenv("ONDRIX_FUZZ_COUNT");
    std::vector<std::string> commands;
    for (int i = 0; i < (countText ? std::stoi(countText) : 600); ++i)
        commands.push_back(random.command());
    expectReadAsZshReads(compareWithZsh(commands));
}

} // namespace
} // namespace ondrix
