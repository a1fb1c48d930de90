/*
 * Turns a folder into bytes to store and back into a path, looking at the disk both times.
 */
#include "FolderAccess.h"

#include <QFileInfo>

namespace jukora::platform::FolderAccess {

QByteArray bookmarkFor(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return {};
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for a path that does not exist, as when the folder vanishes
    // after the check above.
    if (canonical.isEmpty())
        return {};
    return canonical.toUtf8();
}

std::optional<QString> resolve(const QByteArray &bookmark)
{
    if (bookmark.isEmpty())
        return std::nullopt;
    const QString path = QString::fromUtf8(bookmark);
    // Bytes that are not UTF-8 name no folder of ours.
    if (path.toUtf8() != bookmark || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace jukora::platform::FolderAccess
