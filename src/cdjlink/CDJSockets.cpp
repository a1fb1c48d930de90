/*
 * Wraps non-blocking IPv4 sockets for an event-loop thread: a datagram socket, a TCP listener and
 * the connections it accepts, each driven by a QSocketNotifier. The open functions configure and
 * bind a descriptor, then give it to an object that owns it until close(). Input goes from the
 * notifier through the peer filter to a callback; the listener filters once per connection and
 * starts reading only after its handler has seen it. Outgoing TCP bytes wait in a queue that
 * flush() empties. Callbacks may close or release their caller, so the read paths hold a shared
 * flag or pointer across them.
 */
#include "CDJSockets.h"

#include "CDJLog.h"
#include "model/LocalizedString.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jukora::cdjlink {

namespace {

// More than the 16-bit length of an IPv4 packet can express, so recvfrom never cuts a datagram
// short.
constexpr qsizetype kReceiveBufferBytes = 65536;
// A steady stream of datagrams must let the event loop run in between; what is left over makes the
// notifier fire again.
constexpr int kDatagramsPerWakeup = 64;

// Takes the number as an argument because callers must save errno before calls such as close() can
// overwrite it.
QString systemErrorText(int number)
{
    return QString::fromLocal8Bit(strerror(number));
}

QString dottedPeer(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

void setSocketOption(int fd, int level, int option, int value)
{
    ::setsockopt(fd, level, option, &value, sizeof value);  // failures are ignored
}

bool makeNonBlocking(int fd)
{
    // The current flags are read first because F_SETFL replaces them as a set.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Binds fd to 0.0.0.0:port; on failure closes it and fills `error`.
bool bindAny(int fd, quint16 port, CDJSocketError *error)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return true;
    // Saved before the descriptor is closed, since that call may change errno.
    const int number = errno;
    ::close(fd);
    if (error)
        *error = {CDJSocketError::Kind::bind, port, systemErrorText(number), number};
    return false;
}

// Asks the kernel which port was really bound, which matters when port 0 was requested; 0 means
// the query failed.
quint16 boundPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Notifiers may be dropped from inside their own signal; they go later, on their thread.
void dropNotifier(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    // Disabled and disconnected at once, so no signal arrives before the deferred deletion.
    // Callers do this before closing the descriptor, so no notifier watches a number the system
    // may hand out again.
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

QString CDJSocketError::description() const
{
    switch (kind) {
    case Kind::create:
        return localizedString(QStringLiteral("cdj_error_socket_create")).arg(message);
    case Kind::bind:
        // Only a refused permission gets the text with the program's path; other bind failures
        // share the text below.
        if (errorNumber == EACCES) {
            // Ports below 1024 (NFS uses 2049 and the port mapper 111) need a right on Linux.
            return localizedString(QStringLiteral("cdj_error_port_needs_right"))
                .arg(QString::number(port), message, QCoreApplication::applicationFilePath());
        }
        return localizedString(QStringLiteral("cdj_error_port_busy"))
            .arg(QString::number(port), message);
    case Kind::listen:
        return QStringLiteral("TCP %1: %2").arg(QString::number(port), message);
    }
    return message;
}

// --- UDP -------------------------------------------------------------------

std::unique_ptr<CDJUdpSocket> CDJUdpSocket::open(quint16 port, const QString &label, Handler handler,
                                                 CDJSocketError *error)
{
    // readPending() reads until recvfrom reports EAGAIN, so a blocking socket would stall the
    // thread. Close-on-exec keeps child processes from holding the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int number = errno;
        if (error)
            *error = {CDJSocketError::Kind::create, port, systemErrorText(number), number};
        return nullptr;
    }
    // Only SO_REUSEADDR: a second reuse-port socket would hide a busy port and
    // split the unicast datagrams between two programs.
    setSocketOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    // Without this option, sending to a broadcast address is refused.
    setSocketOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    // Asks for 1 MiB in each direction to ride out bursts; the kernel may grant less.
    setSocketOption(fd, SOL_SOCKET, SO_RCVBUF, 1048576);
    setSocketOption(fd, SOL_SOCKET, SO_SNDBUF, 1048576);
    // On failure bindAny() has already closed the descriptor and filled the error.
    if (!bindAny(fd, port, error))
        return nullptr;
    // From here the object owns the descriptor; it stores the bound port, not the requested one.
    std::unique_ptr<CDJUdpSocket> socket(new CDJUdpSocket(fd, boundPort(fd), std::move(handler)));
    CDJLog::log(QStringLiteral("OK"), QStringLiteral("Lausche UDP :%1 (%2)").arg(QString::number(socket->m_port), label));
    return socket;
}

CDJUdpSocket::CDJUdpSocket(int fd, quint16 port, Handler handler)
    : m_fd(fd), m_port(port), m_handler(std::move(handler))
{
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    // Capturing a bare this works because close(), which the destructor also runs, disconnects the
    // notifier.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readPending(); });
}

CDJUdpSocket::~CDJUdpSocket()
{
    close();
}

void CDJUdpSocket::readPending()
{
    // The handler may close or destroy this socket. The local copy of the flag outlives it, and
    // the loop tests the flag before it touches m_fd.
    const std::shared_ptr<bool> alive = m_alive;
    QByteArray buffer(kReceiveBufferBytes, Qt::Uninitialized);
    for (int i = 0; i < kDatagramsPerWakeup && *alive && m_fd >= 0; ++i) {
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from),
                                     &fromLength);
        if (n < 0)
            return;  // drained (EAGAIN) or an error: both are ignored
        // An empty datagram is legal in UDP and does not mean end of stream, so reading goes on.
        if (n == 0 || from.sin_family != AF_INET)
            continue;
        const QString host = dottedPeer(from);
        if (m_filter && !m_filter(host))
            continue;
        // The handler gets its own copy of the bytes, as the buffer is reused for the next
        // datagram.
        if (m_handler)
            m_handler(buffer.left(n), host, ntohs(from.sin_port));
    }
}

