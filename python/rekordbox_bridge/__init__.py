"""Reads and writes the rekordbox master database for Jukora.

Every public function takes the database location (master.db or the folder
holding it) and rekordbox's application-support folder first, takes further
arguments as strings (the playlist position as an integer) and answers one
string of JSON text. Functions that answer an object report a failure there as
{"ok": false, "error": code, "detail": text}; the list readers raise
RekordboxError with the same code and detail. A code names the failure (the
application has its words in each language), the detail is plain technical
text (a path, an id) or "".
"""

import json
import os
import re
import sqlite3

from ._database import (RekordboxError, Writer, closing as _closing, database_file, failure, fetch_all,
                        is_encrypted, not_deleted, open_database, parse_stamp, set_cipher_key,
                        checked_table as _table, to_json as _json)
from . import _database
from ._sqlcipher import WRONG_KEY
from ._winepaths import Resolver, is_windows_path
from ._cdj import export_cdj_tracks, resolve_cdj_content_ids

__all__ = [
    "validate_access", "list_playlists", "list_tracks", "get_now_playing", "create_playlist",
    "add_track_to_playlist", "remove_track_from_playlist", "reorder_playlist",
    "playlist_exists", "get_or_create_content_id", "resolve_cdj_content_ids",
    "export_cdj_tracks", "set_database_key", "check_database_key", "RekordboxError",
]

ROOT = "root"
PLAYLIST, FOLDER, SMART_LIST = 0, 1, 4
# A history entry older than this is not what plays now.
NOW_PLAYING_WINDOW_SECONDS = 20 * 60
_STREAMING_PATH = re.compile(r"^([a-z]+):tracks:([A-Za-z0-9_-]+)$")
FILE_TYPES = {".mp3": 1, ".m4a": 4, ".aac": 4, ".flac": 5, ".wav": 11, ".aif": 12, ".aiff": 12}


def _answers_object(function):
    """Turns every failure of a function that answers an object into
    {"ok": false, "error": ...}."""
    def wrapper(*args):
        try:
            return function(*args)
        except Exception as error:  # noqa: BLE001 - the caller reads the text
            return failure(error)
    wrapper.__name__ = function.__name__
    wrapper.__doc__ = function.__doc__
    return wrapper


def set_database_key(key):
    """Keeps the DJ's SQLCipher key in memory ("" forgets it)."""
    set_cipher_key(key)
    return _json({"ok": True})


def check_database_key(db_path, key):
    """validate_access with `key` in place of the kept key, which stays as it
    was; "wrong_key" tells a key that does not open the database from other
    failures, "encrypted" whether the database needs a key at all."""
    kept = _database.cipher_key()
    set_cipher_key(key)
    try:
        answer = json.loads(validate_access(db_path, ""))
    finally:
        set_cipher_key(kept)
    try:
        answer["encrypted"] = is_encrypted(database_file(db_path))
    except (OSError, RekordboxError):
        answer["encrypted"] = False
    answer["wrong_key"] = not answer["ok"] and answer.get("error") == WRONG_KEY
    return _json(answer)


@_answers_object
def validate_access(db_path, app_support_path):
    path = database_file(db_path)
    encrypted = is_encrypted(path)
    with _closing(open_database(path)) as conn:
        count = conn.execute(
            "SELECT COUNT(*) FROM djmdContent c WHERE " + not_deleted("c")).fetchone()[0]
        version = None
        if conn.execute("SELECT COUNT(*) FROM sqlite_master WHERE name = ?",
                        ("djmdProperty",)).fetchone()[0]:
            row = conn.execute("SELECT DBVersion FROM djmdProperty LIMIT 1").fetchone()
            version = row[0] if row else None
    major = str(version)[0] if version and str(version)[0].isdigit() else "6"
    kind = "%s (%s)" % (major, "SQLCipher" if encrypted else "SQLite")
    return _json({"ok": True, "type": kind, "track_count": count})


