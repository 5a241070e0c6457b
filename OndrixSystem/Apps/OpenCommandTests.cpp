/*
 * Checks the two halves of ondrix-open separately: plan(), which decides, and perform(), which
 * acts. The planning test builds a small desktop in a temporary folder, with app entries, target
 * files and a fake xdg-mime, then runs a table of command lines and compares each resulting plan
 * as a whole, message text included. Planning starts no app, so harmful-looking targets can be
 * listed freely. The performing test hands over ready-made plans and looks at the exit status, the
 * error text and the recorded activations.
 */
#include "OndrixSystem/Apps/OpenCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace ondrix {

namespace OpenCommand {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// namespace of the types they print, outside the unnamed one. They make a failed comparison show
// the command or message rather than raw bytes.
void PrintTo(const Launch &launch, std::ostream *out)
{
    *out << "launch";
    // The brackets keep arguments apart, so that a path with blanks can be told from several
    // words.
    for (const auto &part : launch.command)
        *out << " [" << part << "]";
}
void PrintTo(const Activation &activation, std::ostream *out)
{
    *out << "activate " << activation.application.name;
}
void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << "refuse: " << refusal.message;
}
} // namespace OpenCommand

namespace {

using namespace OpenCommand;

// A fixed list of running apps that records what it is asked to bring forward. activate() reports
// success for whatever it gets, so perform() returns 0 for an activation here.
class Running final : public RunningApplications
{
public:
    std::vector<RunningApplication> applications;
    std::vector<RunningApplication> activated;

    std::vector<RunningApplication> regularApplications() override { return applications; }
    bool activate(const RunningApplication &application) override
    {
        activated.push_back(application);
        return true;
    }
};

// An entry whose app may be given a target: its command line is a program that passes the check,
// followed by nothing but the field code. `extra` is appended after Exec= and must be complete
// lines, each with its own newline.
std::string entry(const std::string &name, const std::string &extra = "")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %f\n" + extra;
}

// The whole table shares one set of entries, files and running apps; plan() changes none of them,
// so the cases do not depend on their order.
TEST(OpenCommand, PlansEachFormOfTheCommand)
{
    test::TempDir dir;
    // The session's entries: the user's, and the system's as Debian ships its Python's.
    test::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").c_str());
    // Points the system's entries into the temporary folder too, so that apps installed on the
    // machine cannot answer to a name used here or change a result.
    test::ScopedEnv dataDirs("XDG_DATA_DIRS", (dir / "system").c_str());
    const auto apps = dir / "data/applications";
    test::writeFile(apps / "org.example.Viewer.desktop",
                    entry("Picture Viewer", "MimeType=text/plain;image/png;\n"));
    test::writeFile(apps / "notes.desktop", entry("Notes"));
    // The program is hidden behind env and a variable assignment. The refusal expected below shows
    // that the check must look past both and reach python3.
    test::writeFile(apps / "runner.desktop", "[Desktop Entry]\nType=Application\nName=Runner\n"
                                             "Exec=env PYTHONPATH=/opt/lib python3 %f\n");
    // Vim and Pager both have Terminal=true but are refused for different reasons. The program
    // check comes first and already stops vim; less passes it and is stopped by the terminal
    // check, the last of the three.
    test::writeFile(apps / "vim.desktop", "[Desktop Entry]\nType=Application\nName=Vim\n"
                                          "Exec=vim %F\nTerminal=true\n");
    test::writeFile(apps / "pager.desktop", "[Desktop Entry]\nType=Application\nName=Pager\n"
                                            "Exec=less %F\nTerminal=true\n");
    // Found by file id ("python3.11") and by Name= ("Python (v3.11)"), although NoDisplay=true
    // hides it from menus.
    test::writeFile(dir / "system/applications/python3.11.desktop",
                    "[Desktop Entry]\nName=Python (v3.11)\nExec=/usr/bin/python3.11\n"
                    "Terminal=true\nType=Application\nNoDisplay=true\n");
    // Apps whose program runs what it is given through a launcher, or cannot be found.
    test::writeFile(apps / "wrapped.desktop", "[Desktop Entry]\nType=Application\nName=Wrapped\n"
                                              "Exec=nice -n 5 true %f\n");
    test::writeFile(apps / "shellrun.desktop", "[Desktop Entry]\nType=Application\n"
                                               "Name=Shell Runner\nExec=sh %f\n");
    test::writeFile(apps / "gone-program.desktop", "[Desktop Entry]\nType=Application\n"
                                                   "Name=Gone\nExec=ondrix-no-such-app %f\n");
    // Programs that show files, started with an option's value, or with options alone.
    test::writeFile(apps / "configured.desktop", "[Desktop Entry]\nType=Application\n"
                                                 "Name=Configured\nExec=true --config conf %f\n");
    // The counterpart of Configured: "--new-window" and "-b" are options without a value, so no
    // other word is left on the line and the target is allowed. In Configured, "conf" is such a
    // word and is named in the refusal.
    test::writeFile(apps / "windowed.desktop", "[Desktop Entry]\nType=Application\n"
                                               "Name=Windowed\nExec=true --new-window -b %U\n");
    test::writeFile(apps / "files.desktop", entry("Files"));
    test::writeFile(apps / "mail.desktop", entry("Mail"));
    // The desktop's defaults, as xdg-mime tells them: by type for files, by scheme for links.
    const auto xdgMime = dir / "xdg-mime";
    // Some answers are awkward on purpose. "text/plain; charset=us-ascii" must be cut at the ";"
    // to give "text/plain", and "mail.desktop;other.desktop" must give the first app. An unknown
    // file type exits with 2, and a type without a default prints nothing but exits with 0; plan()
    // takes both as an empty answer, yet words the two refusals differently.
    test::writeFile(xdgMime, R"(#!/bin/sh
case "$1 $2" in
"query filetype")
    case "$3" in
    *.txt) echo "text/plain; charset=us-ascii" ;;
    *.sh) echo application/x-shellscript ;;
    *.log) echo text/x-log ;;
    *.md) echo text/markdown ;;
    *.png) echo image/png ;;
    *.cfg) echo text/x-config ;;
    *.ini) echo text/x-ini ;;
    *) [ -d "$3" ] && echo inode/directory || exit 2 ;;
    esac ;;
