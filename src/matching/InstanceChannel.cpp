/*
 * Passes "jukora:" addresses from a newly started process to the one already listening, over a
 * local socket. Both ends derive the same socket path from the user's folders, and an empty path
 * makes sendToRunning() and listen() return false without touching a socket. The sender writes one
 * encoded URL per line and blocks until the bytes are out or a wait times out. The listener works
 * from signals: it parses each line with addressesIn() again and emits addressReceived() for those
 * that pass.
 */
#include "matching/InstanceChannel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace jukora::matching {

InstanceChannel::InstanceChannel(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(4);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::onConnection);
}

InstanceChannel::~InstanceChannel() = default;

namespace {

// Whether the folder is this user's alone: a folder, not a link, owned by
// the user, with no access for group or others.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // 077 covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused. lstat does not follow a link, so a link fails S_ISDIR even when its target is a
    // folder.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString InstanceChannel::defaultName()
{
    return socketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}

QString InstanceChannel::socketPath(const QString &runtimeDir, const QString &tempDir)
{
    if (QDir::isAbsolutePath(runtimeDir) && isPrivateFolder(runtimeDir))
        return QDir(runtimeDir).filePath(QStringLiteral("jukora-instance"));
    const QString folder = QDir(tempDir).filePath(QStringLiteral("jukora-") + QString::number(::getuid()));
    // mkdir fails on anything already there; the check below decides.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder)) {
        qWarning().noquote() << QStringLiteral("[App] %1 is not a private folder of this user; no single-instance socket")
                                    .arg(folder);
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("instance"));
}

QList<QUrl> InstanceChannel::addressesIn(const QStringList &arguments)
{
    QList<QUrl> out;
    for (const QString &argument : arguments) {
        // QUrl lowers the scheme, so "JUKORA:x" passes as well. Ordinary arguments such as options
        // or file paths have another scheme or none and are skipped.
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("jukora"))
            out.append(url);
    }
    return out;
}

bool InstanceChannel::sendToRunning(const QList<QUrl> &addresses) const
{
    if (m_name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    for (const QUrl &address : addresses) {
        // The encoded form holds no raw line break, so '\n' can end the message. It counts towards
        // the size, which leaves 8191 bytes for the address; a longer one is skipped and the
        // others still go out.
        const QByteArray line = address.toEncoded() + '\n';
        if (line.size() <= kMaxMessageBytes)
            socket.write(line);
    }
    socket.flush();
    // One wait may write only part of the data, so this repeats until nothing is left or a wait
    // fails or times out.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kTimeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool InstanceChannel::listen()
{
    // Listening with restricted access replaces an existing socket file, so
    // ask first whether someone answers there. A name left behind by a
    // process that crashed answers nobody and is taken over.
    if (m_name.isEmpty())
        return false;
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kTimeoutMs)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void InstanceChannel::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(kMaxMessageBytes + 1);
        // Started once and not restarted by incoming data, so it limits the whole connection to 2
        // s, not the gap between messages. As a child of the socket it goes away with it.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxMessageBytes + 1).trimmed();
                const QList<QUrl> addresses = addressesIn({QString::fromUtf8(line)});
                if (!addresses.isEmpty())
                    Q_EMIT addressReceived(addresses.first());
            }
            // What remains here has no line end yet. 8192 bytes may still wait for more; one byte
            // beyond that ends the connection. The read buffer is one byte larger than the limit
            // so that this count can be reached.
            if (socket->bytesAvailable() > kMaxMessageBytes)
                socket->abort();
        });
    }
}

} // namespace jukora::matching

#include "moc_InstanceChannel.cpp"