bool CDJUdpSocket::send(const QByteArray &bytes, const QString &host, quint16 port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Stands for a host that is not dotted IPv4: inet_pton then returns 0 and sets no errno.
    int number = EINVAL;
    if (m_fd >= 0 && ::inet_pton(AF_INET, host.toLatin1().constData(), &to.sin_addr) == 1) {
        const ssize_t n = ::sendto(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr *>(&to), sizeof to);
        // A datagram goes out whole or not at all, so there is no remainder to send. A full send
        // buffer counts as a failure; nothing is queued for later.
        if (n >= 0)
            return true;
        number = errno;
    } else if (m_fd < 0) {
        number = EBADF;
    }
    CDJLog::log(QStringLiteral("ERR"), QStringLiteral("UDP send %1 B → %2:%3: %4")
                                           .arg(QString::number(bytes.size()), host, QString::number(port),
                                                systemErrorText(number)));
    return false;
}

void CDJUdpSocket::close()
{
    *m_alive = false;
    // A running readPending() still holds the old flag, now false; the new one starts false too,
    // as a closed socket is not reopened.
    m_alive = std::make_shared<bool>(false);
    dropNotifier(m_notifier);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// --- TCP connection --------------------------------------------------------

CDJTcpConnection::CDJTcpConnection(int fd, QString peer) : m_fd(fd), m_peer(std::move(peer))
{
    // Small replies leave at once instead of waiting for earlier data to be acknowledged.
    setSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    // Lets the system notice a peer that vanished while the connection was idle; the read then
    // fails and the connection closes.
    setSocketOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    makeNonBlocking(fd);
}

CDJTcpConnection::~CDJTcpConnection()
{
    // Released while open: end it without telling anyone.
    onClose = nullptr;
    close();
}

void CDJTcpConnection::start()
{
    if (!m_open || m_readNotifier)
        return;
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    // Empty until a shared_ptr owns the object, which is why reading cannot start in the
    // constructor. A weak pointer also keeps the notifier from prolonging the connection's life.
    std::weak_ptr<CDJTcpConnection> weak = weak_from_this();
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, m_readNotifier, [weak] {
        if (const auto self = weak.lock())
            self->readPending();
    });
}

