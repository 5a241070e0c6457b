/*
 * Checks FileAccessPolicy against a real folder tree and against plain text. The fixture builds a
 * temporary home, workspace, extra root, outside folder and data folder; a test then adds links or
 * other roots and compares what resolve returns or throws. Refusals are compared by their full
 * message, so the wording here and in the policy must change together. HOME points into the tree
 * because tilde expansion reads it, while the last two tests need no tree and set HOME themselves.
 */
#include "OndrixSystem/Editor/EditorError.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>

using namespace ondrix;
namespace fs = std::filesystem;

namespace {

const char *kCredentialMessage = "Ondrix doesn't read or write credential folders.";

// The roots come already joined with ", ", the workspace first and then the extra roots, because
// the policy lists them in that order.
std::string outsideMessage(const std::string &pathText, const std::string &roots)
{
    return pathText + " is outside the folders Ondrix may edit (" + roots +
           "). Ask the user to add the folder in Ondrix Settings → General → Computer control & "
           "coding, or work in the workspace.";
}

// The error message of resolve(), or nullopt when it succeeds.
std::optional<std::string> refusal(const FileAccessPolicy &policy, const std::string &path)
{
    // Only an EditorError becomes a message. An exception of an unrelated type leaves this helper
    // and fails the calling test.
    try {
        policy.resolve(path);
        return std::nullopt;
    } catch (const EditorError &error) {
        return error.message();
    }
}

// A home folder holding the workspace, the data folder and ~/.ssh, an extra root and a folder
// outside every root, all below one temporary folder with HOME pointed at it.
class FileAccessPolicyTest : public ::testing::Test
{
protected:
    // The temporary folder may itself be reached through a link. Since resolve returns link-free
    // paths, the expected paths have to start from the canonical form or the comparisons would
    // fail.
    FileAccessPolicyTest()
        : root(fs::canonical(temp.path())), home(root / "home"), workspace(home / "ws"),
          extra(root / "extra"), outside(root / "outside"), data(home / ".local/share/Ondrix"),
          homeVariable("HOME", home.c_str())
    {
        test::writeFile(workspace / "src/main.c", "int main;\n");
        test::writeFile(extra / "notes.txt", "notes\n");
        test::writeFile(outside / "secret.txt", "secret\n");
        test::writeFile(home / ".ssh/id_ed25519", "key\n");
        test::writeFile(data / "secrets.json", "{}\n");
    }

    // The home folder is not a root here, so ~/.ssh and the data folder count as outside. Tests
    // that need the credential check build a policy with home as an extra root.
    FileAccessPolicy policy() const { return FileAccessPolicy(workspace, {extra}, data); }

    // Members are initialized in declaration order: temp must exist before root is taken from it,
    // and home before homeVariable reads it.
    test::TempDir temp;
    fs::path root, home, workspace, extra, outside, data;
    test::ScopedEnv homeVariable;
};

} // namespace

TEST_F(FileAccessPolicyTest, ResolvesPathsInsideTheRoots)
{
    fs::create_directory_symlink(extra, workspace / "to-extra");
    struct Case
    {
        std::string path;
        fs::path expected;
    };
    // Text that can't be decoded is used as written: "100%.txt" holds a malformed escape, and
    // "%FF" decodes to a byte that isn't UTF-8. An unknown user's "~name" likewise stays an
    // ordinary name below the workspace.
    const Case cases[] = {
        {".", workspace},
        {"  src/main.c\n", workspace / "src/main.c"},
        {"src/./../src/main.c", workspace / "src/main.c"},
        {"new/deeper/file.txt", workspace / "new/deeper/file.txt"},
        {"my%20file.txt", workspace / "my file.txt"},
        {"100%.txt", workspace / "100%.txt"},
        {"bad%zzescape", workspace / "bad%zzescape"},
        {"%FF.txt", workspace / "%FF.txt"},
        {"~/ws/src/main.c", workspace / "src/main.c"},
        {(extra / "notes.txt").string(), extra / "notes.txt"},
        {"to-extra/notes.txt", extra / "notes.txt"},
        {"to-extra/new/file.txt", extra / "new/file.txt"},
        {"~nosuch-user-ondrix/x", workspace / "~nosuch-user-ondrix/x"},
    };
    const auto checked = policy();
    for (const auto &c : cases) {
        // Catching inside the loop reports a refusal under its own path and lets the remaining
        // cases run.
        try {
            EXPECT_EQ(checked.resolve(c.path), c.expected) << c.path;
        } catch (const std::exception &error) {
            ADD_FAILURE() << c.path << ": " << error.what();
        }
    }
}

