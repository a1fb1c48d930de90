/*
 * Converts tracks between JSON and memory, hashes them, and turns stored paths into paths on this
 * computer. Track and TrackInput use different key spellings and treat absent fields differently.
 * localFilePath() chooses the field that holds a path and passes it to resolveTrackPath(), which
 * first makes it absolute and then chooses between the two Dropbox roots. Those choices test the
 * disk on each call, so the same stored path can resolve differently once files appear or go away.
 */
#include "Track.h"

#include "platform/HomeDirectory.h"

#include <QFileInfo>

namespace jukora {

Track Track::decode(json::Reader &r)
{
    Track t;
    t.id = r.required<qint64>(u"id");
    t.title = r.required<QString>(u"title");
    t.artist = r.required<QString>(u"artist");
    t.genre = r.value<QString>(u"genre", {});
    t.bpm = r.value<double>(u"bpm", 0.0);
    t.keyNotation = r.value<QString>(u"key_notation", {});
    t.durationSeconds = r.value<qint64>(u"duration_seconds", 0);
    QString source = r.value<QString>(u"source", {});
    QString sourceId = r.value<QString>(u"source_id", {});
    QString rekordboxId = r.value<QString>(u"rekordbox_id", {});
    QString seratoPath = r.value<QString>(u"serato_path", {}); // older records only

    // Older records name their origin only through rekordbox_id or serato_path.
    if (!source.isEmpty()) {
        // A named source wins over the older fields, and source_id counts only together with it. A
        // record with just rekordbox_id "77" becomes source "rekordbox" with sourceId "77".
        t.source = std::move(source);
        t.sourceId = std::move(sourceId);
    } else if (!rekordboxId.isEmpty()) {
        t.source = QStringLiteral("rekordbox");
        // Copied rather than moved, because rekordboxId is tested and used once more below.
        t.sourceId = rekordboxId;
    } else if (!seratoPath.isEmpty()) {
        t.source = QStringLiteral("serato");
        t.sourceId = std::move(seratoPath);
    }
    // Kept whatever the source is. An empty string leaves the field unset, which upholds the rule
    // that a present rekordboxId is never empty.
    if (!rekordboxId.isEmpty())
        t.rekordboxId = std::move(rekordboxId);

    t.requestCount = r.value<qint64>(u"request_count", 0);
    t.voteCount = r.value<qint64>(u"vote_count", 0);
    t.hidden = r.boolThenInt(u"hidden");
    t.isHotlist = r.boolThenInt(u"is_hotlist");
    t.hotlistPosition = r.optional<qint64>(u"hotlist_position");
    t.position = r.optional<qint64>(u"position");
    t.folderPath = r.optional<QString>(u"folder_path");
    t.streamingService = r.optional<QString>(u"streaming_service");
    t.streamingServiceId = r.optional<QString>(u"streaming_service_id");
    t.isrc = r.optional<QString>(u"isrc");
    t.externalId = r.optional<QString>(u"external_id");
    return t;
}

// The origin goes out as source and source_id alone, so an older record is written back in the
// newer form. A track that had a rekordboxId does not compare equal to its copy read back from
// this object, since that copy lacks it.
QJsonObject Track::toJson() const
{
    // rekordbox_id and serato_path are read from older records but never written.
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("artist"), artist)
        .set(QStringLiteral("genre"), genre)
        .set(QStringLiteral("bpm"), bpm)
        .set(QStringLiteral("key_notation"), keyNotation)
        .set(QStringLiteral("duration_seconds"), durationSeconds)
        .set(QStringLiteral("source"), source)
        .set(QStringLiteral("source_id"), sourceId)
        .set(QStringLiteral("request_count"), requestCount)
        .set(QStringLiteral("vote_count"), voteCount)
        .set(QStringLiteral("hidden"), hidden)
        .set(QStringLiteral("is_hotlist"), isHotlist)
        .set(QStringLiteral("hotlist_position"), hotlistPosition)
        .set(QStringLiteral("position"), position)
        .set(QStringLiteral("folder_path"), folderPath)
        .set(QStringLiteral("streaming_service"), streamingService)
        .set(QStringLiteral("streaming_service_id"), streamingServiceId)
        .set(QStringLiteral("isrc"), isrc)
        .set(QStringLiteral("external_id"), externalId);
}

std::optional<QString> Track::localFilePath() const
{
    if (folderPath && !folderPath->isEmpty()) {
        QString path = resolveTrackPath(*folderPath);
        // An existing folder ends the search here with nothing; the source id is not tried after
        // it.
        if (QFileInfo(path).isDir())
            return std::nullopt;
        // Only a directory is ruled out, so the returned path may name a file that does not exist.
        return path;
    }
    // For these two origins the source id is a file path; for others, such as rekordbox, it is not
    // taken as one.
    if ((source == u"serato" || source == u"virtualdj") && !sourceId.isEmpty())
        return resolveTrackPath(sourceId);
    return std::nullopt;
}

// Has to cover fields in step with operator==: equal tracks must give equal hashes, so a value may
// be normalised here only where the comparison also treats both forms as equal.
size_t qHash(const Track &t, size_t seed) noexcept
{
    // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
    const double bpm = t.bpm == 0.0 ? 0.0 : t.bpm;
    seed = qHashMulti(seed, t.id, t.title, t.artist, t.genre, bpm, t.keyNotation, t.durationSeconds, t.source,
                      t.sourceId, t.requestCount, t.voteCount, t.hidden, t.isHotlist);
    const auto mix = [&seed](const auto &optional) {
        // Mixing in the presence flag first keeps an unset field apart from one that holds 0 or an
        // empty text.
        seed = qHashMulti(seed, optional.has_value());
        if (optional)
            seed = qHashMulti(seed, *optional);
    };
    mix(t.hotlistPosition);
    mix(t.position);
    mix(t.folderPath);
    mix(t.streamingService);
    mix(t.streamingServiceId);
    mix(t.isrc);
    mix(t.rekordboxId);
    mix(t.externalId);
    return seed;
}

