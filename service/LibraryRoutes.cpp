/*
 * Answers a DJ's HTTP requests on libraries, tracks and playlists from the SQLite database.
 * Handlers first let requireDj name the caller, then tie the library, event or playlist to that
 * DJ, by a check or in the statement's own WHERE. Writes run in a Database::Transaction with the
 * commit after the last of them, so an HttpError thrown midway skips it. An import reads the
 * upload into TrackFields, compares their identity() with that of the stored rows, and updates or
 * inserts accordingly; playlists then refer to tracks by id.
 */
#include "LibraryRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "SongKey.h"
#include "Wire.h"

#include <QDebug>
#include <QSet>

namespace {

constexpr int kMaxImport = 200'000;
// Imports of at least this many tracks merge the search index into one piece.
constexpr int kOptimizeSearchAfter = 1000;

// One track as uploaded, or as much of a stored row as identity() needs: importTracks fills this
// struct from both sides so that their identities compare. The QVariant fields may be null, which
// is bound as SQL NULL and so stays distinct from an empty text.
struct TrackFields
{
    QString title;
    QString artist;
    QString genre;
    double bpm = 0;
    QString key;
    qint64 duration = 0;
    QString source;
    QString sourceId;
    QVariant folderPath;
    QVariant rekordboxId;
    QVariant externalId;
    QVariant streamingService;
    QVariant streamingServiceId;
    QVariant isrc;

    // What makes two uploads the same track within a library.
    QString identity() const
    {
        // The source's own id decides first, even when there is a rekordbox id too: source "a"
        // with id "42" gives "a", \x1f, "42". The control character keeps "ab" + "c" and "a" +
        // "bc" apart, which plain joining would make equal.
        if (!sourceId.isEmpty())
            return source + QLatin1Char('\x1f') + sourceId;
        // The source plays no part here, so one rekordbox id under two sources is one track. A
        // missing id has to be null: as an empty text it would give all tracks without an id the
        // same identity, and they would overwrite each other.
        if (!rekordboxId.isNull())
            return QStringLiteral("rekordbox\x1f") + rekordboxId.toString();
        // The last resort, title and artist regardless of case, plus the source. "Intro" by "Ann"
        // and "INTRO" by "ann" are one track within a source, but two when their sources differ.
        return QStringLiteral("\x1e") + title.toLower() + QLatin1Char('\x1f') + artist.toLower() + QLatin1Char('\x1f') + source;
    }
};

// Gives a null QVariant when the key is absent. With dropEmpty an empty text counts as absent too;
// readTrack asks for that on the rekordbox and external ids, where "" would pass for a real id.
QVariant optionalText(const JsonInput &in, const QString &key, bool dropEmpty = false)
{
    const auto v = in.optionalString(key, 4096);
    if (!v || (dropEmpty && v->isEmpty()))
        return {};
    return *v;
}

// Title and artist are required; the other fields fall back to empty text, 0 or null. `index`
// counts from 0 and is used in error messages only, so that the client learns which of its many
// tracks was refused.
TrackFields readTrack(const QJsonValue &value, int index)
{
    if (!value.isObject())
        JsonInput::fail(QStringLiteral("tracks[%1] must be an object").arg(index));
    const JsonInput in(value.toObject());
    TrackFields t;
    try {
        t.title = in.string("title", 500);
        t.artist = in.string("artist", 500);
        t.genre = in.optionalString("genre", 200).value_or(QString());
        t.bpm = in.optionalNumber("bpm").value_or(0.0);
        t.key = in.optionalString("key", 32).value_or(QString());
        // The upper bound is 365 * 24 * 3600 = 31,536,000 seconds, a year.
        t.duration = in.optionalInteger("duration", 0, 365LL * 24 * 3600).value_or(0);
        t.source = in.optionalString("source", 64).value_or(QString());
        t.sourceId = in.optionalString("sourceId", 4096).value_or(QString());
        t.folderPath = optionalText(in, "folderPath");
        t.rekordboxId = optionalText(in, "rekordboxId", true);
        t.externalId = optionalText(in, "externalId", true);
        t.streamingService = optionalText(in, "streamingService");
        t.streamingServiceId = optionalText(in, "streamingServiceId");
        t.isrc = optionalText(in, "isrc");
    } catch (const HttpError &e) {
        // Puts the position in front of the field's own message: a bad title in the fourth item is
        // reported as "tracks[3]: ...". The status becomes 400 whatever the caught error carried.
        throw HttpError(400, QStringLiteral("tracks[%1]: %2").arg(index).arg(e.message));
    }
    return t;
}

// Keeps order and duplicates, because the result becomes a playlist's order. One bad value refuses
// the whole list; skipping it would shift the positions of the tracks after it. `key` only names
// the field in the message.
QList<qint64> readIds(const QJsonArray &array, const QString &key)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array) {
        const auto id = JsonInput::exactInteger(v);
        if (!id)
            JsonInput::fail(QStringLiteral("\"%1\" must hold whole numbers").arg(key));
        ids.append(*id);
    }
    return ids;
}

} // namespace

