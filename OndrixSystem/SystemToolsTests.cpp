/*
 * Checks what one install call leaves in an engine's tool registry, and how the registered tools
 * then behave against a fake desktop and a temporary home folder. Each test builds a real engine,
 * installs the tools, and runs them through the registry or inspects the two returned objects. The
 * fixture redirects HOME, so "~" in the settings leads into the temporary folder. That must happen
 * before any tool resolves a path.
 */
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "OndrixSystem/SystemTools.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutputPrinting.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

// A desktop that can be seen but not driven, running the applications it was given.
class StillDesktop final : public ScreenCapturer,
                           public InputSynthesizer,
                           public RunningApplications
{
public:
    explicit StillDesktop(std::vector<std::string> names)
    {
        for (auto &name : names)
            m_applications.push_back({std::move(name), std::nullopt, std::nullopt, 0});
    }

    bool canSee() override { return true; }
    std::vector<DisplayInfo> displays() override { return {{1, {{0, 0}, {800, 600}}, 800}}; }
    uint64_t layoutGeneration() override { return 0; }
    // Throws rather than returning a blank picture, so a test that came to depend on a capture
    // would not pass unnoticed; geometry has to come from displays() alone.
    RGBImage capture(uint32_t, Rect) override { throw Error("No pictures here."); }

    bool canControl() override { return false; }
    std::optional<Point> pointerLocation() override { return std::nullopt; }
    void post(const InputEvent &) override {}

    std::vector<RunningApplication> regularApplications() override { return m_applications; }
    bool activate(const RunningApplication &) override { return false; }

private:
    std::vector<RunningApplication> m_applications;
};

SystemTools::Desktop desktopOf(const std::shared_ptr<StillDesktop> &desktop)
{
    // One object stands behind all three pointers, each converted to its own interface and sharing
    // ownership, so the desktop lives as long as any tool still holds one of them.
    return {desktop, desktop, desktop};
}

class SystemToolsTest : public ::testing::Test
{
protected:
    std::unique_ptr<OndrixEngine> makeEngine()
    {
        // Each call makes a new engine over the same data folder, while secrets stay in memory and
        // are not shared between engines.
        return std::make_unique<OndrixEngine>(AppPaths(dir / "data"),
                                              std::make_shared<InMemorySecretStore>(), std::nullopt,
                                              std::make_shared<URLSessionTransport>(),
                                              std::make_shared<test::RecordingApprover>(true));
    }

    static std::string replyText(const ToolOutput &output)
    {
        // front() on an empty vector is undefined, hence the test first; later content blocks are
        // ignored.
        return output.content.empty() ? "" : output.content.front().text;
    }

    // The order of these members matters: home is built from dir, and homeVariable reads home's
    // characters, so each must be declared after the one it uses.
    test::TempDir dir;
    const std::filesystem::path home = dir / "home";
    test::ScopedEnv homeVariable{"HOME", home.c_str()};
    const std::shared_ptr<StillDesktop> still =
        std::make_shared<StillDesktop>(std::vector<std::string>{"Probe Notes", "Calculator"});
};

TEST_F(SystemToolsTest, RegistersTheFiveToolsAndTheToolsetOnlyWhenAllowed)
{
    for (const bool includeComputer : {true, false}) {
        const auto engine = makeEngine();
        // Taken before the install, so the engine's own tools count as expected and the test does
        // not break when that set changes.
        std::vector<std::string> expected = engine->registry()->names();
        for (const char *name :
             {"bash", "str_replace_based_edit_tool", "run_applescript", "open_app", "run_shortcut"})
            expected.push_back(name);
        // The registry's names are compared in sorted order, not in the order of registration.
        std::sort(expected.begin(), expected.end());

        const auto installed = SystemTools::install(*engine, desktopOf(still), includeComputer);
        EXPECT_EQ(engine->registry()->names(), expected);
        EXPECT_EQ(engine->registry()->toolsetNames(), includeComputer
                                                          ? std::vector<std::string>{"computer"}
                                                          : std::vector<std::string>{});
        EXPECT_TRUE(installed.computer) << "made whether or not the model may use it";
        // Asserted, not merely expected, because the next line dereferences the pool.
        ASSERT_TRUE(installed.bashPool);
        // A literal instead of kCommandTimeout, so changing the constant shows up here.
        EXPECT_EQ(installed.bashPool->timeout(), 180);
    }
}

