/*
 * Converts between the file URLs that pickers use and the local paths stored per purpose; a pick
 * that is not a local file is ignored.
 */
#include "FilePickers.h"

#include "platform/PickerFolder.h"

namespace jukora::ui {

QUrl FilePickers::startFolder(const QString &purpose, const QStringList &fallbacks) const
{
    return QUrl::fromLocalFile(platform::rememberedPickerFolder(purpose, fallbacks));
}

void FilePickers::remember(const QString &purpose, const QUrl &picked)
{
    if (picked.isLocalFile())
        platform::rememberPickerFolder(purpose, picked.toLocalFile());
}

} // namespace jukora::ui

#include "moc_FilePickers.cpp"