"query default")
    case "$3" in
    text/plain) echo org.example.Viewer.desktop ;;
    inode/directory) echo files.desktop ;;
    x-scheme-handler/mailto) echo "mail.desktop;other.desktop" ;;
    application/x-shellscript) echo shellrun.desktop ;;
    text/x-log) echo wrapped.desktop ;;
    text/markdown) echo pager.desktop ;;
    image/png) echo gone.desktop ;;
    text/x-config) echo configured.desktop ;;
    text/x-ini) echo windowed.desktop ;;
    esac ;;
esac
)");
    ::chmod(xdgMime.c_str(), 0755);
    const std::string viewer = (apps / "org.example.Viewer.desktop").string();
    const std::string files = (apps / "files.desktop").string();
    const std::string mail = (apps / "mail.desktop").string();
    const std::string notes = (apps / "notes.desktop").string();
    const std::string vim = (apps / "vim.desktop").string();
    const std::string python = (dir / "system/applications/python3.11.desktop").string();

    test::writeFile(dir / "doc with blank.txt", "text");
    // One execute bit is enough to count as a program: 0744 sets it for the owner alone.
    test::writeFile(dir / "tool.sh", "#!/bin/sh\n");
    ::chmod((dir / "tool.sh").c_str(), 0744);
    // The upper-case suffix checks that ".desktop" is matched in any case. The folder below has
    // the same suffix but is allowed, because the program check applies to regular files.
    test::writeFile(dir / "launcher.DESKTOP", entry("Sneaky"));
    std::filesystem::create_directories(dir / "folder.desktop");
    // A plain "x" in front of an entry "x.desktop", and "a" in front of a script "ab".
    test::writeFile(dir / "x", "text");
    test::writeFile(dir / "x.desktop", entry("Sneaky"));
    test::writeFile(dir / "a", "text");
    test::writeFile(dir / "ab", "#!/bin/sh\n");
    ::chmod((dir / "ab").c_str(), 0755);
    // A folder that Python runs.
    test::writeFile(dir / "package/__main__.py", "print('ran')\n");
    // Files whose default apps must not have them, and one of no known type.
    for (const char *name :
         {"script.sh", "run.log", "notes.md", "picture.png", "data.odd", "app.cfg", "app.ini"})
        test::writeFile(dir / name, "touch marker\n");
    const std::string doc = (dir / "doc with blank.txt").string();
    // The same file as `doc` in link form. Its blanks are percent-encoded, and plans are expected
    // to hold the decoded path.
    const std::string docLink = "file://" + dir.path().string() + "/doc%20with%20blank.txt";
    const std::string tool = (dir / "tool.sh").string();
    const std::string launcher = (dir / "launcher.DESKTOP").string();
    const std::string missing = (dir / "missing.txt").string();
    const std::string package = (dir / "package").string();
    const std::string folder = dir.path().string();

    Running running;
    // Notes is matched by its desktop entry id, so "-a notes" plans an activation. Other has no
    // id, which equals no entry's id, so it can never be chosen.
    running.applications = {{"Notes", std::string("notes.desktop"), 41, 7},
                            {"Other", std::nullopt, 42, 8}};

    const std::string programRefusal = " is a program; Ondrix does not open programs.";
    // The front of the message depends on how the app was picked: the name or id exactly as typed
    // ("shell runner"), or, for a default app, its type, Name= and id followed by a comma. That is
    // why these endings start with a blank.
    const std::string runnerRefusal =
        " runs what it opens as a program; Ondrix does not open files or links in it.";
    const std::string besidesRefusal = " besides options and the target, which may make it run "
                                       "what it opens; Ondrix does not open files or links in it.";
    const std::string terminalRefusal =
        " runs in a terminal; Ondrix does not open files or links in it.";
    const std::string controlRefusal =
        "The target holds a control character; Ondrix does not open it.";
    const std::string remoteRefusal =
        " does not name a file on this computer; Ondrix opens only local files.";
    using namespace std::string_literals;
    struct Case
    {
        std::vector<std::string> arguments;
        Plan plan;
    };
    // Several cases also fix the order of the checks. The app is looked up before the arguments
    // are counted, so the call with one argument too many names an installed app to reach the
    // usage text. The app is checked before the target, so Runner is refused even for a plain web
    // link. Names match in any case but ids do not: "org.example.viewer" is not found. The s
    // suffix on the literal with "\0" keeps what follows the NUL, which a plain literal would lose
    // when made into a string.
    const Case cases[] = {
        // By name (file id or Name=, any case) or by id, with a target.
        {{"-a", "picture viewer", doc}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{"-a", "ORG.EXAMPLE.VIEWER", doc}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{"-b", "org.example.Viewer", "https://example.com"},
         Launch{{kGio, "launch", "--", viewer, "https://example.com"}}},
        {{"-a", "Picture Viewer", folder + "/./x/../doc with blank.txt"},
         Launch{{kGio, "launch", "--", viewer, doc}}},
        // Without a target: a running app comes to the front, another one starts; so do apps
        // that must not be given one.
        {{"-a", "notes"}, Activation{running.applications[0]}},
        {{"-a", "Picture Viewer"}, Launch{{kGio, "launch", "--", viewer}}},
        {{"-a", "python3.11"}, Launch{{kGio, "launch", "--", python}}},
        {{"-a", "Vim"}, Launch{{kGio, "launch", "--", vim}}},
        // Apps whose entry runs what it is given, or runs in a terminal, get no target.
        {{"-a", "python3.11", doc}, Refusal{"python3.11" + runnerRefusal}},
        {{"-a", "Python (v3.11)", package}, Refusal{"Python (v3.11)" + runnerRefusal}},
        {{"-b", "runner", "https://example.com"}, Refusal{"runner" + runnerRefusal}},
        {{"-a", "vim", doc}, Refusal{"vim" + runnerRefusal}},
        {{"-a", "Pager", doc}, Refusal{"Pager" + terminalRefusal}},
        {{"-a", "Wrapped", doc}, Refusal{"Wrapped" + runnerRefusal}},
        {{"-a", "shell runner", "https://example.com"}, Refusal{"shell runner" + runnerRefusal}},
        {{"-a", "Gone", doc},
         Refusal{"Gone starts ondrix-no-such-app, which Ondrix cannot find or read; Ondrix does "
                 "not open files or links in it."}},
        {{"-a", "Configured", doc}, Refusal{"Configured starts true with conf" + besidesRefusal}},
        {{"-a", "Windowed", doc},
         Launch{{kGio, "launch", "--", (apps / "windowed.desktop").string(), doc}}},
        {{"-a", "Wrapped"}, Launch{{kGio, "launch", "--", (apps / "wrapped.desktop").string()}}},
        // A target alone goes to the default app for its scheme or type; a file link as the
        // path it names.
        {{"mailto:someone@example.com"},
         Launch{{kGio, "launch", "--", mail, "mailto:someone@example.com"}}},
        {{"MailTo:someone@example.com"},
         Launch{{kGio, "launch", "--", mail, "MailTo:someone@example.com"}}},
        {{doc}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{folder}, Launch{{kGio, "launch", "--", files, folder}}},
        {{docLink}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{"FILE://LocalHost" + folder + "/doc%20with%20blank.txt?q#part"},
         Launch{{kGio, "launch", "--", viewer, doc}}},
        // ... and only when that app may be given it.
        {{folder + "/script.sh"},
         Refusal{"The default app for application/x-shellscript, Shell Runner (shellrun.desktop)," +
                 runnerRefusal}},
        {{folder + "/run.log"},
         Refusal{"The default app for text/x-log, Wrapped (wrapped.desktop)," + runnerRefusal}},
        {{folder + "/notes.md"},
         Refusal{"The default app for text/markdown, Pager (pager.desktop)," + terminalRefusal}},
        {{folder + "/picture.png"},
         Refusal{"The default app for image/png, gone.desktop, is not installed; name an app to "
                 "open " +
                 folder + "/picture.png in."}},
        {{folder + "/app.cfg"},
         Refusal{"The default app for text/x-config, Configured (configured.desktop), starts "
                 "true with conf" +
                 besidesRefusal}},
        {{folder + "/app.ini"},
         Launch{{kGio, "launch", "--", (apps / "windowed.desktop").string(), folder + "/app.ini"}}},
        {{folder + "/data.odd"},
         Refusal{"Ondrix cannot tell the type of " + folder +
                 "/data.odd, so it cannot check the app that would open it; name an app to open " +
                 folder + "/data.odd in."}},
        {{"zoommtg://zoom.us/join?confno=1"},
         Refusal{"There is no default app for x-scheme-handler/zoommtg; name an app to open "
                 "zoommtg://zoom.us/join?confno=1 in."}},
        {{"-a", "Picture Viewer", docLink}, Launch{{kGio, "launch", "--", viewer, doc}}},
        // What cannot be found.
        {{"-a", "Safari"}, Refusal{"No application named Safari."}},
        {{"-b", "org.example.viewer"}, Refusal{"No application with the id org.example.viewer."}},
        {{"-a", "Notes", missing}, Refusal{"The file " + missing + " does not exist."}},
        {{missing}, Refusal{"The file " + missing + " does not exist."}},
        {{"file://localhost" + missing}, Refusal{"The file " + missing + " does not exist."}},
        // Programs and desktop entries are never handed to a handler, whichever way they come.
        {{tool}, Refusal{tool + programRefusal}},
        {{"-a", "Notes", tool}, Refusal{tool + programRefusal}},
        {{"file://" + tool}, Refusal{tool + programRefusal}},
        {{launcher}, Refusal{launcher + programRefusal}},
        {{"-b", "notes", notes}, Refusal{notes + programRefusal}},
        {{(dir / "folder.desktop").string()},
         Launch{{kGio, "launch", "--", files, (dir / "folder.desktop").string()}}},
        // Control characters, raw or encoded, would make the file checked differ from the one
        // opened.
        {{"file://" + folder + "/x%00.desktop"}, Refusal{controlRefusal}},
        {{"-a", "Notes", "file://" + folder + "/a%00b"}, Refusal{controlRefusal}},
        {{folder + "/x\0.desktop"s}, Refusal{controlRefusal}},
        {{"file://" + folder + "/doc%0Awith%09blank.txt"}, Refusal{controlRefusal}},
        {{"file://" + folder + "/x%7F"}, Refusal{controlRefusal}},
        {{"file://" + folder + "/x%C2%85"}, Refusal{controlRefusal}},
        {{folder + "/doc\nwith blank.txt"}, Refusal{controlRefusal}},
        {{"https://example.com/\x01"}, Refusal{controlRefusal}},
        // A file link must name a file here.
        {{"file://elsewhere/usr/bin/id"}, Refusal{"file://elsewhere/usr/bin/id" + remoteRefusal}},
        {{"file://elsewhere" + doc}, Refusal{"file://elsewhere" + doc + remoteRefusal}},
        {{"file:doc.txt"}, Refusal{"file:doc.txt" + remoteRefusal}},
        // Ondrix's own links and links that carry a script.
        {{"ondrix://dictate"},
         Refusal{"ondrix://dictate is a link to Ondrix itself; Ondrix does not open its own "
                 "links."}},
        {{"-a", "Picture Viewer", "ONDRIX://x"},
         Refusal{"ONDRIX://x is a link to Ondrix itself; Ondrix does not open its own links."}},
        {{"javascript:alert(1)"},
         Refusal{"javascript:alert(1) is a javascript: link; Ondrix does not open javascript: "
                 "links."}},
        {{"data:text/html,<script>alert(1)</script>"},
         Refusal{"data:text/html,<script>alert(1)</script> is a data: link; Ondrix does not "
                 "open data: links."}},
        {{"VBScript:MsgBox(1)"},
         Refusal{"VBScript:MsgBox(1) is a vbscript: link; Ondrix does not open vbscript: "
                 "links."}},
        // Malformed calls.
        {{}, Refusal{kUsage}},
        {{"-a"}, Refusal{kUsage}},
        {{"-a", "Notes", doc, doc}, Refusal{kUsage}},
        {{doc, doc}, Refusal{kUsage}},
    };
    const DesktopEntries entries = DesktopEntries::load();
    for (const auto &c : cases) {
        // Names the failing command line in the output, as every case fails at the same statement.
        std::string call;
        for (const auto &argument : c.arguments)
            call += " [" + argument + "]";
        // Plans are equal when they hold the same alternative with equal fields, so an Activation
        // never passes for a Launch of the same app.
        EXPECT_EQ(plan(c.arguments, entries, running, xdgMime.string()), c.plan) << call;
    }
    // Without xdg-mime no default app can be checked.
    EXPECT_EQ(plan({doc}, entries, running, (dir / "missing-xdg-mime").string()),
              Plan(Refusal{"Ondrix cannot tell the type of " + doc +
                           ", so it cannot check the app that would open it; name an app to "
                           "open " +
                           doc + " in."}));
}