LibraryRoutes::LibraryRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void LibraryRoutes::registerRoutes(Router &router)
{
    // Turns a handler method into a callable for the router. It captures `this`, so this object
    // must live as long as the router may call it. Handlers read the {} parts of a path by
    // position: in hideTrack 0 is the event and 1 the track.
    auto bind = [this](HttpResponse (LibraryRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/libraries", bind(&LibraryRoutes::libraries));
    router.add("GET", "/api/libraries/{}/tracks", bind(&LibraryRoutes::libraryTracks));
    router.add("PATCH", "/api/libraries/{}", bind(&LibraryRoutes::renameLibrary));
    router.add("DELETE", "/api/libraries/{}", bind(&LibraryRoutes::deleteLibrary));
    router.add("POST", "/api/events/{}/tracks", bind(&LibraryRoutes::importTracks), 64LL * 1024 * 1024);
    router.add("DELETE", "/api/events/{}/tracks", bind(&LibraryRoutes::deleteTracks));
    router.add("PATCH", "/api/events/{}/tracks/{}", bind(&LibraryRoutes::hideTrack));
    router.add("POST", "/api/playlists", bind(&LibraryRoutes::createPlaylist));
    router.add("GET", "/api/playlists", bind(&LibraryRoutes::playlists));
    router.add("DELETE", "/api/playlists/{}", bind(&LibraryRoutes::deletePlaylist));
    router.add("PUT", "/api/playlists/{}/reorder", bind(&LibraryRoutes::reorderPlaylist));
}

// Returns the id it was given, so a handler can wrap its path parameter in the check. Another DJ's
// library gives the same 404 as a missing one, so the answer does not tell that the id is in use.
// Callers rely on this check: their own SQL filters by library id alone.
qint64 LibraryRoutes::ownedLibrary(qint64 djId, qint64 libraryId)
{
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM libraries WHERE id = ? AND dj_id = ?"), {libraryId, djId}).toInt() == 0)
        throw HttpError(404, QStringLiteral("library not found"), QStringLiteral("library_not_found"));
    return libraryId;
}

HttpResponse LibraryRoutes::libraries(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // Which events each library serves, as their guests' search and the
    // event's track list see it (an import links its library to the event
    // by itself; the event's preferences may narrow that).
    QHash<qint64, QJsonArray> serves;
    // Turns "event sees libraries" around into "library serves events". If event A sees libraries
    // 4 and 5 and event B sees 5, then 4 gets [A] and 5 gets [A, B].
    for (const QSqlRecord &e : m_ctx.db.rows(QStringLiteral("SELECT * FROM events WHERE dj_id = ? ORDER BY id"), {dj.id})) {
        for (const qint64 library : m_ctx.eventTrackLibraries(e))
            serves[library].append(e.value("id").toString());
    }
    QJsonArray list;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT l.*, (SELECT COUNT(*) FROM tracks t WHERE t.library_id = l.id) "
                                                            "AS track_count FROM libraries l WHERE l.dj_id = ? ORDER BY l.id"),
                                             {dj.id})) {
        QJsonObject library = Wire::library(r);
        // value() yields an empty array for a library that serves no event, so the key is present
        // in every entry.
        library.insert("event_ids", serves.value(r.value("id").toLongLong()));
        list.append(library);
    }
    return HttpResponse::json({{"libraries", list}});
}

HttpResponse LibraryRoutes::libraryTracks(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ownedLibrary(dj.id, ServiceContext::idParam(request, 0));
    QJsonArray tracks;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM tracks WHERE library_id = ? ORDER BY id"), {id}))
        tracks.append(Wire::track(r));
    return HttpResponse::json({{"tracks", tracks}, {"library_id", id}});
}

