#pragma once

// What the serve tools for the Node checks share.

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

namespace jukora::cdjlink::test {

// Deterministic bytes standing in for an image or waveform.
inline QByteArray patternBytes(qsizetype size, quint32 seed, quint8 mask = 0xFF)
{
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char((seed >> 16) & mask);
    }
    return out;
}

// Runs the event loop until standard input closes (the check ends the tool so).
inline int serveUntilInputCloses(QCoreApplication &app)
{
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

} // namespace jukora::cdjlink::test
