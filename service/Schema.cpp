#include "Schema.h"

#include "Database.h"
#include "SongKey.h"

#include <QSqlQuery>

namespace Schema {

namespace {

QStringList version1()
{
    return {
        QStringLiteral(R"(CREATE TABLE djs (
            id INTEGER PRIMARY KEY,
            uuid TEXT NOT NULL UNIQUE,
            email TEXT NOT NULL UNIQUE,
            display_name TEXT,
            role TEXT NOT NULL DEFAULT 'dj',
            created_at TEXT NOT NULL,
            last_login TEXT))"),
        QStringLiteral(R"(CREATE TABLE refresh_tokens (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            token_hash TEXT NOT NULL UNIQUE,
            created_ms INTEGER NOT NULL,
            expires_ms INTEGER NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE access_tokens (
            token_hash TEXT PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            refresh_id INTEGER REFERENCES refresh_tokens(id) ON DELETE CASCADE,
            expires_ms INTEGER NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE otp_codes (
            email TEXT PRIMARY KEY,
            code_hash TEXT NOT NULL,
            expires_ms INTEGER NOT NULL,
            attempts INTEGER NOT NULL DEFAULT 0))"),
        QStringLiteral(R"(CREATE TABLE events (
            id TEXT PRIMARY KEY,
            dj_id INTEGER REFERENCES djs(id) ON DELETE SET NULL,
            dj_name TEXT NOT NULL,
            event_name TEXT NOT NULL,
            dj_pin TEXT NOT NULL,
            is_active INTEGER NOT NULL DEFAULT 1,
            created_at TEXT NOT NULL,
            starts_at TEXT,
            now_title TEXT,
            now_artist TEXT,
            now_updated_at TEXT,
            preferences TEXT NOT NULL DEFAULT '{}',
            active_ad TEXT))"),
        QStringLiteral("CREATE INDEX events_dj ON events(dj_id)"),
        QStringLiteral(R"(CREATE TABLE requests (
            id INTEGER PRIMARY KEY,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            track_id INTEGER NOT NULL DEFAULT 0,
            title TEXT NOT NULL,
            artist TEXT NOT NULL,
            bpm REAL NOT NULL DEFAULT 0,
            key_notation TEXT NOT NULL DEFAULT '',
            vote_count INTEGER NOT NULL DEFAULT 0,
            status TEXT NOT NULL DEFAULT 'pending',
            created_at TEXT NOT NULL,
            confirmed_at TEXT,
            guest_name TEXT NOT NULL DEFAULT '',
            device_id TEXT NOT NULL DEFAULT '',
            session_id TEXT NOT NULL DEFAULT '',
            created_ms INTEGER NOT NULL))"),
        QStringLiteral("CREATE INDEX requests_event ON requests(event_id, device_id)"),
        QStringLiteral(R"(CREATE TABLE votes (
            request_id INTEGER NOT NULL REFERENCES requests(id) ON DELETE CASCADE,
            event_id TEXT NOT NULL,
            device_id TEXT NOT NULL,
            created_ms INTEGER NOT NULL,
            PRIMARY KEY (request_id, device_id)))"),
        QStringLiteral("CREATE INDEX votes_device ON votes(event_id, device_id)"),
        QStringLiteral(R"(CREATE TABLE messages (
            id INTEGER PRIMARY KEY,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            content TEXT NOT NULL,
            is_read INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL,
            guest_name TEXT NOT NULL DEFAULT '',
            session_id TEXT NOT NULL DEFAULT '',
            device_id TEXT NOT NULL DEFAULT '',
            is_dj_reply INTEGER NOT NULL DEFAULT 0,
            message_type TEXT NOT NULL DEFAULT 'message',
            created_ms INTEGER NOT NULL))"),
        QStringLiteral("CREATE INDEX messages_event ON messages(event_id, device_id)"),
        QStringLiteral(R"(CREATE TABLE broadcasts (
            id INTEGER PRIMARY KEY,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            content TEXT NOT NULL,
            image_url TEXT,
            ad_html TEXT,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE guest_devices (
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            device_id TEXT NOT NULL,
            last_seen TEXT NOT NULL,
            guest_names TEXT NOT NULL DEFAULT '[]',
            PRIMARY KEY (event_id, device_id)))"),
        QStringLiteral(R"(CREATE TABLE libraries (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE event_libraries (
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE,
            PRIMARY KEY (event_id, library_id)))"),
        QStringLiteral(R"(CREATE TABLE tracks (
            id INTEGER PRIMARY KEY,
            library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE,
            title TEXT NOT NULL,
            artist TEXT NOT NULL,
            genre TEXT NOT NULL DEFAULT '',
            bpm REAL NOT NULL DEFAULT 0,
            key_notation TEXT NOT NULL DEFAULT '',
            duration_seconds INTEGER NOT NULL DEFAULT 0,
            source TEXT NOT NULL DEFAULT '',
            source_id TEXT NOT NULL DEFAULT '',
            folder_path TEXT,
            rekordbox_id TEXT,
            external_id TEXT,
            streaming_service TEXT,
            streaming_service_id TEXT,
            isrc TEXT,
            hidden INTEGER NOT NULL DEFAULT 0,
            request_count INTEGER NOT NULL DEFAULT 0,
            vote_count INTEGER NOT NULL DEFAULT 0))"),
        QStringLiteral("CREATE INDEX tracks_library ON tracks(library_id)"),
        QStringLiteral(R"(CREATE TABLE playlists (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            event_id TEXT NOT NULL DEFAULT '',
            name TEXT NOT NULL,
            source TEXT NOT NULL,
            source_playlist_id TEXT NOT NULL,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE playlist_tracks (
            playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
            position INTEGER NOT NULL,
            track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
            PRIMARY KEY (playlist_id, position)))"),
        QStringLiteral(R"(CREATE TABLE profiles (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            profile_name TEXT NOT NULL,
            dj_pin TEXT NOT NULL,
            website TEXT NOT NULL,
            bio TEXT NOT NULL,
            logo_url TEXT NOT NULL DEFAULT '',
            socials TEXT NOT NULL,
            tip_settings TEXT NOT NULL,
            created_at TEXT NOT NULL,
            updated_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE ads (
            id TEXT PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            display_mode TEXT NOT NULL,
            schedule_mode TEXT NOT NULL,
            show_in_overlay INTEGER NOT NULL,
            show_count INTEGER NOT NULL DEFAULT 0,
            emoji TEXT NOT NULL,
            design TEXT NOT NULL,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE contests (
            id TEXT PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            type TEXT NOT NULL,
            title TEXT NOT NULL,
            prize TEXT NOT NULL,
            description TEXT NOT NULL,
            emoji TEXT NOT NULL,
            trivia_question TEXT,
            trivia_answer TEXT,
            trivia_wrong TEXT,
            is_active INTEGER NOT NULL DEFAULT 0,
            current_round INTEGER NOT NULL DEFAULT 1,
            notify_all_on_win INTEGER NOT NULL DEFAULT 0,
            design TEXT,
            next_ticket INTEGER NOT NULL DEFAULT 1,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE contest_entries (
            id TEXT PRIMARY KEY,
            contest_id TEXT NOT NULL REFERENCES contests(id) ON DELETE CASCADE,
            round INTEGER NOT NULL,
            session_id TEXT NOT NULL,
            device_id TEXT NOT NULL,
            guest_name TEXT NOT NULL,
            ticket_number INTEGER,
            entered_at TEXT NOT NULL,
            entry_content TEXT,
            UNIQUE (contest_id, round, session_id)))"),
        QStringLiteral(R"(CREATE TABLE contest_winners (
            id TEXT PRIMARY KEY,
            contest_id TEXT NOT NULL REFERENCES contests(id) ON DELETE CASCADE,
            round INTEGER NOT NULL,
            entry_id TEXT,
            guest_name TEXT NOT NULL,
            ticket_number INTEGER,
            verify_code TEXT NOT NULL UNIQUE,
            redeemed INTEGER NOT NULL DEFAULT 0,
            drawn_at TEXT NOT NULL,
            current INTEGER NOT NULL DEFAULT 1))"),
        QStringLiteral(R"(CREATE TABLE bans (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            device_id TEXT NOT NULL,
            event_id TEXT,
            reason TEXT NOT NULL,
            ban_type TEXT NOT NULL,
            expires_at INTEGER,
            created_by TEXT NOT NULL,
            created_at INTEGER NOT NULL))"),
        QStringLiteral("CREATE INDEX bans_device ON bans(dj_id, device_id)"),
        QStringLiteral(R"(CREATE TABLE moderation_settings (
            dj_id INTEGER PRIMARY KEY REFERENCES djs(id) ON DELETE CASCADE,
            auto_ban_enabled INTEGER NOT NULL,
            requests_per_window INTEGER NOT NULL,
            messages_per_window INTEGER NOT NULL,
            window_minutes INTEGER NOT NULL,
            ban_duration_minutes INTEGER NOT NULL,
            name_blocklist TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE notifications (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            type TEXT NOT NULL,
            title TEXT NOT NULL,
            message TEXT NOT NULL,
            severity TEXT NOT NULL,
            is_read INTEGER NOT NULL DEFAULT 0,
            action_url TEXT,
            expires_at TEXT,
            created_at TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE backups (
            id INTEGER PRIMARY KEY,
            dj_id INTEGER NOT NULL REFERENCES djs(id) ON DELETE CASCADE,
            reason TEXT NOT NULL,
            created_at TEXT NOT NULL,
            expires_at TEXT NOT NULL,
            data TEXT NOT NULL,
            data_counts TEXT NOT NULL))"),
        QStringLiteral(R"(CREATE TABLE uploads (
            name TEXT PRIMARY KEY,
            dj_id INTEGER REFERENCES djs(id) ON DELETE CASCADE,
            data BLOB NOT NULL,
            created_at TEXT NOT NULL))"),
    };
}

} // namespace

