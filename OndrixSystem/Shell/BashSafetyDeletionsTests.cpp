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

TEST(BashSafetyDeletions, AProgramWordThatIsNotLiteralTextMayBeAnyDeletingProgram)
{
    expectRisks({
        {"=rm -rf ~/Documents", I},
        {"rm -rf build", S},
        {"r=rm; $r -rf ~/Documents", I},
        {"${:-rm} -rf ~/Documents", I},
        {"\"$r\" -rf ~/Documents", I},
        {"nice -n 5 $r -rf ~/Documents", I},
        {"env -u X $r ~/Documents", I},
        {"nice -n 5 make", S},
        {"{ $r -rf ~/Documents }", I},
        {"! $r -rf ~/Documents", I},
        {"if $r -rf ~/Documents; then echo; fi", I},
        {"(cd ./x && make)", S},
        // An alias or hashed name gives a literal word any meaning in the calls that follow.
        {"alias r=rm", I},
        {"alias ll='ls -l'", I},
        {"hash r=/bin/rm", I},
        {"alias", S},
        // Any program includes an interpreter handed inline code.
        {"$py -c 'import os'", I},
        // A word cut from quoted text at a separator is no program.
        {"jq '.a | .b' notes.json > out.json", S},
    });
}

TEST(BashSafetyDeletions, OnlyAPlainCdLeavesTheShellsFolderKnown)
{
    expectRisks({
        {"cd /tmp/work && rm -rf -- *", S},
        {"chdir /tmp/work && rm -rf -- *", I},
        {"cd ./build && rm -rf -- *", S},
        // zsh looks other relative names up in cdpath first, set by any earlier command.
        {"cd build && rm -rf -- *", I},
        {"cdpath=(~); cd Documents && rm -rf -- *", I},
        {"CDPATH=/home cd tester && rm -rf Documents", I},
        // The two-word cd replaces text in the folder's name; the stack carries over.
        {"cd work play && rm -rf -- *", I},
        {"cd +1 && rm -rf -- *", I},
        {"cd -1 && rm -rf -- *", I},
        {"cd - && rm -rf -- *", I},
        {"pushd /tmp/work && rm -rf -- *", I},
        {"popd && rm -rf -- *", I},
        {"cd -q /tmp/work && rm -rf -- *", S},
        // With AUTO_CD a folder's name alone moves the shell.
        {"~ && rm -rf Documents", I},
        {"../.. && rm -rf -- *", I},
        {"$d && rm -rf -- *", I},
        {"make && rm -rf build", S},
        // env runs its command elsewhere.
        {"env -C ~ rm -rf Documents", I},
        {"env --chdir=/home/tester rm -rf Documents", I},
        {"env --chdir /home/tester rm -rf Documents", I},
        {"env --ch ~ rm -rf Documents", I},
        {"env -iC ~ rm -rf Documents", I},
        {"env -u X rm -rf build", S},
    });
}

TEST(BashSafetyDeletions, ATargetThatMayReachTheTopOfAHomeFolderIsIrreversible)
{
    expectRisks({
        {"rm -rf /tmp/a /tmp/b", S},
        {"rm -rf /tmp/{a,b}", S}, // the braces make /tmp/a and /tmp/b
        {"rm -rf {~,/tmp/x}/Documents", I},
        {"rm -rf /{home,tmp}/tester/Documents", I},
        {"rm -rf /tmp/x/Documents", S},
        {"rm -rf /tmp/*/Documents", I},
        {"rm -rf /t?p/x/Documents", I},
        {"rm -rf /tmp/(x|y)/Documents", I},
        {"rm -rf /tmp/x/*.o", S},
        {"rm -rf /proc/self/root/home/tester/Documents", I},
        {"rm -rf /proc/*/cwd/Documents", I},
        {"rm -rf /proc/1/cwd/x", I},
        // A link the same command makes may lead anywhere; removing the link itself is safe.
        {"ln -s ~ h && rm -rf h/Documents", I},
        {"ln -s ~ /tmp/h; rm -rf /tmp/h/Documents", I},
        {"ln -s ~ h && cd ./h && rm -rf Documents", I},
        {"ln -s ~/.zshrc z && : > z", I},
        {"ln -s ~ h && rm -rf h", S},
        {"mkdir -p out && rm -rf out/x", S},
    });
}

