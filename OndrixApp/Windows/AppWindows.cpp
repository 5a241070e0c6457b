#include "OndrixApp/Windows/AppWindows.h"

#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Views/WindowPresenting.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix {

namespace {

QString settingsPath(const QString &settingsFile)
{
    if (!settingsFile.isEmpty())
        return settingsFile;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    return QDir(folder).filePath(QString::fromLatin1(AppIdentity::kID) +
                                 QStringLiteral("/windows.conf"));
}

// Makes the folder of the frames file `path` and the file itself private (0700 and 0600), as the
// data folder is, whatever the umask: QSettings would make a missing folder, and write a new
// file, with the umask's modes. A file that exists keeps its mode when QSettings replaces it, so
// the file is made here, empty, before the first save. A folder or file made earlier with a
// wider mode is closed when it is the user's own. Failures leave the saving to QSettings.
QString privateSettingsFile(const QString &path)
{
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    try {
        createPrivateFolders(file.parent_path());
    } catch (const Error &) {
        return path;
    }
    makeOwnFolderPrivate(file.parent_path());
    // Not through a symbolic link: what it points to is not ours to change.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return path;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
    return path;
}

QString frameKey(const std::string &id)
{
    return QString::fromLatin1(AppWindows::kFrameKeyPrefix) + QString::fromStdString(id);
}

int share(int length)
{
    return int(std::lround(length * AppWindows::kMinimumContentShare));
}

} // namespace

AppWindows::AppWindows(const QString &settingsFile, QObject *parent)
    : QObject(parent),
      m_settings(privateSettingsFile(settingsPath(settingsFile)), QSettings::IniFormat)
{}

AppWindows::~AppWindows()
{
    for (const auto &[id, window] : m_windows) {
        window->removeEventFilter(this);
        saveFrame(id, *window);
        delete window;
    }
}

QWidget *AppWindows::present(const std::string &id, const QString &title, QSize size,
                             bool resizable, const ContentFactory &content, bool takeFocus)
{
    setActivationPolicy(ActivationPolicy::regular);
    if (const auto found = m_windows.find(id); found != m_windows.end()) {
        bringForward(*found->second, takeFocus);
        return found->second;
    }

    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    auto *window = new QWidget(nullptr, flags);
    window->setWindowTitle(title);
    // Closing a window hides it; only the Quit command ends the program, never the last window.
    window->setAttribute(Qt::WA_QuitOnClose, false);

    QWidget *view = content ? content() : nullptr;
    if (!view)
        view = new QWidget;
    view->setMinimumSize(share(size.width()), share(size.height()));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    // A window of fixed size is as tall as its content needs at its width, should the fonts
    // make the words taller than planned, within the screen.
    if (!resizable && view->hasHeightForWidth()) {
        int needed = view->heightForWidth(size.width());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            needed = std::min(needed, screen->availableGeometry().height() - 48);
        size.setHeight(std::max(size.height(), needed));
    }
    if (resizable)
        window->resize(size);
    else
        window->setFixedSize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    const QVariant saved = m_settings.value(frameKey(id));
    if (saved.isValid()) {
        window->restoreGeometry(saved.toByteArray());
        // A frame saved by an earlier version may differ in size; a fixed window keeps its own.
        if (!resizable)
            window->setFixedSize(size);
    }

    m_windows.emplace(id, window);
    window->installEventFilter(this);
    bringForward(*window, takeFocus);
    return window;
}

void AppWindows::close(const std::string &id)
{
    if (const auto found = m_windows.find(id); found != m_windows.end())
        found->second->close();
}

QWidget *AppWindows::window(const std::string &id) const
{
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second;
}

void AppWindows::setContentFactory(const std::string &id, ContentFactory factory)
{
    m_factories[id] = std::move(factory);
}

AppWindows::ContentFactory AppWindows::contentFactory(const std::string &id) const
{
    const auto found = m_factories.find(id);
    if (found != m_factories.end() && found->second)
        return found->second;
    return [] { return new QWidget; };
}

bool AppWindows::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (const std::string id = idOf(watched); !id.empty()) {
            saveFrame(id, *static_cast<QWidget *>(watched));
            // Decided once the event has run its course and the window has left the screen.
            QTimer::singleShot(0, this, &AppWindows::windowClosed);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (const std::string id = idOf(watched); !id.empty())
            saveFrame(id, *static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppWindows::setActivationPolicy(ActivationPolicy policy)
{
    if (m_policy == policy)
        return;
    m_policy = policy;
    emit activationPolicyChanged(policy);
}

void AppWindows::windowClosed()
{
    const bool anyVisible = std::any_of(m_windows.begin(), m_windows.end(), [](const auto &entry) {
        return entry.second->isVisible();
    });
    if (!anyVisible)
        setActivationPolicy(ActivationPolicy::accessory);
}

void AppWindows::saveFrame(const std::string &id, const QWidget &window)
{
    m_settings.setValue(frameKey(id), window.saveGeometry());
}

std::string AppWindows::idOf(const QObject *window) const
{
    for (const auto &[id, candidate] : m_windows) {
        if (candidate == window)
            return id;
    }
    return {};
}

void AppWindows::bringForward(QWidget &window, bool takeFocus)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    presentWindow(window, takeFocus);
}

} // namespace ondrix