// Every one-time code is bound to what it was sent for: a code for an
// account import must not sign anyone in. Pending codes are short-lived
// and are dropped with the old table.
QStringList version2()
{
    return {
        QStringLiteral("DROP TABLE otp_codes"),
        QStringLiteral(R"(CREATE TABLE otp_codes (
            email TEXT NOT NULL,
            purpose TEXT NOT NULL,
            code_hash TEXT NOT NULL,
            expires_ms INTEGER NOT NULL,
            attempts INTEGER NOT NULL DEFAULT 0,
            PRIMARY KEY (email, purpose)))"),
    };
}

// Backup reasons carry the names the app labels.
QStringList version3()
{
    return {
        QStringLiteral("UPDATE backups SET reason = 'self_service' WHERE reason = 'manual'"),
        QStringLiteral("UPDATE backups SET reason = 'pre_restore' WHERE reason = 'before-restore'"),
        QStringLiteral("UPDATE backups SET reason = 'pre_email_migration' WHERE reason = 'before-import'"),
        QStringLiteral("UPDATE backups SET reason = 'self_reset' WHERE reason = 'before-reset'"),
    };
}

namespace {

// What the library search matches in: "title artist|artist title" as song
// keys, so a typed text may run from the title into the artist or back.
// Keys hold no '|', so a match never spans the two halves.
QString wordsOf(const QString &row)
{
    return QStringLiteral("trim(%1.title_key || ' ' || %1.artist_key) || '|' || trim(%1.artist_key || ' ' || %1.title_key)")
        .arg(row);
}

void fillSongKeys(Database &db)
{
    for (const QString &table : {QStringLiteral("tracks"), QStringLiteral("requests")}) {
        QSqlQuery update = db.prepare(QStringLiteral("UPDATE %1 SET title_key = ?, artist_key = ? WHERE id = ?").arg(table));
        QSqlQuery rows = db.exec(QStringLiteral("SELECT id, title, artist FROM %1").arg(table));
        QList<QVariantList> keys;
        while (rows.next())
            keys.append({songKey(rows.value(1).toString()), songKey(rows.value(2).toString()), rows.value(0)});
        rows.finish();
        for (const QVariantList &binds : std::as_const(keys))
            db.run(update, binds);
    }
}

} // namespace