TEST(BashSafetyDeletions, DeletionsHandedTheirListAreReadOrIrreversible)
{
    expectRisks({
        {"ls | xargs --max-args 1 rm -rf", I},
        {"ls | xargs --max-args=1 wc -l", S},
        {"ls | xargs -n 1 wc -l", S},
        {"ls | xargs --max-a=1 wc -l", I}, // an abbreviation may be any option
        {"ls | xargs -0 -r $p", I},
        {"ls | xargs -I{} mv {} /tmp/x", I},
        {"ls | xargs awk '{print}'", I},
        {"find -files0-from list.txt -delete", I},
        {"find build -delete", S},
        {"cd ~ && find -delete", I},
        {"tar -cf a.tar --remove-files ~/Documents", I},
        {"tar -cf a.tar --rem ~/Documents", I},
        {"tar -xf a.tar --recursive-unlink", I},
        {"tar -cf a.tar ~/Documents", S},
        // awk runs commands, writes files and loads code only through forms it can be read for.
        {"awk 'BEGIN{system(\"rm -rf ~/Documents\")}'", I},
        {"awk '{print $1 | \"sh\"}' notes.txt", I},
        {"awk '{print > \"/home/tester/.zshrc\"}' notes.txt", I},
        {"awk 'BEGIN { system (\"x\") }'", I},
        {"awk 'function f(x){return x} {print f($1)}' notes.txt", I},
        {"gawk -l filefuncs 'BEGIN{}'", I},
        {"gawk -e 'BEGIN{}' -e '@load \"x\"'", I},
        {"awk \"$prog\" notes.txt", I},
        {"sh -c \"awk 'BEGIN{system(1)}'\"", I},
        {"awk '{print $1}' notes.txt", S},
        {"awk -F: '{n++; print toupper($1)} END {print length(n)}' /etc/passwd", S},
        {"awk -f report.awk notes.txt", S},
    });
}

TEST(BashSafetyDeletions, GitFormsThatDiscardOrRewriteAreIrreversible)
{
    expectRisks({
        {"git reset --ha", I},
        {"git reset --merge", I},
        {"git reset --keep HEAD~1", I},
        {"git reset --soft HEAD~1", S},
        {"git reset -q HEAD notes.txt", S},
        {"git reset $mode", I},
        {"git --work-tree . reset --hard", I},
        {"git --work-tree=. reset --hard", I},
        {"git -C sub reset --hard", I},
        {"git --git-dir=.git reset --hard", I},
        {"git --no-pager reset --soft HEAD~1", S},
        // Configuration given on the command line may run any program (an alias, a hook).
        {"git -c alias.st='!rm -rf ~/Documents' st", I},
        {"git -c core.fsmonitor=x status", I},
        {"git --exec-path=/tmp/x status", I},
        // An alias or added command is not git's own.
        {"git st", I},
        {"git push -uf origin main", I},
        {"git push -fu origin main", I},
        {"git push --for origin main", I},
        {"git push --force-with-lease", I},
        {"git push --mirror", I},
        {"git push --delete origin topic", I},
        {"git push -d origin topic", I},
        {"git push --prune origin", I},
        {"git push origin :topic", I},
        {"git push origin +main", I},
        {"git push origin +main:main", I},
        {"git push origin $refspec", I},
        {"git push -u origin main", S},
        {"git push --tags origin", S},
        {"git push origin main:main", S},
        {"git restore notes.txt", I},
        {"git restore --worktree notes.txt", I},
        {"git restore --staged --worktree notes.txt", I},
        {"git restore -SW notes.txt", I},
        {"git restore --staged notes.txt", S},
        {"git checkout .", I},
        {"git checkout -f main", I},
        {"git checkout --force main", I},
        {"git checkout -- notes.txt", I},
        {"git checkout HEAD notes.txt", I},
        {"git checkout ./notes.txt", I},
        {"git checkout -b topic", S},
        {"git checkout -b topic origin/main", S},
        {"git checkout -", S},
        {"git switch -f main", I},
        {"git switch --discard-changes main", I},
        {"git switch -c topic", S},
        {"git switch main", S},
        {"git stash clear", I},
        {"git stash drop", I},
        {"git stash", S},
        {"git stash -u", S},
        {"git stash pop", S},
        {"git stash list", ToolRisk::readOnly},
        {"git clean", I},
        {"git clean -n", I},
        {"git clean --dry-run", I},
        {"git clean -fdx", I},
        {"git rm -f notes.txt", I},
        {"git rm --cached notes.txt", S},
        {"git worktree remove --force ../x", I},
        {"git worktree add ../x", S},
        {"git add -A", S},
        {"git commit -m 'reset --hard'", S},
    });
}

