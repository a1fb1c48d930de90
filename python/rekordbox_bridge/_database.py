"""Opening the rekordbox master database and the small writes every change needs.

Every statement takes its values as bound parameters. An encrypted (SQLCipher 4)
database is decrypted into memory by `_sqlcipher` and written back whole,
encrypted again, when a write transaction commits.
"""

import datetime
import errno
import fcntl
import hashlib
import json
import os
import re
import sqlite3
import stat
import tempfile
import urllib.parse
import uuid

from . import _sqlcipher

SQLITE_HEADER = b"SQLite format 3\x00"
BUSY_TIMEOUT_SECONDS = 5.0

# The DJ's SQLCipher key, set from the keychain by the application; only ever
# kept in memory.
_cipher_key = None
_KEY_PATTERN = re.compile(r"[0-9A-Za-z!#$%&()*+,\-./:;<=>?@\[\]^_{|}~]{1,256}")


class RekordboxError(Exception):
    """A failure the DJ is told about. `code` names it (the application has
    the words for it in each language); `detail` is a plain technical detail
    (a path, an id, a program) or ""."""

    def __init__(self, code, detail=""):
        super().__init__(code, detail)
        self.code = code
        self.detail = "" if detail is None else str(detail)

    def __str__(self):
        return self.code + (": " + self.detail if self.detail else "")


def set_cipher_key(key):
    global _cipher_key
    _cipher_key = key or None


def cipher_key():
    return _cipher_key


def database_file(location):
    """The master.db file of a location that names the file or its folder."""
    if not location:
        raise RekordboxError("no_database_path")
    path = os.path.join(location, "master.db") if os.path.isdir(location) else location
    if not os.path.isfile(path):
        raise RekordboxError("database_not_found", path)
    return path


def is_encrypted(path):
    with open(path, "rb") as f:
        return f.read(len(SQLITE_HEADER)) != SQLITE_HEADER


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
        conn = _open_encrypted(path, writable)
    conn.row_factory = sqlite3.Row
    try:
        if conn.execute(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                ("djmdContent",)).fetchone()[0] == 0:
            raise RekordboxError("not_a_rekordbox_database", path)
    except Exception:
        conn.close()
        raise
    return conn


# Larger files are not read into memory: no rekordbox library comes near it.
MAX_ENCRYPTED_BYTES = 2 * 1024 * 1024 * 1024


class _EncryptedDatabase(sqlite3.Connection):
    """An in-memory copy of an encrypted database. Leaving a write
    transaction's `with conn:` block without an error writes the copy back,
    encrypted, in place of the file; a failure leaves the file as it was."""

    def attach_file(self, path, codec, writable, signature, digest):
        self._path = path
        self._codec = codec
        self._writable = writable
        self._signature = signature
        self._digest = digest
        self._written_changes = self.total_changes

    def __exit__(self, exc_type, exc, tb):
        result = super().__exit__(exc_type, exc, tb)
        if exc_type is None and self._writable and self.total_changes != self._written_changes:
            self._write_back()
            self._written_changes = self.total_changes
        return result

    def _write_back(self):
        # A library on another disk is reached through a link: the file
        # behind it is the one replaced, and the link stays.
        target = os.path.realpath(self._path)
        folder = os.path.dirname(target)
        data = _sqlcipher.encrypt(self.serialize(), self._codec)
        original = os.stat(target)
        fd, temporary = tempfile.mkstemp(prefix=".master.db.", suffix=".part", dir=folder)
        try:
            with os.fdopen(fd, "wb") as f:
                os.fchmod(f.fileno(), stat.S_IMODE(original.st_mode))
                if (original.st_uid, original.st_gid) != (os.getuid(), os.getgid()):
                    try:
                        os.fchown(f.fileno(), original.st_uid, original.st_gid)
                    except OSError:
                        raise RekordboxError("owner_differs", target) from None
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            # Everything slow is done: the checks below run right before the
            # file is replaced, while SQLite's locks keep writers out.
            with _exclusive_lock(target) as lock:
                # The bytes too: a write of the same size within the clock's
                # granularity leaves size and time as they were.
                if _signature(target) != self._signature or lock.digest() != self._digest:
                    raise RekordboxError(CHANGED_MEANWHILE)
                _refuse_while_written(target)
                _refuse_while_held_open(target)
                os.replace(temporary, target)
        except BaseException:
            try:
                os.unlink(temporary)
            except OSError:
                pass
            raise
        directory = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)
        self._signature = _signature(target)
        self._digest = hashlib.sha256(data).digest()


CHANGED_MEANWHILE = "changed_meanwhile"
BEING_WRITTEN = "being_written"  # detail: the journal's or log's name
HELD_OPEN = "held_open"  # detail: the programs holding it
LOCKED = "locked"


def _signature(path, info=None):
    """What tells a replaced or rewritten file from the one that was read."""
    info = info or os.stat(path)
    return (info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns)


def _refuse_while_written(path):
    """A rollback journal or a write-ahead log with content means a program is
    in the middle of writing (or left changes the file does not hold yet):
    neither the file alone nor a copy of it is the library then."""
    for suffix in ("-journal", "-wal"):
        try:
            if os.path.getsize(path + suffix) > 0:
                raise RekordboxError(BEING_WRITTEN, os.path.basename(path) + suffix)
        except FileNotFoundError:
            pass