// Reads the camelCase keys of an upload ("sourceId"), not the snake_case ones of a Track
// ("source_id"). Absent fields stay unset instead of taking a default: a missing bpm is empty here
// but 0.0 in a Track.
TrackInput TrackInput::decode(json::Reader &r)
{
    TrackInput t;
    t.title = r.required<QString>(u"title");
    t.artist = r.required<QString>(u"artist");
    t.genre = r.optional<QString>(u"genre");
    t.bpm = r.optional<double>(u"bpm");
    t.key = r.optional<QString>(u"key");
    t.duration = r.optional<qint64>(u"duration");
    t.source = r.optional<QString>(u"source");
    t.sourceId = r.optional<QString>(u"sourceId");
    t.folderPath = r.optional<QString>(u"folderPath");
    t.rekordboxId = r.optional<QString>(u"rekordboxId");
    t.externalId = r.optional<QString>(u"externalId");
    t.streamingService = r.optional<QString>(u"streamingService");
    t.streamingServiceId = r.optional<QString>(u"streamingServiceId");
    t.isrc = r.optional<QString>(u"isrc");
    return t;
}

// The keys must stay the same as those decode() reads, or a field is lost on the way back.
QJsonObject TrackInput::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("artist"), artist)
        .set(QStringLiteral("genre"), genre)
        .set(QStringLiteral("bpm"), bpm)
        .set(QStringLiteral("key"), key)
        .set(QStringLiteral("duration"), duration)
        .set(QStringLiteral("source"), source)
        .set(QStringLiteral("sourceId"), sourceId)
        .set(QStringLiteral("folderPath"), folderPath)
        .set(QStringLiteral("rekordboxId"), rekordboxId)
        .set(QStringLiteral("externalId"), externalId)
        .set(QStringLiteral("streamingService"), streamingService)
        .set(QStringLiteral("streamingServiceId"), streamingServiceId)
        .set(QStringLiteral("isrc"), isrc);
}

namespace {

// The two places of the DJ's Dropbox below the home folder, made once per
// home folder rather than for each of the thousands of paths one redraw
// resolves.
struct DropboxPlaces {
    // The home folder that the other two paths were built from; comparing it tells whether they
    // still apply.
    QString home;
    QString local;
    QString cloud;
};

const DropboxPlaces &dropboxPlacesIn(const QString &home)
{
    // One copy per thread needs no lock. The returned reference shows new contents once the same
    // thread asks for a different home folder.
    thread_local DropboxPlaces places;
    // An empty local path marks the first call in a thread, which the comparison of home alone
    // would miss if home were empty. The closing slash of both roots keeps a neighbour such as
    // "/Dropbox Old/" from matching.
    if (places.local.isEmpty() || places.home != home)
        places = {home, home + QStringLiteral("/Dropbox/"), home + QStringLiteral("/Library/CloudStorage/Dropbox/")};
    return places;
}

} // namespace

QString resolveTrackPath(const QString &storedPath)
{
    const QString home = platform::realHomeDirectory();

    // With the home folder /home/dj, "Music/a.mp3" becomes /home/dj/Music/a.mp3, while
    // "Volumes/USB/a.mp3" becomes /Volumes/USB/a.mp3.
    QString path;
    if (storedPath.startsWith(u'/'))
        path = storedPath;
    else if (storedPath.startsWith(u"Users/") || storedPath.startsWith(u"Library/") || storedPath.startsWith(u"Volumes/"))
        path = QLatin1Char('/') + storedPath;
    else
        path = home + QLatin1Char('/') + storedPath;
    // Serato names a file relative to the root of its volume: a path that
    // names nothing below the home folder but a file below "/" is the root's
    // (a home folder on the root volume).
    if (!storedPath.startsWith(u'/') && !storedPath.isEmpty() && !QFileInfo::exists(path)) {
        // For example, "home/dj/Music/a.mp3" was first placed at /home/dj/home/dj/Music/a.mp3; if
        // nothing is there and /home/dj/Music/a.mp3 exists, the latter is taken. If neither
        // exists, the path below the home folder stays. This runs before the Dropbox step so that
        // a path corrected here can still be moved to its twin.
        const QString fromRoot = QLatin1Char('/') + storedPath;
        if (QFileInfo::exists(fromRoot))
            path = fromRoot;
    }

    // The same Dropbox can sit in the home folder or under CloudStorage; prefer
    // the home copy when it exists, fall back to the other when it does not.
    const DropboxPlaces &places = dropboxPlacesIn(home);
    const QString &dropbox = places.local;
    const QString &cloudDropbox = places.cloud;
    if (path.startsWith(cloudDropbox)) {
        // Swaps the root and keeps the rest: /home/dj/Library/CloudStorage/Dropbox/set/a.mp3 is
        // looked for at /home/dj/Dropbox/set/a.mp3. The home copy wins even when the CloudStorage
        // one exists too.
        const QString twin = dropbox + path.mid(cloudDropbox.size());
        return QFileInfo::exists(twin) ? twin : path;
    }
    if (path.startsWith(dropbox)) {
        if (QFileInfo::exists(path))
            return path;
        // Reached only when the home copy is missing. If the twin is missing as well, the path is
        // returned unchanged, so the caller still gets the place that was stored.
        const QString twin = cloudDropbox + path.mid(dropbox.size());
        return QFileInfo::exists(twin) ? twin : path;
    }
    return path;
}

} // namespace jukora
