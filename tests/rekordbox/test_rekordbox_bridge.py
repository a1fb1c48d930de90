"""The rekordbox_bridge module against generated plain-SQLite databases."""

import datetime
import hashlib
import json
import os
import shutil
import stat
import sqlite3
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))
sys.path.insert(0, HERE)

import make_fixture  # noqa: E402
import rekordbox_bridge as rb  # noqa: E402
from rekordbox_bridge import _database, _sqlcipher  # noqa: E402


class FixtureCase(unittest.TestCase):
    tracks = 20

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.db = os.path.join(self.dir.name, "master.db")
        self.share = os.path.join(self.dir.name, "share")  # beside master.db, as rekordbox keeps it
        self.app = os.path.join(self.dir.name, "Pioneer")
        self.ids = make_fixture.build(self.db, self.tracks, self.share)

    def rows(self, sql, params=()):
        conn = sqlite3.connect(self.db)
        try:
            return conn.execute(sql, params).fetchall()
        finally:
            conn.close()

    def order(self, playlist_id):
        return [r[0] for r in self.rows("SELECT ContentID FROM djmdSongPlaylist WHERE PlaylistID = ? "
                                        "ORDER BY TrackNo", (playlist_id,))]

    def call(self, function, *args):
        answer = getattr(rb, function)(self.db, self.app, *args)
        self.assertIsInstance(answer, str)
        return json.loads(answer)


class ReadingTest(FixtureCase):
    def test_playlists_carry_tree_counts_and_kinds(self):
        playlists = {p["id"]: p for p in self.call("list_playlists")}
        self.assertEqual(playlists["10"], {"id": "10", "name": "Sets", "track_count": 0, "path": "Sets",
                                           "sequence": 1, "is_folder": True})
        self.assertEqual(playlists["11"]["parent_id"], "10")
        self.assertEqual(playlists["11"]["path"], "Sets/Friday")
        self.assertEqual(playlists["11"]["track_count"], 3)
        self.assertNotIn("parent_id", playlists["12"])
        self.assertFalse(playlists["13"]["is_folder"])

    def test_whole_collection_and_one_playlist(self):
        everything = self.call("list_tracks", "__ALL__")
        self.assertEqual(len(everything), self.tracks)
        first = everything[0]
        # The first fixture track has no tempo: no "bpm" key at all.
        self.assertEqual(first, {"title": "Track 1", "artist": "Artist 1", "genre": "House",
                                 "duration": 181, "content_id": "1001", "key": "1A",
                                 "folder_path": "/Music/Artist 1/Track 1.mp3", "isrc": "DEA000000001"})
        self.assertEqual(everything[1]["bpm"], 121.0)
        self.assertEqual([t["content_id"] for t in self.call("list_tracks", "11")], ["1001", "1002", "1003"])
        self.assertEqual(self.call("list_tracks", "12"), [])

    def test_deleted_rows_and_streaming_paths(self):
        conn = sqlite3.connect(self.db)
        with conn:
            conn.execute("UPDATE djmdContent SET rb_local_deleted = 1 WHERE ID = '1002'")
            conn.execute("UPDATE djmdContent SET FolderPath = 'tidal:tracks:4711' WHERE ID = '1003'")
        conn.close()
        tracks = {t["content_id"]: t for t in self.call("list_tracks", "__ALL__")}
        self.assertNotIn("1002", tracks)
        self.assertEqual((tracks["1003"]["streaming_service"], tracks["1003"]["streaming_service_id"]),
                         ("tidal", "4711"))
        self.assertNotIn("folder_path", tracks["1003"])
        self.assertEqual([t["content_id"] for t in self.call("list_tracks", "11")], ["1001", "1003"])

    def test_same_tracks_without_sqlite_json_functions(self):
        # A SQLCipher driver may be built without them: the tracks are then
        # written by Python, with the same answer.
        conn = sqlite3.connect(self.db)
        with conn:
            conn.execute("UPDATE djmdContent SET FolderPath = 'tidal:tracks:4711' WHERE ID = '1003'")
        conn.close()
        expected = self.call("list_tracks", "__ALL__")
        original = rb._TRACK_JSON
        rb._TRACK_JSON = original.replace("json_patch(", "json_missing_here(")
        self.addCleanup(setattr, rb, "_TRACK_JSON", original)
        self.assertEqual(self.call("list_tracks", "__ALL__"), expected)
        self.assertEqual(self.call("list_tracks", "11"), [t for t in expected if t["content_id"] in ("1001", "1002", "1003")])

    def test_invalid_utf8_text_is_replaced_not_fatal(self):
        conn = sqlite3.connect(self.db)
        with conn:
            conn.execute("UPDATE djmdContent SET Title = CAST(X'4361FF' AS TEXT) WHERE ID = '1001'")
        conn.close()
        self.assertEqual(self.call("list_tracks", "__ALL__")[0]["title"], "Ca\ufffd")

    def test_reading_failures_raise_with_their_code_and_detail(self):
        missing = os.path.join(self.dir.name, "none.db")
        for call, code, detail in [(lambda: rb.list_tracks(self.db, self.app, "99"), "playlist_not_found", "99"),
                                   (lambda: rb.list_playlists(missing, self.app), "database_not_found", missing),
                                   (lambda: rb.list_playlists("", self.app), "no_database_path", "")]:
            with self.subTest(code):
                with self.assertRaises(rb.RekordboxError) as raised:
                    call()
                self.assertEqual((raised.exception.code, raised.exception.detail), (code, detail))
                self.assertEqual(str(raised.exception), code + (": " + detail if detail else ""))

    def test_database_folder_is_accepted(self):
        self.assertEqual(len(json.loads(rb.list_playlists(self.dir.name, self.app))), 4)

    def test_validate_access(self):
        self.assertEqual(self.call("validate_access"), {"ok": True, "type": "6 (SQLite)", "track_count": 20})
        other = os.path.join(self.dir.name, "other.db")
        sqlite3.connect(other).execute("CREATE TABLE t (x)").connection.close()
        answer = json.loads(rb.validate_access(other, self.app))
        self.assertEqual(answer, {"ok": False, "error": "not_a_rekordbox_database", "detail": other})


