// The live check's insertion into another application: the program's own paste path, then the
// text read back from that application over the accessibility bus.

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

} // namespace

QCoro::Task<QString> LiveCheck::insertIntoTextEdit(QString text, EditorDevices devices)
{
    std::filesystem::path folder = devices.temporaryFolder;
    if (folder.empty()) {
        std::error_code failed;
        folder = std::filesystem::temp_directory_path(failed);
        if (folder.empty())
            folder = "/tmp";
    }
    const EmptyDocument document(folder / ("ondrix-insert-" + UUID::random().string() + ".txt"));
    const std::shared_ptr<ExternalEditor> editor = devices.editor;
    QObject *application = QCoreApplication::instance();

    QCoro::Task<std::optional<int64_t>> opening = onWorkerThread(
        application,
        [editor, file = document.path()](std::stop_token stop) -> std::optional<int64_t> {
            if (!editor->isInstalled())
                return std::nullopt;
            return editor->open(file, stop);
        });
    const std::optional<int64_t> opened = co_await opening;
    if (!opened)
        co_return QString();

    QCoro::Task<> starting = devices.sleep(2s);
    co_await starting;
    QCoro::Task<std::optional<int64_t>> activating = onWorkerThread(
        application, [editor, process = *opened] { return editor->activate(process); });
    const std::optional<int64_t> front = co_await activating;
    QCoro::Task<> settling = devices.sleep(500ms);
    co_await settling;
    devices.insertText(text, false);
    QCoro::Task<> pasting = devices.sleep(1s);
    co_await pasting;

    QCoro::Task<std::optional<std::string>> reading =
        onWorkerThread(application, [editor, process = front.value_or(*opened)] {
            return editor->focusedText(process);
        });
    const std::optional<std::string> value = co_await reading;
    co_return value ? QString::fromStdString(*value) : QString();
}

} // namespace ondrix
