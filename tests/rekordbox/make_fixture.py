#!/usr/bin/env python3
"""Writes a plain-SQLite rekordbox master database for tests and benchmarks.

The tables carry the names and the columns of rekordbox 6/7's master.db that
the rekordbox_bridge module reads and writes (a real library is the same
layout, encrypted). Usage:

    make_fixture.py OUT.db [--tracks N] [--share DIR] [--played CONTENT_ID]
                    [--folder-path CONTENT_ID=PATH ...] [--key KEY]

With --share, analysis files and one artwork image are written below DIR as
rekordbox keeps them ("<share>/PIONEER/..."); with --played, the track is
entered in the history as played just now; with --folder-path, the track's
file is recorded as PATH (as rekordbox under Wine records "C:/..."); with --key, the database is
written encrypted with that key, in the SQLCipher 4 format rekordbox uses.
"""

import argparse
import datetime
import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
from rekordbox_bridge import _sqlcipher  # noqa: E402

_SYNC = ("UUID VARCHAR(255), rb_data_status INTEGER DEFAULT 0, "
         "rb_local_data_status INTEGER DEFAULT 0, rb_local_deleted TINYINT(1) DEFAULT 0, "
         "rb_local_synced TINYINT(1) DEFAULT 0, usn BIGINT, rb_local_usn BIGINT, "
         "created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL")

