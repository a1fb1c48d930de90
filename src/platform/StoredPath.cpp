/*
 * Turns a picked path into UTF-8 bytes for the settings and back, giving it out again only while
 * something readable is there.
 */
#include "StoredPath.h"

#include <QFileInfo>

namespace jukora::platform {

std::optional<QString> openStoredPath(const QByteArray &storedPath)
{
    if (storedPath.isEmpty())
        return std::nullopt;
    const QString path = QString::fromUtf8(storedPath);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isReadable())
        return std::nullopt;
    return path;
}

QByteArray storedPathData(const QString &path)
{
    return path.toUtf8();
}

} // namespace jukora::platform
