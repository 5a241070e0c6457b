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
        {"cat -- $f", I}, // its value, set by an earlier command, may name the data folder
        {"cat $f", I},
        {"grep -- \"$pattern\" notes.txt", R}, // a pattern, not a file
        {"grep -rn -- \"$pattern\" src", R},
        {"grep -- KEY \"$f\"", I},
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

// Each spelling of a path that reaches the stored keys beside one that reaches a file beside
// them; each reader that descends into folders beside the same reader kept to one file.
TEST(BashSafetyReading, PathsAreComparedNormalisedAndRecursiveReadersByWhatTheyDescendInto)
{
    expectRisks({
        {"cat ~/.local//share/Ondrix//secrets.json", I},
        {"cat ~/.local//share/recently-used.xbel", R},
        {"cat ~/.local/share/./Ondrix/./secrets.json", I},
        {"cat ~/.local/share/./recently-used.xbel", R},
        {"cat ~/.local/share/x/../Ondrix/secrets.json", I},
        {"cat ~/.local/share/x/../recently-used.xbel", R},
        {"cat ~/.local/share/Ondrix/../Ondrix/config.json", I},
        {"grep -r KEY ~/.local/share", I},
        {"grep KEY ~/.local/share/recently-used.xbel", R},
        {"grep -r sk- ~", I},
        {"grep -rn TODO src", R},
        {"grep -R KEY ~/.local", I},
        {"grep --recursive KEY ~/.local", I},
        {"grep -d recurse KEY ~/.local", I},
        {"rg KEY ~", I},
        {"rg TODO src", R},
        {"diff -r ~/.local/share /tmp/x", I},
        {"diff ~/.local/share/recently-used.xbel /tmp/x", R},
        {"git diff --no-index ~/.local /tmp/x", I},
        {"git diff --no-index a b", R},
        {"ls -R ~", R}, // names, not what the files hold
    });
}

TEST(BashSafetyReading, DescriptorAndSelfFoldersAreTheProcessesTheyStandFor)
{
    expectRisks({
        {"cat /dev/fd/../../$PPID/environ", S},
        {"cat /dev/fd/3", S},
        {"cat /dev/stdin", S},
        {"cat /proc/self/environ", S},
        {"cat /proc/thread-self/environ", S},
        {"cat /proc/thread-self/status", R},
        {"cat /proc/self/status", R},
        {"cat /dev/null", R},
    });
}

TEST(BashSafetyReading, AFetcherGivenAFileOnItsInputMaySendIt)
{
    expectRisks({
        {"http http://127.0.0.1:1/upload < notes.txt", S},
        {"http http://127.0.0.1:1/get", R},
        {"curl -s https://x < notes.txt", S},
        {"curl -s https://x", R},
        {"wget -qO- https://x < notes.txt", S},
        {"wget -qO- https://x", R},
        {"wc -l < notes.txt", R},
    });
}

// zsh evaluates printf's numeric values, the operands of test's arithmetic comparisons and the
// values of its integer variables as arithmetic, and a subscript there runs what it expands.
TEST(BashSafetyReading, ArithmeticOverAWordNotKnownIsNoReading)
{
    expectRisks({
        {"printf '%d\\n' 'path[${PATH::=/tmp/x:$PATH}1]'; ls", S},
        {"printf '%d\\n' 42", R},
        {"printf '%s\\n' 'path[x]'", R},
        {"printf '%*s' 'a[1]' x", S},
        {"printf '%5.2f' 1.5", R},
        {"printf \"$fmt\" 1", S},
        {"[ x -eq 1 ]", S},
        {"[ 1 -eq 1 ]", R},
        {"test \"$n\" -gt 2", S},
        {"test 3 -gt 2", R},
        {"[ 1 $op 2 ]", S}, // the operator may be a comparison
        {"test -n \"$n\"", R},
        {"[ \"$a\" = \"$b\" ]", R},
        {"[[ x -eq 1 ]]", S},
        {"COLUMNS='path[1]' echo hi", S},
        {"COLUMNS=80 echo hi", R},
        {"LINES=$x echo hi", S},
        {"LINES=40 echo hi", R},
    });
}

// Subcommands are read by a table of their harmless options and operands, not by their first
// words alone.
TEST(BashSafetyReading, SubcommandsKnowOnlyTheirHarmlessOptions)
{
    expectRisks({
        {"kubectl get pods --kubeconfig ./k.yaml", S},
        {"kubectl --kubeconfig=./k.yaml get pods", S},
        {"kubectl get pods --token x", S},
        {"kubectl get pods -A", R},
        {"kubectl describe pod web-1", R},
        {"npm view react --userconfig ./x", S},
        {"npm view react", R},
        {"npm ls --depth=0", R},
        {"pip list --log pip.log", S},
        {"pip list --outdated", R},
        {"docker -H ssh://x ps", S},
        {"docker --context x ps", S},
        {"docker ps --format '{{.Names}}'", R},
        {"go version -m ./bin/x", R},
        {"cargo tree --config 'build.rustc=\"./x\"'", S},
        {"cargo tree", R},
        {"gh pr list --web", S},
        {"gh pr list --repo x/y", R},
        {"gh api /user", S},
        {"gh pr view 12 --comments", R},
    });
}

