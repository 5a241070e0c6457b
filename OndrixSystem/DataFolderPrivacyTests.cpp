// The data folder as the engine and the editor leave it: closed to other users, and every file
// written into it readable by the user alone, whatever the umask and the folder's old mode.

#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/FileSecretStore.h"
#include "OndrixSystem/Editor/TextEditorTool.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FileModes.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ondrix {
namespace {

using test::modeOf;
using test::ScopedUmask;

namespace fs = std::filesystem;

TEST(DataFolderPrivacy, EveryFileTheProgramWritesIsTheUsersAloneAndTheFolderIsClosed)
{
    test::TempDir dir;
    const fs::path data = dir / "data";
    const fs::path workspace = dir / "workspace";
    // No umask takes any bit away, and the folder was left open by an earlier version.
    const ScopedUmask openUmask(0);
    fs::create_directories(data);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);

    const auto engine = std::make_unique<OndrixEngine>(
        AppPaths(data), std::make_shared<FileSecretStore>(data / "secrets.json"), std::nullopt,
        std::make_shared<URLSessionTransport>(), std::make_shared<test::RecordingApprover>(true));
    EXPECT_EQ(modeOf(data), 0700u);
    TextEditorTool editor(FileAccessPolicy(workspace, {}, data), data / "backups");

    const struct
    {
        const char *name;
        fs::path written; // in the data folder
        std::function<void()> save;
    } cases[] = {
        {"settings", "settings.json",
         [&] { engine->settings()->update([](AppSettings &value) { value.model = "m"; }); }},
        {"memory", "memory.json", [&] { engine->memory()->add("Likes green tea."); }},
        {"automations", "automations.json",
         [&] { engine->automations()->restoreBuiltIns(Date::now()); }},
        {"tasks", "tasks.json",
         [&] { engine->tasks()->recordFailure("T", "P", TaskOrigin::user(), "No key."); }},
        {"secrets", "secrets.json",
         [&] { engine->secrets()->set("sk-ant-secret", SecretKey::anthropicAPIKey); }},
        {"backups", "backups",
         [&] {
             test::writeFile(workspace / "notes.txt", "before");
             ASSERT_EQ(::chmod((workspace / "notes.txt").c_str(), 0644), 0);
             const ToolOutput output = editor.run(JSONValue::object({{"command", "str_replace"},
                                                                     {"path", "notes.txt"},
                                                                     {"old_str", "before"},
                                                                     {"new_str", "after"}}),
                                                  ToolContext{});
             ASSERT_FALSE(output.isError);
             // The user's own file, outside the data folder, keeps its mode.
             EXPECT_EQ(modeOf(workspace / "notes.txt"), 0644u);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.save();
        ASSERT_TRUE(fs::exists(data / c.written));
        for (const auto &entry : fs::recursive_directory_iterator(data)) {
            if (entry.is_directory())
                EXPECT_EQ(modeOf(entry.path()), 0700u) << entry.path();
            else
                EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
        }
    }
    EXPECT_EQ(modeOf(data), 0700u);
}

} // namespace
} // namespace ondrix
