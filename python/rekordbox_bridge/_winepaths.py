"""Paths that rekordbox, run as a Windows program under Wine, recorded in its
database ("C:/Users/dj/Music/a.mp3", "Z:/home/dj/a.mp3", "D:\\Music\\a.mp3"),
read as the Linux files they name, and back.

The prefix is the folder holding the database's drive_c. A drive letter is
what the prefix's dosdevices/<letter>: link points at; without that link C:
is the prefix's drive_c and Z: the Linux root, as Wine sets them up. A path
without a drive letter is already a Linux path. A Windows path that names no
drive of the prefix (or a library copied away from its prefix) resolves
nowhere: linux_path answers None for it and the caller reports the track.
"""

import os
import re

_DRIVE_PATH = re.compile(r"^([A-Za-z]):[/\\](.*)$", re.S)


def is_windows_path(path):
    return bool(path) and _DRIVE_PATH.match(path) is not None


def wine_prefix(db_file):
    """The Wine prefix the database lies in, or None."""
    folder = os.path.dirname(os.path.abspath(db_file))
    while True:
        parent = os.path.dirname(folder)
        if os.path.basename(folder) == "drive_c":
            return parent
        if parent == folder:
            return None
        folder = parent


def _drives(prefix):
    """Drive letter (lower case) → Linux folder, from dosdevices and Wine's defaults."""
    drives = {"c": os.path.join(prefix, "drive_c"), "z": "/"}
    devices = os.path.join(prefix, "dosdevices")
    try:
        names = os.listdir(devices)
    except OSError:
        names = []
    for name in names:
        if len(name) == 2 and name[1] == ":" and name[0].isalpha():
            target = os.path.realpath(os.path.join(devices, name))
            if os.path.isdir(target):
                drives[name[0].lower()] = target
    return drives


class Resolver:
    """Resolves the paths of one database; reads the prefix's drives once."""

    def __init__(self, db_file):
        self.prefix = wine_prefix(db_file)
        self._drives = None

    def drives(self):
        if self._drives is None:
            self._drives = _drives(self.prefix) if self.prefix else {}
        return self._drives

    def linux_path(self, recorded):
        """The Linux path of a recorded path; None when a Windows path names
        no drive of the prefix."""
        match = _DRIVE_PATH.match(recorded or "")
        if not match:
            return recorded
        base = self.drives().get(match.group(1).lower())
        if base is None:
            return None
        rest = match.group(2).replace("\\", "/").lstrip("/")
        return os.path.normpath(os.path.join(base, rest))

    def windows_paths(self, linux):
        """The ways rekordbox may have recorded a Linux file (for looking it up),
        the Linux path itself first."""
        paths = [linux]
        if not self.prefix or not linux.startswith("/"):
            return paths
        for letter, base in sorted(self.drives().items(), key=lambda item: -len(item[1])):
            base = base.rstrip("/")
            if linux == base or linux.startswith(base + "/"):
                rest = linux[len(base):].lstrip("/")
                paths += [letter.upper() + ":/" + rest, letter.upper() + ":\\" + rest.replace("/", "\\")]
        return list(dict.fromkeys(paths))
