#pragma once

#include "live/Scheduler.h"

#include <QObject>

#include <chrono>

class QQmlEngine;

namespace jukora::app {

// Gives back what a screen left behind once the DJ has moved on to another:
// the QML engine's compiled components that no object uses any more, the
// heap pages the allocator keeps after the screen's objects were freed and,
// once no web view is shown, the web engine's code pages. It runs a moment
// after the last change of screen, so flipping through screens pays for it
// once.
class ScreenMemory : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSettleTime {2000};

    ScreenMemory(QQmlEngine &engine, live::Scheduler &clock, QObject *parent = nullptr);
    ~ScreenMemory() override;

    // A screen was left; the release follows once no other change came for kSettleTime.
    void screenLeft();
    // Releases now (also what the settle time ends in).
    void release();
    int releases() const { return m_releases; }
    // The bytes of the web engine's code the last release gave back: none
    // while a web view is shown (or where the engine was never loaded).
    qint64 webEnginePagedOut() const { return m_webEnginePagedOut; }

    // Asks the kernel to reclaim the resident pages of this process's
    // read-only file mappings whose path contains `pathPart` (a library's
    // code and constants), where no other process maps them. They are read
    // in again when next used. Returns the bytes of the mappings advised; 0
    // where there are none or the kernel cannot (before Linux 5.4).
    static qint64 pageOutFileMappings(const QByteArray &pathPart);

private:
    QQmlEngine &m_engine;
    live::Scheduler &m_clock;
    live::Scheduler::TaskId m_pending = 0;
    int m_releases = 0;
    qint64 m_webEnginePagedOut = 0;
};

} // namespace jukora::app
