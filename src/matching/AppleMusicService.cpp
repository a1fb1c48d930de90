/*
 * Turns library playlists into track lists and creates playlists by two routes: a catalogue
 * look-up followed by a web request, or a script run by the Music application. The free functions
 * build the identifiers, script text and JSON body, while the service methods await the platform
 * and turn its outcomes into results or an AppleMusicError. With the unavailable platform, which
 * shared() uses, authorization is refused and scripts report notAvailable, so both routes end in
 * that error once they have something to send.
 */
#include "matching/AppleMusicService.h"

#include "model/LocalizedString.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace jukora::matching {

UnavailableAppleMusicPlatform &UnavailableAppleMusicPlatform::shared()
{
    static UnavailableAppleMusicPlatform platform;
    return platform;
}

QCoro::Task<bool> UnavailableAppleMusicPlatform::requestAuthorization()
{
    co_return false;
}

QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> UnavailableAppleMusicPlatform::songsWithIsrc(QString)
{
    // No value stands for a failed request, as opposed to an empty list for a search without hits;
    // the export treats both as not found.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> UnavailableAppleMusicPlatform::songsWithId(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> UnavailableAppleMusicPlatform::searchSongs(QString, int)
{
    co_return std::nullopt;
}

QCoro::Task<std::variant<int, AppleMusicRequestFailure>> UnavailableAppleMusicPlatform::postLibraryRequest(QString, QByteArray)
{
    co_return AppleMusicRequestFailure {QStringLiteral("Apple Music ist auf diesem System nicht verfügbar.")};
}

QCoro::Task<AppleMusicScriptOutcome> UnavailableAppleMusicPlatform::runMusicAppScript(QString)
{
    // A default outcome has the kind notAvailable, which createPlaylistInMusicApp() turns into the
    // error of the same name.
    co_return AppleMusicScriptOutcome {};
}

QString AppleMusicError::description() const
{
    switch (m_kind) {
    case Kind::scriptFailed:
        return QStringLiteral("Music.app: ") + m_message;
    case Kind::notAvailable:
        return systemLocalizedString(QStringLiteral("applemusic_error_not_authorized"));
    case Kind::playlistNotFound:
        return systemLocalizedString(QStringLiteral("applemusic_error_playlist_not_found"));
    case Kind::noTracks:
        return systemLocalizedString(QStringLiteral("applemusic_error_no_tracks"));
    }
    return {};
}

// Converts a decimal identifier to the 16-digit upper-case hexadecimal form the script compares
// with, padded with zeros: "255" gives "00000000000000FF". One leading sign is accepted, but a
// negative value other than "-0" gives nothing, as do an empty text, any character outside 0 to 9
// and a number beyond 64 bits.
std::optional<QString> musicAppPersistentId(const QString &decimal)
{
    QStringView digits(decimal);
    bool negative = false;
    if (digits.startsWith(u'+')) {
        digits = digits.mid(1);
    } else if (digits.startsWith(u'-')) {
        negative = true;
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently.
        // 18446744073709551615 still passes; with a last digit of 6 the limit is
        // 1844674407370955160, one less than the value so far, and the text is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')).toUpper();
}

// Builds the script that creates the playlist and copies the tracks into it in the order of
// hexIds. Each track has its own try block, so an identifier missing from the library is skipped
// without ending the run, and the returned count covers only the copies that succeeded.
QString musicAppPlaylistScript(const QString &playlistName, const QStringList &hexIds)
{
    QString escaped = playlistName;
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    QStringList quoted;
    for (const QString &id : hexIds)
        quoted.append(QLatin1Char('"') + id + QLatin1Char('"'));
    const QStringList lines {
        QStringLiteral("tell application \"Music\""),
        QStringLiteral("    set newPL to make new user playlist with properties {name:\"") + escaped + QStringLiteral("\"}"),
        QStringLiteral("    set theLib to library playlist 1"),
        QStringLiteral("    set pidList to {") + quoted.join(QStringLiteral(", ")) + QStringLiteral("}"),
        QStringLiteral("    set addedCount to 0"),
        QStringLiteral("    repeat with pid in pidList"),
        QStringLiteral("        try"),
        QStringLiteral("            set theTrack to (first track of theLib whose persistent ID is pid)"),
        QStringLiteral("            duplicate theTrack to newPL"),
        QStringLiteral("            set addedCount to addedCount + 1"),
        QStringLiteral("        end try"),
        QStringLiteral("    end repeat"),
        QStringLiteral("    return addedCount"),
        QStringLiteral("end tell"),
    };
    return lines.join(QLatin1Char('\n'));
}

// The tracks keep the order of songIds in the data array. Name "Set" with the one id "1" gives
// {"attributes":{"name":"Set"},"relationships":{"tracks":{"data":[{"id":"1","type":"songs"}]}}}.
QByteArray appleMusicPlaylistBody(const QString &name, const QStringList &songIds)
{
    QJsonArray data;
    for (const QString &id : songIds)
        data.append(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("type"), QStringLiteral("songs")}});
    const QJsonObject body {
        {QStringLiteral("attributes"), QJsonObject {{QStringLiteral("name"), name}}},
        {QStringLiteral("relationships"),
         QJsonObject {{QStringLiteral("tracks"), QJsonObject {{QStringLiteral("data"), data}}}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

AppleMusicService::AppleMusicService(ITunesLibraryService &library, AppleMusicPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_platform(platform)
{
}

AppleMusicService &AppleMusicService::shared()
{
    // Created at the first call and never deleted, so its destructor does not run during static
    // destruction at exit.
    static AppleMusicService *service =
        new AppleMusicService(ITunesLibraryService::shared(), UnavailableAppleMusicPlatform::shared());
    return *service;
}

QCoro::Task<std::variant<AppleMusicLibraryTracks, ITunesLibraryError>> AppleMusicService::fetchLibraryTracks(
    QString playlistId, QString libraryPath)
{
    // The library has to be connected before its playlists and tracks are read; a returned error
    // ends the fetch.
    const std::optional<ITunesLibraryError> error = co_await m_library.connect(libraryPath);
    if (error)
        co_return *error;
    AppleMusicLibraryTracks out;
    // Stays as the name when no playlist has the requested id.
    out.playlistName = QStringLiteral("Apple Music");
    for (const AppleMusicPlaylistInfo &info : m_library.playlists()) {
        if (info.id == playlistId) {
            out.playlistName = info.name;
            break;
        }
    }
    for (const RekordboxTrack &track : m_library.tracks(playlistId)) {
        AppleMusicTrack t;
        // A track without a content id gets a random one, so its id differs from one fetch to the
        // next and can't be used to recognise it later.
        t.id = track.contentId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        t.title = track.title;
        t.artist = track.artist;
        // Seconds to milliseconds: 215 becomes 215000.
        t.durationMs = track.duration * 1000;
        if (!track.genre.isEmpty())
            t.genre = track.genre;
        out.tracks.append(std::move(t));
    }
    co_return out;
}

// Resolves each track to a catalogue song and posts the found ones as one new playlist. The
// parameters are taken by value because the coroutine still reads them after it has been
// suspended. On success, added plus the size of notFound equals the number of tracks: five tracks
// with two misses give added 3.
QCoro::Task<std::variant<AppleMusicExportResult, AppleMusicError>> AppleMusicService::exportTracksToAppleMusic(
    QString playlistName, QList<AppleMusicExportTrack> tracks)
{
    AppleMusicExportResult result;
    // An empty list succeeds with an empty result, before the user is asked for access.
    if (tracks.isEmpty())
        co_return result;
    const bool authorized = co_await m_platform.requestAuthorization();
    if (!authorized)
        co_return AppleMusicError::of(AppleMusicError::Kind::notAvailable);

    // One look-up per track, ISRC first, then title and artist; failed
    // look-ups count as not found. The playlist keeps the input order.
    QStringList songIds;
    for (const AppleMusicExportTrack &track : std::as_const(tracks)) {
        std::optional<QString> song;
        if (track.isrc) {
            const QString isrc = *track.isrc;
            const auto byIsrc = co_await m_platform.songsWithIsrc(isrc);
            if (byIsrc && !byIsrc->isEmpty())
                song = byIsrc->first().id;
        }
        // Reached without an ISRC, and also when the ISRC look-up failed or found nothing.
        if (!song) {
            const QString term = track.title + QLatin1Char(' ') + track.artist;
            const auto found = co_await m_platform.searchSongs(term, 1);
            if (found && !found->isEmpty())
                song = found->first().id;
        }
        if (song)
            songIds.append(*song);
        else
            result.notFound.append({track.title, track.artist});
    }
    // Without a single match no playlist is created; the result lists every track as not found and
    // is not an error.
    if (songIds.isEmpty())
        co_return result;

    const QString path = QStringLiteral("/v1/me/library/playlists");
    const QByteArray body = appleMusicPlaylistBody(playlistName, songIds);
    const auto posted = co_await m_platform.postLibraryRequest(path, body);
    // A request that got no HTTP status travels as scriptFailed with the platform's message, the
    // same kind as an unexpected status below.
    if (const auto *failure = std::get_if<AppleMusicRequestFailure>(&posted))
        co_return AppleMusicError::scriptFailed(failure->message);
    const int status = std::get<int>(posted);
    // Only 201, the status for a created resource, counts as success; even a 200 is reported as an
    // error.
    if (status != 201)
        co_return AppleMusicError::scriptFailed(QStringLiteral("HTTP ") + QString::number(status));
    result.added = songIds.size();
    co_return result;
}

// Returns how many tracks were added. Identifiers that do not convert are dropped without notice,
// so with four given and one malformed the script looks for three.
QCoro::Task<std::variant<qint64, AppleMusicError>> AppleMusicService::createPlaylistInMusicApp(QString playlistName,
                                                                                              QStringList persistentIds)
{
    QStringList hexIds;
    for (const QString &id : std::as_const(persistentIds)) {
        if (const auto hex = musicAppPersistentId(id))
            hexIds.append(*hex);
    }
    // With no usable identifier the script is not run, so no empty playlist is left behind.
    if (hexIds.isEmpty())
        co_return qint64(0);
    const QString script = musicAppPlaylistScript(playlistName, hexIds);
    const AppleMusicScriptOutcome outcome = co_await m_platform.runMusicAppScript(script);
    switch (outcome.kind) {
    case AppleMusicScriptOutcome::Kind::notAvailable:
        co_return AppleMusicError::of(AppleMusicError::Kind::notAvailable);
    case AppleMusicScriptOutcome::Kind::notCreated:
        // Nothing ran, so nothing was added.
        co_return AppleMusicError::scriptFailed(QStringLiteral("AppleScript Fehler"));
    case AppleMusicScriptOutcome::Kind::failed:
        co_return AppleMusicError::scriptFailed(outcome.errorMessage.value_or(QStringLiteral("AppleScript Fehler")));
    case AppleMusicScriptOutcome::Kind::completed:
        break;
    }
    // A script that completed without a value is taken to have added every identifier it was
    // given.
    if (!outcome.value)
        co_return qint64(hexIds.size());
    co_return qint64(*outcome.value);
}

} // namespace jukora::matching

#include "moc_AppleMusicService.cpp"