class NowPlayingTest(FixtureCase):
    def test_nothing_played_yet(self):
        self.assertEqual(rb.get_now_playing(self.db, self.app), "null")

    def test_latest_recent_history_entry(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        make_fixture.add_history(self.db, 1004, now - datetime.timedelta(minutes=6))
        make_fixture.add_history(self.db, 1005, now - datetime.timedelta(minutes=1))
        self.assertEqual(self.call("get_now_playing"), {"title": "Track 5", "artist": "Artist 5"})

    def test_old_history_is_not_now(self):
        make_fixture.add_history(self.db, 1004, datetime.datetime.now(datetime.timezone.utc)
                                 - datetime.timedelta(hours=3))
        self.assertEqual(rb.get_now_playing(self.db, self.app), "null")

    def test_history_entry_deleted_in_rekordbox_is_not_playing(self):
        # The DJ removed the newest entry from the history; its track itself stays in the collection.
        now = datetime.datetime.now(datetime.timezone.utc)
        cases = [("an older live entry is playing", [(1004, 6, False), (1005, 1, True)],
                  {"title": "Track 4", "artist": "Artist 4"}),
                 ("only a deleted entry", [(1005, 1, True)], None)]
        for name, plays, expected in cases:
            with self.subTest(name):
                conn = sqlite3.connect(self.db)
                with conn:
                    conn.execute("DELETE FROM djmdSongHistory")
                conn.close()
                for content_id, minutes_ago, _ in plays:
                    make_fixture.add_history(self.db, content_id, now - datetime.timedelta(minutes=minutes_ago))
                conn = sqlite3.connect(self.db)
                with conn:
                    conn.executemany("UPDATE djmdSongHistory SET rb_local_deleted = 1 WHERE ContentID = ?",
                                     [(str(content_id),) for content_id, _, deleted in plays if deleted])
                conn.close()
                self.assertEqual(self.call("get_now_playing"), expected)


class WritingTest(FixtureCase):
    def usn(self):
        return self.rows("SELECT int_1 FROM agentRegistry WHERE registry_id = 'localUpdateCount'")[0][0]

    def test_create_playlist_in_its_folder_and_reuse(self):
        answer = self.call("create_playlist", "Jukora Event", "Jukora")
        self.assertTrue(answer["ok"])
        playlist_id = answer["playlist_id"]
        self.assertIsInstance(playlist_id, str)
        (name, attribute, parent), = self.rows("SELECT Name, Attribute, ParentID FROM djmdPlaylist WHERE ID = ?",
                                               (playlist_id,))
        self.assertEqual((name, attribute), ("Jukora Event", 0))
        self.assertEqual(self.rows("SELECT Name, Attribute, ParentID FROM djmdPlaylist WHERE ID = ?", (parent,)),
                         [("Jukora", 1, "root")])
        self.assertGreater(self.usn(), 1000)
        self.assertEqual(self.call("create_playlist", "Jukora Event", "Jukora")["playlist_id"], playlist_id)
        self.assertFalse(self.call("create_playlist", "  ", "Jukora")["ok"])
        self.assertEqual(self.call("playlist_exists", playlist_id), {"ok": True, "exists": True})
        self.assertEqual(self.call("playlist_exists", "4711"), {"ok": True, "exists": False})

    def test_add_positions_and_moves(self):
        cases = [  # (content id, position, order afterwards)
            ("1005", 0, ["1005", "1001", "1002", "1003"]),
            ("1006", 2, ["1005", "1001", "1006", "1002", "1003"]),
            ("1007", 99, ["1005", "1001", "1006", "1002", "1003", "1007"]),
            ("1002", 0, ["1002", "1005", "1001", "1006", "1003", "1007"]),  # moved, not doubled
            ("1008", -3, ["1008", "1002", "1005", "1001", "1006", "1003", "1007"]),
        ]
        for content_id, position, expected in cases:
            with self.subTest(content_id=content_id, position=position):
                self.assertEqual(self.call("add_track_to_playlist", "11", content_id, position), {"ok": True})
                self.assertEqual(self.order("11"), expected)
        numbers = [r[0] for r in self.rows("SELECT TrackNo FROM djmdSongPlaylist WHERE PlaylistID = '11' "
                                            "ORDER BY TrackNo")]
        self.assertEqual(numbers, list(range(1, 8)))

    def test_write_failures_name_the_cause_and_change_nothing(self):
        before = self.order("11")
        cases = [
            ("add_track_to_playlist", ("11", "9999", 0), ("track_not_found", "9999")),
            ("add_track_to_playlist", ("77", "1001", 0), ("playlist_not_found", "77")),
            ("add_track_to_playlist", ("10", "1001", 0), ("not_a_plain_playlist", "10")),
            ("remove_track_from_playlist", ("13", "1001"), ("not_a_plain_playlist", "13")),
            ("reorder_playlist", ("11", "not json"), ("invalid_order", "not JSON")),
            ("reorder_playlist", ("11", "[1, 2]"), ("invalid_order", "not a list of texts")),
            ("create_playlist", (" ", "Jukora"), ("playlist_name_missing", "")),
        ]
        for function, args, (code, detail) in cases:
            with self.subTest(function=function, args=args):
                answer = self.call(function, *args)
                self.assertEqual(answer, {"ok": False, "error": code, "detail": detail})
        self.assertEqual(self.order("11"), before)

    def test_remove_and_reorder(self):
        self.call("add_track_to_playlist", "11", "1004", 3)
        self.assertEqual(self.call("remove_track_from_playlist", "11", "1002"), {"ok": True})
        self.assertEqual(self.order("11"), ["1001", "1003", "1004"])
        self.assertEqual(self.call("remove_track_from_playlist", "11", "1002"), {"ok": True})
        # Named ids first in the given order, the rest after them as they were.
        self.assertEqual(self.call("reorder_playlist", "11", '["1004","9999","1001"]'), {"ok": True})
        self.assertEqual(self.order("11"), ["1004", "1001", "1003"])
        self.assertEqual(self.call("reorder_playlist", "11", "[]"), {"ok": True})
        self.assertEqual(self.order("11"), ["1004", "1001", "1003"])

    def test_content_id_found_or_created(self):
        self.assertEqual(self.call("get_or_create_content_id", "/Music/Artist 3/Track 3.mp3", "x", "y", "", "", ""),
                         {"ok": True, "content_id": "1003"})
        path = os.path.join(self.dir.name, "New Song.flac")
        with open(path, "wb") as f:
            f.write(b"0123456789")
        self.assertFalse(self.call("get_or_create_content_id", path, "New Song", "Newcomer", "128.0", "245",
                                   "8A", "0")["ok"])
        answer = self.call("get_or_create_content_id", path, "New Song", "Newcomer", "128.0", "245", "8A")
        self.assertEqual(answer, {"ok": True, "content_id": str(1000 + self.tracks + 1)})
        row = self.rows("SELECT c.Title, a.Name, c.BPM, c.Length, k.ScaleName, c.FileType, c.FileSize "
                        "FROM djmdContent c JOIN djmdArtist a ON a.ID = c.ArtistID "
                        "JOIN djmdKey k ON k.ID = c.KeyID WHERE c.ID = ?", (answer["content_id"],))
        self.assertEqual(row, [("New Song", "Newcomer", 12800, 245, "8A", 5, 10)])
        again = self.call("get_or_create_content_id", path, "New Song", "Newcomer", "", "", "")
        self.assertEqual(again["content_id"], answer["content_id"])
        self.assertFalse(self.call("get_or_create_content_id", "", "t", "a", "", "", "")["ok"])

    def test_values_are_bound_not_spliced(self):
        name = "Robert'); DROP TABLE djmdContent; --"
        playlist_id = self.call("create_playlist", name, "Jukora")["playlist_id"]
        self.assertEqual(self.rows("SELECT Name FROM djmdPlaylist WHERE ID = ?", (playlist_id,)), [(name,)])
        self.assertEqual(self.call("playlist_exists", "11' OR '1'='1")["exists"], False)
        self.assertEqual(len(self.call("list_tracks", "__ALL__")), self.tracks)


class EncryptedDatabaseTest(FixtureCase):
    """The library as rekordbox keeps it: SQLCipher 4, opened with the DJ's key."""

    key = "Test-Key_42"

    def setUp(self):
        super().setUp()
        make_fixture.encrypt(self.db, self.key)
        self.addCleanup(rb.set_database_key, "")

    def plain(self):
        with open(self.db, "rb") as f:
            image, codec = _sqlcipher.decrypt(f.read(), self.key)
        conn = sqlite3.connect(":memory:")
        conn.deserialize(image)
        return conn, codec

    def digest(self):
        with open(self.db, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_reads_and_writes_with_the_key(self):
        with open(self.db, "rb") as f:
            salt = f.read(16)
        rb.set_database_key(self.key)
        self.assertEqual(self.call("validate_access"), {"ok": True, "type": "6 (SQLCipher)", "track_count": 20})
        self.assertEqual({p["id"] for p in self.call("list_playlists")}, {"10", "11", "12", "13"})
        self.assertEqual(len(self.call("list_tracks", "__ALL__")), 20)

        self.assertEqual(self.call("add_track_to_playlist", "11", "1005", 0), {"ok": True})
        self.assertEqual(self.call("reorder_playlist", "11", json.dumps(["1001", "1005", "1002", "1003"])),
                         {"ok": True})
        self.assertEqual([t["content_id"] for t in self.call("list_tracks", "11")], ["1001", "1005", "1002", "1003"])

        # Read back independently of the bridge: still encrypted, same salt,
        # the rows and the update counter written.
        with open(self.db, "rb") as f:
            self.assertEqual(f.read(16), salt)
        conn, _ = self.plain()
        self.assertEqual([r[0] for r in conn.execute(
            "SELECT ContentID FROM djmdSongPlaylist WHERE PlaylistID = '11' ORDER BY TrackNo")],
            ["1001", "1005", "1002", "1003"])
        self.assertGreater(conn.execute("SELECT int_1 FROM agentRegistry WHERE registry_id = 'localUpdateCount'")
                           .fetchone()[0], 1000)
        self.assertEqual(conn.execute("PRAGMA integrity_check").fetchone()[0], "ok")

    def test_failures_name_the_cause_and_change_nothing(self):
        def damage_page(number):
            def damage():
                with open(self.db, "r+b") as f:
                    f.seek((number - 1) * 4096 + 100)
                    byte = f.read(1)
                    f.seek(-1, os.SEEK_CUR)
                    f.write(bytes([byte[0] ^ 0xFF]))
            return damage

        def truncate():
            with open(self.db, "r+b") as f:
                f.truncate(4096 * 2 + 10)

        cases = [  # (name, key, change to the file, expected error)
            ("no key", "", None, ("key_needed", "")),
            ("wrong key", "Wrong-Key", None, ("wrong_key", "")),
            ("forbidden characters", "key'; --", None, ("key_invalid_characters", "")),
            ("damaged page", self.key, damage_page(3), ("encrypted_damaged", "page 3")),
            ("cut short", self.key, truncate, ("encrypted_damaged", "size 8202 is no multiple of 4096 bytes")),
        ]
        for name, key, change, expected in cases:
            with self.subTest(name):
                make_fixture.build(self.db, self.tracks, self.share)
                make_fixture.encrypt(self.db, self.key)
                if change:
                    change()
                before = self.digest()
                rb.set_database_key(key)
                for function, args in [("list_playlists", ()), ("add_track_to_playlist", ("11", "1005", 0))]:
                    if function == "list_playlists":
                        with self.assertRaises(rb.RekordboxError) as raised:
                            rb.list_playlists(self.db, self.app)
                        self.assertEqual((raised.exception.code, raised.exception.detail), expected)
                    else:
                        answer = self.call(function, *args)
                        self.assertEqual(answer, {"ok": False, "error": expected[0], "detail": expected[1]})
                self.assertEqual(self.digest(), before)

    def test_key_check_leaves_the_kept_key_alone(self):
        rb.set_database_key(self.key)
        wrong = json.loads(rb.check_database_key(self.db, "Wrong-Key"))
        self.assertEqual((wrong["ok"], wrong["wrong_key"], wrong["encrypted"]), (False, True, True))
        right = json.loads(rb.check_database_key(self.db, self.key))
        self.assertEqual((right["ok"], right["wrong_key"], right["track_count"]), (True, False, 20))
        # The kept key still opens the database after a failed check.
        self.assertEqual(len(self.call("list_tracks", "__ALL__")), 20)
        missing = json.loads(rb.check_database_key(self.db + ".gone", self.key))
        self.assertEqual((missing["ok"], missing["wrong_key"], missing["encrypted"]), (False, False, False))

    def test_codec_agrees_with_the_sqlcipher_command(self):
        # Debian's sqlcipher writes the older format; the page layout is the
        # same, so reading and writing it checks the codec against another
        # implementation.
        tool = shutil.which("sqlcipher")
        if tool is None:
            self.skipTest("the sqlcipher command is not installed (scripts/install-deps installs it)")
        path = os.path.join(self.dir.name, "v3.db")
        script = ("PRAGMA key = 'Cmd-Key1';\nCREATE TABLE t(n, text);\n"
                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) "
                  "INSERT INTO t SELECT i, hex(randomblob(50)) FROM c;\n")
        subprocess.run([tool, path], input=script, text=True, check=True, capture_output=True)
        with open(path, "rb") as f:
            image, codec = _sqlcipher.decrypt(f.read(), "Cmd-Key1", _sqlcipher.SQLCIPHER_3)
        conn = sqlite3.connect(":memory:")
        conn.deserialize(image)
        self.assertEqual(conn.execute("SELECT COUNT(*), SUM(n) FROM t").fetchone(), (300, 45150))
        with conn:
            conn.execute("INSERT INTO t VALUES (1000, 'Jukora')")
        with open(path, "wb") as f:
            f.write(_sqlcipher.encrypt(conn.serialize(), codec))
        out = subprocess.run([tool, path], input="PRAGMA key = 'Cmd-Key1';\nSELECT COUNT(*), SUM(n) FROM t;\n"
                             "PRAGMA integrity_check;\n", text=True, check=True, capture_output=True).stdout
        self.assertEqual(out.split(), ["301|46150", "ok"])
        with self.assertRaisesRegex(_sqlcipher.CipherError, "^wrong_key$"):
            _sqlcipher.decrypt(open(path, "rb").read(), "Other-Key", _sqlcipher.SQLCIPHER_3)


class EncryptedWriteBackTest(FixtureCase):
    """Writing the encrypted library back while other programs may use it:
    whatever another program did or holds is never lost to a write that
    answers success."""

    key = "Test-Key_42"

    def setUp(self):
        super().setUp()
        make_fixture.encrypt(self.db, self.key)
        rb.set_database_key(self.key)
        self.addCleanup(rb.set_database_key, "")
        for name in ("encrypt", "decrypt"):
            self.addCleanup(setattr, _sqlcipher, name, getattr(_sqlcipher, name))

    def digest(self, path=None):
        with open(path or self.db, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def during_encryption(self, action):
        """Runs action after the new bytes are made, before they are written
        (where the 16 MB library spends most of its write)."""
        real = _sqlcipher.encrypt

        def encrypt(plain, codec):
            data = real(plain, codec)
            action()
            return data
        _sqlcipher.encrypt = encrypt
        return real

    def add(self):
        return self.call("add_track_to_playlist", "11", "1005", 0)

    def test_a_write_made_meanwhile_is_kept(self):
        def write_in_place():
            # Another program changes bytes in place: same size, same inode.
            with open(self.db, "r+b") as f:
                f.seek(4096 * 2 + 100)
                f.write(b"\x55" * 16)

        def journal_appears():
            with open(self.db + "-journal", "wb") as f:
                f.write(b"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7" + bytes(504))

        def log_appears():
            with open(self.db + "-wal", "wb") as f:
                f.write(bytes(32))

        real_signature = _database._signature

        def times_unmoved(path, info=None):
            # A file system whose clock did not move between the two writes
            # (a coarse clock, a network or FAT volume): size and times as read.
            return real_signature(path, info)[:3]

        # name, what the other program does, the answer, the file's times as read
        cases = [("same-size write in place", write_in_place, ("changed_meanwhile", ""), False),
                 ("same-size write in place, times unmoved", write_in_place, ("changed_meanwhile", ""), True),
                 ("journal appears", journal_appears, ("being_written", "master.db-journal"), False),
                 ("write-ahead log appears", log_appears, ("being_written", "master.db-wal"), False)]
        for name, action, expected, unmoved in cases:
            with self.subTest(name):
                if unmoved:
                    _database._signature = times_unmoved
                real = self.during_encryption(action)
                try:
                    answer = self.add()
                finally:
                    _sqlcipher.encrypt = real
                    _database._signature = real_signature
                self.assertFalse(answer["ok"])
                self.assertEqual((answer["error"], answer["detail"]), expected)
                with open(self.db, "rb") as f:
                    data = f.read()
                if action is write_in_place:
                    self.assertEqual(data[4096 * 2 + 100:4096 * 2 + 116], b"\x55" * 16)
                for suffix in ("-journal", "-wal"):
                    if os.path.exists(self.db + suffix):
                        os.unlink(self.db + suffix)
                make_fixture.build(self.db, self.tracks, self.share)
                make_fixture.encrypt(self.db, self.key)
        self.assertEqual(self.add(), {"ok": True})

    def test_journal_or_log_means_rekordbox_is_writing_for_reads_too(self):
        before = self.digest()
        for suffix in ("-journal", "-wal"):
            with self.subTest(suffix):
                with open(self.db + suffix, "wb") as f:
                    f.write(b"\x01" * 512)
                with self.assertRaisesRegex(rb.RekordboxError, "master.db" + suffix):
                    rb.list_playlists(self.db, self.app)
                self.assertFalse(self.add()["ok"])
                # Empty, as SQLite leaves them after a finished write: not a writer.
                open(self.db + suffix, "wb").close()
                self.assertEqual(len(self.call("list_playlists")), 4)
                os.unlink(self.db + suffix)
        self.assertEqual(self.digest(), before)

    def test_refuses_while_another_process_holds_the_file(self):
        holder = subprocess.Popen(
            [sys.executable, "-c", "import sys; f = open(sys.argv[1], 'r+b'); print('open', flush=True); sys.stdin.read()",
             self.db], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline().strip(), "open")
        before = self.digest()
        answer = self.add()
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["error"], "held_open")
        self.assertIn("PID %d" % holder.pid, answer["detail"])
        self.assertEqual(self.digest(), before)
        # Reads go on while it is held.
        self.assertEqual(len(self.call("list_tracks", "11")), 3)
        holder.stdin.close()
        holder.wait()
        self.assertEqual(self.add(), {"ok": True})
        self.assertEqual([t["content_id"] for t in self.call("list_tracks", "11")], ["1005", "1001", "1002", "1003"])

    def test_a_linked_library_is_written_behind_its_link_with_its_rights(self):
        disk = os.path.join(self.dir.name, "disk")
        os.mkdir(disk)
        target = os.path.join(disk, "master.db")
        os.replace(self.db, target)
        os.symlink(target, self.db)
        os.chmod(target, 0o640)
        before = os.stat(target)
        self.assertEqual(self.add(), {"ok": True})
        self.assertTrue(os.path.islink(self.db))
        self.assertEqual(os.readlink(self.db), target)
        after = os.stat(target)
        self.assertEqual((stat.S_IMODE(after.st_mode), after.st_uid, after.st_gid),
                         (0o640, before.st_uid, before.st_gid))
        self.assertEqual(sorted(os.listdir(disk)), ["master.db"])
        self.assertEqual([t["content_id"] for t in self.call("list_tracks", "11")], ["1005", "1001", "1002", "1003"])

    def test_with_the_sqlcipher_command_holding_and_reading_the_library(self):
        # Debian's sqlcipher encrypts the library (its older format has the
        # same page layout), holds it in a transaction, and reads back what
        # the module wrote: an implementation independent of ours on both ends.
        tool = shutil.which("sqlcipher")
        if tool is None:
            self.skipTest("the sqlcipher command is not installed (scripts/install-deps installs it)")
        make_fixture.build(self.db, self.tracks, self.share)
        encrypted = os.path.join(self.dir.name, "enc.db")
        subprocess.run([tool, self.db], input="ATTACH DATABASE '%s' AS enc KEY 'Cmd-Key1';\n"
                       "SELECT sqlcipher_export('enc');\nDETACH DATABASE enc;\n" % encrypted,
                       text=True, check=True, capture_output=True)
        os.replace(encrypted, self.db)
        rb.set_database_key("Cmd-Key1")
        real = _sqlcipher.decrypt
        _sqlcipher.decrypt = lambda data, key: real(data, key, _sqlcipher.SQLCIPHER_3)

        shell = subprocess.Popen([tool, self.db], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(shell.wait)
        self.addCleanup(shell.stdout.close)
        self.addCleanup(lambda: shell.stdin.closed or shell.stdin.close())
        shell.stdin.write("PRAGMA key = 'Cmd-Key1';\nBEGIN IMMEDIATE;\n"
                          "UPDATE djmdContent SET Title = 'Held' WHERE ID = '1001';\nSELECT 'held';\n")
        shell.stdin.flush()
        self.assertEqual(shell.stdout.readline().strip(), "held")
        before = self.digest()
        answer = self.add()
        self.assertFalse(answer["ok"])
        self.assertEqual(self.digest(), before)
        shell.stdin.write("COMMIT;\n")
        shell.stdin.close()
        shell.wait()

        self.assertEqual(self.add(), {"ok": True})
        out = subprocess.run([tool, self.db], input="PRAGMA key = 'Cmd-Key1';\n"
                             "SELECT Title FROM djmdContent WHERE ID = '1001';\n"
                             "SELECT group_concat(ContentID) FROM (SELECT ContentID FROM djmdSongPlaylist "
                             "WHERE PlaylistID = '11' ORDER BY TrackNo);\nPRAGMA integrity_check;\n",
                             text=True, check=True, capture_output=True).stdout
        self.assertEqual(out.split(), ["Held", "1005,1001,1002,1003", "ok"])


class CdjTest(FixtureCase):
    def test_resolve_by_path_then_title_and_artist(self):
        request = json.dumps([
            {"id": 7, "path": "/Music/Artist 2/Track 2.mp3", "title": "whatever", "artist": ""},
            {"id": 8, "path": "", "title": "  track   3 ", "artist": "ARTIST 3"},
            {"id": -9, "path": "/nowhere.mp3", "title": "Unknown", "artist": "Nobody"},
            {"id": 10, "path": "", "title": "", "artist": ""},
        ])
        self.assertEqual(self.call("resolve_cdj_content_ids", request),
                         {"ok": True, "map": {"7": "1002", "8": "1003"}, "unresolved": ["-9", "10"]})

    def test_resolve_rejects_bad_requests_with_the_required_keys(self):
        for request in ["nope", '[{"id": "7"}]', '{"id": 7}']:
            with self.subTest(request=request):
                answer = self.call("resolve_cdj_content_ids", request)
                self.assertEqual((answer["ok"], answer["map"], answer["unresolved"]), (False, {}, []))
                self.assertEqual(answer["error"], "invalid_request")

    def test_export_with_analysis_files_artwork_and_cues(self):
        artwork = os.path.join(self.dir.name, "artwork")
        answer = self.call("export_cdj_tracks", "[1001, 1002, 5, 1001]", artwork)
        self.assertTrue(answer["ok"])
        self.assertEqual(answer["missing"], ["5"])
        first, second = answer["tracks"]
        stem = os.path.join(self.share, "PIONEER", "USBANLZ", "P001", "00000001", "ANLZ0000.")
        self.assertEqual(first["anlz"], {"DAT": stem + "DAT", "EXT": stem + "EXT", "2EX": None})
        self.assertEqual(first["artwork"], os.path.join(artwork, "1001.jpg"))
        with open(first["artwork"], "rb") as f:
            self.assertTrue(f.read().startswith(b"\xff\xd8"))
        self.assertEqual(first["cues"], [{"kind": 1, "inMs": 1500, "outMs": -1, "colorIndex": 22,
                                          "comment": "Drop"}])
        self.assertEqual({k: first[k] for k in ("id", "album", "keyId", "bpm100", "fileType", "comment", "year")},
                         {"id": 1001, "album": "Album One", "keyId": 1, "bpm100": 0, "fileType": "mp3",
                          "comment": "first", "year": 2001})
        self.assertNotIn("artwork", second)
        self.assertEqual(second["anlz"], {"DAT": None, "EXT": None, "2EX": None})
        self.assertEqual(sorted(first), sorted(["id", "title", "artist", "album", "genre", "key", "keyId", "bpm100",
                                                "duration", "filePath", "fileSize", "fileType", "anlz", "artwork",
                                                "comment", "rating", "color", "year", "cues"]))

    def test_export_gives_each_track_its_own_cues_in_time_order(self):
        conn = sqlite3.connect(self.db)
        with conn:
            for cue_id, content_id, in_ms, deleted in [("2", "1003", 9000, 0), ("3", "1003", 250, 0),
                                                       ("4", "1001", 100, 1), ("5", "1999", 10, 0)]:
                conn.execute("INSERT INTO djmdCue (ID, ContentID, InMsec, OutMsec, Kind, ColorTableIndex, "
                             "rb_local_deleted, created_at, updated_at) VALUES (?, ?, ?, -1, 0, 0, ?, '', '')",
                             (cue_id, content_id, in_ms, deleted))
        conn.close()
        tracks = self.call("export_cdj_tracks", "[1003, 1002, 1001]", "")["tracks"]
        self.assertEqual([[cue["inMs"] for cue in track["cues"]] for track in tracks], [[250, 9000], [], [1500]])

    def test_export_finds_the_share_folder_below_application_support_too(self):
        moved = os.path.join(self.app, "rekordbox", "share")
        os.makedirs(os.path.dirname(moved))
        os.rename(self.share, moved)
        track = self.call("export_cdj_tracks", "[1001]", os.path.join(self.dir.name, "art"))["tracks"][0]
        self.assertTrue(track["anlz"]["DAT"].startswith(moved))

    def test_export_keeps_stored_paths_inside_the_share_folder(self):
        conn = sqlite3.connect(self.db)
        with conn:
            conn.execute("UPDATE djmdContent SET ImagePath = '/../../../outside.jpg', "
                         "AnalysisDataPath = '/../../x/ANLZ0000.DAT' WHERE ID = '1001'")
        conn.close()
        with open(os.path.join(self.dir.name, "outside.jpg"), "wb") as f:
            f.write(b"\xff\xd8")
        track = self.call("export_cdj_tracks", "[1001]", os.path.join(self.dir.name, "art"))["tracks"][0]
        self.assertNotIn("artwork", track)
        self.assertEqual(track["anlz"]["DAT"], None)

    def test_export_rejects_non_numbers(self):
        answer = self.call("export_cdj_tracks", '["1001"]', "")
        self.assertEqual((answer["ok"], answer["tracks"], answer["missing"]), (False, [], []))



class WinePrefixTest(unittest.TestCase):
    """A library of rekordbox run under Wine: the database in the prefix's
    user folder, the files recorded with drive letters."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        root = self.dir.name
        self.prefix = os.path.join(root, "prefix")
        pioneer = os.path.join(self.prefix, "drive_c", "users", "dj", "AppData", "Roaming", "Pioneer", "rekordbox")
        os.makedirs(pioneer)
        self.db = os.path.join(pioneer, "master.db")
        make_fixture.build(self.db, 5, os.path.join(pioneer, "share"))
        # C: is the prefix's drive_c, Z: the Linux root, D: a folder mapped in dosdevices.
        self.mapped = os.path.join(root, "usb stick")
        os.makedirs(os.path.join(self.mapped, "Set"))
        os.makedirs(os.path.join(self.prefix, "dosdevices"))
        os.symlink(self.mapped, os.path.join(self.prefix, "dosdevices", "d:"))
        self.files = {
            # Recorded in another letter case than the file has on disk.
            "1001": ("C:/Users/DJ/MUSIC/one.MP3", os.path.join(self.prefix, "drive_c", "users", "dj", "Music", "One.mp3")),
            "1002": ("Z:" + os.path.join(root, "outside", "Two.mp3"), os.path.join(root, "outside", "Two.mp3")),
            "1003": ("D:\\Set\\Three.mp3", os.path.join(self.mapped, "Set", "Three.mp3")),
            "1004": ("Q:/nowhere/Four.mp3", None),
        }
        conn = sqlite3.connect(self.db)
        with conn:
            for content_id, (recorded, linux) in self.files.items():
                conn.execute("UPDATE djmdContent SET FolderPath = ? WHERE ID = ?", (recorded, content_id))
                if linux:
                    os.makedirs(os.path.dirname(linux), exist_ok=True)
                    open(linux, "wb").close()
        conn.close()

    def call(self, function, *args):
        return json.loads(getattr(rb, function)(self.db, "", *args))

    def test_recorded_drive_paths_read_as_linux_files(self):
        expected = {cid: linux for cid, (_, linux) in self.files.items() if linux}
        tracks = {t["content_id"]: t for t in self.call("list_tracks", "__ALL__")}
        self.assertEqual({cid: tracks[cid]["folder_path"] for cid in expected}, expected)
        # A drive the prefix does not have: kept as recorded and reported.
        self.assertEqual(tracks["1004"]["folder_path"], "Q:/nowhere/Four.mp3")
        self.assertTrue(tracks["1004"]["path_unresolved"])
        self.assertEqual(tracks["1004"]["path_problem"], "no drive Q: in the Wine prefix")
        self.assertNotIn("path_unresolved", tracks["1001"])
        self.assertNotIn("path_unresolved", tracks["1005"])

        answer = self.call("export_cdj_tracks", "[1001, 1002, 1003, 1004]", "")
        self.assertEqual({str(t["id"]): t["filePath"] for t in answer["tracks"]}, expected)
        self.assertEqual(answer["unresolved"], [{"id": "1004", "path": "Q:/nowhere/Four.mp3",
                                                 "reason": "no drive Q: in the Wine prefix"}])

        # The players ask by the Linux file; the database has the drive path.
        request = json.dumps([{"id": int(cid), "path": linux, "title": "", "artist": ""}
                              for cid, linux in expected.items()])
        self.assertEqual(self.call("resolve_cdj_content_ids", request)["map"], {cid: cid for cid in expected})

    def test_a_library_copied_out_of_its_prefix_resolves_nowhere(self):
        copy = os.path.join(self.dir.name, "copy", "master.db")
        os.makedirs(os.path.dirname(copy))
        shutil.copy(self.db, copy)
        tracks = json.loads(rb.list_tracks(copy, "", "__ALL__"))
        self.assertEqual([t["content_id"] for t in tracks if t.get("path_unresolved")], ["1001", "1002", "1003", "1004"])


class DrivePathLetterCaseTest(unittest.TestCase):
    """Windows paths ignore letter case, the Linux files under a prefix do not."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.root = os.path.realpath(self.dir.name)
        self.prefix = os.path.join(self.root, "prefix")
        self.user = os.path.join(self.prefix, "drive_c", "users", "dj")
        for relative in ("Music/track.mp3", "Music/Exact.mp3", "Music/exact.mp3", "Twin/a.mp3", "twin/a.mp3",
                         "AppData/Roaming/Pioneer/rekordbox/master.db"):
            path = os.path.join(self.user, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        self.usb = os.path.join(self.root, "usb")
        self.other = os.path.join(self.root, "other")
        os.makedirs(os.path.join(self.usb, "Sets"))
        os.makedirs(self.other)
        open(os.path.join(self.usb, "Sets", "Song.flac"), "wb").close()
        devices = os.path.join(self.prefix, "dosdevices")
        os.makedirs(devices)
        os.symlink(self.usb, os.path.join(devices, "D:"))  # the link's name in upper case
        os.symlink(self.usb, os.path.join(devices, "e:"))  # E: linked twice, to two folders
        os.symlink(self.other, os.path.join(devices, "E:"))

    def test_recorded_paths_find_their_files_in_any_letter_case(self):
        user, music = self.user, os.path.join(self.user, "Music")
        ambiguous = rb._winepaths.AMBIGUOUS_NAME
        cases = [
            # (what the row shows, recorded, Linux path or None, why not)
            ("exact path", "C:/users/dj/Music/track.mp3", os.path.join(music, "track.mp3"), None),
            ("every name in other case", "C:/Users/DJ/MUSIC/Track.MP3", os.path.join(music, "track.mp3"), None),
            ("lower-case letter, backslashes", "c:\\users\\dj\\music\\TRACK.mp3",
             os.path.join(music, "track.mp3"), None),
            ("exact match before the twin", "C:/users/dj/Music/exact.mp3", os.path.join(music, "exact.mp3"), None),
            ("file twins in case", "C:/users/dj/Music/EXACT.mp3", None, ambiguous % ("EXACT.mp3", music)),
            ("folder twins in case", "C:/users/dj/TWIN/a.mp3", None, ambiguous % ("TWIN", user)),
            ("dosdevices link named in upper case", "d:/sets/song.FLAC",
             os.path.join(self.usb, "Sets", "Song.flac"), None),
            ("drive linked twice", "E:/Song.flac", None, rb._winepaths.AMBIGUOUS_DRIVE % "E"),
            ("missing file keeps the recorded case", "C:/Users/dj/Music/Gone.mp3",
             os.path.join(self.prefix, "drive_c", "Users", "dj", "Music", "Gone.mp3"), None),
            (".. inside the drive", "C:/users/dj/../DJ/music/track.mp3", os.path.join(music, "track.mp3"), None),
            (".. out of the drive", "C:/users/../../../etc/passwd", None, rb._winepaths.LEAVES_DRIVE % "C"),
            (".. out of a mapped drive", "D:\\..\\other\\x.mp3", None, rb._winepaths.LEAVES_DRIVE % "D"),
            ("unknown drive", "Q:/x.mp3", None, rb._winepaths.NO_DRIVE % "Q"),
            ("Linux path untouched", "/Music/Track.MP3", "/Music/Track.MP3", None),
        ]
        resolver = rb._winepaths.Resolver(os.path.join(self.user, "AppData/Roaming/Pioneer/rekordbox/master.db"))
        for name, recorded, linux, problem in cases:
            with self.subTest(name):
                self.assertEqual(resolver.resolve(recorded), (linux, problem))
