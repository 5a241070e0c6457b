/*
 * Checks DesktopEntries against .desktop files written into a temporary folder and against
 * environment variables set for the purpose. The first test covers which entries survive loading
 * and how the lookups pick one, the second the reading of Exec= and Terminal= and the splitting
 * into words, the third the folders derived from the environment. Their cases stand in tables, and
 * a mismatch prints the input it came from.
 */
#include "Platform/DesktopEntries.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// Reduces a lookup result to its id, so that found and not found are both checked by one
// comparison with an optional string.
std::optional<std::string> idOf(const std::optional<DesktopEntry> &entry)
{
    return entry ? std::optional(entry->id) : std::nullopt;
}

TEST(DesktopEntries, FindsApplicationsTheWayTheDesktopSeesThem)
{
    test::TempDir dir;
    const auto user = dir / "user";
    const auto system = dir / "system";
    test::writeFile(system / "viewer.desktop",
                    "[Desktop Entry]\nType=Application\nName=System Viewer\n");
    test::writeFile(user / "viewer.desktop", "# the user's own copy\n[Desktop Entry]\n"
                                             "Type=Application\nName=My Viewer\n");
    // A removed entry hides the system's one of the same id.
    test::writeFile(system / "removed.desktop",
                    "[Desktop Entry]\nType=Application\nName=Removed\n");
    test::writeFile(user / "removed.desktop",
                    "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    // One file covers several reading rules: CRLF line ends, blanks around the equals sign, the \s
    // escape, a localized name, and a second group whose Name= must not replace the first.
    test::writeFile(system / "vendor/editor.desktop",
                    "[Desktop Entry]\r\nType = Application\r\nName=Text\\sEditor\r\n"
                    "Name[fr]=Éditeur\r\nStartupWMClass=GEdit\r\n\r\n"
                    "[Desktop Action new]\r\nName=New Window\r\n");
    test::writeFile(system / "site.desktop", "[Desktop Entry]\nType=Link\nName=Site\n");
    test::writeFile(system / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");

    const DesktopEntries entries({user, system});
    std::vector<std::string> ids;
    for (const auto &entry : entries.all())
        ids.push_back(entry.id);
    // By id alone vendor-editor would sort before viewer, so this order shows that the folder
    // order counts first. The hidden entry, the link and the .txt file are absent.
    EXPECT_EQ(ids, (std::vector<std::string>{"viewer.desktop", "vendor-editor.desktop"}));

    const auto editor = entries.withID("vendor-editor.desktop");
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor, (DesktopEntry{"vendor-editor.desktop", system / "vendor/editor.desktop",
                                     "Text Editor", "GEdit", "", false}));
    EXPECT_EQ(entries.withID("viewer.desktop")->name, "My Viewer");

    struct Case
    {
        const char *text;
        std::optional<std::string> named;
        std::optional<std::string> forWindowClass;
    };
    // gedit is only a StartupWMClass, so only the window lookup finds it; text editor is only a
    // Name=, so only named() does. The empty text must not match the viewer, whose StartupWMClass
    // is empty.
    const Case cases[] = {
        {"my viewer", "viewer.desktop", std::nullopt},
        {"VIEWER", "viewer.desktop", "viewer.desktop"},
        {"text editor", "vendor-editor.desktop", std::nullopt},
        {"Vendor-Editor", "vendor-editor.desktop", "vendor-editor.desktop"},
        {"gedit", std::nullopt, "vendor-editor.desktop"},
        {"System Viewer", std::nullopt, std::nullopt},
        {"Removed", std::nullopt, std::nullopt},
        {"New Window", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(idOf(entries.named(c.text)), c.named) << c.text;
        EXPECT_EQ(idOf(entries.forWindowClass(c.text)), c.forWindowClass) << c.text;
    }
}

// What is checked of an entry must be what the launcher (GLib) runs.
TEST(DesktopEntries, ReadsTheCommandAsTheLauncherRunsIt)
{
    test::TempDir dir;
    // The blank after true has to be trimmed, or the comparison with true would fail.
    test::writeFile(dir / "term.desktop",
                    "[Desktop Entry]\nType=Application\nName=Term\nExec=vim %F\nTerminal=true \n");
    test::writeFile(dir / "one.desktop",
                    "[Desktop Entry]\nType=Application\nName=One\nExec=true\nTerminal=1\n");
    test::writeFile(dir / "caps.desktop",
                    "[Desktop Entry]\nType=Application\nName=Caps\nTerminal=TRUE\n");
    // A key given twice has its last value, also in a second group of the same name.
    test::writeFile(dir / "twice.desktop",
                    "[Desktop Entry]\nType=Application\nName=Twice\nExec=gedit %f\n"
                    "Exec=python3 %f\n[Desktop Action new]\nExec=gedit\n"
                    "[Desktop Entry]\nTerminal=true\n");
    const DesktopEntries entries({dir.path()});
    struct Expected
    {
        const char *id;
        const char *exec;
        bool terminal;
    };
    // In twice.desktop the second Exec= replaces the first, the action's Exec= is ignored, and the
    // reopened main group still adds Terminal.
    for (const auto &e :
         {Expected{"term.desktop", "vim %F", true}, Expected{"one.desktop", "true", true},
          Expected{"caps.desktop", "", false}, Expected{"twice.desktop", "python3 %f", true}}) {
        const auto entry = entries.withID(e.id);
        ASSERT_TRUE(entry) << e.id;
        EXPECT_EQ(entry->exec, e.exec) << e.id;
        EXPECT_EQ(entry->terminal, e.terminal) << e.id;
    }

    struct Case
    {
        const char *exec; // as the entry's loader leaves it (string escapes resolved)
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"/usr/bin/python3.11", {"/usr/bin/python3.11"}},
        {"  gedit\t--new-window  %U ", {"gedit", "--new-window", "%U"}},
        {R"("/opt/My App/run" --file=%f)", {"/opt/My App/run", "--file=%f"}},
        {R"(sh -c "echo \"\$HOME\" \\ \x" 'a "b"' c\ d)",
         {"sh", "-c", R"(echo "$HOME" \ \x)", R"(a "b")", "c d"}},
        {"py\\\nthon3 %f", {"python3", "%f"}},
        {"env A=1 #note\nxterm", {"env", "A=1", "xterm"}},
        {"'py'\"thon\"3", {"python3"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        // Only exec is set, with no file behind it, so these cases test the splitting alone.
        DesktopEntry entry;
        entry.exec = c.exec;
        EXPECT_EQ(entry.commandLine(), c.words) << c.exec;
    }
}

TEST(DesktopEntries, SearchesTheDataFoldersOfTheSession)
{
    // Fixes the home folder that the XDG_DATA_HOME fallback is built on, so the expected paths do
    // not depend on who runs the test.
    test::ScopedEnv home("HOME", "/home/someone");
    struct Case
    {
        const char *dataHome;
        const char *dataDirs;
        std::vector<std::filesystem::path> folders;
    };
    // The second case drops the relative folder and joins /b/ without doubling its slash. The
    // third shows that a relative XDG_DATA_HOME and an empty XDG_DATA_DIRS are treated as unset.
    const Case cases[] = {
        {nullptr,
         nullptr,
         {"/home/someone/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications"}},
        {"/data", "/a:relative:/b/", {"/data/applications", "/a/applications", "/b/applications"}},
        {"relative",
         "",
         {"/home/someone/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications"}},
    };
    for (const auto &c : cases) {
        test::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        test::ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(DesktopEntries::applicationFolders(), c.folders)
            << (c.dataHome ? c.dataHome : "-");
    }
}

} // namespace
} // namespace ondrix
