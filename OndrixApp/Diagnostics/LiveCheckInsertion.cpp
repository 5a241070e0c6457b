// The live check's insertion into another application: the program's own paste path, into an
// instance of the editor of the check's own, then the text read back from it over the
// accessibility bus.

#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/UUID.h"

#include <QCoreApplication>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ondrix {

namespace {

using namespace std::chrono_literals;

// The editor's document: an empty file of our own that goes with the object, however the
// routine ends.
class EmptyDocument final
{
public:
    explicit EmptyDocument(std::filesystem::path path) : m_path(std::move(path))
    {
        // Made whole in one step, empty and private; a name that is taken, or a link put there
        // beforehand, is never written through. A failure leaves the editor an unsaved document.
        const int fd =
            ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        m_made = fd >= 0;
    }
    ~EmptyDocument()
    {
        if (!m_made)
            return;
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    EmptyDocument(const EmptyDocument &) = delete;
    EmptyDocument &operator=(const EmptyDocument &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_made = false;
};

// Ends the editor's instance `process` on a worker, unsaved.
QCoro::Task<> closeInstance(QObject *owner, std::shared_ptr<ExternalEditor> editor, int64_t process)
{
    QCoro::Task<> ending = onWorkerThread(owner, [editor, process] { editor->close(process); });
    co_await ending;
}

// Asks `question` of the editor's instance `process` on a worker; on a no, ends the instance
// unsaved before it answers.
QCoro::Task<bool> askOrClose(QObject *owner, std::shared_ptr<ExternalEditor> editor,
                             int64_t process, bool (ExternalEditor::*question)(int64_t))
{
    QCoro::Task<bool> asking = onWorkerThread(
        owner, [editor, process, question] { return (editor.get()->*question)(process); });
    if (co_await asking)
        co_return true;
    QCoro::Task<> ending = closeInstance(owner, editor, process);
    co_await ending;
    co_return false;
}

} // namespace

QCoro::Task<LiveCheck::Insertion> LiveCheck::insertIntoTextEdit(QString text, EditorDevices devices)
{
    using Outcome = Insertion::Outcome;
    const std::shared_ptr<ExternalEditor> editor = devices.editor;
    QObject *application = QCoreApplication::instance();

    // Before anything: the paste takes the clipboard, which must then be put back for good.
    QCoro::Task<BorrowedClipboard> borrowing =
        onWorkerThread(application, [care = devices.clipboard](std::stop_token stop) {
            return borrowClipboard(care, stop);
        });
    const BorrowedClipboard borrowed = co_await borrowing;
    if (borrowed.refusal)
        co_return Insertion{Outcome::declined, QStringLiteral("Not run, nothing pasted: ") +
                                                   QString::fromStdString(*borrowed.refusal) +
                                                   QLatin1Char('.')};

    std::filesystem::path folder = devices.temporaryFolder;
    if (folder.empty()) {
        std::error_code failed;
        folder = std::filesystem::temp_directory_path(failed);
        if (folder.empty())
            folder = "/tmp";
    }
    QCoro::Task<bool> looking =
        onWorkerThread(application, [editor] { return editor->isInstalled(); });
    if (!co_await looking)
        co_return Insertion{Outcome::failed,
                            QStringLiteral("Nothing pasted: the plain-text editor is not "
                                           "installed.")};
    const EmptyDocument document(folder / ("ondrix-insert-" + UUID::random().string() + ".txt"));

    QCoro::Task<std::optional<int64_t>> opening =
        onWorkerThread(application, [editor, file = document.path()](std::stop_token stop) {
            return editor->open(file, stop);
        });
    const std::optional<int64_t> opened = co_await opening;
    if (!opened)
        co_return Insertion{Outcome::failed,
                            QStringLiteral("Nothing pasted: the editor showed no window of its own "
                                           "for the check's document.")};
    // Closed, unsaved, on every way out from here (and by the editor as it goes, should the run
    // unwind).
    const int64_t process = *opened;
    const auto closing = [application, editor, process] {
        return closeInstance(application, editor, process);
    };

    QCoro::Task<> starting = devices.sleep(2s);
    co_await starting;
    QCoro::Task<bool> activating =
        askOrClose(application, editor, process, &ExternalEditor::activate);
    if (!co_await activating)
        co_return Insertion{Outcome::failed,
                            QStringLiteral("Nothing pasted: the editor's own window did not come "
                                           "to the front.")};
    QCoro::Task<> settling = devices.sleep(500ms);
    co_await settling;
    // The keystroke goes to whatever is in front: only the check's own window may be.
    QCoro::Task<bool> confirming =
        askOrClose(application, editor, process, &ExternalEditor::isInFront);
    if (!co_await confirming)
        co_return Insertion{Outcome::failed,
                            QStringLiteral("Nothing pasted: the editor's own window was no longer "
                                           "in front.")};
    QCoro::Task<TextInsertion> inserting = devices.insertText(text);
    const TextInsertion inserted = co_await inserting;
    if (!inserted.sent) {
        QCoro::Task<> ending = closing();
        co_await ending;
        co_return Insertion{Outcome::failed,
                            QStringLiteral("Nothing pasted: the paste keystroke could not be "
                                           "sent."),
                            inserted.clipboardKept};
    }
    QCoro::Task<> pasting = devices.sleep(1s);
    co_await pasting;

    QCoro::Task<std::optional<std::string>> reading =
        onWorkerThread(application, [editor, process] { return editor->focusedText(process); });
    const std::optional<std::string> value = co_await reading;
    QCoro::Task<> ending = closing();
    co_await ending;
    // Text insertion leaves its text where the clipboard held nothing: it held nothing again.
    if (borrowed.held.empty())
        emptyClipboardOf(text);
    co_return Insertion{Outcome::readBack, value ? QString::fromStdString(*value) : QString(),
                        inserted.clipboardKept};
}

} // namespace ondrix