SCHEMA = [
    "CREATE TABLE agentRegistry (registry_id VARCHAR(255) PRIMARY KEY, id_1 VARCHAR(255), "
    "id_2 VARCHAR(255), int_1 INTEGER, int_2 INTEGER, str_1 VARCHAR(255), str_2 VARCHAR(255), "
    "date_1 DATETIME, date_2 DATETIME, text_1 TEXT, text_2 TEXT, created_at DATETIME NOT NULL, "
    "updated_at DATETIME NOT NULL)",
    "CREATE TABLE djmdProperty (DBID VARCHAR(255) PRIMARY KEY, DBVersion VARCHAR(255), "
    "BaseDBDrive VARCHAR(255), CurrentDBDrive VARCHAR(255), DeviceID VARCHAR(255), "
    "Reserved1 TEXT, Reserved2 TEXT, Reserved3 TEXT, Reserved4 TEXT, Reserved5 TEXT, "
    "created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL)",
    "CREATE TABLE djmdArtist (ID VARCHAR(255) PRIMARY KEY, Name VARCHAR(255), "
    "SearchStr VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdAlbum (ID VARCHAR(255) PRIMARY KEY, Name VARCHAR(255), "
    "AlbumArtistID VARCHAR(255), ImagePath VARCHAR(255), Compilation INTEGER, "
    "SearchStr VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdGenre (ID VARCHAR(255) PRIMARY KEY, Name VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdKey (ID VARCHAR(255) PRIMARY KEY, ScaleName VARCHAR(255), Seq INTEGER, "
    + _SYNC + ")",
    "CREATE TABLE djmdColor (ID VARCHAR(255) PRIMARY KEY, ColorCode INTEGER, SortKey INTEGER, "
    "Commnt VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdContent (ID VARCHAR(255) PRIMARY KEY, FolderPath VARCHAR(255), "
    "FileNameL VARCHAR(255), FileNameS VARCHAR(255), Title VARCHAR(255), ArtistID VARCHAR(255), "
    "AlbumID VARCHAR(255), GenreID VARCHAR(255), BPM INTEGER, Length INTEGER, TrackNo INTEGER, "
    "BitRate INTEGER, BitDepth INTEGER, Commnt TEXT, FileType INTEGER, Rating INTEGER, "
    "ReleaseYear INTEGER, RemixerID VARCHAR(255), LabelID VARCHAR(255), OrgArtistID VARCHAR(255), "
    "KeyID VARCHAR(255), StockDate VARCHAR(255), ColorID VARCHAR(255), DJPlayCount VARCHAR(255), "
    "ImagePath VARCHAR(255), MasterDBID VARCHAR(255), MasterSongID VARCHAR(255), "
    "AnalysisDataPath VARCHAR(255), SearchStr VARCHAR(255), FileSize INTEGER, DiscNo INTEGER, "
    "ComposerID VARCHAR(255), Subtitle VARCHAR(255), SampleRate INTEGER, DisableQuantize INTEGER, "
    "Analysed INTEGER, ReleaseDate VARCHAR(255), DateCreated VARCHAR(255), ContentLink INTEGER, "
    "Tag VARCHAR(255), ModifiedByRBM VARCHAR(255), HotCueAutoLoad VARCHAR(255), "
    "DeliveryControl VARCHAR(255), DeliveryComment VARCHAR(255), CueUpdated VARCHAR(255), "
    "AnalysisUpdated VARCHAR(255), TrackInfoUpdated VARCHAR(255), Lyricist VARCHAR(255), "
    "ISRC VARCHAR(255), SamplerTrackInfo INTEGER, SamplerPlayOffset INTEGER, SamplerGain FLOAT, "
    "VideoAssociate VARCHAR(255), LyricStatus INTEGER, ServiceID INTEGER, "
    "OrgFolderPath VARCHAR(255), Reserved1 TEXT, Reserved2 TEXT, Reserved3 TEXT, Reserved4 TEXT, "
    "ExtInfo TEXT, rb_file_id VARCHAR(255), DeviceID VARCHAR(255), rb_LocalFolderPath VARCHAR(255), "
    "SrcID VARCHAR(255), SrcTitle VARCHAR(255), SrcArtistName VARCHAR(255), "
    "SrcAlbumName VARCHAR(255), SrcLength INTEGER, " + _SYNC + ")",
    "CREATE TABLE djmdCue (ID VARCHAR(255) PRIMARY KEY, ContentID VARCHAR(255), InMsec INTEGER, "
    "InFrame INTEGER, InMpegFrame INTEGER, InMpegAbs INTEGER, OutMsec INTEGER, OutFrame INTEGER, "
    "OutMpegFrame INTEGER, OutMpegAbs INTEGER, Kind INTEGER, Color INTEGER, "
    "ColorTableIndex INTEGER, ActiveLoop INTEGER, Comment VARCHAR(255), BeatLoopSize INTEGER, "
    "CueMicrosec INTEGER, InPointSeekInfo VARCHAR(255), OutPointSeekInfo VARCHAR(255), "
    "ContentUUID VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdPlaylist (ID VARCHAR(255) PRIMARY KEY, Seq INTEGER, Name VARCHAR(255), "
    "ImagePath VARCHAR(255), Attribute INTEGER, ParentID VARCHAR(255), SmartList TEXT, "
    + _SYNC + ")",
    "CREATE TABLE djmdSongPlaylist (ID VARCHAR(255) PRIMARY KEY, PlaylistID VARCHAR(255), "
    "ContentID VARCHAR(255), TrackNo INTEGER, " + _SYNC + ")",
    "CREATE TABLE djmdHistory (ID VARCHAR(255) PRIMARY KEY, Seq INTEGER, Name VARCHAR(255), "
    "Attribute INTEGER, ParentID VARCHAR(255), DateCreated VARCHAR(255), " + _SYNC + ")",
    "CREATE TABLE djmdSongHistory (ID VARCHAR(255) PRIMARY KEY, HistoryID VARCHAR(255), "
    "ContentID VARCHAR(255), TrackNo INTEGER, " + _SYNC + ")",
    "CREATE INDEX djmd_song_playlist__playlist_id ON djmdSongPlaylist (PlaylistID)",
    "CREATE INDEX djmd_content__folder_path ON djmdContent (FolderPath)",
]

KEYS = ["1A", "1B", "2A", "2B", "3A", "3B", "4A", "4B", "5A", "5B", "6A", "6B",
        "7A", "7B", "8A", "8B", "9A", "9B", "10A", "10B", "11A", "11B", "12A", "12B"]
GENRES = ["House", "Techno", "Disco", "Pop", "Hip-Hop", "Drum & Bass"]


def stamp(when=None):
    when = when or datetime.datetime.now(datetime.timezone.utc)
    return when.strftime("%Y-%m-%d %H:%M:%S.") + "%03d +00:00" % (when.microsecond // 1000)


def _sync(row_id, usn, when):
    return {"UUID": "00000000-0000-4000-8000-%012d" % int(row_id), "rb_data_status": 0,
            "rb_local_data_status": 0, "rb_local_deleted": 0, "rb_local_synced": 0,
            "usn": usn, "rb_local_usn": usn, "created_at": when, "updated_at": when}


def _insert(conn, table, row):
    names = list(row)
    conn.execute("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(names),
                                                      ", ".join("?" * len(names))),
                 [row[n] for n in names])


