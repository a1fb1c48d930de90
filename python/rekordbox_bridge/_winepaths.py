"""Paths that rekordbox, run as a Windows program under Wine, recorded in its
database ("C:/Users/dj/Music/a.mp3", "Z:/home/dj/a.mp3", "D:\\Music\\a.mp3"),
read as the Linux files they name, and back.

The prefix is the folder holding the database's drive_c. A drive letter is
what the prefix's dosdevices/<letter>: link points at (the link's name in
either case); without that link C: is the prefix's drive_c and Z: the Linux
root, as Wine sets them up. A path without a drive letter is already a Linux
path. A Windows path that names no drive of the prefix (or a library copied
away from its prefix) resolves nowhere: linux_path answers None for it and
the caller reports the track.

Windows paths ignore letter case and Linux paths do not, so, as Wine does, a
path is taken as recorded when that file exists, else each folder and file
name is looked up ignoring case. Two entries that differ only in case make
the path ambiguous: it resolves nowhere rather than to a guess. ".." never
leads out of the drive's folder.
"""

import os
import re

_DRIVE_PATH = re.compile(r"^([A-Za-z]):[/\\](.*)$", re.S)

# Why a recorded path resolves nowhere (reported per track, for the log).
NO_DRIVE = "no drive %s: in the Wine prefix"
AMBIGUOUS_DRIVE = "drive %s: is linked more than once in dosdevices"
LEAVES_DRIVE = "the path leaves drive %s: through \"..\""
AMBIGUOUS_NAME = "\"%s\" is in %s more than once, differing only in letter case"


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
    """Drive letter (lower case) → Linux folder, or None for a letter linked
    twice (as "d:" and "D:") to different folders; from dosdevices and Wine's
    defaults."""
    drives = {"c": os.path.join(prefix, "drive_c"), "z": "/"}
    linked = {}
    devices = os.path.join(prefix, "dosdevices")
    try:
        names = sorted(os.listdir(devices))
    except OSError:
        names = []
    for name in names:
        if len(name) == 2 and name[1] == ":" and name[0].isalpha():
            target = os.path.realpath(os.path.join(devices, name))
            if os.path.isdir(target):
                letter = name[0].lower()
                linked[letter] = target if linked.get(letter, target) == target else None
    drives.update(linked)
    return drives


def _components(rest):
    """The names of a path below its drive, "." and ".." applied; None when
    ".." would leave the drive."""
    names = []
    for name in rest.replace("\\", "/").split("/"):
        if name in ("", "."):
            continue
        if name == "..":
            if not names:
                return None
            names.pop()
        else:
            names.append(name)
    return names


class Resolver:
    """Resolves the paths of one database; reads the prefix's drives and each
    folder's names once."""

    def __init__(self, db_file):
        self.prefix = wine_prefix(db_file)
        self._drives = None
        self._folders = {}

    def drives(self):
        if self._drives is None:
            self._drives = _drives(self.prefix) if self.prefix else {}
        return {letter: base for letter, base in self._drives.items() if base is not None}

    def _names_folded(self, folder):
        """casefolded name → the folder's entries of that name."""
        names = self._folders.get(folder)
        if names is None:
            names = {}
            try:
                entries = os.listdir(folder)
            except OSError:
                entries = []
            for entry in entries:
                names.setdefault(entry.casefold(), []).append(entry)
            self._folders[folder] = names
        return names

    def resolve(self, recorded):
        """(Linux path, None) for a recorded path, or (None, why) when a
        Windows path resolves nowhere. A path without a drive letter is
        answered as it is; a file that does not exist keeps the recorded
        letter case."""
        match = _DRIVE_PATH.match(recorded or "")
        if not match:
            return recorded, None
        letter = match.group(1).upper()
        drives = self.drives()
        base = drives.get(letter.lower())
        if base is None:
            return None, (AMBIGUOUS_DRIVE if letter.lower() in self._drives else NO_DRIVE) % letter
        names = _components(match.group(2))
        if names is None:
            return None, LEAVES_DRIVE % letter
        exact = os.path.join(base, *names)
        if not names or os.path.lexists(exact):
            return exact, None
        folder = base
        for index, name in enumerate(names):
            if os.path.lexists(os.path.join(folder, name)):
                folder = os.path.join(folder, name)
                continue
            found = self._names_folded(folder).get(name.casefold(), [])
            if len(found) > 1:
                return None, AMBIGUOUS_NAME % (name, folder)
            if not found:
                return exact, None  # missing: the caller sees the file is not there
            folder = os.path.join(folder, found[0])
        return folder, None

    def linux_path(self, recorded):
        """The Linux path of a recorded path; None when a Windows path
        resolves nowhere (resolve() says why)."""
        return self.resolve(recorded)[0]

    def windows_paths(self, linux):
        """The ways rekordbox may have recorded a Linux file (for looking it
        up, ignoring letter case; resolve() confirms a match), the Linux path
        itself first."""
        paths = [linux]
        if not self.prefix or not linux.startswith("/"):
            return paths
        for letter, base in sorted(self.drives().items(), key=lambda item: -len(item[1])):
            base = base.rstrip("/")
            if linux == base or linux.startswith(base + "/"):
                rest = linux[len(base):].lstrip("/")
                paths += [letter.upper() + ":/" + rest, letter.upper() + ":\\" + rest.replace("/", "\\")]
        return list(dict.fromkeys(paths))
