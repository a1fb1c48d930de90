#pragma once

// Apple Music for the matcher and the exports: the local library's songs as
// AppleMusicTrack records (through the music library export reader), a new
// playlist in the user's Apple Music library from tracks found by ISRC or by
// title and artist, and a new playlist in the Music application from library
// persistent ids, made by a script. The last two need the platform layer,
// which on Linux reports "not available".

#include "matching/AppleMusicPlatform.h"
#include "matching/ITunesLibraryService.h"

#include "model/AppleMusicTrack.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace jukora::matching {

class AppleMusicError {
public:
    enum class Kind { scriptFailed, notAvailable, playlistNotFound, noTracks };

    static AppleMusicError scriptFailed(QString message) { return AppleMusicError(Kind::scriptFailed, std::move(message)); }
    static AppleMusicError of(Kind kind) { return AppleMusicError(kind); }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // "Music.app: <message>" for scriptFailed, else the case's text in the system's language.
    QString description() const;

private:
    explicit AppleMusicError(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    QString m_message;
};

struct AppleMusicExportTrack {
    std::optional<QString> isrc;
    QString title;
    QString artist;
};

struct AppleMusicNotFound {
    QString title;
    QString artist;
    bool operator==(const AppleMusicNotFound &) const = default;
};

struct AppleMusicExportResult {
    qint64 added = 0;
    QList<AppleMusicNotFound> notFound;
};

struct AppleMusicLibraryTracks {
    QString playlistName;
    QList<AppleMusicTrack> tracks;
};

// "%016llX" of a persistent id given as decimal text: digits only, optionally
// after one "+"; "-" only before zero; nothing for anything else or a value
// beyond 64 bits.
std::optional<QString> musicAppPersistentId(const QString &decimal);

// The script that makes a user playlist of the given name in the Music
// application and copies the library tracks with the given ids into it.
QString musicAppPlaylistScript(const QString &playlistName, const QStringList &hexIds);

// The library request body of a playlist with the given catalogue songs.
QByteArray appleMusicPlaylistBody(const QString &name, const QStringList &songIds);

class AppleMusicService : public QObject {
    Q_OBJECT

public:
    AppleMusicService(ITunesLibraryService &library, AppleMusicPlatform &platform, QObject *parent = nullptr);

    static AppleMusicService &shared();

    // The songs of a library playlist ("__ALL__": the whole library) read
    // from the library export at `libraryPath`, with the playlist's name.
    QCoro::Task<std::variant<AppleMusicLibraryTracks, ITunesLibraryError>> fetchLibraryTracks(QString playlistId,
                                                                                              QString libraryPath);
    QCoro::Task<std::variant<AppleMusicExportResult, AppleMusicError>> exportTracksToAppleMusic(
        QString playlistName, QList<AppleMusicExportTrack> tracks);
    QCoro::Task<std::variant<qint64, AppleMusicError>> createPlaylistInMusicApp(QString playlistName,
                                                                                QStringList persistentIds);

private:
    ITunesLibraryService &m_library;
    AppleMusicPlatform &m_platform;
};

} // namespace jukora::matching
