// The editor's command from its desktop entry, and the read-back of its focused element, without a
// display: entries in a folder of the test's, a stand-in launcher and accessibility tree.

#include "Platform/X11/X11ExternalEditor.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using test::FakeAccessibility;
using test::FakeElement;
using Command = std::optional<std::vector<std::string>>;

// A folder of programs: "pad" may be run, "plain" may not.
struct Programs
{
    // Only pad gets the execute bit here. The lookup has to tell it apart from plain, which sits
    // in the same folder and is there to be refused.
    Programs()
    {
        test::writeFile(bin / "pad", "#!/bin/sh\n");
        test::writeFile(bin / "plain", "#!/bin/sh\n");
        std::filesystem::permissions(bin / "pad", std::filesystem::perms::owner_all);
    }

    test::TempDir dir;
    // Declared after dir because it is built from it: members are initialised in the order they
    // are declared.
    std::filesystem::path bin = dir / "bin";
};

// The fixed name and path are what %c and %k expand to, so a case with "--title=%c" expects
// "--title=Pad". The terminal flag alone is enough to have an entry refused, whatever its exec
// says.
DesktopEntry entryRunning(std::string exec, bool terminal = false)
{
    DesktopEntry entry;
    entry.id = "pad.desktop";
    entry.path = "/usr/share/applications/pad.desktop";
    entry.name = "Pad";
    entry.exec = std::move(exec);
    entry.terminal = terminal;
    return entry;
}

