#include "PickerFolder.h"

#include "platform/HomeDirectory.h"

#include <QDir>
#include <QFileInfo>

namespace jukora::platform {

namespace {

QString pickerFolderKey(const QString &purpose) { return QStringLiteral("pickerFolder.") + purpose; }

// The folder itself, or a file's folder; empty for nothing there.
QString existingFolderOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    if (info.exists() && info.dir().exists())
        return QDir::cleanPath(info.absolutePath());
    return {};
}

} // namespace

QString pickerStartFolder(const QString &lastUsed, const QStringList &fallbacks)
{
    // Only absolute paths: a relative one would be read against the working
    // directory, the very place a picker must not start in.
    if (QDir::isAbsolutePath(lastUsed)) {
        if (const QString folder = existingFolderOf(lastUsed); !folder.isEmpty())
            return folder;
    }
    for (const QString &fallback : fallbacks) {
        if (QDir::isAbsolutePath(fallback) && QFileInfo(fallback).isDir())
            return QDir::cleanPath(fallback);
    }
    return realHomeDirectory();
}

QString rememberedPickerFolder(const QString &purpose, const QStringList &fallbacks, PreferencesStore &store)
{
    return pickerStartFolder(store.text(pickerFolderKey(purpose)).value_or(QString()), fallbacks);
}

void rememberPickerFolder(const QString &purpose, const QString &picked, PreferencesStore &store)
{
    if (!QDir::isAbsolutePath(picked))
        return;
    const QString folder = existingFolderOf(picked);
    if (!folder.isEmpty())
        store.setText(pickerFolderKey(purpose), folder);
}

} // namespace jukora::platform
