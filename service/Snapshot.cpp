/*
 * Moves one DJ's account between the database and a JSON document. capture() reads the rows and
 * nests what belongs together: requests and messages in their event, tracks in their library.
 * apply() goes the other way: it inserts rows and notes the new id for each old one that other
 * rows refer to. This fixes its order: events, then libraries with their tracks, then playlists
 * and the rest, with the events' preferences rewritten last. Column names serve as the JSON keys
 * on both sides, so a column that apply() does not list is lost on the way back.
 */
#include "Snapshot.h"

#include "SongKey.h"

#include "Database.h"
#include "EventRoutes.h"
#include "JsonInput.h"
#include "Wire.h"

#include <QHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSqlField>

namespace Snapshot {

namespace {

// Whole numbers and doubles stay numbers, a NULL stays null under its key, and every other type is
// stored as its text. A renamed column changes the document's format.
QJsonObject rowObject(const QSqlRecord &row, const QStringList &skip = {})
{
    QJsonObject o;
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        if (skip.contains(name))
            continue;
        const QVariant v = row.value(i);
        if (v.isNull())
            o.insert(name, QJsonValue::Null);
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            o.insert(name, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            o.insert(name, v.toDouble());
        else
            o.insert(name, v.toString());
    }
    return o;
}

// The way back from rowObject(). A null or missing key gives an invalid QVariant, so a caller that
// binds it directly keeps the NULL, while one that adds toInt() or toLongLong() gets 0.
QVariant value(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isDouble()) {
        // An exact integer is handed on as one, so ids and counts are not bound as doubles; 127.5
        // takes the line below.
        if (const auto n = JsonInput::exactInteger(v))
            return *n;
        return v.toDouble();
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return v.toString();
}

QJsonArray rowsArray(Database &db, const QString &sql, const QVariantList &binds, const QStringList &skip = {})
{
    QJsonArray out;
    for (const QSqlRecord &r : db.rows(sql, binds))
        out.append(rowObject(r, skip));
    return out;
}

} // namespace

QJsonObject capture(Database &db, qint64 djId)
{
    QJsonArray events;
    for (const QSqlRecord &e : db.rows(QStringLiteral("SELECT * FROM events WHERE dj_id = ? ORDER BY created_at"), {djId})) {
        // dj_id is dropped because apply() is told which DJ to write for. active_ad is dropped
        // too, and apply() does not set it.
        QJsonObject o = rowObject(e, {"dj_id", "active_ad"});
        const QString id = e.value("id").toString();
        // Requests and messages lose their ids, as nothing else in the document refers to them;
        // ORDER BY id keeps their sequence, and apply() inserts them in array order. title_key and
        // artist_key are left out because apply() computes them again.
        o.insert("requests", rowsArray(db, QStringLiteral("SELECT * FROM requests WHERE event_id = ? ORDER BY id"), {id},
                                       {"id", "event_id", "title_key", "artist_key"}));
        o.insert("messages", rowsArray(db, QStringLiteral("SELECT * FROM messages WHERE event_id = ? ORDER BY id"), {id},
                                       {"id", "event_id"}));
        events.append(o);
    }
    QJsonArray libraries;
    for (const QSqlRecord &l : db.rows(QStringLiteral("SELECT * FROM libraries WHERE dj_id = ? ORDER BY id"), {djId})) {
        // The library keeps its old id in the document, because the events' preferences name it
        // and apply() needs it to find the new one.
        QJsonObject o = rowObject(l, {"dj_id"});
        QJsonArray linked;
        for (const QSqlRecord &r : db.rows(QStringLiteral("SELECT event_id FROM event_libraries WHERE library_id = ?"), {l.value("id")}))
            linked.append(r.value(0).toString());
        o.insert("events", linked);
        // Track ids stay in, since the playlists' track_ids refer to them.
        o.insert("tracks", rowsArray(db, QStringLiteral("SELECT * FROM tracks WHERE library_id = ? ORDER BY id"), {l.value("id")},
                                     {"library_id", "title_key", "artist_key"}));
        libraries.append(o);
    }
    QJsonArray playlists;
    for (const QSqlRecord &p : db.rows(QStringLiteral("SELECT * FROM playlists WHERE dj_id = ? ORDER BY id"), {djId})) {
        QJsonObject o = rowObject(p, {"dj_id"});
        QJsonArray tracks;
        // The place in the array stands for the position, so the numbers themselves are not
        // stored.
        for (const QSqlRecord &r : db.rows(QStringLiteral("SELECT track_id FROM playlist_tracks WHERE playlist_id = ? "
                                                          "ORDER BY position"), {p.value("id")}))
            tracks.append(r.value(0).toLongLong());
        o.insert("track_ids", tracks);
        playlists.append(o);
    }
    QJsonObject snapshot{
        {"version", 1},
        {"events", events},
        {"libraries", libraries},
        {"playlists", playlists},
        {"profiles", rowsArray(db, QStringLiteral("SELECT * FROM profiles WHERE dj_id = ? ORDER BY id"), {djId}, {"dj_id"})},
        {"ads", rowsArray(db, QStringLiteral("SELECT * FROM ads WHERE dj_id = ? ORDER BY created_at"), {djId}, {"dj_id"})},
        {"contests", rowsArray(db, QStringLiteral("SELECT * FROM contests WHERE dj_id = ? ORDER BY created_at"), {djId},
                               {"dj_id"})},
        {"bans", rowsArray(db, QStringLiteral("SELECT * FROM bans WHERE dj_id = ? ORDER BY id"), {djId}, {"dj_id", "id"})},
    };
    // Without a settings row the key is absent, which apply() tests with contains().
    if (const auto m = db.row(QStringLiteral("SELECT * FROM moderation_settings WHERE dj_id = ?"), {djId}))
        snapshot.insert("moderation", rowObject(*m, {"dj_id"}));
    return snapshot;
}

// Works on the document alone. A missing or mistyped section counts as 0, because toArray() then
// gives an empty array.
QJsonObject counts(const QJsonObject &snapshot)
{
    // Tracks sit inside their libraries, so they are summed: libraries of 300 and 50 tracks give
    // 350.
    qint64 tracks = 0;
    for (const QJsonValue &l : snapshot.value("libraries").toArray())
        tracks += l.toObject().value("tracks").toArray().size();
    return QJsonObject{{"events", snapshot.value("events").toArray().size()},
                       {"libraries", snapshot.value("libraries").toArray().size()},
                       {"tracks", tracks},
                       {"playlists", snapshot.value("playlists").toArray().size()},
                       {"profiles", snapshot.value("profiles").toArray().size()},
                       {"ads", snapshot.value("ads").toArray().size()},
                       {"contests", snapshot.value("contests").toArray().size()},
                       {"bans", snapshot.value("bans").toArray().size()}};
}

// Called before apply() with keepIds, this frees the DJ's own event and ad ids, so that they can
// be taken again.
void wipe(Database &db, qint64 djId)
{
    // A table name cannot be a bound parameter, so it is put into the text from this fixed list;
    // the DJ's id is bound.
    for (const char *table : {"contests", "events", "playlists", "libraries", "profiles", "ads", "bans", "moderation_settings"})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE dj_id = ?").arg(QLatin1String(table)), {djId});
}

// Rows the DJ already has stay as they are: everything is inserted, and the one update, at the
// end, touches the new events. References go through the maps below, since an old number may
// belong to another account's row here.
void apply(Database &db, qint64 djId, const QJsonObject &snapshot, bool keepIds)
{
    // Old id to new id, filled while the rows are inserted. A map must be complete before a later
    // section reads it, as trackIds before the playlists.
    QHash<QString, QString> eventIds;
    QHash<qint64, qint64> libraryIds;
    QHash<qint64, qint64> trackIds;
    QHash<qint64, qint64> playlistIds;
    QHash<qint64, qint64> profileIds;

    for (const QJsonValue &ev : snapshot.value("events").toArray()) {
        const QJsonObject e = ev.toObject();
        const QString oldId = e.value("id").toString();
        // The query has no dj_id: an id held by any DJ's event is not free.
        const bool free = db.scalar(QStringLiteral("SELECT COUNT(*) FROM events WHERE id = ?"), {oldId}).toInt() == 0;
        // The old id survives only if keepIds is set and the id is free and not empty. Applying
        // the same document twice with keepIds therefore gives the second copy new event ids.
        const QString id = keepIds && free && !oldId.isEmpty() ? oldId : newEventId(db);
        // Noted even when the id did not change, as the later sections look events up through this
        // map.
        eventIds.insert(oldId, id);
        // The preferences go in with the old library, playlist and profile ids; the last loop
        // replaces those. Anything but a string there becomes an empty object. starts_at and the
        // now_ columns are bound without a conversion, so they can stay NULL.
        db.exec(QStringLiteral("INSERT INTO events (id, dj_id, dj_name, event_name, dj_pin, is_active, created_at, starts_at, "
                               "now_title, now_artist, now_updated_at, preferences) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, djId, value(e, "dj_name").toString(), value(e, "event_name").toString(), value(e, "dj_pin").toString(),
                 value(e, "is_active").toInt(), value(e, "created_at").toString(), value(e, "starts_at"),
                 value(e, "now_title"), value(e, "now_artist"), value(e, "now_updated_at"),
                 e.value("preferences").isString() ? e.value("preferences").toString() : QStringLiteral("{}")});
        for (const QJsonValue &rv : e.value("requests").toArray()) {
            const QJsonObject r = rv.toObject();
            // track_id is written as 0: no track has been inserted yet, so trackIds is still
            // empty. The two keys are computed here, so they follow the present songKey() and not
            // the one in use at capture.
            db.exec(QStringLiteral("INSERT INTO requests (event_id, track_id, title, artist, bpm, key_notation, vote_count, status, "
                                   "created_at, confirmed_at, guest_name, device_id, session_id, created_ms, title_key, "
                                   "artist_key) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, value(r, "title").toString(), value(r, "artist").toString(), value(r, "bpm").toDouble(),
                     value(r, "key_notation").toString(), value(r, "vote_count").toLongLong(), value(r, "status").toString(),
                     value(r, "created_at").toString(), value(r, "confirmed_at"), value(r, "guest_name").toString(),
                     value(r, "device_id").toString(), value(r, "session_id").toString(), value(r, "created_ms").toLongLong(),
                     songKey(value(r, "title").toString()), songKey(value(r, "artist").toString())});
        }
        for (const QJsonValue &mv : e.value("messages").toArray()) {
            const QJsonObject m = mv.toObject();
            db.exec(QStringLiteral("INSERT INTO messages (event_id, content, is_read, created_at, guest_name, session_id, device_id, "
                                   "is_dj_reply, message_type, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, value(m, "content").toString(), value(m, "is_read").toInt(), value(m, "created_at").toString(),
                     value(m, "guest_name").toString(), value(m, "session_id").toString(), value(m, "device_id").toString(),
                     value(m, "is_dj_reply").toInt(), value(m, "message_type").toString(), value(m, "created_ms").toLongLong()});
        }
    }

    // Prepared once and run again for every track of every library. The values given to db.run()
    // must follow this column order.
    QSqlQuery insertTrack = db.prepare(QStringLiteral("INSERT INTO tracks (library_id, title, artist, genre, bpm, key_notation, "
                                                      "duration_seconds, source, source_id, folder_path, rekordbox_id, external_id, "
                                                      "streaming_service, streaming_service_id, isrc, hidden, request_count, "
                                                      "vote_count, title_key, artist_key) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QJsonValue &lv : snapshot.value("libraries").toArray()) {
        const QJsonObject l = lv.toObject();
        // The library gets a new id even with keepIds; insert() returns it for the map, the event
        // links and the tracks.
        const qint64 id = db.insert(QStringLiteral("INSERT INTO libraries (dj_id, name, created_at) VALUES (?, ?, ?)"),
                                    {djId, value(l, "name").toString(), value(l, "created_at").toString()});
        libraryIds.insert(value(l, "id").toLongLong(), id);
        for (const QJsonValue &ev : l.value("events").toArray()) {
            // A link to an event outside the document is dropped. OR IGNORE skips a link that
            // would break a uniqueness rule instead of failing.
            if (eventIds.contains(ev.toString()))
                db.exec(QStringLiteral("INSERT OR IGNORE INTO event_libraries (event_id, library_id) VALUES (?, ?)"),
                        {eventIds.value(ev.toString()), id});
        }
        for (const QJsonValue &tv : l.value("tracks").toArray()) {
            const QJsonObject t = tv.toObject();
            db.run(insertTrack, {id, value(t, "title").toString(), value(t, "artist").toString(), value(t, "genre").toString(),
                                 value(t, "bpm").toDouble(), value(t, "key_notation").toString(),
                                 value(t, "duration_seconds").toLongLong(), value(t, "source").toString(),
                                 value(t, "source_id").toString(), value(t, "folder_path"), value(t, "rekordbox_id"),
                                 value(t, "external_id"), value(t, "streaming_service"), value(t, "streaming_service_id"),
                                 value(t, "isrc"), value(t, "hidden").toInt(), value(t, "request_count").toLongLong(),
                                 value(t, "vote_count").toLongLong(), songKey(value(t, "title").toString()),
                                 songKey(value(t, "artist").toString())});
            // lastInsertId() has to be read before the next run of the same query, which replaces
            // it.
            trackIds.insert(value(t, "id").toLongLong(), insertTrack.lastInsertId().toLongLong());
        }
    }

    for (const QJsonValue &pv : snapshot.value("playlists").toArray()) {
        const QJsonObject p = pv.toObject();
        // An event id that the map lacks comes out as a null string, so the playlist is still
        // inserted, without an event.
        const qint64 id = db.insert(QStringLiteral("INSERT INTO playlists (dj_id, event_id, name, source, source_playlist_id, "
                                                   "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                    {djId, eventIds.value(value(p, "event_id").toString()), value(p, "name").toString(),
                                     value(p, "source").toString(), value(p, "source_playlist_id").toString(),
                                     value(p, "created_at").toString()});
        playlistIds.insert(value(p, "id").toLongLong(), id);
        // Positions are counted afresh from 0, and only for tracks that are found: old tracks 11,
        // 12, 13 with 12 unknown give positions 0 and 1, without a gap.
        int position = 0;
        for (const QJsonValue &tv : p.value("track_ids").toArray()) {
            // 0 marks a track that is not in the document.
            const qint64 track = trackIds.value(tv.toInteger(), 0);
            if (track == 0)
                continue;
            db.exec(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, position, track_id) VALUES (?, ?, ?)"),
                    {id, position++, track});
        }
    }

    for (const QJsonValue &pv : snapshot.value("profiles").toArray()) {
        const QJsonObject p = pv.toObject();
        const qint64 id = db.insert(QStringLiteral("INSERT INTO profiles (dj_id, profile_name, dj_pin, website, bio, logo_url, "
                                                   "socials, tip_settings, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                    {djId, value(p, "profile_name").toString(), value(p, "dj_pin").toString(),
                                     value(p, "website").toString(), value(p, "bio").toString(), value(p, "logo_url").toString(),
                                     value(p, "socials").toString(), value(p, "tip_settings").toString(),
                                     value(p, "created_at").toString(), value(p, "updated_at").toString()});
        // The preferences name a profile as djProfileId, which is remapped through this.
        profileIds.insert(value(p, "id").toLongLong(), id);
    }

    for (const QJsonValue &av : snapshot.value("ads").toArray()) {
        const QJsonObject a = av.toObject();
        const QString oldId = value(a, "id").toString();
        // As with events, an id held by any DJ's ad is not free. Ads need no id map, because
        // nothing inserted later refers to them.
        const bool free = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ads WHERE id = ?"), {oldId}).toInt() == 0;
        db.exec(QStringLiteral("INSERT INTO ads (id, dj_id, name, display_mode, schedule_mode, show_in_overlay, show_count, emoji, "
                               "design, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {keepIds && free ? oldId : Wire::randomUuid(), djId, value(a, "name").toString(),
                 value(a, "display_mode").toString(), value(a, "schedule_mode").toString(), value(a, "show_in_overlay").toInt(),
                 value(a, "show_count").toLongLong(), value(a, "emoji").toString(), value(a, "design").toString(),
                 value(a, "created_at").toString()});
    }

    for (const QJsonValue &cv : snapshot.value("contests").toArray()) {
        const QJsonObject c = cv.toObject();
        const QString eventId = eventIds.value(value(c, "event_id").toString());
        // A contest whose event is not in the document is left out, whereas a playlist is inserted
        // without one.
        if (eventId.isEmpty())
            continue;
        // Contests get a fresh id even with keepIds, and go in inactive and in round 1 whatever
        // the document says.
        db.exec(QStringLiteral("INSERT INTO contests (id, dj_id, event_id, type, title, prize, description, emoji, trivia_question, "
                               "trivia_answer, trivia_wrong, is_active, current_round, notify_all_on_win, design, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?, ?)"),
                {Wire::randomUuid().toLower(), djId, eventId, value(c, "type").toString(), value(c, "title").toString(),
                 value(c, "prize").toString(), value(c, "description").toString(), value(c, "emoji").toString(),
                 value(c, "trivia_question"), value(c, "trivia_answer"), value(c, "trivia_wrong"),
                 value(c, "notify_all_on_win").toInt(), value(c, "design"), value(c, "created_at").toString()});
    }

    for (const QJsonValue &bv : snapshot.value("bans").toArray()) {
        const QJsonObject b = bv.toObject();
        const QString oldEvent = value(b, "event_id").toString();
        // A ban without an event id gets NULL there, not an empty string.
        db.exec(QStringLiteral("INSERT INTO bans (dj_id, device_id, event_id, reason, ban_type, expires_at, created_by, created_at, "
                               "guest_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {djId, value(b, "device_id").toString(), oldEvent.isEmpty() ? QVariant() : QVariant(eventIds.value(oldEvent)),
                 value(b, "reason").toString(), value(b, "ban_type").toString(), value(b, "expires_at"),
                 value(b, "created_by").toString(), value(b, "created_at").toLongLong(), value(b, "guest_name").toString()});
    }

    // Settings the DJ already has win over the document's. After wipe() there are none, so the
    // document's are taken.
    if (snapshot.contains("moderation")
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM moderation_settings WHERE dj_id = ?"), {djId}).toInt() == 0) {
        const QJsonObject m = snapshot.value("moderation").toObject();
        db.exec(QStringLiteral("INSERT INTO moderation_settings (dj_id, auto_ban_enabled, requests_per_window, messages_per_window, "
                               "window_minutes, ban_duration_minutes, name_blocklist) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {djId, value(m, "auto_ban_enabled").toInt(), value(m, "requests_per_window").toLongLong(),
                 value(m, "messages_per_window").toLongLong(), value(m, "window_minutes").toLongLong(),
                 value(m, "ban_duration_minutes").toLongLong(), value(m, "name_blocklist").toString()});
    }

    // The events' preferences name libraries, playlists and profiles by id.
    for (auto it = eventIds.cbegin(); it != eventIds.cend(); ++it) {
        QJsonObject prefs = Wire::objectFromText(
            db.scalar(QStringLiteral("SELECT preferences FROM events WHERE id = ?"), {it.value()}).toString());
        // With activeLibraryId 5 and a map of 5 to 12, the preference becomes 12. An id the map
        // lacks is removed, since the same number may belong to a foreign row here. A value that
        // exactInteger() does not accept is left alone.
        auto remap = [&prefs](const char *key, const QHash<qint64, qint64> &map) {
            if (const auto old = JsonInput::exactInteger(prefs.value(QLatin1String(key)))) {
                if (map.contains(*old))
                    prefs.insert(QLatin1String(key), map.value(*old));
                else
                    prefs.remove(QLatin1String(key));
            }
        };
        remap("activeLibraryId", libraryIds);
        remap("activePlaylistId", playlistIds);
        remap("djProfileId", profileIds);
        QJsonArray libs;
        // With 5 mapped to 12 and 6 unknown, [5, 6] becomes [12].
        for (const QJsonValue &v : prefs.value("libraryIds").toArray()) {
            if (libraryIds.contains(v.toInteger()))
                libs.append(libraryIds.value(v.toInteger()));
        }
        // Written only if the key was there, so that events without a library list do not gain an
        // empty one.
        if (prefs.contains("libraryIds"))
            prefs.insert("libraryIds", libs);
        db.exec(QStringLiteral("UPDATE events SET preferences = ? WHERE id = ?"), {Wire::toText(prefs), it.value()});
    }
}

} // namespace Snapshot
