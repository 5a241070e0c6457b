#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSafetyCases.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace ondrix {

namespace {

using namespace test::risk;

TEST(BashSafetyReading, FetchersReadOnlyByTheirHarmlessForms)
{
    expectRisks({
        // Abbreviations of long options are never known: getopt takes any unique start.
        {"curl -s --dump ~/.zshrc https://x", I}, // --dump-header writes over the file
        {"curl --cookie-j F https://x", S},
        {"curl --trace-a F https://x", S},
        {"curl --stde F https://x", S},
        {"curl --libc F https://x", S},
        {"curl --etag-s F https://x", S},
        {"curl --jso @/etc/hostname https://x", S},
        {"curl --url-query @notes.txt https://x", S},
        {"curl -H @/etc/hostname https://x", S},
        {"curl -b cookies.txt https://x", S}, // a file whose cookies are sent
        {"curl -w @fmt https://x", S},
        {"curl -o out.html https://x", S},
        {"curl -XPOST https://x", S},
        {"curl -s -o /dev/null -w '%{http_code}' https://x", R},
        {"curl -sSL -H 'Accept: application/json' https://x/api", R},
        {"curl --silent --location --max-time 5 https://x", R},
        {"curl -XHEAD https://x", R},
        {"wget --exe post_file=notes.txt https://x", S},
        {"wget --save-c F -qO- https://x", S},
        {"wget --append F -qO- https://x", S},
        {"wget -e robots=off -qO- https://x", S},
        {"wget --output-document=- https://x", R},
        {"wget -q --tries 2 -O - https://x", R},
        // Only http and https addresses: other schemes speak to local services or delete.
        {"curl gopher://127.0.0.1:6379/_FLUSHALL", S},
        {"curl -Q 'DELE x' ftp://127.0.0.1/", S},
        {"curl ftp://127.0.0.1/x", S},
        {"curl file:///etc/passwd", S},
        {"curl example.com", S}, // a scheme curl would guess
        {"curl \"$URL\"", S},
        {"curl --url gopher://127.0.0.1/ https://x", S},
        {"wget -qO- ftp://127.0.0.1/x", S},
        {"curl \"https://x/api?id=$ID\"", R},
        {"curl HTTPS://X/", R},
        {"http gopher://127.0.0.1/", S},
        {"http https://x name=value", S},
        {"http https://x Header:@/etc/hostname", S},
        {"http https://x q==1 Accept:text/plain", R},
        {"http --download https://x/f", S},
        {"http -v GET https://x", R},
        {"cat notes.txt | http https://x", S}, // the piped text is sent as the body
        {"cat notes.txt | http --ignore-stdin https://x", R},
        {"http https://x | head", R},
    });
}

TEST(BashSafetyReading, EveryReadingProgramKnowsOnlyItsHarmlessOptions)
{
    expectRisks({
        {"ls --hyperlink=always -la", R},
        {"ls --hyp", S},
        {"cat -n notes.txt", R},
        {"cat --number notes.txt", R},
        {"cat --num notes.txt", S},
        {"head -5 notes.txt", R},
        {"head -n 5 notes.txt", R},
        {"grep -rn pattern src", R},
        {"grep --colour=auto x f", R},
        {"grep --col x f", S},
        {"ps aux", R},
        {"ps -ef", R},
        {"ps auxe", S}, // every process's environment
        {"ps eww 1", S},
        {"readlink -f x", R},
        {"realpath --relative-to=/tmp x", R},
        {"jq '.items[] | .name' data.json", R}, // the "|" is quoted: no pipe
        {"jq --arg name value '.[$name]' data.json", R},
        {"jq -r .a data.json | sort -u", R},
        {"man -P ./x ls", S},
        {"man --pager=./x ls", S},
        {"man -Hfirefox ls", S},
        {"man -k printf", R},
        {"man 3 printf", R},
        {"lsof +m /tmp/x", S},
        {"lsof -iTCP:8080 -sTCP:LISTEN", R},
        {"lsof -n -P +D /tmp", R},
        {"diff -u a b", R},
        {"diff --unified=3 a b", R},
        {"du -sh --max-depth=1 .", R},
        {"echo -n anything --at all", R},
        {"top -b -n 1", R},
        {"cat -- $f", R},
        {"cat $f", S}, // its value may be an option of any kind
        {"unknowncmd --help", S},
    });
}

TEST(BashSafetyReading, WordsAreUnderstoodOnlyInTheirPlainForms)
{
    expectRisks({
        // Expansions that assign, wherever they stand.
        {"echo ${PATH::=/tmp/x:/usr/bin:/bin}", S},
        {"echo ${PATH:=/tmp/x}", S},
        {"echo ${PATH=/tmp/x}", S},
        {"cat ${GIT_CONFIG_COUNT::=1}", S},
        {"echo \"${X::=1}\"", S},
        {"echo $PATH", R},
        {"echo ${PATH}", R},
        {"echo \"$HOME/x\"", R},
        // A value read as a glob, flags, modifiers, subscripts, lengths, arithmetic.
        {"echo $~x", S},
        {"echo ${~x}", S},
        {"echo $=x", S},
        {"echo ${(L)name}", S},
        {"echo $x:h", S},
        {"echo $x[1]", S},
        {"echo ${#x}", S},
        {"echo $#x", S},
        {"echo $1", S},
        // Globs without qualifiers; braces, tildes of others and =program are not plain.
        {"ls *.txt", S}, // "-x.txt" would be an option
        {"ls -- *.txt", R},
        {"ls src/**/?.c", R},
        {"ls ./[ab].txt", R},
        {"ls *(.)", S},
        {"ls {a,b}", S},
        {"ls ~", R},
        {"ls ~/src", R},
        {"ls ~alice", S},
        {"ls ~+", S},
        {"ls =ls", S},
        {"ls -- $'a\\tb'", R},
        // Redirections: output to /dev/null, duplicated descriptors and input are harmless.
        {"ls 2>/dev/null", R},
        {"ls 2> /dev/null", R},
        {"wc -l < notes.txt", R},
        {"wc -l <> notes.txt", S},
    });
}

TEST(BashSafetyReading, NothingThatChangesThePersistentShellIsReadOnly)
{
    expectRisks({
        {"export LESSOPEN", S},
        {"export LANG=C; ls", S},
        {"export GIT_ALLOW_PROTOCOL=ext", S},
        {"export", S},
        {"LESSOPEN='|./x %s'", S},
        {"FOO=1", S},
        {"path=/tmp/x", S},
        {"cdpath=/tmp", S},
        {"fpath=/tmp", S},
        {"manpath=/tmp", S},
        {"PATH=/tmp/x", S},
        // In front of a reading command: only names harmless for it.
        {"FOO=1 ls -la", S},
        {"GIT_TRACE=/tmp/x git log", S},
        {"JAVA_TOOL_OPTIONS=-javaagent:x.jar ls", S},
        {"LESSOPEN='|./x %s' less f", S},
        {"GIT_PAGER=less git log", S},
        {"PAGER=./x man ls", S},
        {"LANG=${X::=1} ls", S},
        {"LANG+=x ls", S},
        {"LANG=C ls -la", R},
        {"LC_ALL=C.UTF-8 TZ=UTC date", R},
        {"COLUMNS=200 TERM=dumb ps aux", R},
        {"GIT_PAGER=cat git log", R},
        {"MANPAGER=cat man ls", R},
        {"env LANG=C ls", R},
        {"env FOO=1 ls", S},
        {"env -C /tmp git status", S},
        {"cd src && ls", R},
    });
}

TEST(BashSafetyReading, TheDataFolderAndOtherProcessesSecretsHoweverSpelled)
{
    expectRisks({
        {"cat ~/.local/share/Ondri?/secrets.json", I},
        {"cat ~/.local/share/*/secrets.json", I},
        {"cat ~/.local/*/Ondrix/settings.json", I},
        {"cat /home/*/.local/share/Ondrix/secrets.json", I},
        {"grep -r key ~/.local/share/Ond*", I},
        {"cat ~/**/secrets.json", I},
        {"cat $HOME/.local/share/[O]ndrix/memory.json", I},
        {"cat Ondri?/secrets.json", I},
        {"ls ~/.local/share/*.desktop", R},
        {"cat ~/.local/share/recently-used.xbel", R},
        {"grep KEY /proc/$PPID/environ", S},
        {"cat /proc/*/environ", S},
        {"cat /proc/self/environ", S},
        {"cat /proc/1/cmdline", S},
        {"xxd -l 64 /proc/1/mem", S},
        {"cat /proc/1/root/etc/hostname", S},
        {"ls /proc/1/cwd/", S},
        {"cat /proc/self/task/1/environ", S},
        {"cat < /proc/self/environ", S},
        {"grep --file=/proc/1/environ notes.txt", S},
        {"grep -f/proc/self/environ notes.txt", S},
        {"grep -r KEY /proc", S},
        {"cat /proc/cpuinfo", R},
        {"cat /proc/self/status", R},
        {"ls /proc", R},
        {"cat /proc/meminfo | head -3", R},
    });
    // From a known folder, relative words lie there.
    EXPECT_EQ(BashSafety::classify("cat Ondrix/settings.json", kDataFolder,
                                   std::filesystem::path("/home/tester/.local/share")),
              I);
    EXPECT_EQ(BashSafety::classify("cat self/environ", kDataFolder, std::filesystem::path("/proc")),
              S);
    EXPECT_EQ(BashSafety::classify("cat status", kDataFolder, std::filesystem::path("/proc/self")),
              R);
}

// A repository folder whose .git/config holds `config`.
std::filesystem::path makeRepository(const std::filesystem::path &folder, const std::string &config)
{
    std::filesystem::create_directories(folder / ".git/objects");
    std::filesystem::create_directories(folder / ".git/refs");
    test::writeFile(folder / ".git/HEAD", "ref: refs/heads/main\n");
    test::writeFile(folder / ".git/config", config);
    return folder;
}

TEST(BashSafetyReading, GitReadsOnlyInARepositoryThatNamesNoProgram)
{
    test::TempDir dir;
    const std::string clean = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n"
                              "\tbare = false\n\tlogallrefupdates = true\n"
                              "[remote \"origin\"]\n\turl = https://example.com/r.git\n"
                              "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
                              "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
    const auto plain = makeRepository(dir / "plain", clean);
    std::filesystem::create_directories(plain / "src/deep");
    struct GitCase
    {
        std::string folder;
        std::string config; // appended to the clean one
        const char *command;
        ToolRisk risk;
    };
    const GitCase cases[] = {
        {"plain", "", "git status", R},
        {"plain", "", "git log --oneline -5", R},
        {"plain", "", "git remote show origin", R},
        {"plain", "", "git remote show -n origin", R},
        {"plain", "", "git remote show 'ext::sh -c touch% m'", S},
        {"plain", "", "git remote show https://example.com/other.git", S},
        {"fsmonitor", "[core]\n\tfsmonitor = ./x.sh\n", "git status", S},
        {"pager", "[core]\n\tpager = ./x.sh\n", "git log", S},
        {"pagerOf", "[pager]\n\tlog = ./x.sh\n", "git log", S},
        {"ssh", "[core]\n\tsshCommand = ./x.sh\n", "git remote show origin", S},
        {"external", "[diff]\n\texternal = ./x.sh\n", "git diff", S},
        {"driver", "[diff \"x\"]\n\tcommand = ./x.sh\n", "git diff", S},
        {"textconv", "[diff \"x\"]\n\ttextconv = ./x.sh\n", "git diff", S},
        {"filter", "[filter \"x\"]\n\tclean = ./x.sh\n", "git status", S},
        {"hooks", "[core]\n\thooksPath = hooks\n", "git status", S},
        {"caseless", "[CORE]\n\tFSMONITOR = ./x.sh\n", "git status", S},
        {"oldForm", "[core]\n\tfsmonitor\n", "git status", S},
        {"extUrl", "[remote \"x\"]\n\turl = ext::sh -c x\n", "git status", S},
        {"unknown", "[whatever]\n\tkey = 1\n", "git status", S},
        {"colour", "[color \"diff\"]\n\tmeta = blue\n[color]\n\tui = auto\n", "git diff", R},
    };
    for (const auto &c : cases) {
        const auto folder =
            c.folder == "plain" ? plain : makeRepository(dir / c.folder, clean + c.config);
        EXPECT_EQ(BashSafety::classify(c.command, kDataFolder, folder), c.risk)
            << c.command << " in " << c.folder;
    }
    // Include files are read too, wherever they are named from.
    test::writeFile(dir / "included", "[core]\n\tfsmonitor = ./x.sh\n");
    const auto including =
        makeRepository(dir / "including", clean + "[include]\n\tpath = ../../included\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, including), S);
    const auto conditional = makeRepository(
        dir / "conditional", clean + "[includeIf \"gitdir:/nowhere/\"]\n\tpath = ../../included\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, conditional), S);
    // A worktree's .git file leads to its repository; a folder deeper in finds it as git does.
    const auto worktree = dir / "worktree";
    std::filesystem::create_directories(worktree);
    test::writeFile(worktree / ".git", "gitdir: " + (dir / "fsmonitor/.git").string() + "\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, worktree), S);
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, plain / "src/deep"), R);
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, dir / "fsmonitor/src"), S);
    // The command's own moves: a cd may fail, so the start folder still counts, unless the
    // command runs only when the cd succeeded.
    EXPECT_EQ(BashSafety::classify("cd " + (dir / "fsmonitor").string() + " && git status",
                                   kDataFolder, plain),
              S);
    EXPECT_EQ(BashSafety::classify("cd " + plain.string() + "; git status", kDataFolder,
                                   dir / "fsmonitor"),
              S);
    EXPECT_EQ(BashSafety::classify("cd " + plain.string() + " && git status", kDataFolder,
                                   dir / "fsmonitor"),
              R);
    EXPECT_EQ(BashSafety::classify("cd ./src && git status", kDataFolder, plain), R);
    // A relative name is looked up in cdpath first, which an earlier command may have set.
    EXPECT_EQ(BashSafety::classify("cd src && git status", kDataFolder, plain), S);
    EXPECT_EQ(BashSafety::classify("cd $X && git status", kDataFolder, plain), S);
    // No folder known: nothing to read.
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, std::nullopt), S);
    // Outside any repository git reads nothing of a repository's.
    std::filesystem::create_directories(dir / "none");
    EXPECT_EQ(BashSafety::classify("ls", kDataFolder, dir / "none"), R);
}

} // namespace
} // namespace ondrix
