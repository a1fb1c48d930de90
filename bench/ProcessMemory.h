#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <unistd.h>

#include <algorithm>

// This process's memory as the kernel reports it, for the memory benchmarks.

// The number on a "Name: value" line of a /proc file; -1 when the file or line is missing.
inline double procField(const QString &file, const char *field)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// A line of /proc/self/status ("VmRSS", "VmHWM", "RssAnon") in MB; -1 when unreadable.
inline double processMegabytes(const char *field)
{
    const double kb = procField(QStringLiteral("/proc/self/status"), field);
    return kb < 0 ? -1 : kb / 1024.0;
}

// This process's threads.
inline int processThreads()
{
    return int(procField(QStringLiteral("/proc/self/status"), "Threads"));
}

// This process's threads by name ("QSGRenderThread": 2, …), for telling whose they are.
inline QMap<QString, int> processThreadNames()
{
    QMap<QString, int> names;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            ++names[QString::fromUtf8(comm.readAll().trimmed())];
    }
    return names;
}

// This process and every process started below it (the web engine's helpers:
// its zygote, renderers and GPU process), by their parent links in /proc.
inline QList<int> processTree()
{
    QHash<int, QList<int>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name in parentheses may hold spaces; the parent is the second field after it.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toInt()].append(pid);
    }
    QList<int> tree {int(::getpid())};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree.append(children.value(tree.at(i)));
    return tree;
}

// Proportional set size in MB of this process and its descendants: each
// shared page counted once over the processes that map it.
struct TreeMemory {
    double pss = 0;
    double helpersPss = 0;
    double helpersRss = 0;
    // The largest helper's own pages (private clean and dirty): the renderer
    // drawing a page. Unlike PSS it does not change when other processes
    // that share its libraries start or end.
    double largestHelperPrivate = 0;
    int processes = 0;
};
inline TreeMemory treeMemory()
{
    TreeMemory memory;
    const QList<int> tree = processTree();
    for (const int pid : tree) {
        const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
        const double pss = procField(rollup, "Pss");
        if (pss < 0)
            continue; // ended meanwhile
        memory.pss += pss / 1024.0;
        ++memory.processes;
        if (pid != int(::getpid())) {
            memory.helpersPss += pss / 1024.0;
            memory.helpersRss += procField(rollup, "Rss") / 1024.0;
            const double own = (procField(rollup, "Private_Clean") + procField(rollup, "Private_Dirty")) / 1024.0;
            memory.largestHelperPrivate = std::max(memory.largestHelperPrivate, own);
        }
    }
    return memory;
}

// Resets the peak (VmHWM) to the current resident size.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
