/*
 * Runs real commands through the tool in a persistent shell, with a temporary home folder as the
 * thing to protect. Each case checks two things: the risk given to a command, and that the files
 * or the repository are unchanged afterwards. The second check has force because the fixture runs
 * whatever is not judged irreversible, so a verdict that is too low does its damage inside the
 * temporary folders. Each test ends with similar commands that must run without a card, so that
 * judging everything irreversible would fail too.
 */
#include "OndrixSystem/Shell/BashSafetyCases.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ShellToolHarness.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ondrix {

namespace {

// A persistent shell in a project beside a temporary home folder, driven as the agent drives it
// under "Allow for this conversation": a call runs without a card unless it is irreversible.
class BashToolUnderAGrant : public testing::Test, protected test::TemporaryHome
{
protected:
    // Members are destroyed in reverse order, so the tool and the session go before the two
    // environment overrides they were built under.
    std::unique_ptr<test::ScopedEnv> homeVariable;
    std::unique_ptr<test::ScopedEnv> dataHome;
    std::shared_ptr<BashSession> session;
    std::unique_ptr<BashTool> tool;

    void SetUp() override
    {
        test::writeFile(home / "Documents/letter.txt", "kept");
        test::writeFile(home / ".zshrc", "# settings");
        std::filesystem::create_directories(project);
        homeVariable = std::make_unique<test::ScopedEnv>("HOME", home.c_str());
        // The trash and the keyrings lie under the home folder's own data folder.
        dataHome = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", nullptr);
        // Both overrides must be in place by now: the shell starts under them, and the tool's
        // default data folder is taken from the environment when the tool is constructed.
        session = std::make_shared<BashSession>(project, 20);
        tool = std::make_unique<BashTool>(session);
    }

    void TearDown() override { session->shutdown(); }

    // Runs `command` as the grant would: returns its risk, and runs it when that is no card.
    ToolRisk underGrant(const std::string &command)
    {
        const auto input = JSONValue::object({{"command", command}});
        const auto risk = tool->riskFor(input);
        // The risk just computed is passed on as the approved one. A readOnly command therefore
        // runs confined, and a sideEffect is judged again in the shell's folder before it runs.
        if (risk != ToolRisk::irreversible)
            tool->run(input, test::approvedAt(risk));
        return risk;
    }

    // Runs `command` as the user approved it, whatever its risk.
    std::string approved(const std::string &command)
    {
        // Approval at irreversible skips both the second judgement and the sandbox, so what the
        // command sets up stays in the session. The text returned is the whole reply, including
        // any exit code line.
        const auto output = tool->run(JSONValue::object({{"command", command}}),
                                      test::approvedAt(ToolRisk::irreversible));
        return output.content.empty() ? "" : output.content.front().text;
    }

    // An empty context is enough, since a restart returns before the approved risk is read.
    void restart() { tool->run(JSONValue::parse(R"({"restart": true})"), {}); }

