// The insertion into another application with a stand-in editor, clipboard and paste: the order
// of the steps, that nothing is pasted unless the check's own window is in front and the
// clipboard may be taken, the document's file, and what is read back from which process.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixCore/Foundation/UUID.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TellingOwnership.h"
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

    // The file is inspected here because it exists only while insertIntoTextEdit runs; afterwards
    // the test can check no more than that it is gone. The error-code overloads turn a missing
    // file into a false flag instead of an exception on the worker.
    std::optional<int64_t> open(const std::filesystem::path &file, std::stop_token) override
    {
        std::error_code failed;
        const auto status = std::filesystem::status(file, failed);
        opened = file;
        // Permission bits are compared exactly, not just tested for presence: mode 0600 passes,
        // while 0644 fails because of the extra read bits.
        openedEmptyAndPrivate =
            std::filesystem::is_regular_file(status) &&
            std::filesystem::file_size(file, failed) == 0 &&
            (status.permissions() & std::filesystem::perms::all) ==
                (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        log("open");
        return startedProcess;
    }

    // The process ID goes into the entry, so "activate 41" also proves that the number open()
    // returned is the one handed on. The other per-process methods log it for the same reason.
    bool activate(int64_t processID) override
    {
        log("activate " + std::to_string(processID));
        return comesToTheFront;
    }

    bool isInFront(int64_t processID) override
    {
        log("in front? " + std::to_string(processID));
        return staysInFront;
    }

    std::optional<std::string> focusedText(int64_t processID) override
    {
        log("read " + std::to_string(processID));
        return text;
    }

    void close(int64_t processID) override { log("close " + std::to_string(processID)); }

    void log(const std::string &entry)
    {
        // Entries come from different threads. The test reads `calls` without the lock, which it
        // may do only once the awaited task has ended.
        std::lock_guard lock(mutex);
        calls.push_back(entry);
    }

    // Scripted.
    bool installed = true;
    // Without a value, open() reports no window of the editor's own, and there is then no process
    // to activate, read or close.
    std::optional<int64_t> startedProcess = 41;
    bool comesToTheFront = true;
    bool staysInFront = true;
    std::optional<std::string> text = "Ondrix insertion test 4321";

    // Recorded.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::optional<std::filesystem::path> opened;
    bool openedEmptyAndPrivate = false;
};

class NothingToRead final : public ClipboardReader
{
public:
    ClipboardRead read(const ClipboardReadLimits &, std::stop_token) override { return {{}, true}; }
};

} // namespace

