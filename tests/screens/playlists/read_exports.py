#!/usr/bin/env python3
"""Reads exported playlist files back with the standard library only.

    read_exports.py vdjfolder <file>   the song paths of a VirtualDJ list, one per line
    read_exports.py crate <file>       the track paths of a Serato crate, one per line
    read_exports.py rekordbox <db> <folder>/<playlist>
                                       "content id|file|title" of each entry of a
                                       rekordbox playlist, in playlist order

A crate is a sequence of chunks: a four-byte ASCII tag, a four-byte big-endian
length and that many bytes of payload. Track entries are "otrk" chunks whose
payload is again a chunk sequence; the "ptrk" chunk in it holds the file path
as UTF-16 big-endian text. Other chunks ("vrsn", column settings) are skipped.
"""
import sqlite3
import struct
import sys
import xml.etree.ElementTree as ET


def chunks(data):
    pos = 0
    while pos + 8 <= len(data):
        tag = data[pos:pos + 4].decode("ascii")
        (length,) = struct.unpack(">I", data[pos + 4:pos + 8])
        payload = data[pos + 8:pos + 8 + length]
        if len(payload) != length:
            raise ValueError("chunk %s at %d runs past the end" % (tag, pos))
        yield tag, payload
        pos += 8 + length
    if pos != len(data):
        raise ValueError("trailing bytes at %d" % pos)


def crate_paths(data):
    for tag, payload in chunks(data):
        if tag == "otrk":
            for inner, value in chunks(payload):
                if inner == "ptrk":
                    yield value.decode("utf-16-be")


def vdjfolder_paths(path):
    root = ET.parse(path).getroot()
    if root.tag != "VirtualFolder":
        raise ValueError("not a VirtualDJ list: " + root.tag)
    for song in root.iter("song"):
        yield song.get("path")


def rekordbox_entries(database, where):
    """A rekordbox library keeps its playlist tree in djmdPlaylist (ParentID
    "root" at the top) and the entries in djmdSongPlaylist, numbered by
    TrackNo; rows with rb_local_deleted set are gone."""
    folder, name = where.split("/", 1)
    conn = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    try:
        rows = conn.execute(
            "SELECT c.ID, c.FolderPath, c.Title FROM djmdPlaylist f "
            "JOIN djmdPlaylist p ON p.ParentID = f.ID AND p.Name = ? AND p.rb_local_deleted = 0 "
            "JOIN djmdSongPlaylist s ON s.PlaylistID = p.ID AND s.rb_local_deleted = 0 "
            "JOIN djmdContent c ON c.ID = s.ContentID "
            "WHERE f.ParentID = 'root' AND f.Name = ? AND f.rb_local_deleted = 0 "
            "ORDER BY s.TrackNo", (name, folder)).fetchall()
    finally:
        conn.close()
    for content_id, path, title in rows:
        yield "%s|%s|%s" % (content_id, path or "", title or "")


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "rekordbox":
        paths = list(rekordbox_entries(path, sys.argv[3]))
    elif kind == "crate":
        with open(path, "rb") as f:
            paths = list(crate_paths(f.read()))
    else:
        paths = list(vdjfolder_paths(path))
    sys.stdout.buffer.write("".join(p + "\n" for p in paths).encode("utf-8"))


if __name__ == "__main__":
    main()
