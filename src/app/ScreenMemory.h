#pragma once

#include "live/Scheduler.h"

#include <QObject>

#include <chrono>

class QQmlEngine;

namespace jukora::app {

// Gives back what a screen left behind once the DJ has moved on to another:
// the QML engine's compiled components that no object uses any more, and the
// heap pages the allocator keeps after the screen's objects were freed. It
// runs a moment after the last change of screen, so flipping through screens
// pays for it once.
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

private:
    QQmlEngine &m_engine;
    live::Scheduler &m_clock;
    live::Scheduler::TaskId m_pending = 0;
    int m_releases = 0;
};

} // namespace jukora::app
