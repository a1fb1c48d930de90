#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// This process's memory as the kernel reports it, for the memory benchmarks.

// A line of /proc/self/status ("VmRSS", "VmHWM", "RssAnon") in MB; -1 when unreadable.
inline double processMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Resets the peak (VmHWM) to the current resident size.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