HttpResponse LibraryRoutes::renameLibrary(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ownedLibrary(dj.id, ServiceContext::idParam(request, 0));
    // Trimmed before the check, so a name of blanks counts as empty. importTracks finds a library
    // by its exact name: after a rename, an import under the old name no longer lands in this one.
    const QString name = JsonInput::parse(request.body).string("name", 200).trimmed();
    if (name.isEmpty())
        JsonInput::fail(QStringLiteral("\"name\" must not be empty"));
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("UPDATE libraries SET name = ? WHERE id = ?"), {name, id});
    tx.commit();
    return HttpResponse::ok();
}

HttpResponse LibraryRoutes::deleteLibrary(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ownedLibrary(dj.id, ServiceContext::idParam(request, 0));
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("DELETE FROM libraries WHERE id = ?"), {id});
    tx.commit();
    ServiceLog::info(QStringLiteral("library %1 deleted"), id);
    return HttpResponse::ok();
}

HttpResponse LibraryRoutes::importTracks(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord event = m_ctx.ownedEvent(dj, request.param(0));
    const QString eventId = event.value("id").toString();
    const JsonInput in = JsonInput::parse(request.body);
    const QJsonArray items = in.array("tracks", kMaxImport);
    QString libraryName = in.optionalString("libraryName", 200).value_or(QString()).trimmed();
    // "playlistName" is read for its checks only: the playlist is made by the
    // client's own request afterwards, so one import gives one playlist.
    in.optionalString("playlistName", 200);
    QList<TrackFields> tracks;
    tracks.reserve(items.size());
    // All items are parsed before the transaction opens, so one bad track refuses the upload while
    // the database is untouched, and no transaction stays open during the parsing.
    for (int i = 0; i < items.size(); ++i)
        tracks.append(readTrack(items.at(i), i));
    Database &db = m_ctx.db;
    Database::Transaction tx(db);
    // Without a name the tracks join the event's libraries: a song one of them
    // holds is updated there, a new one goes into the first, so an import of
    // playlists after an import into a library holds each song once. Only an
    // event without a library gets one named after it.
    const bool intoEventLibraries = libraryName.isEmpty();
    QVariant existing;
    if (intoEventLibraries) {
        // The lowest id is the event's "first" library. If the event has none, `existing` stays
        // null and the lookup by name below takes over.
        existing = db.scalar(QStringLiteral("SELECT l.id FROM libraries l JOIN event_libraries el ON el.library_id = l.id "
                                            "WHERE el.event_id = ? AND l.dj_id = ? ORDER BY l.id LIMIT 1"),
                             {eventId, dj.id});
        // Set even when a library was found, but used only when none was. An event with id E7 and
        // no name gives "Event E7".
        libraryName = event.value("event_name").toString().isEmpty() ? QStringLiteral("Event %1").arg(eventId)
                                                                     : event.value("event_name").toString();
    }
    // Reached with null when the upload named a library, or when the event has none. A library of
    // exactly that name is reused before one is created, so repeating an import under "Summer"
    // fills the same library again.
    if (existing.isNull())
        existing = db.scalar(QStringLiteral("SELECT id FROM libraries WHERE dj_id = ? AND name = ? ORDER BY id LIMIT 1"),
                             {dj.id, libraryName});
    const qint64 libraryId = existing.isNull()
        ? db.insert(QStringLiteral("INSERT INTO libraries (dj_id, name, created_at) VALUES (?, ?, ?)"),
                    {dj.id, libraryName, Wire::isoNow()})
        : existing.toLongLong();
    // Needed for a library that already existed too: a named import may pick one this event did
    // not use yet. OR IGNORE lets the statement pass when the two are linked already.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO event_libraries (event_id, library_id) VALUES (?, ?)"), {eventId, libraryId});

    // A re-import updates the tracks it already knows instead of doubling them.
    QHash<QString, qint64> known;
    {
        // The scope decides which rows may be updated. Without a name it spans the libraries
        // linked to the event, including the link made just above; with a name it is that library
        // alone, so the same song in another library is left as it is and gets a second row here.
        QSqlQuery q = intoEventLibraries
            ? db.exec(QStringLiteral("SELECT id, title, artist, source, source_id, rekordbox_id FROM tracks WHERE library_id IN "
                                     "(SELECT library_id FROM event_libraries WHERE event_id = ?) ORDER BY library_id, id"),
                      {eventId})
            : db.exec(QStringLiteral("SELECT id, title, artist, source, source_id, rekordbox_id FROM tracks "
                                     "WHERE library_id = ?"), {libraryId});
        while (q.next()) {
            TrackFields t;
            t.title = q.value(1).toString();
            t.artist = q.value(2).toString();
            t.source = q.value(3).toString();
            t.sourceId = q.value(4).toString();
            // Kept as a QVariant, so a NULL column stays null and identity() moves on to title and
            // artist.
            t.rekordboxId = q.value(5);
            // insert() replaces an earlier entry, so when stored rows share an identity the last
            // one read gets the update.
            known.insert(t.identity(), q.value(0).toLongLong());
        }
    }
    // Leaves out library_id and hidden on purpose of the match: a known track stays in the library
    // it is in, and one hidden through hideTrack stays hidden after a re-import.
    QSqlQuery update = db.prepare(QStringLiteral("UPDATE tracks SET title = ?, artist = ?, genre = ?, bpm = ?, key_notation = ?, "
                                                 "duration_seconds = ?, source = ?, source_id = ?, folder_path = ?, "
                                                 "rekordbox_id = ?, external_id = ?, streaming_service = ?, "
                                                 "streaming_service_id = ?, isrc = ?, title_key = ?, artist_key = ? WHERE id = ?"));
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO tracks (library_id, title, artist, genre, bpm, key_notation, "
                                                 "duration_seconds, source, source_id, folder_path, rekordbox_id, "
                                                 "external_id, streaming_service, streaming_service_id, isrc, title_key, artist_key) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const TrackFields &t : std::as_const(tracks)) {
        // Bound by position, so the order must match both column lists. These 16 values come first
        // in the UPDATE with the row's id as the 17th; in the INSERT the library id goes in front
        // of them. A new column has to be added at the same place in all three.
        const QVariantList values{t.title, t.artist, t.genre, t.bpm, t.key, t.duration, t.source, t.sourceId,
                                  t.folderPath, t.rekordboxId, t.externalId, t.streamingService, t.streamingServiceId, t.isrc,
                                  songKey(t.title), songKey(t.artist)};
        const auto found = known.constFind(t.identity());
        if (found != known.constEnd()) {
            QVariantList binds = values;
            binds.append(*found);
            db.run(update, binds);
            ids.append(*found);
        } else {
            QVariantList binds{libraryId};
            binds.append(values);
            db.run(insert, binds);
            const qint64 id = insert.lastInsertId().toLongLong();
            // Makes a repeat within the same upload find the row just inserted and update it.
            // Three items of which two are the same track leave two rows, while "imported" still
            // answers 3.
            known.insert(t.identity(), id);
            ids.append(id);
        }
    }
    tx.commit();
    // A big import leaves the search index in many pieces, each of which
    // every search reads; one piece keeps a search over a whole venue's
    // library at a few milliseconds.
    if (tracks.size() >= kOptimizeSearchAfter) {
        // A transaction of its own, after the import's commit, so a failure here cannot undo the
        // imported tracks. The threshold counts uploaded tracks, not new ones, since updating 1000
        // known tracks is a big import as well.
        Database::Transaction optimize(db);
        // This is the command form of SQLite's FTS5: a word written to the column named like the
        // table is carried out, not stored as a row.
        db.exec(QStringLiteral("INSERT INTO track_words (track_words) VALUES ('optimize')"));
        optimize.commit();
    }
    ServiceLog::info(QStringLiteral("%1 tracks imported into library %2"), tracks.size(), libraryId);
    return HttpResponse::json({{"imported", tracks.size()}, {"library_id", libraryId}});
}

