#include "OndrixSystem/Apps/OpenCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace ondrix {

namespace OpenCommand {
void PrintTo(const Launch &launch, std::ostream *out)
{
    *out << "launch";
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

std::string entry(const std::string &name, const std::string &extra = "")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %f\n" + extra;
}

TEST(OpenCommand, PlansEachFormOfTheCommand)
{
    test::TempDir dir;
    const auto apps = dir / "applications";
    test::writeFile(apps / "org.example.Viewer.desktop", entry("Picture Viewer"));
    test::writeFile(apps / "notes.desktop", entry("Notes"));
    const std::string viewer = (apps / "org.example.Viewer.desktop").string();
    const std::string notes = (apps / "notes.desktop").string();

    test::writeFile(dir / "doc with blank.txt", "text");
    test::writeFile(dir / "tool.sh", "#!/bin/sh\n");
    ::chmod((dir / "tool.sh").c_str(), 0744);
    test::writeFile(dir / "launcher.DESKTOP", entry("Sneaky"));
    std::filesystem::create_directories(dir / "folder.desktop");
    const std::string doc = (dir / "doc with blank.txt").string();
    const std::string tool = (dir / "tool.sh").string();
    const std::string launcher = (dir / "launcher.DESKTOP").string();
    const std::string missing = (dir / "missing.txt").string();

    Running running;
    running.applications = {{"Notes", std::string("notes.desktop"), 41, 7},
                            {"Other", std::nullopt, 42, 8}};

    const std::string programRefusal = " is a program; Ondrix does not open programs.";
    struct Case
    {
        std::vector<std::string> arguments;
        Plan plan;
    };
    const Case cases[] = {
        // By name (file id or Name=, any case) or by id, with a target.
        {{"-a", "picture viewer", doc}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{"-a", "ORG.EXAMPLE.VIEWER", doc}, Launch{{kGio, "launch", "--", viewer, doc}}},
        {{"-b", "org.example.Viewer", "https://example.com"},
         Launch{{kGio, "launch", "--", viewer, "https://example.com"}}},
        {{"-a", "Picture Viewer", dir.path().string() + "/./x/../doc with blank.txt"},
         Launch{{kGio, "launch", "--", viewer, doc}}},
        // Without a target: a running app comes to the front, another one starts.
        {{"-a", "notes"}, Activation{running.applications[0]}},
        {{"-a", "Picture Viewer"}, Launch{{kGio, "launch", "--", viewer}}},
        // A target alone goes to the default handler.
        {{"mailto:someone@example.com"}, Launch{{kXdgOpen, "mailto:someone@example.com"}}},
        {{doc}, Launch{{kXdgOpen, doc}}},
        {{dir.path().string()}, Launch{{kXdgOpen, dir.path().string()}}},
        {{"file://" + dir.path().string() + "/doc%20with%20blank.txt"},
         Launch{{kXdgOpen, "file://" + dir.path().string() + "/doc%20with%20blank.txt"}}},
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
         Launch{{kXdgOpen, (dir / "folder.desktop").string()}}},
        // Malformed calls.
        {{}, Refusal{kUsage}},
        {{"-a"}, Refusal{kUsage}},
        {{"-a", "Notes", doc, doc}, Refusal{kUsage}},
        {{doc, doc}, Refusal{kUsage}},
    };
    const DesktopEntries entries({apps});
    for (const auto &c : cases) {
        std::string call;
        for (const auto &argument : c.arguments)
            call += " [" + argument + "]";
        EXPECT_EQ(plan(c.arguments, entries, running), c.plan) << call;
    }
}

TEST(OpenCommand, PerformsRefusalsAndActivationsAndReportsAMissingLauncher)
{
    Running running;
    std::ostringstream errors;
    EXPECT_EQ(perform(Refusal{"No application named Safari."}, running, errors), 1);
    EXPECT_EQ(errors.str(), "No application named Safari.\n");

    const RunningApplication notes{"Notes", std::string("notes.desktop"), 41, 7};
    errors.str("");
    EXPECT_EQ(perform(Activation{notes}, running, errors), 0);
    EXPECT_EQ(running.activated, std::vector<RunningApplication>{notes});

    EXPECT_EQ(perform(Launch{{"/nonexistent/launcher", "x"}}, running, errors), 1);
    EXPECT_EQ(errors.str(), "Couldn't run /nonexistent/launcher: No such file or directory\n");

    // The launcher's own verdict counts.
    errors.str("");
    EXPECT_EQ(perform(Launch{{"/bin/sh", "-c", "exit 3"}}, running, errors), 1);
    EXPECT_EQ(perform(Launch{{"/bin/sh", "-c", "echo chatter; exit 0"}}, running, errors), 0);
    EXPECT_EQ(errors.str(), "");
}

} // namespace
} // namespace ondrix
