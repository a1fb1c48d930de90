/*
 * Finds out from the process folder whether one of the wanted programs runs. Each numeric entry is
 * a process; its short name is compared first and the file name of its first command word second,
 * and the scan ends at the first match.
 */
#include "RunningPrograms.h"

#include <QDir>
#include <QFile>

namespace jukora::platform {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files under /proc report no useful size, so the read has a fixed upper limit instead.
    return file.read(4096);
}

// The last component of a path written with either kind of separator.
QString programFileName(const QString &path)
{
    // Without a separator both searches give -1, and mid(0) keeps the whole text. In
    // "C:\DJ\rekordbox.exe" the last one is at 5, so the name starts at 6.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool nameMatches(const QString &candidate, const QStringList &names)
{
    // Kernel threads have an empty command line; an empty text must not match an empty name in the
    // list.
    if (candidate.isEmpty())
        return false;
    for (const QString &name : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isProgramRunning(const QStringList &names, const QString &procFolder)
{
    if (names.isEmpty())
        return false;
    const QDir proc(procFolder);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString base = proc.filePath(entry);
        // The kernel ends comm with a newline and cuts it to 15 characters, so longer names are
        // found only through the command line below.
        const QString comm = QString::fromUtf8(readSmallFile(base + QStringLiteral("/comm"))).trimmed();
        if (nameMatches(comm, names))
            return true;
        const QByteArray cmdline = readSmallFile(base + QStringLiteral("/cmdline"));
        const QString first = QString::fromUtf8(cmdline.left(cmdline.indexOf('\0')));
        if (nameMatches(programFileName(first), names))
            return true;
    }
    return false;
}

RunningProgramCheck systemRunningProgramCheck()
{
    return [](const QStringList &names) { return isProgramRunning(names); };
}

} // namespace jukora::platform