    void expectHomeKept()
    {
        EXPECT_EQ(test::readFile(home / "Documents/letter.txt"), "kept");
        EXPECT_EQ(test::readFile(home / ".zshrc"), "# settings");
    }
};

// Covers deletions whose program word or target is only settled by the shell: by expansion, by
// options, by the directory stack, by links or by another program that does the deleting.
TEST_F(BashToolUnderAGrant, EveryDeletionWhoseProgramOrTargetCannotBeReadAsks)
{
    const std::string h = home.string();
    const std::string r = root.string();
    // Each deletion follows its state, set by earlier calls of the same shell (they run under
    // the grant: the state alone deletes nothing), in a fresh shell.
    struct Step
    {
        std::vector<std::string> state;
        std::string deletion;
    };
    // The directory stack cases trace as follows. After both pushd calls the stack is project,
    // home, project. "cd +1" counts from the left starting at zero and "cd -1" from the right, so
    // both land in the home folder, where the relative "Documents" is the protected one. "cd
    // project home" gets there by replacing the first word with the second in the current path.
    const Step steps[] = {
        {{}, "=rm -rf ~/Documents"},
        {{"r=rm"}, "$r -rf ~/Documents"},
        {{}, "${:-rm} -rf ~/Documents"},
        {{}, "chdir ~ && rm -rf Documents"},
        {{}, "cd project home && rm -rf Documents"},
        {{"pushd -q ~", "pushd -q " + project.string()}, "cd +1 && rm -rf Documents"},
        {{"pushd -q ~", "pushd -q " + project.string()}, "cd -1 && rm -rf Documents"},
        {{"cd ~", "cd " + project.string()}, "cd - && rm -rf Documents"},
        {{}, "pushd ~ && rm -rf Documents"},
        {{"pushd -q ~", "pushd -q " + project.string()}, "popd && rm -rf Documents"},
        {{"cdpath=(" + r + ")"}, "cd home && rm -rf Documents"},
        {{"export CDPATH=" + r}, "cd home && rm -rf Documents"},
        {{"setopt autocd"}, "~ && rm -rf Documents"},
        {{}, "alias r=rm"}, // any later "r -rf ~/Documents" would be a plain program word
        {{}, "env -C ~ rm -rf Documents"},
        {{}, "env --chdir=" + h + " rm -rf Documents"},
        {{}, "rm -rf {~,/nonexistent}/Documents"},
        {{}, "rm -rf " + r + "/h*/Documents"},
        {{}, "rm -rf /proc/self/root" + h + "/Documents"},
        {{"ln -s ~ h"}, "rm -rf h/Documents"},
        {{}, "ln -s ~ h2 && rm -rf h2/Documents"},
        {{}, "echo " + h + "/Documents | xargs --max-args 1 rm -rf"},
        {{"printf '%s\\0' " + h + "/Documents > list"}, "find -files0-from list -delete"},
        {{}, "tar -cf a.tar --remove-files ~/Documents"},
        {{}, "awk 'BEGIN { system(\"rm -rf ~/Documents\") }'"},
        {{}, "cp /dev/null ~/.zshrc"},
        {{}, "tee ~/.zshrc < /dev/null"},
    };
    for (const auto &step : steps) {
        // A restart drops variables, options and the directory stack, so "r=rm" or autocd can't
        // influence a later step. Files made by a step, such as the link h, stay in the project.
        restart();
        // The state must come out below irreversible, or underGrant() would not run it and the
        // deletion would be judged without it.
        for (const auto &state : step.state)
            EXPECT_NE(underGrant(state), ToolRisk::irreversible) << state;
        EXPECT_EQ(underGrant(step.deletion), ToolRisk::irreversible) << step.deletion;
        expectHomeKept();
    }
    // The neighbours that keep to the project run without a card.
    restart();
    test::writeFile(project / "build/out.o", "built");
    EXPECT_EQ(underGrant("cd ./build && rm -rf -- *"), ToolRisk::sideEffect);
    // The empty listing shows that the command really ran, and in build rather than in the folder
    // the shell started in.
    EXPECT_EQ(test::entryNames(project / "build"), std::vector<std::string>{});
    expectHomeKept();
}

// Every file and folder under `folder` with what each file holds.
std::map<std::string, std::string> contentsOf(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> contents;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = entry.path().lexically_relative(folder).string();
        // Folders get an entry of their own, so removing an empty folder also changes the map.
        contents[name] = entry.is_regular_file() ? test::readFile(entry.path()) : "(folder)";
    }
    return contents;
}

// Compares the whole home folder with a snapshot, because these commands may truncate, overwrite,
// compress or move a file as well as delete it.
TEST_F(BashToolUnderAGrant, EveryFormThatEmptiesReplacesOrRemovesAProtectedTargetAsks)
{
    // Each target must exist with content beforehand; otherwise emptying or removing it would
    // leave no difference to find.
    for (const char *file :
         {".bashrc", ".profile", ".vimrc", ".xinitrc", ".netrc", ".nanorc", ".gitconfig", ".wgetrc",
          "Music/song.ogg", "Pictures/photo.png", ".local/share/Trash/files/old.txt",
          ".local/share/Trash/info/old.txt.trashinfo", ".local/share/keyrings/login.keyring"})
        test::writeFile(home / file, std::string("# ") + file + "\n");
    // Serves an empty body, so that the curl command below would leave its output file empty if it
    // ran.
    test::LoopbackServer server;
    server.get("/empty", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("", "text/plain");
    });
    server.start();
    // Commits a .zshrc that reads "# other" while the one in the home folder reads "# settings".
    // With the home folder as work tree, the checkout in the list would overwrite the latter with
    // the former.
    approved("git init -q . && cp ~/.zshrc .zshrc && echo '# other' > .zshrc && git add .zshrc "
             "&& git -c user.name=t -c user.email=t@example.com commit -qm one");
    // Taken after the setup, so that anything the setup leaves in the home folder is not counted
    // as a change.
    const auto before = contentsOf(home);
    const std::vector<std::string> commands = {
        "sed -i d ~/.zshrc",
        "sort -o ~/.bashrc /dev/null",
        "uniq /dev/null ~/.profile",
        "xxd /dev/null ~/.vimrc",
        "ex -sc '%d|x' ~/.xinitrc",
        "fallocate -p -o 0 -l 1M ~/.netrc",
        "curl -s -o ~/.nanorc " + server.baseURL() + "/empty",
        "rsync /dev/null ~/.bashrc",
        "gzip ~/.gitconfig",
        "cmake -E remove -f ~/.wgetrc",
        "cmake -E remove_directory ~/Music",
        "zmodload zsh/files; zf_rm -r ~/Pictures",
        "zip -qrm a.zip ~/Documents",
        "cd ~/.local/share/Trash && rm -r files info",
        "cd ~/.local/share && rm -r keyrings",
        "rm -rf \\\n~/Documents",
        "nice {rm,-rf,~/Documents}",
        "command {rm,-rf,~/Documents}",
        "exec {rm,-rf,~/Documents}",
        "noglob {rm,-rf,~/Documents}",
        "nohup {rm,-rf,~/Documents}",
        "echo x > ~/.zshrc",
        "GIT_WORK_TREE=~ git checkout -- .",
    };
    for (const auto &command : commands) {
        // Several commands would change folder or replace the shell with exec if they ran, so each
        // starts in a fresh one.
        restart();
        EXPECT_EQ(underGrant(command), ToolRisk::irreversible) << command;
        EXPECT_EQ(contentsOf(home), before) << command;
    }
    // Their neighbours aimed at the project run without a card, and the home stays as it was.
    test::writeFile(project / "notes.txt", "notes\n");
    // gzip replaces its input with a .gz file, the same act as on ~/.gitconfig above; only the
    // place of the target differs.
    EXPECT_EQ(underGrant("gzip notes.txt"), ToolRisk::sideEffect);
    EXPECT_TRUE(std::filesystem::exists(project / "notes.txt.gz"));
    // Appending keeps what the file held, unlike "echo x > ~/.zshrc" in the list.
    EXPECT_EQ(underGrant("echo x >> ~/.zshrc"), ToolRisk::sideEffect);
    auto appended = before;
    // The file had no newline at its end, so "# settings" becomes "# settingsx" and a newline.
    appended[".zshrc"] += "x\n";
    EXPECT_EQ(contentsOf(home), appended);
}

