/*
 * Takes over Qt's message handler: each line goes to stderr first and then to the sinks, which are
 * kept in a map by id under sinkMutex. Capture is one such sink, registered from its constructor
 * until its destructor.
 */
#include "Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <map>

namespace jukora::log {

namespace {

// Built on first use, like the map below, so a sink can be added while other static objects are
// still being set up.
QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<int, Sink> &sinks()
{
    static std::map<int, Sink> map;
    return map;
}

int g_nextSinkId = 1;
bool g_installed = false;

void rawHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = message.toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);

    // The sinks run from a copy with the lock released, so a sink that calls addSink or removeSink
    // does not lock the mutex a second time and hang.
    std::map<int, Sink> copy;
    {
        QMutexLocker lock(&sinkMutex());
        copy = sinks();
    }
    for (auto &[id, sink] : copy)
        sink(type, message);

    // Comes last, so a fatal line has reached stderr and the sinks before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installHandler()
{
    if (g_installed)
        return;
    g_installed = true;
    qInstallMessageHandler(rawHandler);
}

int addSink(Sink sink)
{
    installHandler();
    QMutexLocker lock(&sinkMutex());
    const int id = g_nextSinkId++;
    sinks().emplace(id, std::move(sink));
    return id;
}

void removeSink(int id)
{
    QMutexLocker lock(&sinkMutex());
    sinks().erase(id);
}

Capture::Capture()
{
    m_sinkId = addSink([this](QtMsgType, const QString &line) { m_lines.append(line); });
}

Capture::~Capture()
{
    removeSink(m_sinkId);
}

QStringList Capture::lines() const
{
    return m_lines;
}

bool Capture::contains(const QString &text) const
{
    for (const QString &line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void Capture::clear()
{
    m_lines.clear();
}

} // namespace jukora::log
