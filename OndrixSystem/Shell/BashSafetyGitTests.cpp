/*
 * Checks how the classifier's verdict on a git command depends on the repository the command runs
 * in. The tests build small repositories in a temporary folder, pass the classifier a command
 * line, a data folder and a start folder, and compare the verdict with the expected risk. The
 * tests start git themselves only to write an index entry for a submodule; the commands under
 * judgement are just passed as text. Repositories grow from a baseline configuration under which
 * git status counts as read-only, so an added setting, hook, include, submodule or variable
 * accounts for a different verdict.
 */
#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSafetyCases.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace ondrix {

namespace {

using namespace test::risk;

// Rows append their own sections to this text, so it must end with a newline and hold nothing that
// changes a verdict by itself. A second [core] section after it is fine, since git merges sections
// of the same name.
const std::string kCleanConfig = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n"
                                 "\tbare = false\n\tlogallrefupdates = true\n";

// A repository folder whose .git/config holds `config`.
std::filesystem::path makeRepository(const std::filesystem::path &folder, const std::string &config)
{
    // git accepts a .git folder as a repository only if it finds objects, refs and a HEAD there.
    // Without them it would pass the folder over and search further up, and the configuration
    // would not count. Missing parents are made too, so the folder itself need not exist yet.
    std::filesystem::create_directories(folder / ".git/objects");
    std::filesystem::create_directories(folder / ".git/refs");
    test::writeFile(folder / ".git/HEAD", "ref: refs/heads/main\n");
    test::writeFile(folder / ".git/config", config);
    return folder;
}

TEST(BashSafetyGit, ReadsOnlyInARepositoryThatNamesNoProgram)
{
    test::TempDir dir;
    // Has a remote and a branch besides the core settings, so that "git remote show origin" names
    // a configured remote with an https address. The rows with other remotes are judged against
    // that.
    const std::string clean = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n"
                              "\tbare = false\n\tlogallrefupdates = true\n"
                              "[remote \"origin\"]\n\turl = https://example.com/r.git\n"
                              "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
                              "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
    const auto plain = makeRepository(dir / "plain", clean);
    // Used further down: src as the target of a relative cd, and src/deep as a start folder from
    // which the repository must be found two levels up.
    std::filesystem::create_directories(plain / "src/deep");
    struct GitCase
    {
        // Also the name of the repository made for the row, so it must be unique, except for
        // "plain", which stands for the shared repository above. A "plain" row's config is not
        // written anywhere and stays empty.
        std::string folder;
        std::string config; // appended to the clean one
        const char *command;
        ToolRisk risk;
    };
    // A setting need not be known to name a program to cost the read-only verdict: the made-up
    // [whatever] section does so too, while the colour settings do not. Section and key names are
    // matched without regard to case, as in git.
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
        // Compares the enum values themselves; gtest prints them by name through PrintTo.
        EXPECT_EQ(BashSafety::classify(c.command, kDataFolder, folder), c.risk)
            << c.command << " in " << c.folder;
    }
    // Include files are read too, wherever they are named from.
    test::writeFile(dir / "included", "[core]\n\tfsmonitor = ./x.sh\n");
    // git resolves a relative include path from the folder of the configuration file that names
    // it. From including/.git/config, ../../included therefore leads to the file written just
    // above, beside the repository.
    const auto including =
        makeRepository(dir / "including", clean + "[include]\n\tpath = ../../included\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, including), S);
    // The condition does not hold for this repository, so git would skip the include. The expected
    // verdict is still a side effect: an include counts whether or not its condition is met.
    const auto conditional = makeRepository(
        dir / "conditional", clean + "[includeIf \"gitdir:/nowhere/\"]\n\tpath = ../../included\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, conditional), S);
    // A worktree's .git file leads to its repository; a folder deeper in finds it as git does.
    const auto worktree = dir / "worktree";
    std::filesystem::create_directories(worktree);
    // Points at the repository made by the fsmonitor row, so this must come after the loop over
    // the cases.
    test::writeFile(worktree / ".git", "gitdir: " + (dir / "fsmonitor/.git").string() + "\n");
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, worktree), S);
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, plain / "src/deep"), R);
    // fsmonitor/src is not created. The search must still climb from the missing folder to the
    // repository above it.
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, dir / "fsmonitor/src"), S);
    // The command's own moves: a cd may fail, so the start folder still counts, unless the
    // command runs only when the cd succeeded.
    EXPECT_EQ(BashSafety::classify("cd " + (dir / "fsmonitor").string() + " && git status",
                                   kDataFolder, plain),
              S);
    EXPECT_EQ(BashSafety::classify("cd " + plain.string() + "; git status", kDataFolder,
                                   dir / "fsmonitor"),
              S);
    // The same folders as in the check before, with && in place of the semicolon: if the cd fails,
    // git does not run at all, so the start folder's fsmonitor no longer matters.
    EXPECT_EQ(BashSafety::classify("cd " + plain.string() + " && git status", kDataFolder,
                                   dir / "fsmonitor"),
              R);
    // The leading ./ keeps cdpath out of the lookup, so the folder reached is certain.
    EXPECT_EQ(BashSafety::classify("cd ./src && git status", kDataFolder, plain), R);
    // A relative name is looked up in cdpath first, which an earlier command may have set.
    EXPECT_EQ(BashSafety::classify("cd src && git status", kDataFolder, plain), S);
    // The value of X is unknown, so git may run in any repository, even though the start folder
    // alone would give read-only.
    EXPECT_EQ(BashSafety::classify("cd $X && git status", kDataFolder, plain), S);
    // No folder known: nothing to read.
    EXPECT_EQ(BashSafety::classify("git status", kDataFolder, std::nullopt), S);
    // Outside any repository git reads nothing of a repository's.
    std::filesystem::create_directories(dir / "none");
    EXPECT_EQ(BashSafety::classify("ls", kDataFolder, dir / "none"), R);
}

