#pragma once

// The DJ's own library as one flat list of tracks, read from the folders the
// DJ set in the settings (never from default locations) for one source or for
// all of them. Both the playlist match screens and the playlists screen's
// rematch read their library through this loader; they differ only in the
// options: log prefix, which passes may run, warnings, the source stamped on
// each track and whether Serato is read without a folder set.
//
// Passes run in the order rekordbox, VirtualDJ, Serato, Music app; a failing
// or unconfigured pass shortens the list and never ends the load. A track is
// taken only when its key (contentId when present, else folderPath when
// present, else title + "-" + artist) is new: the first track with a key wins,
// whatever its source. Files are read and the list is built on workers; the
// rekordbox service answers from its own thread.

#include "model/AppSettings.h"
#include "model/RekordboxTrack.h"
#include "librarysources/TrackFiles.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace jukora::matching {
struct ITunesLibraryContents;
}

namespace jukora::librarysources {

enum class LibrarySource { rekordbox, serato, virtualDJ, musicApp, all };

// The stored places a load reads; copied once when it starts, so that a change
// of the settings does not reach a load under way.
struct LibraryLocations {
    QString rekordboxPath;
    QByteArray rekordboxBookmark;
    QString rekordboxAppSupportPath;
    QByteArray rekordboxAppSupportBookmark;
    QString seratoPath;
    QByteArray seratoBookmark;
    QString virtualDJPath;
    QByteArray virtualDJBookmark;
    QString musicLibraryPath; // the Music library's XML export

    static LibraryLocations from(const AppSettings &settings, QString musicLibraryPath);
};

struct LibraryLoadOptions {
    QString logPrefix;                 // "[SpotifyMatch] " and the like, ending in a space
    bool musicAppPass = true;          // false: the Music app is never read, not even for "all"
    bool collectWarnings = false;      // "Rekordbox: …" and "Music.app: …" for failing passes
    bool stampDjSource = true;         // djSource "rekordbox", "virtualdj", "serato", "itunes"
    bool skipSeratoWithoutFolder = true; // else the pass runs without a folder set (and reads nothing)
    // Log each pass's count, the total and failures as "Rekordbox Fehler: …";
    // off: only failures, as "Rekordbox: …" and "iTunes: …".
    bool logCounts = true;
};

struct LibraryLoadResult {
    QList<RekordboxTrack> tracks;
    QStringList warnings;
    // The sources the DJ set up whose library could not be read ("Rekordbox:
    // …"), whatever the options say about warnings: a list without them is
    // not the DJ's library, and a track missing from it may well be there.
    QStringList unreadable;
};

// A source that could not be read: its own text for the log and the text
// for the DJ.
struct SourceFailure {
    QString logText;
    QString description;
};

// What the loader reads through: the application's rekordbox service and
// Music library unless a test hands in others.
class LibraryServices {
public:
    virtual ~LibraryServices() = default;
    virtual QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() = 0;
    virtual QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString databasePath,
                                                                                          QString appSupportPath) = 0;
    // The library read from the export at the path (read once, then kept).
    virtual QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString path) = 0;

    // RekordboxService::shared() and ITunesLibraryService::shared().
    static LibraryServices &application();
};

class LocalLibraryLoader {
public:
    explicit LocalLibraryLoader(LibraryLoadOptions options, LibraryServices &services = LibraryServices::application());

    const LibraryLoadOptions &options() const { return m_options; }

    // Never fails. The loader may be destroyed while a load runs: a load
    // keeps what it needs by value.
    QCoro::Task<LibraryLoadResult> load(LibrarySource source, LibraryLocations locations) const;

private:
    LibraryLoadOptions m_options;
    LibraryServices *m_services;
};

// Whether the Serato pass reads crates: always with a folder (path or
// bookmark) set; without one only when the options do not skip it, and then
// from "/SubCrates" at the root of the disk.
bool readsSeratoCrates(const LibraryLoadOptions &options, const LibraryLocations &locations);

// The key a track is de-duplicated by.
QString libraryTrackKey(const RekordboxTrack &track);

// The folder a pass reads: the bookmark's folder when it resolves, else the
// stored path. The access started for it ends with this object.
class OpenedFolder {
public:
    OpenedFolder(const QString &storedPath, const QByteArray &bookmark);
    ~OpenedFolder();
    OpenedFolder(const OpenedFolder &) = delete;
    OpenedFolder &operator=(const OpenedFolder &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
    bool m_fromBookmark = false;
};

} // namespace jukora::librarysources