HttpResponse LibraryRoutes::deleteTracks(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord event = m_ctx.ownedEvent(dj, request.param(0));
    if (!request.query.hasQueryItem(QStringLiteral("source")))
        throw HttpError(400, QStringLiteral("query item \"source\" is required"));
    const QString source = request.queryValue(QStringLiteral("source"));
    // Exactly what GET .../tracks?source= lists for the event.
    const QList<qint64> libraries = m_ctx.eventTrackLibraries(event);
    int deleted = 0;
    Database::Transaction tx(m_ctx.db);
    for (qint64 libraryId : libraries) {
        // One DELETE per library, with the counts added up: 3 rows from one and 2 from another
        // answer 5. The subquery checks the owner once more in SQL, so a library of another DJ in
        // the list would lose nothing.
        deleted += m_ctx.db.changes(QStringLiteral("DELETE FROM tracks WHERE source = ? AND library_id = ? "
                                                   "AND library_id IN (SELECT id FROM libraries WHERE dj_id = ?)"),
                                    {source, libraryId, dj.id});
    }
    tx.commit();
    return HttpResponse::json({{"deleted", deleted}});
}

HttpResponse LibraryRoutes::hideTrack(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const qint64 trackId = ServiceContext::idParam(request, 1);
    const bool hidden = JsonInput::parse(request.body).boolean("hidden");
    Database::Transaction tx(m_ctx.db);
    // The subquery limits the change to libraries linked to this event, so a track id from
    // elsewhere matches no row and ends in the 404 below. SQLite counts a matched row even if its
    // value stays the same, so hiding a hidden track again succeeds.
    const int changed = m_ctx.db.changes(QStringLiteral("UPDATE tracks SET hidden = ? WHERE id = ? AND library_id IN "
                                                        "(SELECT library_id FROM event_libraries WHERE event_id = ?)"),
                                         {hidden ? 1 : 0, trackId, eventId});
    if (changed == 0)
        throw HttpError(404, QStringLiteral("track not found in this event"));
    tx.commit();
    return HttpResponse::ok();
}

