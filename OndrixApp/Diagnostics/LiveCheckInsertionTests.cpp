// The insertion into another application with a stand-in editor and paste: the order of the
// steps, the document's file, and what is read back from which process.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixCore/Foundation/UUID.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace ondrix;

namespace {

// An editor that keeps a log of what was asked of it (from the workers) and of the paste (from
// the GUI thread), in order.
class ScriptedEditor final : public ExternalEditor
{
public:
    bool isInstalled() override
    {
        log("installed?");
        return installed;
    }

    std::optional<int64_t> open(const std::filesystem::path &file, std::stop_token) override
    {
        std::error_code failed;
        const auto status = std::filesystem::status(file, failed);
        opened = file;
        openedEmptyAndPrivate =
            std::filesystem::is_regular_file(status) &&
            std::filesystem::file_size(file, failed) == 0 &&
            (status.permissions() & std::filesystem::perms::all) ==
                (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        log("open");
        return startedProcess;
    }

    std::optional<int64_t> activate(int64_t processID) override
    {
        log("activate " + std::to_string(processID));
        return frontProcess;
    }

    std::optional<std::string> focusedText(int64_t processID) override
    {
        log("read " + std::to_string(processID));
        return text;
    }

    void log(const std::string &entry)
    {
        std::lock_guard lock(mutex);
        calls.push_back(entry);
    }

    // Scripted.
    bool installed = true;
    std::optional<int64_t> startedProcess = 41;
    std::optional<int64_t> frontProcess = 41;
    std::optional<std::string> text = "Ondrix insertion test 4321";

    // Recorded.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::optional<std::filesystem::path> opened;
    bool openedEmptyAndPrivate = false;
};

} // namespace

TEST(LiveCheckInsertion, PastesIntoTheOpenedEditorAndReadsBackItsFocusedElement)
{
    struct Case
    {
        const char *name;
        bool installed;
        std::optional<int64_t> started;
        std::optional<int64_t> front;
        std::optional<std::string> text;
        QString result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"read back",
         true,
         41,
         41,
         "Ondrix insertion test 4321",
         "Ondrix insertion test 4321",
         {"installed?", "open", "activate 41", "paste Ondrix insertion test 4321", "read 41"}},
        // The process started handed the file to the editor that ran already.
        {"read from the editor that took the file",
         true,
         41,
         7,
         "Ondrix insertion test 4321",
         "Ondrix insertion test 4321",
         {"installed?", "open", "activate 41", "paste Ondrix insertion test 4321", "read 7"}},
        {"no window to bring forward",
         true,
         41,
         std::nullopt,
         std::nullopt,
         "",
         {"installed?", "open", "activate 41", "paste Ondrix insertion test 4321", "read 41"}},
        {"not installed", false, 41, 41, "x", "", {"installed?"}},
        {"not started", true, std::nullopt, 41, "x", "", {"installed?", "open"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir temporary;
        const auto editor = std::make_shared<ScriptedEditor>();
        editor->installed = c.installed;
        editor->startedProcess = c.started;
        editor->frontProcess = c.front;
        editor->text = c.text;
        std::vector<std::chrono::milliseconds> waits;
        LiveCheck::EditorDevices devices;
        devices.editor = editor;
        devices.insertText = [&](const QString &text, bool restoreClipboard) {
            editor->log("paste " + text.toStdString() + (restoreClipboard ? " restoring" : ""));
            return true;
        };
        devices.temporaryFolder = temporary.path();
        devices.sleep = [&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            waits.push_back(duration);
            co_return;
        };

        EXPECT_EQ(qttest::awaitTask(LiveCheck::insertIntoTextEdit(
                      QStringLiteral("Ondrix insertion test 4321"), devices)),
                  c.result);
        EXPECT_EQ(editor->calls, c.calls);
        // Whatever happened, the document's file is gone.
        EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
        if (c.calls.size() > 1) {
            ASSERT_TRUE(editor->opened);
            EXPECT_EQ(editor->opened->parent_path(), temporary.path());
            const std::string name = editor->opened->filename().string();
            EXPECT_EQ(name.rfind("ondrix-insert-", 0), 0u) << name;
            const std::string id = name.substr(14, name.size() - 14 - 4);
            const std::optional<UUID> uuid = UUID::parse(id);
            ASSERT_TRUE(uuid) << name;
            EXPECT_EQ(uuid->string(), id) << "upper-case hexadecimal";
            EXPECT_EQ(name.substr(name.size() - 4), ".txt");
            EXPECT_TRUE(editor->openedEmptyAndPrivate);
        }
        if (c.calls.size() > 2) {
            using namespace std::chrono_literals;
            EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2000ms, 500ms, 1000ms}));
        }
    }
}
