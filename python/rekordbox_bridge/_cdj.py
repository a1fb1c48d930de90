"""What the Pro DJ Link library source needs of the rekordbox library: content
ids for requested tracks, and the players' view of those tracks."""

import json
import os
import shutil

from ._winepaths import Resolver, is_windows_path

from ._database import (RekordboxError, closing as _closing, database_file, failure as _failure, fetch_all,
                        not_deleted, open_database, to_json as _json)

# rekordbox's FileType numbers and the extensions the players know.
_FILE_TYPES = {1: "mp3", 4: "m4a", 5: "flac", 11: "wav", 12: "aiff"}
_ANALYSIS_KINDS = ("DAT", "EXT", "2EX")
_ARTWORK_EXTENSIONS = (".jpg", ".jpeg", ".png")
# Shared by the records of tracks without analysis files; only ever read.
_NO_ANALYSIS = {kind: None for kind in _ANALYSIS_KINDS}


def _fold(text):
    return " ".join((text or "").split()).casefold()


def _json_argument(text):
    try:
        return json.loads(text)
    except ValueError:
        raise RekordboxError("invalid_request", "not JSON") from None


def resolve_cdj_content_ids(db_path, app_support_path, request_json):
    """Finds each requested track by its file path, else by exactly the same
    title and artist (letter case and spacing aside)."""
    try:
        wanted = _json_argument(request_json)
        if not isinstance(wanted, list) or not all(
                isinstance(w, dict) and isinstance(w.get("id"), int) and not isinstance(w.get("id"), bool)
                for w in wanted):
            raise RekordboxError("invalid_request", "a list of objects with a number under \"id\"")
        found, unresolved = {}, []
        resolver = Resolver(database_file(db_path))
        with _closing(open_database(db_path)) as conn:
            by_path, by_name = None, None
            for entry in wanted:
                key = str(entry["id"])
                path = entry.get("path") or ""
                content_id = None
                if isinstance(path, str) and path:
                    # rekordbox under Wine recorded the file with a drive letter,
                    # in whatever letter case: each candidate must lead to this file.
                    recorded = resolver.windows_paths(path)
                    for row in conn.execute("SELECT ID, FolderPath FROM djmdContent c WHERE c.FolderPath "
                                            "COLLATE NOCASE IN (%s) AND " % ",".join("?" * len(recorded))
                                            + not_deleted("c") + " ORDER BY CAST(c.ID AS INTEGER)", recorded):
                        if row["FolderPath"] == path or resolver.linux_path(row["FolderPath"]) == path:
                            content_id = row["ID"]
                            break
                if content_id is None:
                    if by_name is None:
                        by_name = {}
                        for row in conn.execute(
                                "SELECT c.ID, c.Title, a.Name AS Artist FROM djmdContent c "
                                "LEFT JOIN djmdArtist a ON a.ID = c.ArtistID WHERE "
                                + not_deleted("c") + " ORDER BY CAST(c.ID AS INTEGER)"):
                            by_name.setdefault((_fold(row["Title"]), _fold(row["Artist"])), row["ID"])
                    title, artist = entry.get("title"), entry.get("artist")
                    if isinstance(title, str) and title.strip():
                        content_id = by_name.get((_fold(title), _fold(artist if isinstance(artist, str) else "")))
                if content_id is not None and str(content_id).isdigit():
                    found[key] = str(int(content_id))
                elif key not in found:
                    unresolved.append(key)
        unresolved = [key for key in dict.fromkeys(unresolved) if key not in found]
        return _json({"ok": True, "map": found, "unresolved": unresolved})
    except Exception as error:  # noqa: BLE001 - the caller reads the text
        return _failure(error, map={}, unresolved=[])


def _share_relative(resolver, share, recorded):
    """An analysis or artwork path as the share folder's relative path: a
    Windows path recorded under Wine is resolved first and kept only when it
    lies in the share folder."""
    if not recorded or not is_windows_path(recorded):
        return recorded
    linux = resolver.linux_path(recorded)
    if not linux or not share:
        return None
    base = os.path.normpath(share)
    if os.path.commonpath([linux, base]) != base:
        return None
    return "/" + os.path.relpath(linux, base)


def _inside(base, relative):
    """base joined with a path rekordbox stores from its share folder, or None
    when the result would leave base."""
    if not relative:
        return None
    path = os.path.normpath(os.path.join(base, relative.lstrip("/\\")))
    if os.path.commonpath([path, os.path.normpath(base)]) != os.path.normpath(base):
        return None
    return path


def _share_folder(db_path, app_support_path):
    """Where rekordbox keeps analysis files and artwork: "share" beside the
    master database, else below the application-support folder."""
    candidates = [os.path.join(os.path.dirname(database_file(db_path)), "share")]
    if app_support_path:
        candidates.append(os.path.join(app_support_path, "rekordbox", "share"))
    for folder in candidates:
        if os.path.isdir(folder):
            return folder
    return candidates[0]


def _analysis_files(share, analysis_path):
    files = {kind: None for kind in _ANALYSIS_KINDS}
    dat = _inside(share, analysis_path)
    if dat:
        stem = os.path.splitext(dat)[0]
        for kind in _ANALYSIS_KINDS:
            if os.path.isfile(stem + "." + kind):
                files[kind] = stem + "." + kind
    return files


