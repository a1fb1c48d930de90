#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace jukora::platform {

// Folders and files the DJ picked are remembered as their plain path (UTF-8
// bytes in the settings' bookmark fields); there is no sandbox whose access
// would have to be reopened. Opening one answers the path when something
// readable is there, nothing for empty data or a path that is gone or unreadable.
std::optional<QString> openStoredPath(const QByteArray &storedPath);

// The bytes stored for a picked path.
QByteArray storedPathData(const QString &path);

} // namespace jukora::platform
