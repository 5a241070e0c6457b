/*
 * Runs insertions against a fake input layer and a fake clipboard reader, so that each result
 * follows from the test's data and needs no other application. The input records the keystrokes,
 * the reader hands back a prepared answer, and the test compares both with Qt's clipboard, the
 * reported end and the event log. What is put back comes from the reader's answer and not from the
 * clipboard's real content, so the tests give the two different texts. The event loop has to run
 * after insert(), since the end of the read and the restore both arrive through it.
 */
#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/TextInserter.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace ondrix;

namespace {

// Records what would have been typed.
class RecordingInput final : public InputSynthesizer
{
public:
    explicit RecordingInput(bool trusted) : m_trusted(trusted) {}
    // With false the insertion must post nothing and only leave the text on the clipboard.
    bool canControl() override { return m_trusted; }
    std::optional<Point> pointerLocation() override { return Point{}; }
    void post(const InputEvent &event) override { posted.push_back(event); }

    std::vector<InputEvent> posted;

private:
    bool m_trusted;
};

// Answers with a read given by the test, and notes on which thread it was asked.
class GivenReader final : public ClipboardReader
{
public:
    explicit GivenReader(ClipboardRead answer) : m_answer(std::move(answer)) {}
    // The limits and the stop token are ignored because the answer is ready at once. A read that
    // ran out of time or space is expressed by the answer itself.
    ClipboardRead read(const ClipboardReadLimits &, std::stop_token) override
    {
        readOnGuiThread = QThread::currentThread() == qApp->thread();
        ++reads;
        return m_answer;
    }

    // Atomic because the worker writes them while the test's thread reads them.
    std::atomic<bool> readOnGuiThread = false;
    std::atomic<int> reads = 0;

private:
    ClipboardRead m_answer;
};

// The byte 0x89 cannot start a UTF-8 character, so passing these nine bytes through a text
// conversion would change them and fail the comparison.
const std::string kPNG("\x89PNG fake", 9);

// Press, then release, both with the Command flag. The key code is written out, so a changed
// kPasteKeyCode fails the test instead of changing the expectation with it.
const std::vector<InputEvent> kPaste = {InputEvent::key(true, 9, EventFlags::command),
                                        InputEvent::key(false, 9, EventFlags::command)};

// Inserts and runs the event loop until the insertion has ended and a restore due
// kRestoreDelayMilliseconds after it has run. Returns the insertion's end.
std::optional<TextInsertion> insertAndWait(const QString &text, bool restore, RecordingInput &input,
                                           std::shared_ptr<ClipboardReader> reader, bool *sent)
{
    std::optional<TextInsertion> ended;
    *sent = TextInserter::insert(text, restore, input, std::move(reader),
                                 [&](const TextInsertion &insertion) { ended = insertion; });
    // EXPECT because ASSERT cannot be used in a function that returns a value. After a timeout the
    // result is empty, and the caller's ASSERT_TRUE(ended) ends the test.
    EXPECT_TRUE(qttest::processEventsUntil([&] { return ended.has_value(); }));
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
    return ended;
}

} // namespace

TEST(TextInserter, PastesThenPutsBackWhatTheReaderReadOffTheGuiThread)
{
    // The reader answers "before", so finding that text at the end shows that the restore used the
    // reader's answer.
    QGuiApplication::clipboard()->setText(QStringLiteral("replaced by the insertion"));
    auto reader = std::make_shared<GivenReader>(
        ClipboardRead{ClipboardContents{{{"text/plain", "before"}, {"image/png", kPNG}}}, true});
    RecordingInput input(true);
    std::optional<TextInsertion> ended;
    EXPECT_TRUE(TextInserter::insert(QStringLiteral("héllo wörld"), true, input, reader,
                                     [&](const TextInsertion &insertion) { ended = insertion; }));
    // The paste waits for the read, which the GUI thread does not do itself.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(reader->readOnGuiThread);
    EXPECT_EQ(*ended, (TextInsertion{true, true}));
    EXPECT_EQ(input.posted, kPaste);
    // Looked at before the restore is due. The text must have replaced the clipboard as a whole,
    // with no picture left beside it.
    const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(pasted->text(), "héllo wörld");
    EXPECT_FALSE(pasted->hasFormat(QStringLiteral("image/png")));

    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
    const QMimeData *restored = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(restored->text(), "before");
    EXPECT_EQ(restored->data(QStringLiteral("image/png")), QByteArray(kPNG.data(), 9));
}

