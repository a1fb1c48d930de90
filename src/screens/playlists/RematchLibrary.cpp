// The rematch's library: the shared local library loader with the rematch's
// options, and a note per selected source that gave nothing.

#include "RematchSheet.h"

#include "librarysources/LocalLibraryLoader.h"
#include "matching/ITunesLibraryService.h"
#include "model/LocalizedString.h"
#include "platform/PreferencesStore.h"

namespace jukora::playlists {

namespace {

using librarysources::LibrarySource;

// The switch has no default, so a compiler that checks enum switches can point out a source added
// later.
LibrarySource librarySourceOf(DJMatchSource source)
{
    switch (source) {
    case DJMatchSource::rekordbox: return LibrarySource::rekordbox;
    case DJMatchSource::serato: return LibrarySource::serato;
    case DJMatchSource::virtualDJ: return LibrarySource::virtualDJ;
    case DJMatchSource::iTunes: return LibrarySource::musicApp;
    case DJMatchSource::all: return LibrarySource::all;
    }
    // Reached only by a value outside the enumerators above; it reads every source.
    return LibrarySource::all;
}

// Why the selected sources gave nothing: not set, their failure, or read but empty.
QStringList emptySourceNotes(DJMatchSource source, const librarysources::LibraryLocations &places,
                             const QStringList &warnings)
{
    // `name` serves twice: as the prefix that finds a source's warning and as the name put into
    // its note.
    struct Pass {
        DJMatchSource source;
        QString name;
        bool set;
    };
    // The order here is the order of the notes. A path or a bookmark is enough to count as set;
    // the Music library has only its path.
    const Pass passes[] = {
        {DJMatchSource::rekordbox, QStringLiteral("Rekordbox"),
         !places.rekordboxPath.isEmpty() || !places.rekordboxBookmark.isEmpty()},
        {DJMatchSource::virtualDJ, QStringLiteral("VirtualDJ"),
         !places.virtualDJPath.isEmpty() || !places.virtualDJBookmark.isEmpty()},
        {DJMatchSource::serato, QStringLiteral("Serato"),
         !places.seratoPath.isEmpty() || !places.seratoBookmark.isEmpty()},
        {DJMatchSource::iTunes, QStringLiteral("Music.app"), !places.musicLibraryPath.isEmpty()},
    };
    QStringList notes;
    for (const Pass &pass : passes) {
        // `all` goes through the four passes, any other choice through its own one.
        if (source != DJMatchSource::all && source != pass.source)
            continue;
        // Warnings are recognised by their text alone, such as "Serato: " at the start. A name
        // spelled differently from the loader's would lose the warning and give one of the general
        // notes instead.
        const QString prefix = pass.name + QStringLiteral(": ");
        const auto warning = std::find_if(warnings.begin(), warnings.end(),
                                          [&prefix](const QString &w) { return w.startsWith(prefix); });
        // A warning wins over the other two notes because it says the most, and only the first one
        // of a source is taken. Without one, a source with a path set is reported as empty and one
        // without as not set.
        if (warning != warnings.end())
            notes.append(*warning);
        else if (!pass.set)
            notes.append(localizedString(QStringLiteral("rematch_source_not_set")).arg(pass.name));
        else
            notes.append(localizedString(QStringLiteral("rematch_source_empty")).arg(pass.name));
    }
    return notes;
}

} // namespace

LocalRematchLibraries::LocalRematchLibraries(librarysources::LibraryServices &readers,
                                             platform::PreferencesStore &preferences, QObject *parent)
    : RematchLibraries(parent)
    , m_readers(readers)
    , m_preferences(preferences)
{
}

// Both arguments are copies held by the coroutine, so the caller's settings may change while the
// library is read.
QCoro::Task<RematchLibrary> LocalRematchLibraries::load(DJMatchSource source, AppSettings settings)
{
    const librarysources::LocalLibraryLoader loader(rematchLibraryOptions(), m_readers);
    // The Music library export is the one the library screens read.
    const librarysources::LibraryLocations places
        = librarysources::LibraryLocations::from(settings, matching::musicLibraryExportPath(m_preferences));
    const librarysources::LibraryLoadResult loaded = co_await loader.load(librarySourceOf(source), places);
    RematchLibrary library;
    library.tracks = loaded.tracks;
    // Notes are made only when no source gave a track. If Serato fails but Rekordbox gives 500
    // tracks, the Serato warning is not passed on.
    if (library.tracks.isEmpty())
        library.emptySources = emptySourceNotes(source, places, loaded.warnings);
    co_return library;
}

librarysources::LibraryLoadOptions rematchLibraryOptions()
{
    librarysources::LibraryLoadOptions options;
    options.logPrefix = QStringLiteral("[Rematch] ");
    // emptySourceNotes() builds its notes from the warnings in the load result, so they have to be
    // collected.
    options.collectWarnings = true;
    options.stampDjSource = false;
    // Without a folder set there is nothing to read, Serato included.
    options.skipSeratoWithoutFolder = true;
    options.logCounts = false;
    return options;
}

} // namespace jukora::playlists