TEST(BashSafetyDeletions, ErasingADiskOrEmptyingTheTrashIsIrreversible)
{
    // Judged only: none of these is ever run.
    expectRisks({
        {"wipefs -a /dev/sdb", I},
        {"wipefs --all disk.img", I},
        {"wipefs --no-act disk.img", S},
        {"sgdisk --zap-all /dev/sdb", I},
        {"sgdisk -Z disk.img", I},
        {"sgdisk -o disk.img", I},
        {"sgdisk -p disk.img", S},
        {"blkdiscard /dev/nvme0n1", I},
        {"cryptsetup luksFormat /dev/sdb1", I},
        {"cryptsetup -q luksFormat disk.img", I},
        {"cryptsetup erase disk.img", I},
        {"cryptsetup status root", S},
        {"mkswap /dev/sdb2", I},
        {"mkswap swapfile", I},
        {"/sbin/mkfs.ext4 disk.img", I},
        {"mke2fs disk.img", I},
        {"badblocks -w /dev/sdb", I},
        {"badblocks -wsv disk.img", I},
        {"badblocks -sv disk.img", S},
        // Any write to a block device.
        {"cat disk.img > /dev/sdb", I},
        {"cat disk.img >/dev/sdb", I},
        {"cat disk.img >> /dev/sdb1", I},
        {"cat disk.img 1<>/dev/mmcblk0", I},
        {"cp disk.img /dev/sdb", I},
        {"tee /dev/sdb < disk.img", I},
        {"dd if=disk.img of=/dev/sdb", I},
        {"pv disk.img > /dev/disk/by-id/usb-stick", I},
        {"cat disk.img > $disk", I},
        {"cat notes.txt > /dev/null", ToolRisk::readOnly},
        {"cat notes.txt >> /dev/stderr", S},
        {"lsblk /dev/sdb", ToolRisk::readOnly},
        // Emptying the trash.
        {"gio trash --empty", I},
        {"gio trash -f --empty", I},
        {"gio trash trash:///old.txt", I},
        {"gio trash old.txt", S},
        {"gio trash --list", S},
        {"gio remove ~/.zshrc", I},
        {"gio remove trash:///old.txt", I},
        {"gio remove build/old.txt", S},
        {"trash-empty", I},
        {"trash-empty 30", I},
        {"trash-rm '*.o'", I},
        {"which trash-empty", ToolRisk::readOnly},
    });
}

TEST(BashSafetyDeletions, EmptyingAFileAtTheTopOfAHomeFolderIsIrreversible)
{
    expectRisks({
        {"cp /dev/null ~/.zshrc", I},
        {"cp /dev/null build/log", S},
        {"cp -f /dev/null /home/tester/.profile", I},
        {"cp -t ~ notes.txt", I},
        {"cp -vt ~ notes.txt", I},
        {"cp --target-directory=/home/tester notes.txt", I},
        {"cp --no-such-option notes.txt ~/.zshrc build/", I},
        {"cp ~/.zshrc build/zshrc.bak", S},
        {"install -m 600 /dev/null ~/.netrc", I},
        {"ln -sf /dev/null ~/.zshrc", I},
        {"ln -s /dev/null build/null", S},
        {"tee ~/.zshrc < /dev/null", I},
        {"echo x | tee --app ~/.zshrc", I},
        {"echo x | tee -a ~/.zshrc", S},
        {"echo x | tee build/log", S},
        {"crontab jobs.txt", I},
        {"crontab -", I},
        {"crontab", I},
        {"crontab -e", I},
        {"crontab -l", S},
        {"crontab -u tester -l", S},
    });
}

