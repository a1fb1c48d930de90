/*
 * Passes accepted connections through an admit callback, keeps the ones put off as bare
 * descriptors per key with a due time, and can turn a kept one into a pending connection later. A
 * bare descriptor has one owner at a time: whoever has it must hand it on or close it.
 */
#include "LaneListener.h"

#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

void LaneListener::incomingConnection(qintptr descriptor)
{
    if (m_admit) {
        sockaddr_storage address {};
        socklen_t length = sizeof(address);
        QHostAddress peer;
        // If this fails the peer stays a null address, and admit is still asked.
        if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) == 0)
            peer = QHostAddress(reinterpret_cast<const sockaddr *>(&address));
        if (!m_admit(descriptor, peer))
            return;
    }
    QTcpServer::incomingConnection(descriptor);
}

bool LaneListener::addAccepted(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    // Closing by hand here means that after false the caller has nothing left to close.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return false;
    }
    addPendingConnection(socket);
    return true;
}

HeldAccepts::~HeldAccepts()
{
    closeAll();
}

bool HeldAccepts::hold(const QString &key, qintptr descriptor, qint64 dueMs)
{
    // A refused descriptor stays the caller's. With perAddress 2, a third one for the same key is
    // refused.
    if (m_count >= m_max || countFor(key) >= m_perAddress)
        return false;
    auto it = m_held.find(key);
    if (it == m_held.end()) {
        it = m_held.insert(key, Held {});
        it->dueMs = dueMs;
    }
    it->descriptors.push_back(descriptor);
    ++m_count;
    return true;
}

qint64 HeldAccepts::nextDueMs() const
{
    qint64 next = -1;
    for (const Held &held : m_held)
        next = next < 0 ? held.dueMs : qMin(next, held.dueMs);
    return next;
}

QStringList HeldAccepts::due(qint64 nowMs) const
{
    QStringList keys;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        if (it->dueMs <= nowMs)
            keys << it.key();
    }
    return keys;
}

void HeldAccepts::postpone(const QString &key, qint64 dueMs)
{
    if (auto it = m_held.find(key); it != m_held.end())
        it->dueMs = dueMs;
}

std::deque<qintptr> HeldAccepts::take(const QString &key)
{
    // An unknown key gives an empty queue, so the count drops by 0.
    std::deque<qintptr> descriptors = m_held.take(key).descriptors;
    m_count -= int(descriptors.size());
    return descriptors;
}

int HeldAccepts::countFor(const QString &key) const
{
    const auto it = m_held.constFind(key);
    return it == m_held.cend() ? 0 : int(it->descriptors.size());
}

void HeldAccepts::closeAll()
{
    for (const Held &held : std::as_const(m_held)) {
        for (const qintptr descriptor : held.descriptors)
            ::close(int(descriptor));
    }
    m_held.clear();
    m_count = 0;
}

bool peerLeft(qintptr descriptor)
{
    char byte = 0;
    // 0 is the end of the stream; EAGAIN means open but silent. A peer that sent data before
    // closing still shows a byte and does not count as gone.
    const ssize_t peeked = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
