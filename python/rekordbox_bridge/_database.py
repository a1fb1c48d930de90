"""Opening the rekordbox master database and the small writes every change needs.

Every statement takes its values as bound parameters. The one exception is the
SQLCipher key: PRAGMA statements take no parameters, so the key is checked
against a strict alphabet before it is written as a literal.
"""

import datetime
import json
import os
import re
import sqlite3
import urllib.parse
import uuid

SQLITE_HEADER = b"SQLite format 3\x00"
BUSY_TIMEOUT_SECONDS = 5.0

# The DJ's SQLCipher key, set from the keychain by the application; only ever
# kept in memory.
_cipher_key = None
_KEY_PATTERN = re.compile(r"[0-9A-Za-z!#$%&()*+,\-./:;<=>?@\[\]^_{|}~]{1,256}")


class RekordboxError(Exception):
    """A failure whose message is shown to the DJ as it stands."""


def set_cipher_key(key):
    global _cipher_key
    _cipher_key = key or None


def database_file(location):
    """The master.db file of a location that names the file or its folder."""
    if not location:
        raise RekordboxError("Kein Pfad zur rekordbox-Datenbank angegeben.")
    path = os.path.join(location, "master.db") if os.path.isdir(location) else location
    if not os.path.isfile(path):
        raise RekordboxError("rekordbox-Datenbank nicht gefunden: " + path)
    return path


def is_encrypted(path):
    with open(path, "rb") as f:
        return f.read(len(SQLITE_HEADER)) != SQLITE_HEADER


def _cipher_driver():
    for name in ("sqlcipher3", "pysqlcipher3.dbapi2"):
        try:
            module = __import__(name, fromlist=["connect"])
        except ImportError:
            continue
        return module
    return None


def _decode_text(data):
    return data.decode("utf-8", "replace")


def _uri(path, writable):
    return "file:" + urllib.parse.quote(os.path.abspath(path)) + ("?mode=rw" if writable else "?mode=ro")


def open_database(location, writable=False):
    """A connection to the master database; reads open it read-only."""
    path = database_file(location)
    if not is_encrypted(path):
        conn = sqlite3.connect(_uri(path, writable), uri=True, timeout=BUSY_TIMEOUT_SECONDS)
    else:
        conn = _open_encrypted(path)
    conn.row_factory = sqlite3.Row
    try:
        if conn.execute(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                ("djmdContent",)).fetchone()[0] == 0:
            raise RekordboxError("Die Datei ist keine rekordbox-Datenbank (Tabelle djmdContent fehlt): " + path)
    except Exception:
        conn.close()
        raise
    return conn


def _open_encrypted(path):
    driver = _cipher_driver()
    if driver is None or _cipher_key is None:
        missing = []
        if driver is None:
            missing.append("einen SQLCipher-fähigen Python-Treiber (Paket sqlcipher3 oder pysqlcipher3)")
        if _cipher_key is None:
            missing.append("den Schlüssel der Datenbank im Schlüsselbund")
        raise RekordboxError(
            "Die rekordbox-Datenbank ist verschlüsselt (SQLCipher 4). Zum Öffnen braucht Jukora "
            + " und ".join(missing) + ".")
    if not _KEY_PATTERN.fullmatch(_cipher_key):
        raise RekordboxError("Der gespeicherte Schlüssel der rekordbox-Datenbank enthält unzulässige Zeichen.")
    conn = driver.connect(path, timeout=BUSY_TIMEOUT_SECONDS)
    try:
        # PRAGMA takes no bound parameters; the key's alphabet excludes quotes.
        conn.execute("PRAGMA key = '%s'" % _cipher_key)
        conn.execute("PRAGMA cipher_compatibility = 4")
        conn.execute("SELECT COUNT(*) FROM sqlite_master").fetchone()
    except Exception:
        conn.close()
        raise RekordboxError("Die rekordbox-Datenbank ließ sich mit dem gespeicherten Schlüssel nicht öffnen.")
    return conn


def fetch_all(conn, sql, params=()):
    """All rows of a query; text that is not valid UTF-8 is read with
    replacement characters instead of failing the whole answer."""
    try:
        return conn.execute(sql, params).fetchall()
    except sqlite3.OperationalError as error:
        if "decode" not in str(error):
            raise
        conn.text_factory = _decode_text
        return conn.execute(sql, params).fetchall()


def now_stamp():
    """rekordbox's time format: "2026-12-14 12:00:00.000 +00:00"."""
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%d %H:%M:%S.") + "%03d +00:00" % (now.microsecond // 1000)