def _artwork(share, image_path, artwork_folder, content_id):
    source = _inside(share, image_path)
    if not source or not artwork_folder or not os.path.isfile(source):
        return None
    extension = os.path.splitext(source)[1].lower()
    if extension not in _ARTWORK_EXTENSIONS:
        return None
    os.makedirs(artwork_folder, exist_ok=True)
    target = os.path.join(artwork_folder, "%d%s" % (content_id, extension))
    if not os.path.isfile(target) or os.path.getmtime(target) < os.path.getmtime(source):
        shutil.copyfile(source, target)
    return target


def _file_type(code, path):
    if code in _FILE_TYPES:
        return _FILE_TYPES[code]
    return os.path.splitext(path or "")[1].lstrip(".").lower()


def _number(value):
    try:
        return int(value or 0)
    except (TypeError, ValueError):
        return 0


# The columns of a player's track record; "wanted" is the temporary table of
# the requested content ids, so one query reads them all.
_EXPORT_SQL = (
    "SELECT c.ID, c.Title, c.KeyID, c.BPM, c.Length, c.FolderPath, c.FileSize, c.FileType, "
    "c.AnalysisDataPath, c.Commnt, c.Rating, c.ColorID, c.ReleaseYear, c.ImagePath, "
    "a.Name, al.Name, g.Name, k.ScaleName FROM temp.jukora_wanted w "
    "JOIN djmdContent c ON c.ID = w.ID "
    "LEFT JOIN djmdArtist a ON a.ID = c.ArtistID "
    "LEFT JOIN djmdAlbum al ON al.ID = c.AlbumID "
    "LEFT JOIN djmdGenre g ON g.ID = c.GenreID "
    "LEFT JOIN djmdKey k ON k.ID = c.KeyID "
    "WHERE " + not_deleted("c"))
_CUES_SQL = (
    "SELECT q.ContentID, q.Kind, q.InMsec, q.OutMsec, q.ColorTableIndex, q.Comment "
    "FROM temp.jukora_wanted w JOIN djmdCue q ON q.ContentID = w.ID "
    "WHERE " + not_deleted("q") + " ORDER BY q.ContentID, q.InMsec")


def _wanted_rows(conn, content_ids):
    """The content rows and the cues of the ids, each read in one pass: a
    library of tens of thousands of tracks is exported in one call."""
    conn.row_factory = None
    conn.execute("CREATE TEMP TABLE IF NOT EXISTS jukora_wanted (ID TEXT PRIMARY KEY)")
    conn.execute("DELETE FROM temp.jukora_wanted")
    conn.executemany("INSERT OR IGNORE INTO temp.jukora_wanted (ID) VALUES (?)",
                     [(str(content_id),) for content_id in content_ids])
    rows = {row[0]: row for row in fetch_all(conn, _EXPORT_SQL)}
    cues = {}
    for cue in fetch_all(conn, _CUES_SQL):
        cues.setdefault(cue[0], []).append(cue)
    return rows, cues


def export_cdj_tracks(db_path, app_support_path, ids_json, artwork_folder):
    """The players' track records of the content ids; artwork is copied into
    artwork_folder as "<content id><extension>"."""
    try:
        ids = _json_argument(ids_json)
        if not isinstance(ids, list) or not all(
                isinstance(i, int) and not isinstance(i, bool) and 0 <= i <= 0xFFFFFFFF for i in ids):
            raise RekordboxError("invalid_request", "a list of content ids (numbers)")
        share = _share_folder(db_path, app_support_path)
        wanted = list(dict.fromkeys(ids))
        resolver = Resolver(database_file(db_path))
        with _closing(open_database(db_path)) as conn:
            rows, cues_of = _wanted_rows(conn, wanted)
        number = _number
        tracks, missing, unresolved = [], [], []
        for content_id in wanted:
            key = str(content_id)
            row = rows.get(key)
            if row is None:
                missing.append(key)
                continue
            (_, title, key_id, bpm, length, path, size, file_type, analysis_path, comment, rating, color, year,
             image_path, artist, album, genre, key_name) = row
            recorded = path or ""
            path, problem = resolver.resolve(recorded)
            if path is None:
                # A Windows path that names no file of the prefix: nothing to serve.
                unresolved.append({"id": key, "path": recorded, "reason": problem})
                continue
            analysis_path = _share_relative(resolver, share, analysis_path)
            image_path = _share_relative(resolver, share, image_path)
            track = {
                "id": content_id, "title": title or "", "artist": artist or "", "album": album or "",
                "genre": genre or "", "key": key_name or "", "keyId": max(number(key_id), 0),
                "bpm100": number(bpm), "duration": number(length), "filePath": path,
                "fileSize": number(size), "fileType": _file_type(file_type, path),
                "anlz": _analysis_files(share, analysis_path) if analysis_path else _NO_ANALYSIS,
                "comment": comment or "", "rating": number(rating), "color": number(color),
                "year": number(year),
                "cues": [{"kind": number(kind), "inMs": number(in_ms), "outMs": number(out_ms),
                          "colorIndex": number(color_index), "comment": cue_comment or ""}
                         for _, kind, in_ms, out_ms, color_index, cue_comment in cues_of.get(key, ())],
            }
            if image_path:
                artwork = _artwork(share, image_path, artwork_folder, content_id)
                if artwork:
                    track["artwork"] = artwork
            tracks.append(track)
        return _json({"ok": True, "tracks": tracks, "missing": missing, "unresolved": unresolved})
    except Exception as error:  # noqa: BLE001 - the caller reads the text
        return _failure(error, tracks=[], missing=[])