TEST(LiveCheckInsertion, PastesOnlyIntoTheChecksOwnWindowInFrontAndReadsItBack)
{
    using Outcome = LiveCheck::Insertion::Outcome;
    // The pasted text is part of the entry, so the call list checks both what was pasted and at
    // which step.
    const std::string paste = "paste Ondrix insertion test 4321";
    struct Case
    {
        const char *name;
        std::function<void(ScriptedEditor &)> script;
        bool clipboardOwned;
        TextInsertion inserted;
        Outcome outcome;
        QString text;
        std::vector<std::string> calls;
    };
    // Each call list ends at the step that fails, except that an instance which did open is closed
    // last. A refused clipboard gives an empty list because it is settled before the editor is
    // even looked for. A missing reading still counts as readBack, with empty text, and it is the
    // case that carries a false `clipboardKept` through to the result.
    const Case cases[] = {
        {"read back",
         [](ScriptedEditor &) {},
         false,
         {true, true},
         Outcome::readBack,
         "Ondrix insertion test 4321",
         {"installed?", "open", "activate 41", "in front? 41", paste, "read 41", "close 41"}},
        {"nothing could be read",
         [](ScriptedEditor &editor) { editor.text = std::nullopt; },
         false,
         {true, false},
         Outcome::readBack,
         "",
         {"installed?", "open", "activate 41", "in front? 41", paste, "read 41", "close 41"}},
        // Nothing would keep what the person has on the clipboard: nothing is even opened.
        {"a clipboard that may not be taken",
         [](ScriptedEditor &) {},
         true,
         {true, true},
         Outcome::declined,
         "Not run, nothing pasted: the clipboard holds something, and no clipboard manager runs "
         "that would keep it once Ondrix quits.",
         {}},
        {"not installed",
         [](ScriptedEditor &editor) { editor.installed = false; },
         false,
         {true, true},
         Outcome::failed,
         "Nothing pasted: the plain-text editor is not installed.",
         {"installed?"}},
        // The process started handed the document to an editor of the person's, or ended.
        {"no window of its own",
         [](ScriptedEditor &editor) { editor.startedProcess = std::nullopt; },
         false,
         {true, true},
         Outcome::failed,
         "Nothing pasted: the editor showed no window of its own for the check's document.",
         {"installed?", "open"}},
        {"its window did not come to the front",
         [](ScriptedEditor &editor) { editor.comesToTheFront = false; },
         false,
         {true, true},
         Outcome::failed,
         "Nothing pasted: the editor's own window did not come to the front.",
         {"installed?", "open", "activate 41", "close 41"}},
        {"another window came in front meanwhile",
         [](ScriptedEditor &editor) { editor.staysInFront = false; },
         false,
         {true, true},
         Outcome::failed,
         "Nothing pasted: the editor's own window was no longer in front.",
         {"installed?", "open", "activate 41", "in front? 41", "close 41"}},
        {"no keystroke could be sent",
         [](ScriptedEditor &) {},
         false,
         {false, true},
         Outcome::failed,
         "Nothing pasted: the paste keystroke could not be sent.",
         {"installed?", "open", "activate 41", "in front? 41", paste, "close 41"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the listing after the run can show only what that run
        // left behind.
        test::TempDir temporary;
        const auto editor = std::make_shared<ScriptedEditor>();
        c.script(*editor);
        std::vector<std::chrono::milliseconds> waits;
        LiveCheck::EditorDevices devices;
        devices.editor = editor;
        devices.clipboard = {std::make_shared<test::TellingOwnership>(c.clipboardOwned),
                             std::make_shared<NothingToRead>()};
        // Writes to the editor's own log, which places the paste in order among the editor's
        // calls.
        devices.insertText = [&](QString text) -> QCoro::Task<TextInsertion> {
            editor->log("paste " + text.toStdString());
            co_return c.inserted;
        };
        devices.temporaryFolder = temporary.path();
        // Returns at once; the lengths are kept for the check at the end of the loop.
        devices.sleep = [&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            waits.push_back(duration);
            co_return;
        };

        const LiveCheck::Insertion insertion = qttest::awaitTask(
            LiveCheck::insertIntoTextEdit(QStringLiteral("Ondrix insertion test 4321"), devices));
        EXPECT_EQ(insertion.outcome, c.outcome);
        EXPECT_EQ(insertion.text, c.text);
        // When the paste ran, this must be its own report passed on, also when the keystroke was
        // not sent.
        EXPECT_EQ(insertion.clipboardKept, c.inserted.clipboardKept);
        EXPECT_EQ(editor->calls, c.calls);
        // Whatever happened, the document's file is gone.
        EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
        // Two or more calls mean open() was reached; with none or only "installed?" there is no
        // path to examine.
        if (c.calls.size() > 1) {
            ASSERT_TRUE(editor->opened);
            EXPECT_EQ(editor->opened->parent_path(), temporary.path());
            const std::string name = editor->opened->filename().string();
            EXPECT_EQ(name.rfind("ondrix-insert-", 0), 0u) << name;
            // Cuts off the 14 characters of "ondrix-insert-" and the 4 of ".txt": a 54-character
            // name leaves 54 - 14 - 4 = 36, the length of a UUID in text form.
            const std::string id = name.substr(14, name.size() - 14 - 4);
            const std::optional<UUID> uuid = UUID::parse(id);
            ASSERT_TRUE(uuid) << name;
            // Parsing shows only that the name holds a UUID; comparing it with the printed form
            // pins its exact spelling.
            EXPECT_EQ(uuid->string(), id) << "upper-case hexadecimal";
            EXPECT_EQ(name.substr(name.size() - 4), ".txt");
            EXPECT_TRUE(editor->openedEmptyAndPrivate);
        }
        // Only the runs that get as far as reading back have 7 calls, and only they make all three
        // waits: after opening, after activating and after pasting. The unsent keystroke stops at
        // 6 calls, before the third wait.
        if (c.calls.size() > 6) {
            using namespace std::chrono_literals;
            EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2000ms, 500ms, 1000ms}));
        }
    }
}