// Each row gives the reader's answer and the two switches, then the expected end, clipboard and
// log line.
TEST(TextInserter, SaysWhenTheEarlierClipboardCouldNotBeKept)
{
    const std::string lost = "insert clipboardKept=false";
    const struct
    {
        const char *name;
        // An empty answer alone does not mean a loss: {{}, true} is a clipboard that really was
        // empty and counts as kept, while {{}, false} could not be read and is logged. Both leave
        // "inserted" on the clipboard.
        ClipboardRead read;
        bool restore;
        bool trusted;
        TextInsertion ended;
        QString afterwards; // the clipboard's text once a restore would have run
        std::string logged; // the event log's line; empty for none
    } cases[] = {
        {"an empty clipboard before", {{}, true}, true, true, {true, true}, "inserted", ""},
        {"nothing read in time", {{}, false}, true, true, {true, false}, "inserted", lost},
        {"the text read, a picture too large",
         {ClipboardContents::plainText("before"), false},
         true,
         true,
         {true, false},
         "before",
         lost},
        // Nothing of it could be put back: it is lost, and both say which formats went.
        {"a JPEG and a BMP alone",
         {{}, false, {"image/jpeg", "image/bmp"}},
         true,
         true,
         {true, false, {"image/jpeg", "image/bmp"}},
         "inserted",
         lost + " leftOut=image/jpeg,image/bmp"},
        {"no restore asked",
         {ClipboardContents::plainText("before"), true},
         false,
         true,
         {true, true},
         "inserted",
         ""},
        {"no way to send the keystroke",
         {ClipboardContents::plainText("before"), true},
         true,
         false,
         {false, false},
         "inserted",
         lost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that the count of log lines below starts from nothing.
        test::TempDir dir;
        const std::filesystem::path log = dir / "events.log";
        test::ScopedEnv variable(EventLog::kVariable, log.c_str());
        // No row expects "earlier", so finding it afterwards would mean that the text was not put
        // there or that something other than the reader's answer was restored.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        auto reader = std::make_shared<GivenReader>(c.read);
        RecordingInput input(c.trusted);
        bool sent = false;
        const std::optional<TextInsertion> ended =
            insertAndWait(QStringLiteral("inserted"), c.restore, input, reader, &sent);
        EXPECT_EQ(sent, c.ended.sent);
        ASSERT_TRUE(ended);
        EXPECT_EQ(*ended, c.ended);
        // One paste is two events, the press and the release.
        EXPECT_EQ(input.posted.size(), c.ended.sent ? 2u : 0u);
        // The clipboard is read only for a restore of a paste that goes out.
        EXPECT_EQ(reader->reads, c.restore && c.trusted ? 1 : 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.afterwards);
        // One line, its time and the words.
        const std::string written = std::filesystem::exists(log) ? test::readFile(log) : "";
        // A log that was never created counts as empty here.
        if (c.logged.empty()) {
            EXPECT_EQ(written, "");
        } else {
            // The end of the line is compared exactly: a plain "clipboardKept=false" does not
            // match a line that goes on with leftOut. The single line break rules out a second
            // entry.
            EXPECT_TRUE(written.ends_with(" " + c.logged + "\n") &&
                        std::count(written.begin(), written.end(), '\n') == 1)
                << written;
        }
    }
}
