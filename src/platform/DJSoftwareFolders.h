#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::platform {

// Where DJ programs keep their libraries on this system. On Linux a DJ runs
// rekordbox, Serato or VirtualDJ as Windows programs in a Wine prefix, or
// keeps a library copied from a Mac under the home folder; both are looked
// at, the Wine prefixes first.
//
// Wine prefixes, in this order: $WINEPREFIX, ~/.wine, then every prefix of
// the common launchers: ~/.local/share/wineprefixes/*, Lutris's ~/Games/*,
// Bottles' ~/.local/share/bottles/bottles/* (and its Flatpak folder),
// PlayOnLinux's ~/.PlayOnLinux/wineprefix/*. A prefix counts when it has a
// drive_c folder.
QStringList winePrefixes(const QString &home);
// The prefixes' Windows user folders (drive_c/users/<name>, without the
// shared "Public" one), in the order of winePrefixes.
QStringList wineUserFolders(const QString &home);

// rekordbox's master database: AppData/Roaming/Pioneer/rekordbox/master.db
// (then …/rekordbox6/master.db) in each Wine user folder, then the Mac layout
// ~/Library/Pioneer/rekordbox6/master.db and ~/Library/Pioneer/rekordbox/master.db.
QStringList rekordboxDatabaseCandidates(const QString &home);
// rekordbox's application-support folder: AppData/Roaming/Pioneer in each
// Wine user folder, then ~/Library/Application Support/Pioneer.
QStringList rekordboxAppSupportCandidates(const QString &home);
// Serato's library: Music/_Serato_ in each Wine user folder, then ~/Music/_Serato_.
QStringList seratoLibraryCandidates(const QString &home);
// VirtualDJ's home folder: Documents/VirtualDJ (then AppData/Local/VirtualDJ)
// in each Wine user folder, then the Mac layout's ~/Library/Application
// Support/VirtualDJ, then ~/Documents/VirtualDJ (the home folder's own place).
QStringList virtualDJFolderCandidates(const QString &home);

// What the settings screen shows as looked in for a file or folder at
// `relative` below a Windows user folder, then `macRelative` below the home
// folder: <prefix>/drive_c/users/*/<relative> for every prefix found (for
// $WINEPREFIX or ~/.wine when there is none), then the Mac path.
QStringList locationsLookedIn(const QString &home, const QString &relative, const QString &macRelative);

// The default folders the DJ can still change: the first one found, else
// the home folder's own place (~/Music/_Serato_, ~/Documents/VirtualDJ).
QString seratoLibraryFolder(const QString &home);
QString virtualDJFolder(const QString &home);

// The first candidate that exists as a file (databases) or a readable folder.
std::optional<QString> firstExistingFile(const QStringList &candidates);
std::optional<QString> firstReadableFolder(const QStringList &candidates);

} // namespace jukora::platform
