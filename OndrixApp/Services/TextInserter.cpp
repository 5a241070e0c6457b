/*
 * Puts text on the clipboard and posts a paste key press, with an option to give the clipboard its
 * earlier contents back. Without input control the text just stays on the clipboard. Without
 * restoring, all the work happens inside the call. With it, a coroutine reads the old contents on
 * a worker, then writes and pastes, and a timer puts them back later.
 */
#include "OndrixApp/Services/TextInserter.h"

#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "Platform/X11/X11ClipboardReader.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <memory>
#include <utility>

namespace ondrix {
namespace {

void putText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

// The clipboard must already hold the new text, so callers run putText first.
void paste(InputSynthesizer &input)
{
    input.post(InputEvent::key(true, TextInserter::kPasteKeyCode, EventFlags::command));
    input.post(InputEvent::key(false, TextInserter::kPasteKeyCode, EventFlags::command));
}

// What was read, as the clipboard takes it back; null when nothing was.
std::unique_ptr<QMimeData> mimeDataOf(const ClipboardContents &contents)
{
    if (contents.empty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    for (const auto &[format, bytes] : contents.formats) {
        // Plain text is decoded from UTF-8; other formats keep their bytes as read, under their
        // own names.
        if (format == ClipboardContents::kPlainText)
            data->setText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        else
            data->setData(QString::fromStdString(format),
                          QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    return data;
}

// Tells the caller how the insertion ended, and the event log when the clipboard was lost.
void finish(const TextInsertion &ended, bool restoreClipboard, const TextInserter::Done &done)
{
    if (restoreClipboard && !ended.clipboardKept) {
        std::string line = "insert clipboardKept=false";
        // Left-out formats a and b give " leftOut=a,b"; with none, the line ends after "false".
        for (size_t i = 0; i < ended.leftOut.size(); ++i)
            line += (i == 0 ? " leftOut=" : ",") + ended.leftOut[i];
        EventLog::write(line);
    }
    if (done)
        done(ended);
}

// Reads the clipboard on a worker, then pastes and, later, puts back what was read. Unwinds
// without pasting when the application went meanwhile.
QCoro::Task<> readThenPaste(QString text, InputSynthesizer *input,
                            std::shared_ptr<ClipboardReader> reader, TextInserter::Done done)
{
    // The lambda holds its own reference, so the reader outlives the worker's read.
    QCoro::Task<ClipboardRead> reading =
        onWorkerThread(QCoreApplication::instance(), [reader](std::stop_token stop) {
            return reader->read(ClipboardReadLimits{}, stop);
        });
    // The old contents must be in hand before putText replaces them.
    ClipboardRead previous = co_await reading;

    putText(text);
    paste(*input);

    if (std::unique_ptr<QMimeData> data = mimeDataOf(previous.contents)) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Shared so that a restore that never runs (the application quits first) still frees it.
        auto pending = std::make_shared<std::unique_ptr<QMimeData>>(std::move(data));
        // The target fetches the text only after it handles the keys, so restoring at once could
        // paste the old contents.
        QTimer::singleShot(TextInserter::kRestoreDelayMilliseconds, Qt::PreciseTimer, clipboard,
                           [clipboard, pending] {
                               clipboard->clear(QClipboard::Clipboard);
                               // The clipboard takes ownership here; release() leaves the shared
                               // holder null, so the data is not freed twice.
                               clipboard->setMimeData(pending->release(), QClipboard::Clipboard);
                           });
    }
    // Runs before the restore timer fires, so `done` still finds the inserted text on the
    // clipboard.
    finish(TextInsertion{true, previous.complete, std::move(previous.leftOut)}, true, done);
}

} // namespace

bool TextInserter::insert(const QString &text, bool restoreClipboard, Done done)
{
    return insert(text, restoreClipboard, *sharedDesktop(), std::make_shared<X11ClipboardReader>(),
                  std::move(done));
}

// When restoring, `input` must outlive this call, because the coroutine uses it after the read.
bool TextInserter::insert(const QString &text, bool restoreClipboard, InputSynthesizer &input,
                          std::shared_ptr<ClipboardReader> reader, Done done)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (!input.canControl()) {
        putText(text);
        // Old contents count as lost only if the caller wanted them back.
        finish(TextInsertion{false, !restoreClipboard}, restoreClipboard, done);
        return false;
    }
    if (!restoreClipboard) {
        putText(text);
        paste(input);
        finish(TextInsertion{true, true}, false, done);
        return true;
    }
    // The coroutine carries on after its task object is dropped, so true means started, not
    // finished.
    readThenPaste(text, &input, std::move(reader), std::move(done));
    return true;
}

} // namespace ondrix
