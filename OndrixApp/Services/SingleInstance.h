#pragma once
// One running program per user. The first launch listens on a local socket named "ondrix" in
// the user's runtime folder ($XDG_RUNTIME_DIR, else a private folder of the user's own in the
// temporary folder, else one in the user's cache folder); a later launch finds it there, hands it a
// message (the link it was started with, or "reopen") and ends. The desktop starts a new process
// for every link it opens, so this is how the running program learns of them. The socket is the
// user's alone, and the listener also drops connections of any other user.
//
// GUI thread only: messages arrive as signals of the GUI thread's event loop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace ondrix {

class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        primary,    // no other instance: this one listens now
        handedOver, // another instance runs and has the message: end this one
        unguarded,  // the folder or socket is unusable: run, without the rule
    };

    // The message of a launch without a link.
    static constexpr const char *kReopen = "reopen";
    // Messages longer than this are dropped unread.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    // The name of the program's socket.
    static constexpr const char *kDefaultName = "ondrix";

    // Uses the socket `name` in `folder`, which is made (mode 0700) when missing.
    explicit SingleInstance(QString folder, QString name = QString::fromLatin1(kDefaultName),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // The folder of the user's socket: $XDG_RUNTIME_DIR when it names a folder, else
    // "ondrix-<uid>" in the temporary folder, made (mode 0700) when missing. Anyone may have
    // made that one first; when it is not this user's private folder (another owner, a link,
    // not a folder, open to others), "ondrix" in the user's cache folder ($XDG_CACHE_HOME, else
    // ~/.cache), made private when missing. That folder comes first while it holds a socket of
    // kDefaultName, so a launch finds a running program there even after the temporary folder
    // has become free again. When no private folder can be had, the temporary one, which claim()
    // then finds unusable. Reads the environment and the file system, and may make the folders.
    static QString defaultFolder();

    // What a launch with these arguments (without the program's name) hands over: the first one
    // of the "ondrix:" scheme (in any case: the handler decides what to do with it), else
    // "reopen".
    static QString messageFor(const QStringList &arguments);

    // Hands `message` to a running instance, or becomes the one that runs. Blocks briefly (a
    // local connection, a file lock held by another launch doing the same).
    Outcome claim(const QString &message);

    // The socket's path.
    QString path() const;

signals:
    // Another launch handed over `message`; sent in a turn of the event loop of its own.
    void messageReceived(const QString &message);

private:
    // Whether the folder exists, is ours, is no link and is closed to others; makes it if needed.
    bool prepareFolder() const;
    bool handOver(const QString &message);
    void accept();
    // Takes in what `socket` has sent; emits the message once it is whole. `received` becomes
    // empty then, or when the message grows too long.
    void read(QLocalSocket *socket, std::optional<QByteArray> &received);

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace ondrix