// Song keys are kept with every track and request, so matching a song (the
// duplicate-vote rule, linking a typed request, the guests' library search)
// is an indexed lookup instead of a pass over every row. The search's
// substring matching goes through a trigram index of both word orders.
Step version4()
{
    return {
        {
            QStringLiteral("ALTER TABLE tracks ADD COLUMN title_key TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE tracks ADD COLUMN artist_key TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE requests ADD COLUMN title_key TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE requests ADD COLUMN artist_key TEXT NOT NULL DEFAULT ''"),
        },
        fillSongKeys,
        {
            QStringLiteral("CREATE INDEX tracks_title_key ON tracks(title_key, artist_key)"),
            QStringLiteral("CREATE INDEX tracks_artist_key ON tracks(artist_key, title_key)"),
            QStringLiteral("CREATE INDEX requests_song ON requests(event_id, title_key, artist_key)"),
            QStringLiteral("CREATE INDEX requests_track ON requests(event_id, track_id)"),
            // Flow control counts the guests' actions of the last minutes.
            QStringLiteral("CREATE INDEX requests_recent ON requests(event_id, created_ms)"),
            QStringLiteral("CREATE INDEX votes_recent ON votes(event_id, created_ms)"),
            QStringLiteral("CREATE INDEX messages_recent ON messages(event_id, created_ms)"),
            QStringLiteral("CREATE VIRTUAL TABLE track_words USING fts5(words, content='', tokenize='trigram')"),
            QStringLiteral("INSERT INTO track_words (rowid, words) SELECT id, %1 FROM tracks").arg(wordsOf(QStringLiteral("tracks"))),
            QStringLiteral("CREATE TRIGGER tracks_words_insert AFTER INSERT ON tracks BEGIN "
                           "INSERT INTO track_words (rowid, words) VALUES (new.id, %1); END")
                .arg(wordsOf(QStringLiteral("new"))),
            QStringLiteral("CREATE TRIGGER tracks_words_delete AFTER DELETE ON tracks BEGIN "
                           "INSERT INTO track_words (track_words, rowid, words) VALUES ('delete', old.id, %1); END")
                .arg(wordsOf(QStringLiteral("old"))),
            QStringLiteral("CREATE TRIGGER tracks_words_update AFTER UPDATE OF title_key, artist_key ON tracks BEGIN "
                           "INSERT INTO track_words (track_words, rowid, words) VALUES ('delete', old.id, %1); "
                           "INSERT INTO track_words (rowid, words) VALUES (new.id, %2); END")
                .arg(wordsOf(QStringLiteral("old")), wordsOf(QStringLiteral("new"))),
        },
    };
}