void CDJTcpConnection::readPending()
{
    // onData or onClose may release the owner's last reference while this method still runs.
    const auto keep = shared_from_this();
    if (m_input.isEmpty())
        m_input = QByteArray(kReceiveBufferBytes, Qt::Uninitialized);
    const ssize_t n = ::recv(m_fd, m_input.data(), m_input.size(), 0);
    if (n > 0) {
        // Passes a copy, so the receiver may keep the bytes when the next read overwrites m_input.
        // One read per signal is enough, as remaining data signals again.
        if (onData)
            onData(QByteArray(m_input.constData(), n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    close();  // end of stream or a read error
}

void CDJTcpConnection::send(const QByteArray &bytes)
{
    if (!m_open || bytes.isEmpty())
        return;
    // The limit itself is still allowed. With the default of 8388608 bytes, 8000000 queued and
    // 500000 new make 8500000, so the connection closes and the new bytes are dropped.
    if (queuedBytes() + bytes.size() > m_maxQueued) {
        CDJLog::log(QStringLiteral("ERR"), QStringLiteral("TCP %1: Ausgabe-Puffer voll (%2 B) – Verbindung getrennt")
                                               .arg(m_peer, QString::number(queuedBytes() + bytes.size())));
        close();
        return;
    }
    m_output.append(bytes);
    flush();
}

// Runs from send() and from the write notifier. It writes until the queue is empty or the system
// takes no more, then leaves the rest to the notifier and the deadline timer.
void CDJTcpConnection::flush()
{
    if (!m_open)
        return;
    bool progressed = false;
    while (m_outputOffset < m_output.size()) {
        const ssize_t n = ::send(m_fd, m_output.constData() + m_outputOffset, m_output.size() - m_outputOffset,
                                 MSG_NOSIGNAL);
        if (n > 0) {
            // A write may be partial: if 60000 of 100000 bytes are taken, the next round offers
            // the remaining 40000.
            m_outputOffset += n;
            progressed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // onClose may release the connection, so no member may be touched after this.
        close();
        return;
    }
    if (m_outputOffset >= m_output.size()) {
        m_output.clear();
        m_outputOffset = 0;
        // An idle socket is nearly always writable, so an enabled notifier would fire without
        // pause.
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        if (m_writeTimer)
            m_writeTimer->stop();
        return;
    }
    // Removing shifts the remaining bytes, so it waits until more than 1 MiB has been sent instead
    // of happening after each write.
    if (m_outputOffset > 1024 * 1024) {  // keep the queue from holding sent bytes
        m_output.remove(0, m_outputOffset);
        m_outputOffset = 0;
    }
    std::weak_ptr<CDJTcpConnection> weak = weak_from_this();
    if (!m_writeNotifier) {
        m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writeNotifier, &QSocketNotifier::activated, m_writeNotifier, [weak] {
            if (const auto self = weak.lock())
                self->flush();
        });
    }
    m_writeNotifier->setEnabled(true);
    if (!m_writeTimer) {
        m_writeTimer = new QTimer;
        m_writeTimer->setSingleShot(true);
        QObject::connect(m_writeTimer, &QTimer::timeout, m_writeTimer, [weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            CDJLog::log(QStringLiteral("ERR"),
                        QStringLiteral("TCP %1: nimmt seit %2 ms nichts an – Verbindung getrennt")
                            .arg(self->m_peer, QString::number(self->m_writeDeadlineMs)));
            self->close();
        });
    }
    // Only progress restarts a running timer; further send() calls do not extend it. With 20000
    // ms, a peer that last took bytes at 0 is cut off at 20000 even if a send at 15000 queued
    // more.
    if (progressed || !m_writeTimer->isActive())
        m_writeTimer->start(m_writeDeadlineMs);
}

void CDJTcpConnection::close()
{
    if (!m_open)
        return;
    // Set first, so a close() from within onClose or the destructor returns at once.
    m_open = false;
    dropNotifier(m_readNotifier);
    dropNotifier(m_writeNotifier);
    if (m_writeTimer) {
        m_writeTimer->stop();
        QObject::disconnect(m_writeTimer, nullptr, nullptr, nullptr);
        m_writeTimer->deleteLater();
        m_writeTimer = nullptr;
    }
    // Bytes not yet sent are discarded, not flushed.
    m_output.clear();
    m_outputOffset = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Comes last and runs from a local variable, because the handler may release the last
    // reference and destroy this object.
    if (auto handler = std::move(onClose)) {
        onClose = nullptr;
        handler();
    }
}

// --- TCP listener ----------------------------------------------------------

std::unique_ptr<CDJTcpListener> CDJTcpListener::open(quint16 port, const QString &label, AcceptHandler onAccept,
                                                     CDJSocketError *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int number = errno;
        if (error)
            *error = {CDJSocketError::Kind::create, port, systemErrorText(number), number};
        return nullptr;
    }
    // Allows binding again while connections of an earlier run still linger in TIME_WAIT.
    setSocketOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    if (!bindAny(fd, port, error))
        return nullptr;
    // Up to about 16 connections may wait here for acceptPending(), which takes one per signal.
    if (::listen(fd, 16) != 0) {
        const int number = errno;
        ::close(fd);
        if (error)
            *error = {CDJSocketError::Kind::listen, port, systemErrorText(number), number};
        return nullptr;
    }
    std::unique_ptr<CDJTcpListener> listener(new CDJTcpListener(fd, boundPort(fd), std::move(onAccept)));
    CDJLog::log(QStringLiteral("OK"),
                QStringLiteral("Lausche TCP :%1 (%2)").arg(QString::number(listener->m_port), label));
    return listener;
}

CDJTcpListener::CDJTcpListener(int fd, quint16 port, AcceptHandler onAccept)
    : m_fd(fd), m_port(port), m_onAccept(std::move(onAccept))
{
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { acceptPending(); });
}

CDJTcpListener::~CDJTcpListener()
{
    close();
}

void CDJTcpListener::acceptPending()
{
    const std::shared_ptr<bool> alive = m_alive;
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;  // a failed accept is ignored
    const QString peer = dottedPeer(from);
    // Dead entries go first so that they do not count towards the limit below.
    m_accepted.removeIf([](const std::weak_ptr<CDJTcpConnection> &c) {
        const auto connection = c.lock();
        return !connection || !connection->isOpen();
    });
    // With a limit of 64 and 64 still open, the next one is closed before the handler hears of it.
    if ((m_filter && !m_filter(peer)) || m_accepted.size() >= m_maxConnections) {
        ::close(fd);
        return;
    }
    auto connection = std::make_shared<CDJTcpConnection>(fd, peer);
    m_accepted.append(connection);
    if (m_onAccept)
        m_onAccept(connection);
    // The handler may have closed or destroyed the listener, so only locals are used here.
    // m_accepted holds weak pointers, so a count above 1 means that someone kept the connection,
    // and it then reads even without its listener.
    if (*alive || connection.use_count() > 1)
        connection->start();
}

void CDJTcpListener::close()
{
    *m_alive = false;
    m_alive = std::make_shared<bool>(false);
    dropNotifier(m_notifier);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace jukora::cdjlink