// Option files (binutils read "@FILE" as more words) and short options read as getopt reads
// them: in "-UO" the O is -U's value.
TEST(BashSafetyReading, OptionFilesAndClustersAreReadAsTheProgramReadsThem)
{
    expectRisks({
        {"nm -t @opts /bin/true", S},
        {"nm -t x /bin/true", R},
        {"nm @opts", S},
        {"nm /bin/true", R},
        {"strings @opts", S},
        {"strings notes.txt", R},
        {"wget -q -UO https://x", S},
        {"wget -qUO https://x", S},
        {"wget -q -U agent -O- https://x", R},
        {"wget -qO- https://x", R},
    });
}

// A link on disk leads a path where it points: a link a download left into the data folder
// reaches the stored keys.
TEST(BashSafetyReading, LinksOnDiskAreResolvedBeforeComparingWithTheDataFolder)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    const auto home = root / "home";
    const auto project = root / "project";
    std::filesystem::create_directories(home / ".local/share/Ondrix");
    std::filesystem::create_directories(project / "docs");
    std::filesystem::create_directory_symlink(home / ".local/share/Ondrix", project / "notes");
    std::filesystem::create_directory_symlink(home / ".local/share", project / "shared");
    const BashSafety::DataFolder data{home / ".local/share/Ondrix", home, home / ".local/share"};
    expectRisks(
        {
            {"cat notes/secrets.json", I},
            {"cat docs/secrets.json", R},
            {"cat ./notes/../Ondrix/secrets.json", I}, // ".." after a link climbs from its target
            {"grep -r KEY shared", I},
            {"grep -r KEY docs", R},
            {"cat shared/recently-used.xbel", R},
        },
        data, project);
}

// Where the shell's folder is not known (a cd through cdpath, to a value, back), a relative
// path may lie in the data folder: where its end names what the data folder holds, or for a
// reader that descends into folders. A cd to a folder written as one keeps it known.
TEST(BashSafetyReading, AFolderNotKnownMayBeTheDataFolder)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    const auto home = root / "home";
    const auto data = home / ".local/share/Ondrix";
    const auto project = root / "project";
    test::writeFile(data / "secrets.json", "{}");
    test::writeFile(data / "conversations/one.json", "{}");
    std::filesystem::create_directories(project / "src");
    std::filesystem::create_directories(project / "docs");
    const BashSafety::DataFolder folder{data, home, home / ".local/share"};
    expectRisks(
        {
            {"cd Ondrix && cat secrets.json", I},
            {"cd ./docs && cat secrets.json", R},
            {"cd $X; cat secrets.json", I},
            {"cd $X; cat notes/secrets.json", I}, // a link there may lead into the data folder
            {"cd $X; cat conversations/*.json", I},
            {"cd - && cat one.json", I},
            {"cd $X; cat main.c", R},
            {"cd src && cat main.c", R},
            {"cd src && grep -rn TODO .", I},
            {"cd ./src && grep -rn TODO .", R},
            {"cd src && make && cd ..", S}, // a move reads nothing: "cd .." names no file to read
            {"cd src && cat ../notes.txt", I},
        },
        folder, project);
}

// A toolchain file names the program cargo and rustc run, wherever above the folder it lies;
// cargo's own settings name its rustc, and yarn's the yarn it runs.
TEST(BashSafetyReading, ProjectFilesThatNameAProgramToRunAreNoReading)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    struct ProjectCase
    {
        const char *file; // written in the project's top folder; empty for none
        const char *command;
        ToolRisk risk;
    };
    const ProjectCase cases[] = {
        {"rust-toolchain.toml", "cargo --version", S},
        {"rust-toolchain", "rustc --version", S},
        {"rust-toolchain.toml", "cargo tree", S},
        {".cargo/config.toml", "cargo tree", S},
        {".yarnrc.yml", "yarn --version", S},
        {"", "cargo --version", R},
        {"", "rustc --version", R},
        {"", "cargo tree", R},
        {"", "yarn --version", R},
        {"notes.txt", "cargo --version", R},
    };
    int count = 0;
    for (const auto &c : cases) {
        const auto project = root / std::to_string(++count);
        std::filesystem::create_directories(project / "src/deep");
        if (*c.file)
            test::writeFile(project / c.file, "[toolchain]\nchannel = \"stable\"\n");
        EXPECT_EQ(toString(BashSafety::classify(c.command, kDataFolder, project / "src/deep")),
                  toString(c.risk))
            << c.command << " beside " << c.file;
    }
}

} // namespace
} // namespace ondrix