def build(path, tracks=20, share=None):
    """Creates the database at path (replacing it) and answers its layout:
    a dict with the ids the tests refer to."""
    if os.path.exists(path):
        os.remove(path)
    conn = sqlite3.connect(path)
    conn.execute("PRAGMA synchronous = OFF")  # a fixture: speed over durability
    when = stamp()
    with conn:
        for statement in SCHEMA:
            conn.execute(statement)
        _insert(conn, "djmdProperty", {"DBID": "1234567890", "DBVersion": "6000",
                                       "created_at": when, "updated_at": when})
        _insert(conn, "agentRegistry", {"registry_id": "localUpdateCount", "int_1": 1000,
                                        "created_at": when, "updated_at": when})
        for i, name in enumerate(KEYS, start=1):
            _insert(conn, "djmdKey", dict(ID=str(i), ScaleName=name, Seq=i, **_sync(i, 1, when)))
        for i, name in enumerate(GENRES, start=1):
            _insert(conn, "djmdGenre", dict(ID=str(i), Name=name, **_sync(i, 1, when)))
        artists = max(1, tracks // 4)
        for i in range(1, artists + 1):
            _insert(conn, "djmdArtist", dict(ID=str(i), Name="Artist %d" % i, **_sync(i, 1, when)))
        _insert(conn, "djmdAlbum", dict(ID="1", Name="Album One", **_sync(1, 1, when)))
        rows = []
        for i in range(1, tracks + 1):
            content_id = 1000 + i
            row = {
                "ID": str(content_id), "FolderPath": "/Music/Artist %d/Track %d.mp3" % (
                    (i - 1) % artists + 1, i),
                "FileNameL": "Track %d.mp3" % i, "Title": "Track %d" % i,
                "ArtistID": str((i - 1) % artists + 1), "AlbumID": "1" if i == 1 else None,
                "GenreID": str((i - 1) % len(GENRES) + 1), "BPM": 12000 + (i % 40) * 50,
                "Length": 180 + i % 120, "KeyID": str((i - 1) % len(KEYS) + 1),
                "FileType": 1, "FileSize": 5000000 + i, "Rating": i % 6, "ColorID": str(i % 9),
                "ReleaseYear": 2000 + i % 25, "Commnt": "", "ISRC": "DEA%09d" % i if i % 2 else "",
                "DateCreated": "2026-01-01", "StockDate": "2026-01-01", "ServiceID": 0,
                "AnalysisDataPath": None, "ImagePath": None,
            }
            if i == 1:
                row["BPM"] = 0  # a track without a tempo
                row["AnalysisDataPath"] = "/PIONEER/USBANLZ/P001/00000001/ANLZ0000.DAT"
                row["ImagePath"] = "/PIONEER/Artwork/00001/a1.jpg"
                row["Commnt"] = "first"
            row.update(_sync(content_id, 10 + i, when))
            rows.append(row)
        names = list(rows[0])
        conn.executemany("INSERT INTO djmdContent (%s) VALUES (%s)" % (
            ", ".join(names), ", ".join("?" * len(names))), [[r[n] for n in names] for r in rows])
        if tracks:
            _insert(conn, "djmdCue", dict(ID="1", ContentID="1001", InMsec=1500, OutMsec=-1,
                                          Kind=1, Color=-1, ColorTableIndex=22,
                                          Comment="Drop", **_sync(1, 1, when)))
        # root → "Sets" folder → "Friday" playlist (first three tracks); a top-level
        # "Warm-up" playlist (empty); a smart list.
        _insert(conn, "djmdPlaylist", dict(ID="10", Seq=1, Name="Sets", Attribute=1,
                                           ParentID="root", **_sync(10, 5, when)))
        _insert(conn, "djmdPlaylist", dict(ID="11", Seq=1, Name="Friday", Attribute=0,
                                           ParentID="10", **_sync(11, 5, when)))
        _insert(conn, "djmdPlaylist", dict(ID="12", Seq=2, Name="Warm-up", Attribute=0,
                                           ParentID="root", **_sync(12, 5, when)))
        _insert(conn, "djmdPlaylist", dict(ID="13", Seq=3, Name="Smart", Attribute=4,
                                           ParentID="root", SmartList="<NODE/>",
                                           **_sync(13, 5, when)))
        for n in range(1, min(3, tracks) + 1):
            _insert(conn, "djmdSongPlaylist", dict(ID=str(100 + n), PlaylistID="11",
                                                   ContentID=str(1000 + n), TrackNo=n,
                                                   **_sync(100 + n, 6, when)))
    conn.close()
    if share:
        anlz = os.path.join(share, "PIONEER", "USBANLZ", "P001", "00000001")
        os.makedirs(anlz, exist_ok=True)
        for ext in ("DAT", "EXT"):
            with open(os.path.join(anlz, "ANLZ0000." + ext), "wb") as f:
                f.write(b"PMAI")
        art = os.path.join(share, "PIONEER", "Artwork", "00001")
        os.makedirs(art, exist_ok=True)
        with open(os.path.join(art, "a1.jpg"), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0fixture\xff\xd9")
    return {"folder": "10", "playlist": "11", "empty_playlist": "12", "smart": "13",
            "first_track": "1001"}


def add_history(path, content_id, when=None):
    """Records a play of the track in today's history list, as rekordbox does."""
    conn = sqlite3.connect(path)
    when = stamp(when)
    with conn:
        if conn.execute("SELECT COUNT(*) FROM djmdHistory WHERE ID = '900'").fetchone()[0] == 0:
            _insert(conn, "djmdHistory", dict(ID="900", Seq=1, Name="HISTORY 001", Attribute=0,
                                              ParentID="root", DateCreated=when[:10],
                                              **_sync(900, 1, when)))
        number = conn.execute("SELECT COUNT(*) FROM djmdSongHistory").fetchone()[0] + 1
        _insert(conn, "djmdSongHistory", dict(ID=str(9000 + number), HistoryID="900",
                                              ContentID=str(content_id), TrackNo=number,
                                              **_sync(9000 + number, 1, when)))
    conn.close()


def set_folder_path(path, content_id, folder_path):
    """Records the track's file as folder_path."""
    conn = sqlite3.connect(path)
    with conn:
        changed = conn.execute("UPDATE djmdContent SET FolderPath = ?, FileNameL = ? WHERE ID = ?",
                               (folder_path, folder_path.replace("\\", "/").rsplit("/", 1)[-1],
                                str(content_id))).rowcount
    conn.close()
    if changed != 1:
        raise SystemExit("make_fixture.py: no track %s" % content_id)


def encrypt(path, key, fmt=_sqlcipher.SQLCIPHER_4):
    """Rewrites the plain database at path encrypted with key. The rows are
    copied into a database whose pages keep the format's reserved tail free,
    as SQLCipher's own do."""
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, "image.db")
        conn = sqlite3.connect(image)
        conn.execute("PRAGMA page_size = %d" % fmt.page_size)
        conn.execute("PRAGMA user_version = 1")  # writes the first, still empty page
        conn.close()
        with open(image, "r+b") as f:
            first = bytearray(f.read())
            usable = fmt.page_size - fmt.reserve
            first[20] = fmt.reserve                      # reserved bytes per page
            first[105:107] = usable.to_bytes(2, "big")   # the empty page's content starts at its end
            f.seek(0)
            f.write(first)
        conn = sqlite3.connect(image)
        conn.execute("ATTACH DATABASE ? AS source", (path,))
        with conn:
            objects = conn.execute("SELECT type, name, sql FROM source.sqlite_master WHERE sql IS NOT NULL "
                                   "AND name NOT LIKE 'sqlite_%' ORDER BY type = 'index'").fetchall()
            for kind, name, sql in objects:
                conn.execute(sql)
                if kind == "table":
                    conn.execute('INSERT INTO main."%s" SELECT * FROM source."%s"' % (name, name))
        conn.execute("DETACH DATABASE source")
        conn.close()
        with open(image, "rb") as f:
            plain = f.read()
    with open(path, "wb") as f:
        f.write(_sqlcipher.encrypt(plain, _sqlcipher.new_codec(key, fmt)))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--tracks", type=int, default=20)
    parser.add_argument("--share")
    parser.add_argument("--played", type=int)
    parser.add_argument("--folder-path", action="append", default=[], metavar="CONTENT_ID=PATH")
    parser.add_argument("--key")
    args = parser.parse_args(argv)
    build(args.out, args.tracks, args.share)
    if args.played:
        add_history(args.out, args.played)
    for entry in args.folder_path:
        content_id, _, folder_path = entry.partition("=")
        set_folder_path(args.out, content_id, folder_path)
    if args.key:
        encrypt(args.out, args.key)


if __name__ == "__main__":
    main(sys.argv[1:])
