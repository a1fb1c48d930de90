/*
 * Holds the newest content of each path in m_handed and the order of paths in m_queue; write fills
 * both and drain empties them on the pool's one thread. The mutex guards both and m_draining, but
 * is released during the disk write, so write and pending need not wait for it.
 */
#include "platform/OwnFileWriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <utility>

namespace jukora::platform {

OwnFileWriter::OwnFileWriter(Write write)
    : m_write(std::move(write))
{
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("OwnFileWriter"));
}

OwnFileWriter::~OwnFileWriter()
{
    finish();
}

void OwnFileWriter::write(const QString &path, QByteArray bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_handed.insert(path, Handed {std::move(bytes), ++m_handOvers});
    // A path still queued keeps its place; one being written now has left the queue and gets a new
    // turn.
    if (!m_queue.contains(path))
        m_queue.append(path);
    if (m_draining)
        return;
    m_draining = true;
    m_thread.start([this] { drain(); });
}

std::optional<QByteArray> OwnFileWriter::pending(const QString &path) const
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_handed.constFind(path);
    return it == m_handed.cend() ? std::nullopt : std::optional<QByteArray>(it->bytes);
}

void OwnFileWriter::finish()
{
    m_thread.waitForDone();
}

void OwnFileWriter::drain()
{
    for (;;) {
        QString path;
        Handed handed;
        {
            const QMutexLocker lock(&m_mutex);
            if (m_queue.isEmpty()) {
                // Cleared under the lock that saw the empty queue, so a later write starts a new
                // drain.
                m_draining = false;
                return;
            }
            path = m_queue.takeFirst();
            handed = m_handed.value(path);
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (const std::optional<RegularFileCheck> problem = m_write(path, handed.bytes))
            qWarning().noquote() << QStringLiteral("[Files] could not write %1: %2").arg(path, problem->reason);
        const QMutexLocker lock(&m_mutex);
        const auto it = m_handed.find(path);
        // If hand-over 5 arrives while 4 is being written, the numbers differ and 5 stays pending.
        if (it != m_handed.end() && it->number == handed.number)
            m_handed.erase(it);
    }
}

} // namespace jukora::platform