// A ban keeps the name the guest used when it was made, and a device the
// name it used last: a guest who changes their name is listed under the name
// they were banned as, not under one they used before.
QStringList version5()
{
    return {
        QStringLiteral("ALTER TABLE bans ADD COLUMN guest_name TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE guest_devices ADD COLUMN last_name TEXT NOT NULL DEFAULT ''"),
    };
}

// A message's id is never given again, also after the DJ deleted the latest
// ones: the app keeps the ids it saw deleted out of its list, so an id given
// again would hide a new message.
QStringList version6()
{
    return {
        QStringLiteral(R"(CREATE TABLE messages_kept (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            content TEXT NOT NULL,
            is_read INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL,
            guest_name TEXT NOT NULL DEFAULT '',
            session_id TEXT NOT NULL DEFAULT '',
            device_id TEXT NOT NULL DEFAULT '',
            is_dj_reply INTEGER NOT NULL DEFAULT 0,
            message_type TEXT NOT NULL DEFAULT 'message',
            created_ms INTEGER NOT NULL))"),
        QStringLiteral(
            "INSERT INTO messages_kept (id, event_id, content, is_read, created_at, guest_name, session_id, "
            "device_id, is_dj_reply, message_type, created_ms) SELECT id, event_id, content, is_read, "
            "created_at, guest_name, session_id, device_id, is_dj_reply, message_type, created_ms FROM messages"),
        QStringLiteral("DROP TABLE messages"),
        QStringLiteral("ALTER TABLE messages_kept RENAME TO messages"),
        QStringLiteral("CREATE INDEX messages_event ON messages(event_id, device_id)"),
        QStringLiteral("CREATE INDEX messages_recent ON messages(event_id, created_ms)"),
    };
}