TEST_F(FileAccessPolicyTest, RefusesPathsOutsideTheRootsNamingEveryRoot)
{
    fs::create_directory_symlink(outside, workspace / "out");
    // A dangling link is judged by where it points, or a create through it would land there.
    fs::create_symlink(outside / "planted.txt", workspace / "dangling.txt");
    const std::string roots = workspace.string() + ", " + extra.string();
    // The workspace is root/home/ws, so two ".." reach root, plain or percent-encoded.
    // "out/new.txt" doesn't exist, yet its link is followed first. The explicit length 21 keeps
    // the NUL in the last case; without it the string would end after "a" and resolve inside the
    // workspace.
    const std::string cases[] = {
        "../../outside/secret.txt",
        "%2e%2e/%2e%2e/outside/secret.txt",
        "out/secret.txt",
        "out/new.txt",
        "dangling.txt",
        (outside / "secret.txt").string(),
        "/",
        "~",
        std::string("a\0/../../../outside/x", 21),
    };
    const auto checked = policy();
    for (const auto &path : cases)
        EXPECT_EQ(refusal(checked, path), outsideMessage(path, roots)) << path;
}

TEST_F(FileAccessPolicyTest, BlankPathIsMissing)
{
    for (const char *path : {"", "   ", " \n\t "})
        EXPECT_EQ(refusal(policy(), path), "Missing path.");
}

TEST_F(FileAccessPolicyTest, RefusesCredentialFoldersOnlyInsideTheRoots)
{
    // Containment comes first: with the home folder outside the roots the path is just outside.
    EXPECT_EQ(refusal(policy(), "~/.ssh/id_ed25519"),
              outsideMessage("~/.ssh/id_ed25519", workspace.string() + ", " + extra.string()));

    // With home as a root, containment passes and the component check decides. It refuses a
    // blocked name at any depth, as in ~/ws/.docker, whether or not the file exists.
    const FileAccessPolicy homeIsRoot(workspace, {home}, data);
    for (const char *path :
         {"~/.ssh/id_ed25519", "~/.ssh", "~/.aws/credentials", "~/.netrc",
          "~/ws/.docker/config.json", "~/Library/Keychains/login.db", "~/.gnupg/new-key"})
        EXPECT_EQ(refusal(homeIsRoot, path), kCredentialMessage) << path;
    // Components are compared whole, so ".sshx" doesn't match ".ssh".
    EXPECT_EQ(refusal(homeIsRoot, "~/.sshx/config"), std::nullopt);
}

TEST_F(FileAccessPolicyTest, RefusesTheDataFolderEvenInsideARoot)
{
    fs::create_directory_symlink(data, workspace / "data-link");
    const FileAccessPolicy homeIsRoot(workspace, {home}, data);
    for (const char *path : {"~/.local/share/Ondrix", "~/.local/share/Ondrix/secrets.json",
                             "~/.local/share/Ondrix/backups/new.txt", "data-link/secrets.json"})
        EXPECT_EQ(refusal(homeIsRoot, path), kCredentialMessage) << path;
    // The containment prefix ends in a slash, so a sibling whose name merely begins with "Ondrix"
    // isn't taken for the data folder.
    EXPECT_EQ(refusal(homeIsRoot, "~/.local/share/Ondrix2/x"), std::nullopt);
}

