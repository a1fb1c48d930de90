/*
 * Builds HTTP and WebSocket bytes by hand and sends them over a plain non-blocking socket. The
 * free functions produce or search byte arrays, while the socket class writes such bytes with
 * sendAll and collects the answer in one growing buffer. Its waits run the Qt event loop between
 * attempts, so a service in the same process can make progress. Nothing is read until a wait or
 * pump is called, which lets a test leave data unread on purpose.
 */
#pragma once

// Clients that speak HTTP and the live channel's frames by hand, for tests
// of clients that do not play by the rules.

#include "ServiceHarness.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A client on a plain socket: it can come from another loopback address,
// keep a tiny receive buffer, and simply not read.
class NativeClient
{
public:
    NativeClient(quint16 port, const char *from = "127.0.0.1", int receiveBuffer = 0, const char *to = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The size is set before connect because TCP settles its window scaling during the
        // handshake; zero keeps the system's default.
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The port stays zero, so the kernel picks a free one and only the source address is
        // fixed.
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in remote {};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, to, &remote.sin_addr);
        // The kernel completes the handshake from the listen queue.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~NativeClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NativeClient(const NativeClient &) = delete;
    NativeClient &operator=(const NativeClient &) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // Writes everything, letting the service run while the socket is full.
    bool sendAll(const QByteArray &bytes, int ms = jukora::test::kGiveUpMs)
    {
        qsizetype done = 0;
        spinEventLoop([&] {
            while (done < bytes.size()) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return; a
                // SIGPIPE would end the whole test program.
                const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
                // A full socket returns false here, so the loop spins and tries again; another
                // error ends the wait early with done short of the size, and sendAll returns
                // false.
                if (n <= 0)
                    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                done += n;
            }
            return true;
        }, ms);
        return done == bytes.size();
    }

    // Reads what has arrived; notes the end of the connection.
    void pump()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                closed = true;
            return;
        }
    }

    // The predicate sees everything received since the connection opened, not just new bytes. An
    // end of connection stops the wait early, and the result is then still decided by the
    // predicate.
    bool waitFor(const std::function<bool(const QByteArray &)> &done, int ms = jukora::test::kGiveUpMs)
    {
        spinEventLoop([&] {
            pump();
            return done(received) || closed;
        }, ms);
        return done(received);
    }

    bool waitClosed(int ms = jukora::test::kGiveUpMs)
    {
        spinEventLoop([&] {
            pump();
            return closed;
        }, ms);
        return closed;
    }

    QByteArray received;
    bool closed = false;

private:
    int m_fd = -1;
    bool m_connected = false;
};

inline bool contains(const QByteArray &text, const QByteArray &part)
{
    return text.contains(part);
}

inline const QByteArray kUpgrade = "GET /ws/?EIO=4&transport=websocket HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n";

// One masked client text frame.
inline QByteArray webSocketText(const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0x81));
    const quint64 n = quint64(payload.size());
    // Lengths up to 125 fit in the second byte beside the mask bit 0x80. A payload of 300 bytes
    // writes 126 there, then 0x01 0x2C, high byte first.
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(n >> 8));
        frame.append(char(n & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            frame.append(char((n >> (8 * i)) & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload.at(i) ^ mask[i % 4]));
    return frame;
}

// Builds the head only. The length is whatever the caller claims, so the body sent afterwards may
// be shorter, longer or absent. Each extra header must bring its own CRLF, since the blank line
// follows directly.
inline QByteArray post(const QByteArray &path, qint64 length, const QByteArray &extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n" + extraHeaders + "\r\n";
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
inline int countOf(const QByteArray &text, const QByteArray &part)
{
    int count = 0;
    for (qsizetype i = text.indexOf(part); i >= 0; i = text.indexOf(part, i + 1))
        ++count;
    return count;
}