// Replaces the playlist's whole content, numbering positions from 0: ids 7, 3, 7 become positions
// 0, 1, 2, and a track may appear twice. Call it inside an open transaction and after checking the
// ids, because it deletes the old rows first and an error halfway would otherwise leave the list
// cut short.
void LibraryRoutes::fillPlaylist(qint64 playlistId, const QList<qint64> &trackIds)
{
    m_ctx.db.exec(QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ?"), {playlistId});
    QSqlQuery insert = m_ctx.db.prepare(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, position, track_id) "
                                                       "VALUES (?, ?, ?)"));
    for (int i = 0; i < trackIds.size(); ++i)
        m_ctx.db.run(insert, {playlistId, i, trackIds.at(i)});
}

HttpResponse LibraryRoutes::createPlaylist(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString name = in.string("name", 200).trimmed();
    const QString source = in.string("source", 64);
    const QString sourcePlaylistId = in.string("sourcePlaylistId", 512);
    // A missing list counts as an empty one, so a playlist can be made without tracks; for one
    // imported before, that empties it.
    const QList<qint64> trackIds = readIds(in.optionalArray("trackIds", 100'000).value_or(QJsonArray{}), "trackIds");
    if (name.isEmpty())
        JsonInput::fail(QStringLiteral("\"name\" must not be empty"));

    Database &db = m_ctx.db;
    Database::Transaction tx(db);
    // The set only saves repeated ownership queries. For 5, 5, 9 it asks twice, while fillPlaylist
    // gets the original list and writes three rows.
    const QSet<qint64> unique(trackIds.begin(), trackIds.end());
    for (qint64 id : unique) {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks t JOIN libraries l ON l.id = t.library_id "
                                     "WHERE t.id = ? AND l.dj_id = ?"), {id, dj.id}).toInt() == 0)
            JsonInput::fail(QStringLiteral("track %1 is not in your libraries").arg(id));
    }
    // The same playlist imported again replaces its earlier copy.
    QVariant existing;
    // Without a source id there is nothing to recognise an earlier copy by, so each such request
    // makes a new playlist, even under a name already in use.
    if (!sourcePlaylistId.isEmpty())
        existing = db.scalar(QStringLiteral("SELECT id FROM playlists WHERE dj_id = ? AND source = ? AND source_playlist_id = ?"),
                             {dj.id, source, sourcePlaylistId});
    qint64 id = 0;
    if (existing.isNull()) {
        id = db.insert(QStringLiteral("INSERT INTO playlists (dj_id, event_id, name, source, source_playlist_id, created_at) "
                                      "VALUES (?, '', ?, ?, ?, ?)"),
                       {dj.id, name, source, sourcePlaylistId, Wire::isoNow()});
    } else {
        // Keeps the row and its id, so a client that remembers the id still reaches the playlist.
        // Only the name changes here; fillPlaylist then swaps the tracks.
        id = existing.toLongLong();
        db.exec(QStringLiteral("UPDATE playlists SET name = ? WHERE id = ?"), {name, id});
    }
    fillPlaylist(id, trackIds);
    // Read back for created_at, which for a replaced playlist is the time it was first made, not
    // now.
    const auto row = db.row(QStringLiteral("SELECT * FROM playlists WHERE id = ?"), {id});
    tx.commit();
    // `existing` still tells the two cases apart, as the insert above does not touch it: 201 for a
    // new playlist, 200 for a replaced one.
    return HttpResponse::json({{"success", true},
                               {"playlist", QJsonObject{{"id", id},
                                                        {"name", name},
                                                        {"source", source},
                                                        {"source_playlist_id", sourcePlaylistId},
                                                        {"track_count", trackIds.size()},
                                                        {"created_at", row->value("created_at").toString()}}}},
                              existing.isNull() ? 201 : 200);
}