// Calls commandFor directly with a search path given as a string, so neither PATH nor an installed
// entry matters here. Each case compares the whole argument list, which also catches a stray empty
// argument or a file passed twice.
TEST(X11ExternalEditor, TheCommandOpensTheFileWithTheProgramFoundOnThePath)
{
    const Programs programs;
    const std::string pad = (programs.bin / "pad").string();
    // The first folder does not exist, so the search has to go on to the second one instead of
    // giving up at the first miss.
    const std::string searchPath = "/nonexistent:" + programs.bin.string();
    // Never created on disk: building the command only places the path, it does not need the file
    // to be there.
    const std::filesystem::path file = "/tmp/ondrix-insert-A.txt";
    struct Case
    {
        const char *name;
        DesktopEntry entry;
        Command command;
    };
    // In the case with codes inside words, "--ratio=100%%" becomes "--ratio=100%", and the word
    // "%i" disappears entirely instead of staying as an empty argument. "pad %F %U" names the file
    // through two codes but must yield it once. The last five cases are refusals, for which
    // nullopt is expected.
    const Case cases[] = {
        {"a list of links", entryRunning("pad %U"), Command({pad, file})},
        {"a file after an option", entryRunning("pad --new-window %f"),
         Command({pad, "--new-window", file})},
        {"no field code: the file goes last", entryRunning("pad --new-window"),
         Command({pad, "--new-window", file})},
        {"codes inside words, the icon left out",
         entryRunning("pad --title=%c %i --file=%u --ratio=100%% --entry=%k"),
         Command({pad, "--title=Pad", "--file=" + file.string(), "--ratio=100%",
                  "--entry=/usr/share/applications/pad.desktop"})},
        {"one file for two codes", entryRunning("pad %F %U"), Command({pad, file})},
        {"an absolute program", entryRunning(pad + " %U"), Command({pad, file})},
        {"quoted words stay whole", entryRunning("pad \"two words\" %U"),
         Command({pad, "two words", file})},
        {"a program that may not be run", entryRunning("plain %U"), std::nullopt},
        {"a program that is not there", entryRunning("missing %U"), std::nullopt},
        {"a program given by a relative path", entryRunning("bin/pad %U"), std::nullopt},
        {"in a terminal", entryRunning("pad %U", true), std::nullopt},
        {"no Exec=", entryRunning(""), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11ExternalEditor::commandFor(c.entry, file, searchPath), c.command) << c.name;
    // The options of an instance of its own come right after the program.
    EXPECT_EQ(X11ExternalEditor::commandFor(entryRunning("pad --new-window %f"), file, searchPath,
                                            {"--disable-server"}),
              Command({pad, "--disable-server", "--new-window", file}));

    // A relative folder of the path is never searched, even where it would find the program.
    const std::filesystem::path working = std::filesystem::current_path();
    // From here the relative "bin" of the search path would lead to the executable pad, so a
    // nullopt can only come from refusing relative folders. The current folder belongs to the
    // whole process, not to this test alone.
    std::filesystem::current_path(programs.dir.path());
    EXPECT_EQ(X11ExternalEditor::commandFor(entryRunning("pad %U"), file, "bin:/nonexistent"),
              std::nullopt);
    // Put back for the tests that run later in this process, and before the temporary folder goes.
    // The check above is an EXPECT, so a failure there still reaches this line.
    std::filesystem::current_path(working);
}

// Builds small element trees by hand and runs focusedTextBelow on each. The trees differ in which
// windows they list, in whether the application names a focused window, and in whether the focused
// element has a text at all.
TEST(X11ExternalEditor, ReadsBackTheFocusedElementOfTheFocusedWindowFirst)
{
    const auto text = [](const std::string &value, bool focused) {
        return FakeElement::make(
            {{"AXRole", std::string("text")}, {"AXFocused", focused}, {"AXValue", value}});
    };
    // Comes before the text in the windows that hold it, with a child of its own, so the search
    // must pass over an unfocused branch and carry on with its siblings.
    const auto menu = FakeElement::make(
        {{"AXRole", std::string("menu bar")}, {"AXFocused", false}},
        {FakeElement::make({{"AXRole", std::string("menu")}, {"AXFocused", false}})});
    // Focused but without an AXValue: the search finds its element, yet the result must be nullopt
    // because there is no text to read.
    const auto button =
        FakeElement::make({{"AXRole", std::string("push button")}, {"AXFocused", true}});

    struct Case
    {
        const char *name;
        std::vector<AccessibleElementPtr> windows;
        // A default AccessibleValue stands for an application that does not say which of its
        // windows has the focus.
        AccessibleValue focusedWindow;
        std::optional<std::string> text;
    };
    // The identity lets two separately made elements stand for the same window, as when a window
    // is reached once through AXFocusedWindow and once among the children.
    const auto frame = [](std::vector<AccessibleElementPtr> children, std::string identity) {
        return FakeElement::make({{"AXRole", std::string("frame")}, {"AXFocused", false}},
                                 std::move(children), std::move(identity));
    };
    // Puts the element two levels further down, so looking at a window's direct children alone
    // would not find it.
    const auto deep = [&](AccessibleElementPtr element) {
        return FakeElement::make({{"AXFocused", false}},
                                 {FakeElement::make({{"AXFocused", false}}, {element})});
    };
    // Both windows mark their text as focused, so only the order of the search decides between
    // them: the focused window first, otherwise the order in which they are listed. The focused
    // window in the second case is an empty frame with the identity "newer", so the expected text
    // can only come from the listed window it matches.
    const auto older = frame({menu, deep(text("an older document", true))}, "older");
    const auto newer = frame({menu, deep(text("Ondrix insertion test 4321", true))}, "newer");
    const Case cases[] = {
        {"deep in the only window", {newer}, AccessibleValue(), "Ondrix insertion test 4321"},
        // Windows that lost the focus may still mark the element they would focus.
        {"the focused window before the ones listed first",
         {older, newer},
         AccessibleValue(AccessibleElementPtr(frame({}, "newer"))),
         "Ondrix insertion test 4321"},
        {"the first focused one without a focused window",
         {older, newer},
         AccessibleValue(),
         "an older document"},
        {"a focused element without text",
         {frame({menu, button}, "buttons")},
         AccessibleValue(),
         std::nullopt},
        {"nothing focused",
         {frame({menu, text("unfocused", false)}, "plain")},
         AccessibleValue(),
         std::nullopt},
        {"no windows", {}, AccessibleValue(), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto application = FakeElement::make({{"AXFocusedWindow", c.focusedWindow}});
        application->attributes["AXChildren"] = c.windows;
        EXPECT_EQ(X11ExternalEditor::focusedTextBelow(*application), c.text) << c.name;
    }
}

// Runs one editor for each of three entries: one that can be started, one whose program may not be
// run, and one that does not exist. Reading by process id is expected to work the same in all
// three.
TEST(X11ExternalEditor, OnlyAnInstalledEditorIsStartedAndOnlyItsApplicationIsRead)
{
    const Programs programs;
    // commandFor gets its search path as an argument, but isInstalled and open take none, so here
    // the programs are found through the environment.
    const test::ScopedEnv path("PATH", programs.bin.c_str());
    const auto applications = programs.dir / "applications";
    test::writeFile(applications / "pad.desktop",
                    "[Desktop Entry]\nType=Application\nName=Pad\nExec=pad %U\n");
    test::writeFile(applications / "plain.desktop",
                    "[Desktop Entry]\nType=Application\nName=Plain\nExec=plain %U\n");
    const auto accessibility = std::make_shared<FakeAccessibility>();
    // Keyed by process id. The editor never starts 41, so reading its text does not depend on a
    // record of started instances, while activate does.
    accessibility->applications[41] =
        FakeElement::make({}, {FakeElement::make({{"AXFocused", true}, {"AXValue", "typed"}})});

    struct Case
    {
        const char *id;
        bool installed;
    };
    const test::TempDir temporary;
    // Sends the editor's private folders into an otherwise empty folder, so a listing of it shows
    // exactly what the editor left behind.
    const test::ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    for (const Case c : {Case{"pad.desktop", true}, Case{"plain.desktop", false},
                         Case{"missing.desktop", false}}) {
        SCOPED_TRACE(c.id);
        // Declared before the editor, whose launcher holds a reference to it.
        std::vector<X11ExternalEditor::Launch> launched;
        X11ExternalEditor editor(
            c.id, {"--own"},
            [&](const X11ExternalEditor::Launch &launch) -> std::optional<int64_t> {
                launched.push_back(launch);
                return std::nullopt; // the program did not start
            },
            accessibility, {applications});
        EXPECT_EQ(editor.isInstalled(), c.installed);
        // Nullopt in every case, but for different reasons: the launcher reports a failed start
        // for pad, and is not reached for the others. The count of launches below tells these
        // apart.
        EXPECT_EQ(editor.open(programs.dir / "doc.txt"), std::nullopt);
        // An ASSERT, since the checks that follow index the first launch.
        ASSERT_EQ(launched.size(), c.installed ? 1u : 0u);
        if (c.installed) {
            EXPECT_EQ(launched[0].command,
                      (std::vector<std::string>{(programs.bin / "pad").string(), "--own",
                                                (programs.dir / "doc.txt").string()}));
            // Everything the instance keeps goes to a private folder of its own, its settings
            // into memory.
            ASSERT_EQ(launched[0].environment.size(), 5u);
            const std::string config = launched[0].environment[0];
            const std::string folder = (temporary / "ondrix-editor-").string();
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test for the prefix.
            EXPECT_EQ(config.rfind("XDG_CONFIG_HOME=" + folder, 0), 0u) << config;
            // Cuts out the private folder, whose ending is not known beforehand: 16 is the length
            // of "XDG_CONFIG_HOME=" and 7 that of "/config". For example,
            // "XDG_CONFIG_HOME=/t/ondrix-editor-x/config" leaves "/t/ondrix-editor-x". The other
            // variables must then name the same folder.
            const std::string own = config.substr(16, config.size() - 16 - 7);
            EXPECT_EQ(launched[0].environment,
                      (std::vector<std::string>{
                          "XDG_CONFIG_HOME=" + own + "/config", "XDG_DATA_HOME=" + own + "/data",
                          "XDG_CACHE_HOME=" + own + "/cache", "XDG_STATE_HOME=" + own + "/state",
                          "GSETTINGS_BACKEND=memory"}));
        }
        // The folder went with the instance that never started.
        EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
        EXPECT_EQ(editor.focusedText(41), "typed");
        EXPECT_EQ(editor.focusedText(42), std::nullopt);
        // Nothing it did not start is brought forward or ended.
        EXPECT_FALSE(editor.activate(41));
    }
}

} // namespace
} // namespace ondrix