TEST_F(FileAccessPolicyTest, RootReachedThroughALinkContainsBothSpellings)
{
    const fs::path link = root / "ws-link";
    fs::create_directory_symlink(workspace, link);
    const FileAccessPolicy throughLink(link, {}, data);
    // The constructor resolves the link, and resolve does the same to each path, so both spellings
    // meet in the target's name.
    EXPECT_EQ(throughLink.workspace, workspace);
    EXPECT_EQ(throughLink.roots(), std::vector<fs::path>{workspace});
    EXPECT_EQ(throughLink.resolve((link / "src/main.c").string()), workspace / "src/main.c");
    EXPECT_EQ(throughLink.resolve((workspace / "src/main.c").string()), workspace / "src/main.c");
    EXPECT_EQ(throughLink.resolve("src/new.c"), workspace / "src/new.c");
}

TEST_F(FileAccessPolicyTest, RootsNeedNotExist)
{
    // Components from the first missing one on are kept as written, in roots and paths alike, so
    // the two still compare equal.
    const FileAccessPolicy future(root / "later/ws", {root / "later/extra"}, data);
    EXPECT_EQ(future.resolve("a.txt"), root / "later/ws/a.txt");
    EXPECT_EQ(future.resolve((root / "later/extra/b.txt").string()), root / "later/extra/b.txt");
}

TEST_F(FileAccessPolicyTest, LoopingLinksAreNeverAllowed)
{
    // Each link leads back to the other, so the lookup passes the limit of 40 links and throws
    // instead of returning a path.
    fs::create_symlink("loop-b", workspace / "loop-a");
    fs::create_symlink("loop-a", workspace / "loop-b");
    EXPECT_THROW(policy().resolve("loop-a/file.txt"), FileSystemError);
}

TEST_F(FileAccessPolicyTest, ShellSyntaxInAPathRunsNothing)
{
    const fs::path marker = root / "pwned";
    const std::string touch = "touch " + marker.string();
    const auto checked = policy();
    const std::vector<std::string> paths{"$(" + touch + ")",
                                         "~/$(" + touch + ")",
                                         "~$(" + touch + ")",
                                         "`" + touch + "`",
                                         "~`" + touch + "`/x",
                                         "$HOME/x",
                                         "*"};
    for (const auto &path : paths) {
        // Refusal and a path inside the workspace are both fine: "~/$(" lands in the home folder
        // and is refused, while "*" is just a file name. What counts is that the marker never
        // appears.
        try {
            const auto resolved = checked.resolve(path);
            EXPECT_EQ(resolved.string().rfind(workspace.string() + "/", 0), 0u) << path;
        } catch (const EditorError &) {
        }
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(checked.resolve("$HOME/x"), workspace / "$HOME/x");
}

TEST(FileAccessPolicyTilde, ExpandsOnlyALeadingTilde)
{
    test::ScopedEnv home("HOME", "/home/someone/");
    struct Case
    {
        const char *path;
        const char *expected;
    };
    // The trailing slash of HOME is dropped before joining, so "~/a/b" gets no double slash; "~/"
    // keeps the slash it was written with. "~root" ignores HOME and expects the password database
    // to name /root.
    const Case cases[] = {
        {"~", "/home/someone"},
        {"~/", "/home/someone/"},
        {"~/a/b", "/home/someone/a/b"},
        {"a/~/b", "a/~/b"},
        {"~nosuch-user-ondrix/a", "~nosuch-user-ondrix/a"},
        {"~root/a", "/root/a"},
        {"/abs", "/abs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAccessPolicy::expandingTilde(c.path), c.expected) << c.path;
}

TEST(FileAccessPolicyTilde, ASettingsFolderIsNeverTakenFromTheWorkingFolder)
{
    test::ScopedEnv home("HOME", "/home/someone");
    struct Case
    {
        const char *path;
        const char *expected;
    };
    // Relative folders are only joined to the home folder. "." and ".." stay in the text here and
    // are removed later, when a policy is built from it.
    const Case cases[] = {
        {"projects", "/home/someone/projects"},
        {"a/../b", "/home/someone/a/../b"},
        {"./here", "/home/someone/./here"},
        {"~/OndrixProjects", "/home/someone/OndrixProjects"},
        {"/srv/work", "/srv/work"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAccessPolicy::settingFolder(c.path), c.expected) << c.path;
}
