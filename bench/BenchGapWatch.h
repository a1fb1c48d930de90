#pragma once

// Watches the main thread while work runs: the longest stretch without a
// tick of a 1 ms timer, in milliseconds. The work has to run the event loop
// (a screen's load awaited through it), or the whole of it counts as a gap.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace jukora::bench {

class GapWatch {
public:
    GapWatch()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_gap = std::max(m_gap, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_ticker.start();
    }
    double gap() const { return m_gap; }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    double m_gap = 0;
};

} // namespace jukora::bench
