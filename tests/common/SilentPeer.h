#pragma once

// A TCP peer that sends what it is given and never reads: its receive buffer
// is made as small as the system allows before it connects, so what the
// server sends piles up on the server's side instead of in this socket. For
// tests of servers that must not keep memory for peers that stop reading.
// It never blocks (the server may run on the test's own thread): what the
// socket does not take at once waits until flush() is called again.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace jukora::test {

class SilentPeer {
public:
    explicit SilentPeer(quint16 port, quint32 host = INADDR_LOOPBACK)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return;
        const int small = 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(host);
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            && errno != EINPROGRESS) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentPeer(const SilentPeer &) = delete;
    SilentPeer &operator=(const SilentPeer &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Queues the bytes and sends what the socket takes now.
    void send(const QByteArray &bytes)
    {
        m_pending += bytes;
        flush();
    }
    // True once everything queued is sent (or the server closed the connection).
    bool flush()
    {
        while (m_fd >= 0 && !m_pending.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN))
                return false;
            if (n <= 0) {
                m_pending.clear();  // refused or reset: nothing more goes out
                return true;
            }
            m_pending.remove(0, n);
        }
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_pending;
};

} // namespace jukora::test