def list_playlists(db_path, app_support_path):
    with _closing(open_database(db_path)) as conn:
        rows = fetch_all(
            conn, "SELECT p.ID, p.Name, p.Attribute, p.ParentID, p.Seq, "
            "(SELECT COUNT(*) FROM djmdSongPlaylist s WHERE s.PlaylistID = p.ID AND "
            + not_deleted("s") + ") AS tracks "
            "FROM djmdPlaylist p WHERE " + not_deleted("p") + " ORDER BY p.Seq, p.ID")
    by_id = {row["ID"]: row for row in rows}

    def path_of(row):
        names, seen = [], set()
        while row is not None and row["ID"] not in seen:
            seen.add(row["ID"])
            names.append(row["Name"] or "")
            row = by_id.get(row["ParentID"])
        return "/".join(reversed(names))

    answer = []
    for row in rows:
        entry = {"id": str(row["ID"]), "name": row["Name"] or "", "track_count": int(row["tracks"]),
                 "path": path_of(row), "is_folder": row["Attribute"] == FOLDER}
        if row["Seq"] is not None:
            entry["sequence"] = int(row["Seq"])
        if row["ParentID"] and row["ParentID"] != ROOT and row["ParentID"] in by_id:
            entry["parent_id"] = str(row["ParentID"])
        answer.append(entry)
    return _json(answer)


_TRACK_COLUMNS = (
    "SELECT c.ID, c.Title, a.Name AS Artist, g.Name AS Genre, c.Length, c.BPM, "
    "k.ScaleName AS KeyName, c.FolderPath, c.ISRC "
    "FROM djmdContent c LEFT JOIN djmdArtist a ON a.ID = c.ArtistID "
    "LEFT JOIN djmdGenre g ON g.ID = c.GenreID LEFT JOIN djmdKey k ON k.ID = c.KeyID ")


def _track(row):
    # Plain tuples in the column order of _TRACK_COLUMNS.
    content_id, title, artist, genre, length, bpm, key, path, isrc = row
    track = {"title": title or "", "artist": artist or "", "genre": genre or "",
             "duration": int(length or 0), "content_id": str(content_id)}
    if bpm:
        track["bpm"] = bpm / 100.0
    if key:
        track["key"] = key
    if path:
        streaming = _STREAMING_PATH.match(path) if ":tracks:" in path else None
        if streaming:
            track["streaming_service"], track["streaming_service_id"] = streaming.groups()
        else:
            track["folder_path"] = path
    if isrc:
        track["isrc"] = isrc
    return track


# The same tracks written as JSON by SQLite itself (json_patch onto {} drops
# the null members), which is several times faster for a whole collection;
# the second column marks paths that may name a streaming service's track.
_TRACK_JSON = (
    "SELECT json_patch('{}', json_object('title', COALESCE(c.Title, ''), "
    "'artist', COALESCE(a.Name, ''), 'genre', COALESCE(g.Name, ''), "
    "'duration', CAST(COALESCE(c.Length, 0) AS INTEGER), 'content_id', CAST(c.ID AS TEXT), "
    "'bpm', CASE WHEN c.BPM <> 0 THEN c.BPM / 100.0 END, 'key', NULLIF(k.ScaleName, ''), "
    "'folder_path', NULLIF(c.FolderPath, ''), 'isrc', NULLIF(c.ISRC, ''))), "
    "instr(c.FolderPath, ':tracks:') > 0 OR c.FolderPath GLOB '[A-Za-z]:[/\\]*' "
    "FROM djmdContent c LEFT JOIN djmdArtist a ON a.ID = c.ArtistID "
    "LEFT JOIN djmdGenre g ON g.ID = c.GenreID LEFT JOIN djmdKey k ON k.ID = c.KeyID ")