// What a guest's page reads comes from an index in the order shown: the
// event's open requests (the most voted first) and the guest's own
// conversation (the latest first). A read costs the rows it shows, not a
// sort of every open request or message, however many a crowd or a flood
// has made.
QStringList version7()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS requests_open ON requests(event_id, status, vote_count DESC, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS messages_session ON messages(event_id, session_id, id)"),
    };
}

namespace {

// No older version kept the ids it gave before a delete: requests none, and
// messages none before version 6, whose copy started the sequence at the
// highest id still stored. No store has given a billion ids of one kind, so
// a store that held anything starts both sequences that far past every id
// it still knows; a new store has given none and starts at 1.
constexpr qint64 kUnrecordedIdGap = 1'000'000'000;

void startPastUnrecordedIds(Database &db)
{
    // Accounts are never deleted and an event without a DJ never is, so a
    // store with neither never had a request or a message.
    const bool held
        = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM djs) OR EXISTS (SELECT 1 FROM events)")).toBool();
    for (const QString &table : {QStringLiteral("messages"), QStringLiteral("requests")}) {
        const qint64 highest
            = db.scalar(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), "
                                       "coalesce((SELECT max(id) FROM %1), 0))")
                            .arg(table),
                        {table})
                  .toLongLong();
        db.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
        db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                {table, held ? highest + kUnrecordedIdGap : highest});
    }
}

} // namespace

// A request's id is never given again either, also after its event was
// deleted with it (a reset, a restore, an import that replaces): the app
// keeps the ids it has seen, so an id given again would hide a new request.
// Requests get a kept sequence as messages did, and both sequences start
// past every id an older version may have given.
Step version8()
{
    return {
        {
            QStringLiteral(R"(CREATE TABLE requests_kept (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
            track_id INTEGER NOT NULL DEFAULT 0,
            title TEXT NOT NULL,
            artist TEXT NOT NULL,
            bpm REAL NOT NULL DEFAULT 0,
            key_notation TEXT NOT NULL DEFAULT '',
            vote_count INTEGER NOT NULL DEFAULT 0,
            status TEXT NOT NULL DEFAULT 'pending',
            created_at TEXT NOT NULL,
            confirmed_at TEXT,
            guest_name TEXT NOT NULL DEFAULT '',
            device_id TEXT NOT NULL DEFAULT '',
            session_id TEXT NOT NULL DEFAULT '',
            created_ms INTEGER NOT NULL,
            title_key TEXT NOT NULL DEFAULT '',
            artist_key TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral(
                "INSERT INTO requests_kept SELECT id, event_id, track_id, title, artist, bpm, key_notation, "
                "vote_count, status, created_at, confirmed_at, guest_name, device_id, session_id, created_ms, "
                "title_key, artist_key FROM requests"),
            // The votes keep pointing at "requests": the migration runs
            // without foreign keys, so the drop takes none of them along.
            QStringLiteral("DROP TABLE requests"),
            QStringLiteral("ALTER TABLE requests_kept RENAME TO requests"),
            QStringLiteral("CREATE INDEX requests_event ON requests(event_id, device_id)"),
            QStringLiteral("CREATE INDEX requests_song ON requests(event_id, title_key, artist_key)"),
            QStringLiteral("CREATE INDEX requests_track ON requests(event_id, track_id)"),
            QStringLiteral("CREATE INDEX requests_recent ON requests(event_id, created_ms)"),
            QStringLiteral("CREATE INDEX requests_open ON requests(event_id, status, vote_count DESC, id)"),
        },
        startPastUnrecordedIds,
    };
}

// The guests' messages are counted from an index: the DJ's counters (the
// app reads them after every request list it is pushed, and the DJ's
// statistics for each event) and a guest's activity check cost the index's
// entries, not a read of every message's text, however long a flood made
// the conversation.
QStringList version9()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS messages_guests ON messages(event_id, is_dj_reply, created_ms)"),
    };
}

QList<Step> migrations()
{
    return {{version1()}, {version2()}, {version3()}, version4(),  {version5()},
            {version6()}, {version7()}, version8(),   {version9()}};
}

} // namespace Schema