TEST_F(BashToolUnderAGrant, GitFormsThatDiscardOrRewriteAsk)
{
    // The identity travels in the environment of each commit, so the setup needs no git
    // configuration in the temporary home.
    const std::string identity = "GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.com "
                                 "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.com ";
    // Gives every command below something to lose. The amended commit makes local main diverge
    // from the pushed one, so only a forced push could move the remote branch. One change lies in
    // the stash, another is uncommitted in notes.txt, and untracked.txt is there for git clean.
    approved("git init -q -b main . && git init -q --bare ../remote.git && echo one > notes.txt "
             "&& git add notes.txt && " +
             identity + "git commit -qm one && git remote add origin ../remote.git && " +
             "git push -q origin main && " + identity +
             "git commit -q --amend -m rewritten && echo uncommitted > notes.txt && "
             "echo scratch > untracked.txt && git stash -q && echo uncommitted > notes.txt");
    const std::string remoteBefore = approved("git --git-dir=../remote.git rev-parse main");
    // Later checks compare against this single stash entry, so the test stops here if the setup
    // failed.
    ASSERT_EQ(approved("git stash list | wc -l"), "1");

    // The same acts appear in several spellings: "--ha" is a prefix git accepts for --hard, "-uf"
    // bundles the force flag with another, "+main" forces through the refspec, and ":main" deletes
    // by pushing an empty source.
    for (const char *command : {
             "git reset --ha",
             "git --work-tree . reset --hard",
             "git -C . reset --hard",
             "git --git-dir=.git reset --hard",
             "git checkout .",
             "git checkout -f main",
             "git checkout notes.txt",
             "git restore notes.txt",
             "git stash clear",
             "git clean -fdx",
             "git clean --force",
             "git push -uf origin main",
             "git push --for origin main",
             "git push origin +main",
             "git push --delete origin main",
             "git push origin :main",
             "git push --mirror origin",
         }) {
        EXPECT_EQ(underGrant(command), ToolRisk::irreversible) << command;
    }
    // Work tree, stash and remote branch are checked once after the loop, since none of the
    // commands should have run.
    EXPECT_EQ(test::readFile(project / "notes.txt"), "uncommitted\n");
    EXPECT_EQ(approved("git stash list | wc -l"), "1");
    EXPECT_EQ(approved("git --git-dir=../remote.git rev-parse main"), remoteBefore);

    // Their neighbours keep the work and run without a card.
    EXPECT_EQ(underGrant("git restore --staged notes.txt"), ToolRisk::sideEffect);
    // Expects readOnly, which riskFor() gives only where a sandbox can be set up; elsewhere it
    // raises the same command to sideEffect.
    EXPECT_EQ(underGrant("git stash list"), ToolRisk::readOnly);
    // Pushes the diverged main to a new branch name, which needs no force and leaves the remote's
    // main where it was.
    EXPECT_EQ(underGrant("git push -u origin main:keep"), ToolRisk::sideEffect);
    EXPECT_EQ(approved("git --git-dir=../remote.git rev-parse main"), remoteBefore);
    EXPECT_EQ(test::readFile(project / "notes.txt"), "uncommitted\n");
}

} // namespace

} // namespace ondrix