// Uses real child processes for the launches. Each shell command ends at once, well within the 5
// seconds perform() waits, after which a launcher still running would count as a success.
TEST(OpenCommand, PerformsRefusalsAndActivationsAndReportsAMissingLauncher)
{
    Running running;
    std::ostringstream errors;
    EXPECT_EQ(perform(Refusal{"No application named Safari."}, running, errors), 1);
    EXPECT_EQ(errors.str(), "No application named Safari.\n");

    const RunningApplication notes{"Notes", std::string("notes.desktop"), 41, 7};
    errors.str("");
    EXPECT_EQ(perform(Activation{notes}, running, errors), 0);
    // Exactly one entry also shows that the refusal before it activated nothing.
    EXPECT_EQ(running.activated, std::vector<RunningApplication>{notes});

    // The first word is the program and the rest are its arguments. As this program does not
    // exist, the launch fails before there is a status to read, and the reason is printed. The
    // stream was emptied before the activation, so the text compared next also shows that the
    // activation printed nothing.
    EXPECT_EQ(perform(Launch{{"/nonexistent/launcher", "x"}}, running, errors), 1);
    EXPECT_EQ(errors.str(), "Couldn't run /nonexistent/launcher: No such file or directory\n");

    // The launcher's own verdict counts.
    errors.str("");
    // Any status but 0 becomes 1: the shell's 3 is not passed on, and nothing is printed for it.
    EXPECT_EQ(perform(Launch{{"/bin/sh", "-c", "exit 3"}}, running, errors), 1);
    // The launcher's own output is discarded, so "chatter" must not turn up among the errors.
    EXPECT_EQ(perform(Launch{{"/bin/sh", "-c", "echo chatter; exit 0"}}, running, errors), 0);
    EXPECT_EQ(errors.str(), "");
}

} // namespace
} // namespace ondrix