def _with_linux_path(track, resolver):
    """A path rekordbox recorded under Wine, as the Linux file; one that
    resolves nowhere stays as recorded and the track says so."""
    path = track.get("folder_path", "")
    if is_windows_path(path):
        resolved, problem = resolver.resolve(path)
        if resolved is None:
            track["path_unresolved"] = True
            track["path_problem"] = problem
        else:
            track["folder_path"] = resolved
    return track


def _with_streaming(text, resolver):
    track = json.loads(text)
    streaming = _STREAMING_PATH.match(track.get("folder_path", ""))
    if not streaming:
        return _json(_with_linux_path(track, resolver))
    del track["folder_path"]
    track["streaming_service"], track["streaming_service_id"] = streaming.groups()
    return _json(track)


def list_tracks(db_path, app_support_path, playlist_id):
    if playlist_id == "__ALL__":
        where, params = "WHERE " + not_deleted("c") + " ORDER BY CAST(c.ID AS INTEGER)", ()
    else:
        where = ("JOIN djmdSongPlaylist s ON s.ContentID = c.ID WHERE s.PlaylistID = ? AND "
                 + not_deleted("s") + " AND " + not_deleted("c") + " ORDER BY s.TrackNo, s.ID")
        params = (playlist_id,)
    resolver = Resolver(database_file(db_path))
    with _closing(open_database(db_path)) as conn:
        conn.row_factory = None
        if playlist_id != "__ALL__":
            _playlist(conn, playlist_id)
        try:
            rows = fetch_all(conn, _TRACK_JSON + where, params)
        except sqlite3.OperationalError as error:
            if "no such function" not in str(error):  # a driver built without JSON
                raise
            return _json([_with_linux_path(_track(row), resolver)
                          for row in fetch_all(conn, _TRACK_COLUMNS + where, params)])
    return "[" + ",".join(_with_streaming(text, resolver) if special else text for text, special in rows) + "]"


def get_now_playing(db_path, app_support_path, now=None):
    """The track rekordbox added last to its history, while that was recent."""
    import datetime
    with _closing(open_database(db_path)) as conn:
        row = conn.execute(
            "SELECT c.Title, a.Name AS Artist, h.created_at FROM djmdSongHistory h "
            "JOIN djmdContent c ON c.ID = h.ContentID LEFT JOIN djmdArtist a ON a.ID = c.ArtistID "
            "WHERE " + not_deleted("h") + " ORDER BY h.created_at DESC, "
            "CAST(h.ID AS INTEGER) DESC LIMIT 1").fetchone()
    if row is None:
        return "null"
    when = parse_stamp(row["created_at"])
    now = now or datetime.datetime.now(datetime.timezone.utc)
    if when is not None and (now - when).total_seconds() > NOW_PLAYING_WINDOW_SECONDS:
        return "null"
    return _json({"title": row["Title"] or "", "artist": row["Artist"] or ""})


def _playlist(conn, playlist_id, writable_list=False):
    row = conn.execute("SELECT ID, Attribute FROM djmdPlaylist p WHERE p.ID = ? AND "
                       + not_deleted("p"), (str(playlist_id),)).fetchone()
    if row is None:
        raise RekordboxError("playlist_not_found", playlist_id)
    if writable_list and row["Attribute"] != PLAYLIST:
        raise RekordboxError("not_a_plain_playlist", playlist_id)
    return row


def _child(conn, parent_id, name, attribute):
    row = conn.execute("SELECT ID FROM djmdPlaylist p WHERE p.ParentID = ? AND p.Name = ? AND "
                       "p.Attribute = ? AND " + not_deleted("p") + " ORDER BY p.Seq LIMIT 1",
                       (parent_id, name, attribute)).fetchone()
    return row["ID"] if row else None


