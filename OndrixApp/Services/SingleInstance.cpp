#include "OndrixApp/Services/SingleInstance.h"

#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/UserFolders.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix {

namespace {

// How long a launch waits for the running instance to take its message, in milliseconds.
constexpr int kHandOverMilliseconds = 3000;

// A message ends with a NUL byte, which no argument can hold: a launch that dies half-way
// through writing hands over nothing.
constexpr char kEnd = '\0';

// Whether the peer of a connected local socket is this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// Whether `folder` is a folder (not a link to one) of this user that nobody else may enter:
// only then can no one else put something at the socket's name.
bool isPrivateFolder(const QByteArray &folder)
{
    struct stat status = {};
    return ::lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

// Makes `folder` (mode 0700) when it is missing; whether it is then private (see above).
bool makePrivateFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(name);
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(std::move(name))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    const std::filesystem::path cache = baseFolder("XDG_CACHE_HOME", ".cache");
    const std::filesystem::path own = cache / "ondrix";
    const QString ownName = QFile::decodeName(QByteArray::fromStdString(own.string()));
    // A program already listening there went there because the temporary folder was taken;
    // whoever took it may have removed it since, and this launch must still find that program.
    struct stat socket = {};
    if (isPrivateFolder(QFile::encodeName(ownName)) &&
        ::lstat((own / kDefaultName).c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode))
        return ownName;

    // Anyone can make a folder in the temporary folder, also under this user's name first.
    const QString temporary =
        QDir::tempPath() + QStringLiteral("/ondrix-") + QString::number(::getuid());
    if (makePrivateFolder(temporary))
        return temporary;
    try {
        createPrivateFolders(cache);
    } catch (const Error &) {
        return temporary; // no private folder to be had: the claim runs unguarded
    }
    return makePrivateFolder(ownName) ? ownName : temporary;
}

QString SingleInstance::messageFor(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("ondrix:"), Qt::CaseInsensitive))
            return argument;
    }
    return QString::fromLatin1(kReopen);
}

QString SingleInstance::path() const
{
    return m_folder + QLatin1Char('/') + m_name;
}

bool SingleInstance::prepareFolder() const
{
    // Someone else's folder, a link or a folder others can enter could let them take the name.
    return makePrivateFolder(m_folder);
}

SingleInstance::Outcome SingleInstance::claim(const QString &message)
{
    if (!prepareFolder())
        return Outcome::unguarded;

    // Two launches at once must not both find no listener and both listen: the look and the
    // listening happen under a lock that only launches hold, for a moment each.
    const QByteArray lockPath = QFile::encodeName(path() + QStringLiteral(".lock"));
    FileDescriptor lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.isValid())
        return Outcome::unguarded;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return Outcome::unguarded;
    }

    if (handOver(message))
        return Outcome::handedOver;

    // Nobody listens: whatever is left at the path is a previous run's.
    QLocalServer::removeServer(path());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path())) {
        m_server.reset();
        return Outcome::unguarded;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Outcome::primary;
}

bool SingleInstance::handOver(const QString &message)
{
    QLocalSocket socket;
    socket.connectToServer(path());
    if (!socket.waitForConnected(kHandOverMilliseconds))
        return false;
    QByteArray bytes = message.toUtf8();
    bytes.append(kEnd);
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kHandOverMilliseconds))
            break;
    }
    // The running instance is there even when it did not take the whole message in time: this
    // launch ends either way rather than start a second program.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kHandOverMilliseconds);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What has come of this connection's message; empty once it was read whole or dropped.
        auto received = std::make_shared<std::optional<QByteArray>>(QByteArray());
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, received] { read(socket, *received); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            read(socket, *received);
            socket->deleteLater();
        });
        read(socket, *received);
    }
}

void SingleInstance::read(QLocalSocket *socket, std::optional<QByteArray> &received)
{
    if (!received)
        return;
    received->append(socket->readAll());
    const qsizetype end = received->indexOf(kEnd);
    if (end < 0 && received->size() <= kMaxMessageBytes)
        return;
    const QByteArray message = received->left(end);
    received.reset();
    socket->disconnectFromServer();
    // In a later turn of the event loop: a handler may run a modal dialog, whose nested loop
    // must not run inside this socket's own signal (it may delete the socket meanwhile).
    if (end >= 0 && end <= kMaxMessageBytes)
        postToGuiThread(this,
                        [this, text = QString::fromUtf8(message)] { emit messageReceived(text); });
}

} // namespace ondrix