def _holders(path):
    """The other processes that hold the file open, as (pid, program name)."""
    try:
        info = os.stat(path)
    except OSError:
        return []
    own = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == own:
            continue
        fd_folder = "/proc/%s/fd" % entry
        try:
            fds = os.listdir(fd_folder)
        except OSError:
            continue  # ended meanwhile, or another user's
        for fd in fds:
            try:
                held = os.stat(os.path.join(fd_folder, fd))
            except OSError:
                continue
            if (held.st_dev, held.st_ino) == (info.st_dev, info.st_ino):
                try:
                    with open("/proc/%s/comm" % entry, encoding="utf-8", errors="replace") as comm:
                        name = comm.read().strip()
                except OSError:
                    name = "?"
                found.append((int(entry), name))
                break
    return found


def _refuse_while_held_open(path):
    """Replacing the file would leave a program that holds it open writing
    into the old one, whose changes would then be lost."""
    holders = _holders(path)
    if holders:
        raise RekordboxError(HELD_OPEN, ", ".join("%s, PID %d" % (name, pid) for pid, name in holders))


# SQLite's lock bytes (os_unix.c, the same ranges rekordbox's SQLite locks on
# Windows and Wine turns into these POSIX locks).
_PENDING_BYTE = 0x40000000
_RESERVED_BYTE = _PENDING_BYTE + 1
_SHARED_FIRST = _PENDING_BYTE + 2
_SHARED_SIZE = 510


class _exclusive_lock:
    """SQLite's EXCLUSIVE lock on the file, taken without waiting: while it is
    held no SQLite program starts reading or writing it. Fails when another
    one holds any lock."""

    def __init__(self, path):
        self._path = path
        self._fd = None

    def __enter__(self):
        self._fd = os.open(self._path, os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC)
        try:
            for start, length in ((_PENDING_BYTE, 1), (_RESERVED_BYTE, 1), (_SHARED_FIRST, _SHARED_SIZE)):
                fcntl.lockf(self._fd, fcntl.LOCK_EX | fcntl.LOCK_NB, length, start)
        except OSError as error:
            os.close(self._fd)
            self._fd = None
            if error.errno in (errno.EACCES, errno.EAGAIN):
                raise RekordboxError(LOCKED) from None
            raise
        return self

    def digest(self):
        """The SHA-256 of the file's bytes, read through the locked handle."""
        digest = hashlib.sha256()
        os.lseek(self._fd, 0, os.SEEK_SET)
        while True:
            chunk = os.read(self._fd, 1 << 20)
            if not chunk:
                return digest.digest()
            digest.update(chunk)

    def __exit__(self, *exc):
        os.close(self._fd)  # closing drops the locks
        return False


class _shared_lock:
    """SQLite's SHARED lock on an open file, taken as SQLite takes it (through
    the PENDING byte, so a waiting writer is not starved) and without
    waiting: no SQLite program writes the file while it is held."""

    def __init__(self, fd):
        self._fd = fd

    def __enter__(self):
        try:
            fcntl.lockf(self._fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, _PENDING_BYTE)
            try:
                fcntl.lockf(self._fd, fcntl.LOCK_SH | fcntl.LOCK_NB, _SHARED_SIZE, _SHARED_FIRST)
            finally:
                fcntl.lockf(self._fd, fcntl.LOCK_UN, 1, _PENDING_BYTE)
        except OSError as error:
            if error.errno in (errno.EACCES, errno.EAGAIN):
                raise RekordboxError(LOCKED) from None
            raise
        return self

    def __exit__(self, *exc):
        fcntl.lockf(self._fd, fcntl.LOCK_UN, _SHARED_SIZE, _SHARED_FIRST)
        return False


def _open_encrypted(path, writable):
    if _cipher_key is None:
        raise RekordboxError("key_needed")
    if not _KEY_PATTERN.fullmatch(_cipher_key):
        raise RekordboxError("key_invalid_characters")
    # Reads too: the file alone is not the library while a journal or a
    # write-ahead log holds part of it.
    _refuse_while_written(path)
    info = os.stat(path)
    if not stat.S_ISREG(info.st_mode):
        raise RekordboxError("not_a_regular_file", path)
    if info.st_size > MAX_ENCRYPTED_BYTES:
        raise RekordboxError("database_too_large", path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode):
            raise RekordboxError("not_a_regular_file", path)
        with _shared_lock(f.fileno()):
            _refuse_while_written(path)
            signature = _signature(path, info)
            data = f.read()
    digest = hashlib.sha256(data).digest()
    try:
        plain, codec = _sqlcipher.decrypt(data, _cipher_key)
    except _sqlcipher.CipherError as error:
        raise RekordboxError(error.code, error.detail) from None
    del data
    conn = sqlite3.connect(":memory:", factory=_EncryptedDatabase, timeout=BUSY_TIMEOUT_SECONDS)
    try:
        conn.deserialize(plain)
        conn.execute("SELECT COUNT(*) FROM sqlite_master").fetchone()
    except sqlite3.DatabaseError:
        conn.close()
        raise RekordboxError("decrypted_damaged", path) from None
    conn.attach_file(path, codec, writable, signature, digest)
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
    """{"ok": false, "error": code, "detail": text} for an exception, with the
    empty values a caller still needs. Anything but a RekordboxError is
    "internal_error" with the exception's type and message as its detail."""
    if isinstance(error, (RekordboxError, _sqlcipher.CipherError)):
        answer = {"ok": False, "error": error.code, "detail": error.detail}
    else:
        answer = {"ok": False, "error": "internal_error", "detail": "%s: %s" % (type(error).__name__, error)}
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