def _new_node(writer, parent_id, name, attribute):
    node_id = writer.next_id("djmdPlaylist")
    seq = writer.conn.execute("SELECT MAX(Seq) FROM djmdPlaylist p WHERE p.ParentID = ? AND "
                              + not_deleted("p"), (parent_id,)).fetchone()[0]
    writer.insert("djmdPlaylist", {"ID": node_id, "Seq": int(seq or 0) + 1, "Name": name,
                                   "ImagePath": "", "Attribute": attribute,
                                   "ParentID": parent_id, "SmartList": ""})
    return node_id


@_answers_object
def create_playlist(db_path, app_support_path, name, folder_name):
    """Creates the playlist in the folder folder_name at the top level (both
    made when missing); a playlist of that name already there is reused."""
    name = (name or "").strip()
    if not name:
        raise RekordboxError("playlist_name_missing")
    with _closing(open_database(db_path, writable=True)) as conn, conn:
        writer = Writer(conn)
        parent = ROOT
        if folder_name:
            parent = _child(conn, ROOT, folder_name, FOLDER) or _new_node(writer, ROOT, folder_name, FOLDER)
        playlist_id = _child(conn, parent, name, PLAYLIST) or _new_node(writer, parent, name, PLAYLIST)
        writer.finish()
    return _json({"ok": True, "playlist_id": str(playlist_id)})


def _entries(conn, playlist_id):
    return conn.execute("SELECT ID, ContentID, TrackNo FROM djmdSongPlaylist s WHERE "
                        "s.PlaylistID = ? AND " + not_deleted("s") + " ORDER BY s.TrackNo, s.ID",
                        (playlist_id,)).fetchall()


def _renumber(writer, entries):
    for number, entry in enumerate(entries, start=1):
        if entry["TrackNo"] != number:
            writer.update("djmdSongPlaylist", entry["ID"], {"TrackNo": number})


def _require_track(conn, content_id):
    if conn.execute("SELECT COUNT(*) FROM djmdContent c WHERE c.ID = ? AND " + not_deleted("c"),
                    (str(content_id),)).fetchone()[0] == 0:
        raise RekordboxError("track_not_found", content_id)


@_answers_object
def add_track_to_playlist(db_path, app_support_path, playlist_id, content_id, position):
    """Puts the track at the position (0 = first; past the end = last). An
    earlier entry of the same track is moved, so each track stands once."""
    with _closing(open_database(db_path, writable=True)) as conn, conn:
        _playlist(conn, playlist_id, writable_list=True)
        _require_track(conn, content_id)
        writer = Writer(conn)
        entries = _entries(conn, playlist_id)
        kept = [e for e in entries if e["ContentID"] != str(content_id)]
        for entry in entries:
            if entry["ContentID"] == str(content_id):
                conn.execute("DELETE FROM djmdSongPlaylist WHERE ID = ?", (entry["ID"],))
        index = min(max(int(position), 0), len(kept))
        new_id = writer.next_id("djmdSongPlaylist")
        writer.insert("djmdSongPlaylist", {"ID": new_id, "PlaylistID": str(playlist_id),
                                           "ContentID": str(content_id), "TrackNo": index + 1})
        _renumber(writer, kept[:index] + [{"ID": new_id, "TrackNo": index + 1}] + kept[index:])
        _touch_playlist(writer, playlist_id)
        writer.finish()
    return _json({"ok": True})


@_answers_object
def remove_track_from_playlist(db_path, app_support_path, playlist_id, content_id):
    with _closing(open_database(db_path, writable=True)) as conn, conn:
        _playlist(conn, playlist_id, writable_list=True)
        writer = Writer(conn)
        entries = _entries(conn, playlist_id)
        kept = [e for e in entries if e["ContentID"] != str(content_id)]
        if len(kept) != len(entries):
            conn.execute("DELETE FROM djmdSongPlaylist WHERE PlaylistID = ? AND ContentID = ?",
                         (str(playlist_id), str(content_id)))
            _renumber(writer, kept)
            _touch_playlist(writer, playlist_id)
            writer.finish()
    return _json({"ok": True})