def parse_stamp(text):
    """A time of rekordbox's format, or None."""
    if not text:
        return None
    text = str(text).strip()
    for pattern in ("%Y-%m-%d %H:%M:%S.%f %z", "%Y-%m-%d %H:%M:%S %z",
                    "%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S"):
        try:
            when = datetime.datetime.strptime(text, pattern)
        except ValueError:
            continue
        if when.tzinfo is None:
            when = when.replace(tzinfo=datetime.timezone.utc)
        return when
    return None


class Writer:
    """The bookkeeping of one write transaction: update counter, ids and the
    columns each table really has (older and newer databases differ)."""

    def __init__(self, conn):
        self.conn = conn
        self.stamp = now_stamp()
        self._columns = {}
        self._usn = None

    def columns(self, table):
        if table not in self._columns:
            self._columns[table] = {row[1] for row in self.conn.execute(
                "SELECT * FROM pragma_table_info(?)", (table,))}
        return self._columns[table]

    def next_usn(self):
        if self._usn is None:
            row = self.conn.execute(
                "SELECT int_1 FROM agentRegistry WHERE registry_id = ?", ("localUpdateCount",)
            ).fetchone() if "int_1" in self.columns("agentRegistry") else None
            self._usn = int(row[0] or 0) if row else 0
        self._usn += 1
        return self._usn

    def finish(self):
        """Stores the update counter; call once before the commit."""
        if self._usn is not None and self.conn.execute(
                "SELECT COUNT(*) FROM agentRegistry WHERE registry_id = ?",
                ("localUpdateCount",)).fetchone()[0]:
            self.conn.execute(
                "UPDATE agentRegistry SET int_1 = ?, updated_at = ? WHERE registry_id = ?",
                (self._usn, self.stamp, "localUpdateCount"))

    def next_id(self, table):
        row = self.conn.execute(
            "SELECT MAX(CAST(ID AS INTEGER)) FROM %s" % checked_table(table)).fetchone()
        return str(int(row[0] or 0) + 1)

    def insert(self, table, values):
        """Inserts a row with the bookkeeping columns; columns the table
        lacks are left out."""
        usn = self.next_usn()
        row = dict(values)
        row.setdefault("UUID", str(uuid.uuid4()))
        row.update({"rb_data_status": 0, "rb_local_data_status": 0, "rb_local_deleted": 0,
                    "rb_local_synced": 0, "usn": usn, "rb_local_usn": usn,
                    "created_at": self.stamp, "updated_at": self.stamp})
        present = self.columns(table)
        names = [name for name in row if name in present]
        self.conn.execute(
            "INSERT INTO %s (%s) VALUES (%s)" % (checked_table(table), ", ".join(names),
                                                 ", ".join("?" * len(names))),
            [row[name] for name in names])

    def update(self, table, row_id, values):
        usn = self.next_usn()
        row = dict(values)
        row.update({"usn": usn, "rb_local_usn": usn, "updated_at": self.stamp})
        present = self.columns(table)
        names = [name for name in row if name in present]
        self.conn.execute(
            "UPDATE %s SET %s WHERE ID = ?" % (checked_table(table), ", ".join(n + " = ?" for n in names)),
            [row[name] for name in names] + [row_id])


_TABLES = {"djmdContent", "djmdPlaylist", "djmdSongPlaylist", "djmdArtist", "djmdKey",
           "djmdAlbum", "djmdGenre", "djmdCue", "djmdHistory", "djmdSongHistory"}


def checked_table(name):
    # Table names come from this module only; the check keeps it that way.
    if name not in _TABLES:
        raise ValueError("unknown table " + name)
    return name


def not_deleted(alias):
    return "COALESCE(%s.rb_local_deleted, 0) = 0" % alias


def to_json(value):
    # Answers are plain data built here, never circular: the check only costs time on large answers.
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), check_circular=False)


def failure(error, **empty):
    """{"ok": false, "error": text} for an exception, with the empty values a
    caller still needs."""
    text = str(error) if isinstance(error, RekordboxError) else "%s: %s" % (type(error).__name__, error)
    answer = {"ok": False, "error": text}
    answer.update(empty)
    return to_json(answer)


class closing:
    """Closes the connection when the block ends (sqlite3's own context
    manager only ends the transaction)."""

    def __init__(self, conn):
        self.conn = conn

    def __enter__(self):
        return self.conn

    def __exit__(self, *exc):
        self.conn.close()
        return False