// git runs what a repository names beyond its configuration: its hooks, the repository a
// folder that is no repository leaves it to find above, the files its includes name, and the
// repositories of its submodules.
TEST(BashSafetyGit, ReadsOnlyWhereNothingGitFindsNamesAProgram)
{
    test::TempDir dir;
    // Resolves links in the temporary path first, so that home, the data folder and the
    // repositories are all spelled the same way.
    const auto root = std::filesystem::weakly_canonical(dir.path());
    const auto home = root / "home";
    std::filesystem::create_directories(home);
    const BashSafety::DataFolder data{home / ".local/share/Ondrix", home, home / ".local/share"};
    const std::string monitor = "[core]\n\tfsmonitor = ./x.sh\n";
    // The file must exist before its mode can be set. The mode is replaced, not extended, which
    // leaves read, write and execute for the owner alone.
    const auto executable = [](const std::filesystem::path &file) {
        test::writeFile(file, "#!/bin/sh\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    };
    test::writeFile(root / "clean-include", "[color]\n\tui = auto\n");
    test::writeFile(root / "monitor-include", monitor);
    // The file that ~/inc names when ~ is this test's home.
    test::writeFile(home / "inc", monitor);
    struct GitCase
    {
        const char *name;
        // A function rather than a configuration string, because hooks, nested repositories and
        // submodule stores need more files than .git/config.
        std::function<void(const std::filesystem::path &)> make; // makes the repository
        const char *folder; // where the command runs, in the repository
        const char *command;
        ToolRisk risk;
    };
    const auto repository = [&](const std::string &config) {
        // Must capture by value: config refers to a string that is often a temporary, gone by the
        // time the loop calls the maker. The makers in the table may capture by reference, since
        // what they use lives until the test ends.
        return [=](const std::filesystem::path &at) { makeRepository(at, kCleanConfig + config); };
    };
    const auto include = [&](const std::string &path) {
        return repository("[include]\n\tpath = " + path + "\n");
    };
    const GitCase cases[] = {
        // Hooks: any executable hook but the samples git ships.
        {"hooked",
         [&](const auto &at) {
             // git status may write a refreshed index, and writing the index triggers
             // post-index-change, so even a command that looks read-only can run this hook.
             makeRepository(at, kCleanConfig);
             executable(at / ".git/hooks/post-index-change");
         },
         ".", "git status", S},
        {"hookedDiff",
         [&](const auto &at) {
             // With --dirty, describe refreshes the index as well, so the same hook can run.
             makeRepository(at, kCleanConfig);
             executable(at / ".git/hooks/post-index-change");
         },
         ".", "git describe --dirty", S},
        {"samples",
         [&](const auto &at) {
             // git looks a hook up by its exact name, so the .sample ending keeps this one from
             // running although it is executable.
             makeRepository(at, kCleanConfig);
             executable(at / ".git/hooks/pre-commit.sample");
         },
         ".", "git status", R},
        {"notExecutable",
         [&](const auto &at) {
             makeRepository(at, kCleanConfig);
             test::writeFile(at / ".git/hooks/post-index-change", "#!/bin/sh\n");
         },
         ".", "git status", R},
        {"hooksPath", repository("[core]\n\thooksPath = elsewhere\n"), ".", "git status", S},
        // A .git that is no repository is passed over, as git passes it over.
        {"notARepository",
         [&](const auto &at) {
             // src/.git is an empty folder, so git climbs to the outer repository and its
             // fsmonitor setting applies.
             makeRepository(at, kCleanConfig + monitor);
             std::filesystem::create_directories(at / "src/.git");
         },
         "src", "git status", S},
        {"innerRepository",
         [&](const auto &at) {
             // The counterpart: src is a real repository, the search stops there, and the outer
             // fsmonitor setting is not used.
             makeRepository(at, kCleanConfig + monitor);
             makeRepository(at / "src", kCleanConfig);
         },
         "src", "git status", R},
        // Include paths as git expands them; one that cannot be read may name anything.
        {"includeOfHome", include("~/inc"), ".", "git status", S},
        {"includeOfUser", include("~no-such-user-of-ondrix/inc"), ".", "git status", S},
        {"includeOfPrefix", include("%(prefix)/no-such-folder/inc"), ".", "git status", S},
        {"includeMissing", include("../../no-such-include"), ".", "git status", S},
        {"includeMonitor", include("../../monitor-include"), ".", "git status", S},
        {"includeClean", include("../../clean-include"), ".", "git status", R},
        // A submodule's own repository, found by .gitmodules or by the index.
        {"submodule",
         [&](const auto &at) {
             makeRepository(at, kCleanConfig);
             test::writeFile(at / ".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n");
             makeRepository(at / "sub", kCleanConfig + monitor);
         },
         ".", "git status", S},
        {"submoduleClean",
         [&](const auto &at) {
             makeRepository(at, kCleanConfig);
             test::writeFile(at / ".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n");
             makeRepository(at / "sub", kCleanConfig);
         },
         ".", "git status", R},
        {"submoduleModules",
         [&](const auto &at) {
             makeRepository(at, kCleanConfig);
             test::writeFile(at / ".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n");
             // makeRepository adds its own .git, so the store lies in .git/modules/sub-store/.git.
             // The gitdir line below is relative to sub and leads to that folder.
             makeRepository(at / ".git/modules/sub-store", kCleanConfig + monitor);
             test::writeFile(at / "sub/.git", "gitdir: ../.git/modules/sub-store/.git\n");
         },
         ".", "git status", S},
    };
    for (const auto &c : cases) {
        // Row names become entries of root, so they must differ from each other and from home and
        // the include files.
        const auto at = root / c.name;
        c.make(at);
        EXPECT_EQ(toString(BashSafety::classify(c.command, data, at / c.folder)), toString(c.risk))
            << c.command << " in " << c.name;
    }
}

// A submodule the index records without a .gitmodules entry is still one git descends into.
TEST(BashSafetyGit, ReadsTheSubmodulesTheIndexRecords)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    // Only the first element spells out the tuple type; the bare braces of the second take it from
    // there.
    for (const auto &[name, config, risk] : {std::tuple<const char *, std::string, ToolRisk>{
                                                 "monitored", "[core]\n\tfsmonitor = ./x.sh\n", S},
                                             {"clean", "", R}}) {
        const auto at = makeRepository(root / name, kCleanConfig);
        makeRepository(at / "sub", kCleanConfig + config);
        // The index is a binary file, so git itself writes the entry. The commit named need not
        // exist, because a submodule entry refers to a commit of another repository. No
        // .gitmodules is made, which leaves the index as the only record of sub.
        const auto added =
            test::runProgram({"git", "-C", at.string(), "update-index", "--add", "--cacheinfo",
                              "160000,0123456789abcdef0123456789abcdef01234567,sub"});
        // Stops the test if the entry was not written: the "clean" row would otherwise pass
        // without any submodule recorded.
        ASSERT_EQ(added.status, 0);
        EXPECT_EQ(BashSafety::classify("git status", kDataFolder, at), risk) << name;
    }
}

// Variables assigned for git stand for the global options they set.
TEST(BashSafetyGit, AssignmentsForGitCountAsItsGlobalOptions)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    const auto clean = makeRepository(root / "clean", kCleanConfig);
    const auto monitored =
        makeRepository(root / "monitored", kCleanConfig + "[core]\n\tfsmonitor = ./x.sh\n");
    const std::string elsewhere = (monitored / ".git").string();
    struct GitCase
    {
        // A std::string, since some rows splice in a path known only at run time.
        std::string command;
        ToolRisk risk;
    };
    // Forms that set the same thing should agree: GIT_DIR with --git-dir, and the GIT_CONFIG
    // variables with -c. Plain "git push" is a side effect, but becomes irreversible once the
    // remote's address is given either way.
    const GitCase cases[] = {
        {"git status", R},
        {"LANG=C git status", R},
        {"GIT_DIR=" + elsewhere + " git status", S},
        {"git --git-dir=" + elsewhere + " status", S},
        {"GIT_WORK_TREE=/tmp git status", S},
        {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0=./x git status", I},
        {"GIT_CONFIG_PARAMETERS=\"'core.fsmonitor'='./x'\" git status", I},
        {"GIT_CONFIG_GLOBAL=/tmp/g git status", I},
        {"git push", S},
        {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=remote.origin.url GIT_CONFIG_VALUE_0=/tmp/x git push",
         I},
        {"git -c remote.origin.url=/tmp/x push", I},
        {"git stash", S},
        {"GIT_WORK_TREE=~ git checkout -- .", I},
        {"env GIT_WORK_TREE=~ git checkout -- .", I},
        {"GIT_INDEX_FILE=/tmp/i git checkout -- .", I},
    };
    // Each command starts in the baseline repository, where plain "git status" is read-only, so a
    // higher risk comes from the command line and not from the folder.
    for (const auto &c : cases)
        EXPECT_EQ(BashSafety::classify(c.command, kDataFolder, clean), c.risk) << c.command;
}

} // namespace
} // namespace ondrix