@_answers_object
def reorder_playlist(db_path, app_support_path, playlist_id, track_ids_json):
    """Orders the playlist as the list says; entries the list does not name
    follow in their old order."""
    try:
        wanted = json.loads(track_ids_json)
    except ValueError:
        raise RekordboxError("invalid_order", "not JSON")
    if not isinstance(wanted, list) or not all(isinstance(i, str) for i in wanted):
        raise RekordboxError("invalid_order", "not a list of texts")
    with _closing(open_database(db_path, writable=True)) as conn, conn:
        _playlist(conn, playlist_id, writable_list=True)
        writer = Writer(conn)
        entries = _entries(conn, playlist_id)
        rank = {}
        for index, content_id in enumerate(wanted):
            rank.setdefault(content_id, index)
        ordered = sorted(entries, key=lambda e: (rank.get(e["ContentID"], len(wanted)),))
        _renumber(writer, ordered)
        _touch_playlist(writer, playlist_id)
        writer.finish()
    return _json({"ok": True})


def _touch_playlist(writer, playlist_id):
    writer.update("djmdPlaylist", str(playlist_id), {})


@_answers_object
def playlist_exists(db_path, app_support_path, playlist_id):
    with _closing(open_database(db_path)) as conn:
        exists = conn.execute("SELECT COUNT(*) FROM djmdPlaylist p WHERE p.ID = ? AND "
                              + not_deleted("p"), (str(playlist_id),)).fetchone()[0] > 0
    return _json({"ok": True, "exists": exists})


def _named(writer, table, column, value):
    """The id of the row of table whose column holds value, made when missing."""
    row = writer.conn.execute("SELECT ID FROM %s t WHERE t.%s = ? AND %s ORDER BY t.ID LIMIT 1"
                              % (_table(table), column, not_deleted("t")), (value,)).fetchone()
    if row:
        return row["ID"]
    new_id = writer.next_id(table)
    writer.insert(table, {"ID": new_id, column: value})
    return new_id


@_answers_object
def get_or_create_content_id(db_path, app_support_path, file_path, title, artist, bpm,
                             duration, key, create="1"):
    """The content id of the track whose file is file_path; unless create is
    "0", a track rekordbox does not know yet is added to its collection."""
    if not file_path:
        raise RekordboxError("no_local_file")
    with _closing(open_database(db_path, writable=create != "0")) as conn, conn:
        row = conn.execute("SELECT ID FROM djmdContent c WHERE c.FolderPath = ? AND "
                           + not_deleted("c") + " ORDER BY CAST(c.ID AS INTEGER) LIMIT 1",
                           (file_path,)).fetchone()
        if row:
            return _json({"ok": True, "content_id": str(row["ID"])})
        if create == "0":
            return _json({"ok": False, "error": "file_not_in_library", "detail": file_path})
        writer = Writer(conn)
        content_id = writer.next_id("djmdContent")
        extension = os.path.splitext(file_path)[1].lower()
        values = {"ID": content_id, "FolderPath": file_path,
                  "FileNameL": os.path.basename(file_path), "Title": title or "",
                  "FileType": FILE_TYPES.get(extension, 0), "Commnt": "",
                  "DateCreated": writer.stamp[:10], "StockDate": writer.stamp[:10]}
        if artist:
            values["ArtistID"] = _named(writer, "djmdArtist", "Name", artist)
        if key:
            values["KeyID"] = _named(writer, "djmdKey", "ScaleName", key)
        try:
            values["BPM"] = int(round(float(bpm) * 100)) if bpm else 0
            values["Length"] = int(duration) if duration else 0
        except ValueError:
            raise RekordboxError("invalid_number", "tempo %r, length %r" % (bpm, duration))
        if os.path.isfile(file_path):
            values["FileSize"] = os.path.getsize(file_path)
        writer.insert("djmdContent", values)
        writer.finish()
    return _json({"ok": True, "content_id": str(content_id)})

