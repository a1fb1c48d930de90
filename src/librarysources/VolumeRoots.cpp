/*
 * Finds the mounted volume that holds a path. systemMountPoints takes the mount table from the
 * override or else from the system, mountPointsOf extracts the mount points, and a caller passes
 * them to volumeRootOf. The override is the only shared state, and a mutex guards it.
 */
#include "VolumeRoots.h"

#include <QFile>
#include <QMutex>

namespace jukora::librarysources {

namespace {

QMutex g_overrideMutex;
std::optional<QByteArray> g_mountTableOverride;

// A mountinfo field with its "\ooo" escapes decoded.
QString unescapedField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // An escape needs three more characters. "\040" is 4 * 8 = 32, a space; anything that is
        // not octal or exceeds 255 stays as written.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

} // namespace

QStringList mountPointsOf(const QByteArray &mountInfo)
{
    QStringList out;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5)
            out.append(unescapedField(fields.at(4)));
    }
    return out;
}

QStringList systemMountPoints()
{
    std::optional<QByteArray> table;
    {
        const QMutexLocker lock(&g_overrideMutex);
        // Copied out so that the lock is not held while the table is read and parsed.
        table = g_mountTableOverride;
    }
    if (!table) {
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("/")};
        table = file.readAll();
    }
    QStringList points = mountPointsOf(*table);
    return points.isEmpty() ? QStringList {QStringLiteral("/")} : points;
}

void setMountTableOverride(std::optional<QByteArray> mountInfo)
{
    const QMutexLocker lock(&g_overrideMutex);
    g_mountTableOverride = std::move(mountInfo);
}

QString volumeRootOf(const QString &path, const QStringList &mountPoints)
{
    QString best = QStringLiteral("/");
    for (const QString &point : mountPoints) {
        if (point.size() <= best.size() || !point.startsWith(u'/'))
            continue;
        // The slash keeps "/media/usb" from claiming "/media/usb2/a.mp3". The index is valid
        // because the path is longer than the point here.
        if (path == point || (path.startsWith(point) && path.at(point.size()) == u'/'))
            best = point;
    }
    return best;
}

} // namespace jukora::librarysources