TEST_F(SystemToolsTest, ToolsSeeAndDriveTheDesktopTheyAreGiven)
{
    const auto engine = makeEngine();
    const auto installed = SystemTools::install(*engine, desktopOf(still), true);
    EXPECT_TRUE(installed.computer->canSee());
    EXPECT_FALSE(installed.computer->canControl());
    EXPECT_EQ(installed.computer->ensureGeometry().bounds, (Rect{{0, 0}, {800, 600}}));
    // The fixture names "Probe Notes" first, yet the reply starts with "Calculator": the tool
    // sorts the names.
    EXPECT_EQ(
        engine->registry()->tool("open_app")->run(JSONValue::object({{"list_running", true}}), {}),
        ToolOutput::text("Running apps: Calculator, Probe Notes"));
}

TEST_F(SystemToolsTest, ToolsFollowTheWorkspaceAndEditableFoldersOfTheSettings)
{
    const auto engine = makeEngine();
    // The data folder is editable on paper only: it holds the keys and the backups.
    const std::string data = engine->paths().root.string();
    engine->settings()->update([&](AppSettings &settings) {
        settings.codingWorkspace = "~/work";
        settings.editableFolders = {"~/notes", data};
    });
    const auto installed = SystemTools::install(*engine, desktopOf(still), false);
    // Must come before the first bash call, which is what creates the folder.
    EXPECT_FALSE(std::filesystem::exists(home / "work")) << "nothing is made at install";

    const auto bash = engine->registry()->tool("bash");
    const auto editor = engine->registry()->tool("str_replace_based_edit_tool");
    const JSONValue pwd = JSONValue::object({{"command", "pwd"}});
    EXPECT_EQ(bash->run(pwd, {}), ToolOutput::text((home / "work").string()));
    EXPECT_TRUE(std::filesystem::is_directory(home / "work"));

    // A later change reaches the next use without installing again.
    engine->settings()->update([](AppSettings &settings) { settings.codingWorkspace = "~/other"; });
    // A random id sets this call apart from the earlier one with an empty context, whose shell had
    // already started in ~/work.
    const ToolContext task{UUID::random(), true, {}};
    EXPECT_EQ(bash->run(pwd, task), ToolOutput::text((home / "other").string()));

    test::writeFile(home / "notes/todo.txt", "milk\n");
    const auto view = [&](const std::filesystem::path &path) {
        return editor->run(JSONValue::object({{"command", "view"}, {"path", path.string()}}), {});
    };
    EXPECT_FALSE(view(home / "notes/todo.txt").isError);
    // This file was never written, so an error alone would prove little; the folder list in the
    // message shows that the policy refused it.
    const ToolOutput outside = view(dir / "elsewhere.txt");
    EXPECT_TRUE(outside.isError);
    // The list runs workspace first, then the editable folders in their settings order, with "~"
    // expanded: other, notes, data.
    EXPECT_NE(replyText(outside).find("(" + (home / "other").string() + ", " +
                                      (home / "notes").string() + ", " + data + ")"),
              std::string::npos)
        << replyText(outside);
    // The data folder appears in that list, yet a file in it is still refused, with a different
    // message; the final true marks the output as an error.
    EXPECT_EQ(view(engine->paths().settings()),
              ToolOutput::text("Ondrix doesn't read or write credential folders.", true));

    // Closes the shells while the temporary folder they work in and the HOME override are still in
    // place.
    installed.bashPool->closeAll();
}

} // namespace
} // namespace ondrix