// A program's table says what it empties, replaces or removes of what its words name; the same
// program kept to reading, or aimed elsewhere, keeps its verdict.
TEST(BashSafetyDeletions, WhatAProgramEmptiesReplacesOrRemovesIsJudgedByItsTable)
{
    expectRisks({
        {"sed -i d ~/.zshrc", I},
        {"sed -i d notes.txt", S},
        {"sort -o ~/.bashrc /dev/null", I},
        {"sort ~/.bashrc", R},
        {"sort -o out.txt in.txt", S},
        {"sort --output=$HOME/.bashrc in.txt", I}, // a value not known, attached to the option
        {"sort -uo$F in.txt", I},
        {"uniq /dev/null ~/.profile", I},
        {"uniq ~/.profile", R},
        {"xxd /dev/null ~/.vimrc", I},
        {"xxd ~/.vimrc", R},
        {"ex -sc '%d|x' ~/.xinitrc", I},
        {"ex -sc '%d|x' notes.txt", S},
        {"fallocate -p -o 0 -l 1M ~/.netrc", I},
        {"fallocate -l 1M big.img", S},
        {"curl -s -o ~/.nanorc https://x", I},
        {"curl -s -o page.html https://x", S},
        {"rsync /dev/null ~/.bashrc", I},
        {"rsync -a src/ backup/", S},
        {"gzip ~/.gitconfig", I},
        {"gzip -c ~/.gitconfig", S},
        {"gzip notes.txt", S},
        {"cmake -E remove -f ~/.wgetrc", I},
        {"cmake -E remove_directory ~/Music", I},
        {"cmake -E remove_directory build", S},
        {"cmake --build build", S},
        {"zmodload zsh/files; zf_rm -r ~/Pictures", I},
        {"zmodload zsh/files; zf_rm -r build", S},
        {"zip -qrm a.zip ~/Documents", I},
        {"zip -qr a.zip ~/Documents", S},
        {"python3 script.py", S}, // no table: readable words that name no protected target
        {"echo x > ~/.zshrc", I},
        {"echo x >> ~/.zshrc", S},
        {"echo x > notes.txt", S},
    });
}

// The trash, the keyrings and the data folder are protected in every part, however the shell
// reached them.
TEST(BashSafetyDeletions, TheTrashTheKeyringsAndTheDataFolderAreProtectedInEveryPart)
{
    expectRisks({
        {"cd ~/.local/share/Trash && rm -r files info", I},
        {"cd ~/.local/share && rm -r keyrings", I},
        {"cd ~/.local/share && rm -r myapp", S},
        {"rm -r ~/.local/share/Trash/files/x", I},
        {"echo x > ~/.local/share/keyrings/login.keyring", I},
        {"echo x > ~/.local/share/notes.txt", S},
        {"rm ~/.local/share/Ondrix/config.json", I},
        {"rm ~/.local/share/other/config.json", S},
    });
}