HttpResponse LibraryRoutes::playlists(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // Only the exact text "true" turns this on; "1" or "True" leaves the tracks out.
    const bool withTracks = request.queryValue(QStringLiteral("includeTracks")) == QLatin1String("true");
    QJsonArray list;
    for (const QSqlRecord &p : m_ctx.db.rows(QStringLiteral("SELECT p.*, (SELECT COUNT(*) FROM playlist_tracks pt WHERE "
                                                            "pt.playlist_id = p.id) AS track_count FROM playlists p "
                                                            "WHERE p.dj_id = ? ORDER BY p.id"),
                                             {dj.id})) {
        QJsonObject o{
            {"id", p.value("id").toLongLong()},
            {"event_id", p.value("event_id").toString()},
            {"name", p.value("name").toString()},
            {"source", p.value("source").toString()},
            {"source_playlist_id", p.value("source_playlist_id").toString()},
            {"track_count", p.value("track_count").toLongLong()},
            {"created_at", p.value("created_at").toString()},
        };
        if (withTracks) {
            QJsonArray tracks;
            // One further query for each playlist, which is why the tracks come only when asked
            // for. The stored position sets the order, since track ids say nothing about it.
            for (const QSqlRecord &t : m_ctx.db.rows(QStringLiteral("SELECT t.*, pt.position FROM playlist_tracks pt JOIN tracks t "
                                                                    "ON t.id = pt.track_id WHERE pt.playlist_id = ? "
                                                                    "ORDER BY pt.position"),
                                                     {p.value("id")}))
                tracks.append(Wire::track(t));
            o.insert("tracks", tracks);
        }
        list.append(o);
    }
    return HttpResponse::json({{"playlists", list}});
}

HttpResponse LibraryRoutes::deletePlaylist(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ServiceContext::idParam(request, 0);
    Database::Transaction tx(m_ctx.db);
    // The owner is part of the WHERE, so a single statement both checks and deletes. Another DJ's
    // playlist matches no row and gives the same 404 as a missing one.
    if (m_ctx.db.changes(QStringLiteral("DELETE FROM playlists WHERE id = ? AND dj_id = ?"), {id, dj.id}) == 0)
        throw HttpError(404, QStringLiteral("playlist not found"), QStringLiteral("playlist_not_found"));
    tx.commit();
    return HttpResponse::ok();
}

HttpResponse LibraryRoutes::reorderPlaylist(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ServiceContext::idParam(request, 0);
    const QList<qint64> order = readIds(JsonInput::parse(request.body).array("trackIds", 100'000), "trackIds");
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM playlists WHERE id = ? AND dj_id = ?"), {id, dj.id}).toInt() == 0)
        throw HttpError(404, QStringLiteral("playlist not found"), QStringLiteral("playlist_not_found"));
    QList<qint64> current;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT track_id FROM playlist_tracks WHERE playlist_id = ?"), {id}))
        current.append(r.value(0).toLongLong());
    // Sorted copies compare the two lists as collections with repeats, leaving `order` itself as
    // sent. For a playlist of 5, 5, 9 the order 9, 5, 5 passes, while 5, 9 and 5, 9, 9 are
    // refused. Without this check fillPlaylist would add or drop tracks, as it writes whatever
    // list it gets.
    QList<qint64> a = current;
    QList<qint64> b = order;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        JsonInput::fail(QStringLiteral("\"trackIds\" must list exactly the playlist's tracks"));
    Database::Transaction tx(m_ctx.db);
    fillPlaylist(id, order);
    tx.commit();
    return HttpResponse::ok();
}
