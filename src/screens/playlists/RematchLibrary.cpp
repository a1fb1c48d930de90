// The rematch's library until the shared local library loader is part of
// this build: it reads nothing and says so.

#include "RematchSheet.h"

#include "model/LocalizedString.h"

#include <QDebug>

namespace jukora::playlists {

namespace {

QCoro::Task<RematchLibrary> unavailableLibrary()
{
    const QString reason = localizedString(QStringLiteral("rematch_library_not_available"));
    qInfo().noquote() << QStringLiteral("[Rematch] ") + reason;
    RematchLibrary library;
    library.emptySources = QStringList {reason};
    co_return library;
}

} // namespace

RematchLibraryLoader applicationRematchLibraryLoader()
{
    return [](DJMatchSource, AppSettings) { return unavailableLibrary(); };
}

} // namespace jukora::playlists
