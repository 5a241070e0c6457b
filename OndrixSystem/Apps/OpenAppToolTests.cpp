/*
 * Runs the open_app tool against a fake open program and compares the whole reply and the
 * arguments that program received. Each test gets a fresh folder, a fake that records its calls
 * there and a HOME inside it. A test steers the fake through its reply and status files before the
 * call, then reads open.arguments(), where nullopt means the program did not run. Listing uses a
 * fixed set of apps, so the result does not depend on the desktop.
 */
#include "OndrixSystem/Apps/OpenAppTool.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

#include <gtest/gtest.h>
#include <pwd.h>

namespace ondrix {
namespace {

class ListedApplications final : public RunningApplications
{
public:
    explicit ListedApplications(std::vector<std::string> names)
    {
        // The names came in by value, so they can be moved out without emptying the caller's
        // table.
        for (auto &name : names)
            m_applications.push_back({std::move(name), std::nullopt, std::nullopt, 0});
    }
    std::vector<RunningApplication> regularApplications() override { return m_applications; }
    bool activate(const RunningApplication &) override { return false; }

private:
    std::vector<RunningApplication> m_applications;
};

// An open program that prints the file "reply" of its records and exits with the status in
// "status" (0 when there is none).
constexpr const char *kFakeOpen = "cat \"$FAKE_DIR/reply\" 2>/dev/null; exit \"$(cat "
                                  "\"$FAKE_DIR/status\" 2>/dev/null || echo 0)\"";

class OpenAppToolTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in declaration order, and the fake and
    // HOME both take their paths from it.
    test::TempDir dir;
    const test::FakeProgram open{dir.path(), "ondrix-open", kFakeOpen};
    test::ScopedEnv home{"HOME", (dir / "home").c_str()};
};

TEST_F(OpenAppToolTest, DescribesItselfToTheModel)
{
    const OpenAppTool tool(nullptr, open.path());
    EXPECT_EQ(tool.name(), "open_app");
    EXPECT_EQ(tool.description(), "Open (or bring to front) an app by name or desktop entry id, "
                                  "optionally with a file, folder or URL to open in it. Also "
                                  "lists running apps.");
    // Compared as text, so the alphabetical order of the keys counts as well as the wording.
    EXPECT_EQ(tool.inputSchema().jsonString(),
              R"({"properties":{"app":{"description":"App name (\"Firefox\", \"Visual Studio )"
              R"(Code\") or desktop entry id (\"org.gnome.Nautilus\"). Omit to open `target` )"
              R"(with its default app.","type":)"
              R"("string"},"list_running":{"description":"If true, just list running apps.",)"
              R"("type":"boolean"},"target":{"description":"Optional file path, folder or URL )"
              R"(to open.","type":"string"}},"required":[],"type":"object"})");
    EXPECT_EQ(tool.risk(), ToolRisk::readOnly);
    // A target that is a program does not raise the risk: refusing it is left to the open program.
    EXPECT_EQ(tool.riskFor(JSONValue::parse(R"({"app": "Terminal", "target": "/bin/sh"})")),
              ToolRisk::readOnly);
}

TEST_F(OpenAppToolTest, HandsAppAndTargetToTheOpenProgram)
{
    OpenAppTool tool(nullptr, open.path());
    const passwd *root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    const std::string rootHome = root->pw_dir;
    const std::string userHome = (dir / "home").string();

    struct Case
    {
        const char *input;
        std::vector<std::string> arguments;
        const char *reply;
    };
    // "com.apple.Safari" is passed as an id with -b, while "Foo.app" and "Version 2.1 Editor" stay
    // names despite their dots. A target is expanded for the program but reported as typed: "~/x"
    // arrives as HOME plus "/x", and the reply still says "~/x". An app that is not a string
    // counts as none.
    const Case cases[] = {
        {R"({"app": "Safari"})", {"-a", "Safari"}, "Opened Safari."},
        {R"({"app": "Foo.app"})", {"-a", "Foo.app"}, "Opened Foo.app."},
        {R"({"app": "Visual Studio Code"})",
         {"-a", "Visual Studio Code"},
         "Opened Visual Studio Code."},
        {R"({"app": "Version 2.1 Editor"})",
         {"-a", "Version 2.1 Editor"},
         "Opened Version 2.1 Editor."},
        {R"({"app": "com.apple.Safari"})", {"-b", "com.apple.Safari"}, "Opened com.apple.Safari."},
        {R"({"app": " \tSafari  ", "list_running": false})", {"-a", "Safari"}, "Opened Safari."},
        {R"({"app": "Preview", "target": "~/x"})",
         {"-a", "Preview", userHome + "/x"},
         "Opened Preview → ~/x."},
        {R"({"target": "~root/x"})", {rootHome + "/x"}, "Opened ~root/x."},
        {R"({"target": "https://example.com/a b?q=1"})",
         {"https://example.com/a b?q=1"},
         "Opened https://example.com/a b?q=1."},
        {R"({"app": 7, "target": " /tmp "})", {"/tmp"}, "Opened /tmp."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tool.run(JSONValue::parse(c.input), {}), ToolOutput::text(c.reply)) << c.input;
        EXPECT_EQ(open.arguments(), c.arguments) << c.input;
    }

    for (const char *input : {R"({})", R"({"app": "  ", "target": "\t"})"}) {
        // Forgets the recorded call before it, or the nullopt check would see the "/tmp" of the
        // last case above.
        open.reset();
        EXPECT_EQ(tool.run(JSONValue::parse(input), {}),
                  ToolOutput::text("Give an app or a target.", true));
        EXPECT_EQ(open.arguments(), std::nullopt) << "nothing runs for " << input;
    }
}

TEST_F(OpenAppToolTest, PassesOnTheOpenProgramsComplaint)
{
    OpenAppTool tool(nullptr, open.path());
    // Stays in place for the whole test, so each call below fails and only the reply text varies.
    test::writeFile(open.records() / "status", "1");
    const JSONValue safari = JSONValue::parse(R"({"app": "Safari"})");

    test::writeFile(open.records() / "reply", "No application named Safari.\n");
    EXPECT_EQ(tool.run(safari, {}), ToolOutput::text("No application named Safari.\n", true));

    // Nothing said: the tool says it, with a blank where the target would be.
    std::filesystem::remove(open.records() / "reply");
    EXPECT_EQ(tool.run(safari, {}), ToolOutput::text("Couldn't open Safari .", true));
    EXPECT_EQ(tool.run(JSONValue::parse(R"({"target": "notes.txt"})"), {}),
              ToolOutput::text("Couldn't open  notes.txt.", true));
}

TEST_F(OpenAppToolTest, ListsTheRunningAppsByName)
{
    struct Case
    {
        std::vector<std::string> names;
        const char *reply;
    };
    // The expected order is by byte, not by dictionary: "B" (0x42) and "Z" (0x5A) come before "a"
    // (0x61). The empty name is left out.
    const Case cases[] = {
        {{"Zeta", "alpha", "", "Beta"}, "Running apps: Beta, Zeta, alpha"},
        {{}, "Running apps: "},
    };
    for (const auto &c : cases) {
        OpenAppTool tool(std::make_shared<ListedApplications>(c.names), open.path());
        // The app is given as well to show that list_running takes precedence.
        EXPECT_EQ(tool.run(JSONValue::parse(R"({"list_running": true, "app": "Safari"})"), {}),
                  ToolOutput::text(c.reply));
        EXPECT_EQ(open.arguments(), std::nullopt) << "listing opens nothing";
    }
}

} // namespace
} // namespace ondrix