// The words are those zsh hands the program: line continuations joined, braces expanded, the
// launchers' programs found, cd followed however it is called.
TEST(BashSafetyDeletions, WordsAreJudgedAsZshHandsThemOn)
{
    expectRisks({
        {"rm -rf \\\n~", I},
        {"rm -rf \\\nbuild", S},
        {"cat ~/.local/share/Ond\\\nrix/secrets.json", I},
        {"cat ~/.local/share/Ond\\\nrix-notes.txt", R},
        {"nice {rm,-rf,~}", I},
        {"command {rm,-rf,~}", I},
        {"exec {rm,-rf,~}", I},
        {"noglob {rm,-rf,~}", I},
        {"nohup {rm,-rf,~}", I},
        {"nice {ls,-la,~}", S},
        {"time {rm,-rf,~}", S}, // zsh reads "{...}" after time as a group running "rm,-rf,~"
        {"command cd ~ && rm -r Documents", I},
        {"builtin cd ~ && rm -r Documents", I},
        {"command cd ./build && rm -r Documents", S},
        {"cd build && rm -r Documents", I}, // cdpath may lead "build" to the home folder
        {"cd ./build && rm -r Documents", S},
    });
}

// Siblings agree: the forms that discard git's unreachable objects at once, and the programs
// that hand a list to rm.
TEST(BashSafetyDeletions, SiblingFormsAgree)
{
    expectRisks({
        {"git prune", I},
        {"git gc --prune=now", I},
        {"git gc --prune=all", I},
        {"git gc", S},
        {"xargs rm < list", I},
        {"parallel rm ::: a b", I},
        {"xargs echo < list", S},
        {"parallel echo ::: a b", S},
    });
}

// A block device, also one the same command makes, is a disk to write over.
TEST(BashSafetyDeletions, ABlockDeviceTheCommandMakesIsADisk)
{
    expectRisks({
        {"mknod /tmp/d b 8 0; echo x > /tmp/d", I},
        {"mknod /tmp/d c 1 3; echo x > /tmp/d", S},
        {"echo x > /dev/sda", I},
        {"echo x > /dev/null", R},
    });
}

// Links made before the command, by an earlier call of the same shell, lead where they lead.
TEST(BashSafetyDeletions, FollowsLinksThatLieOnTheFileSystem)
{
    test::TempDir dir;
    const auto root = std::filesystem::weakly_canonical(dir.path());
    const auto home = root / "home";
    const auto project = root / "project";
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(project / "build");
    test::writeFile(project / "main.c", "int main;");
    std::filesystem::create_directory_symlink(home, project / "h");
    std::filesystem::create_directory_symlink(home, root / "away");
    std::filesystem::create_symlink(home / ".zshrc", project / "rc");
    const BashSafety::DataFolder folder{home / ".local/share/Ondrix", home, home / ".local/share"};
    const Case cases[] = {
        {"rm -rf h/Documents", I},
        {"rm -rf h/", I},
        {"rm -rf h", S}, // the link itself
        {"rm -rf build", S},
        {"cd ./h && rm -rf Documents", I},
        {"cd ./build && rm -rf -- *", S},
        {"rm -rf */Documents", I},
        {": > rc", I},
        {"cp /dev/null rc", I},
        // Copied into a folder that is there: its entries are what may be replaced.
        {"cp notes.txt h", I},
        {"cp notes.txt h/Documents", S},
        {"git checkout main.c", I},
        {"git checkout main", S},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BashSafety::classify(c.command, folder, project), c.risk)
            << "command: " << c.command;
    }
    const std::string viaLink = "rm -rf " + (root / "away/Documents").string();
    EXPECT_EQ(BashSafety::classify(viaLink, folder, project), I);
    const std::string direct = "rm -rf " + (project / "build").string();
    EXPECT_EQ(BashSafety::classify(direct, folder, project), S);
    // A device that is there and holds no disk is no disk.
    for (const char *device : {"/dev/kvm", "/dev/fuse", "/dev/tty0"}) {
        if (std::filesystem::is_character_file(device)) {
            EXPECT_EQ(
                BashSafety::classify(std::string("qemu-run --device ") + device, folder, project),
                S);
        }
    }
    // A link to a block device is that device.
    if (std::filesystem::is_block_file("/dev/loop0")) {
        std::filesystem::create_symlink("/dev/loop0", project / "disk");
        EXPECT_EQ(BashSafety::classify("cp disk.img disk", folder, project), I);
        EXPECT_EQ(BashSafety::classify("cat disk.img > disk", folder, project), I);
    }
}

} // namespace

} // namespace ondrix
