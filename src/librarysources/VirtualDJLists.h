#pragma once

// VirtualDJ's lists: the folders below its root, the playlist nodes of its
// lists, the tracks of a ".vdjfolder" list or of the whole database, and the
// database's titled songs for matching.

#include "djsoftware/VirtualDJFiles.h"
#include "librarysources/PlaylistFiles.h"
#include "librarysources/TrackFiles.h"
#include "model/RekordboxTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::librarysources {

// The VirtualDJ folders below a root ("MyLists", "Playlists", "History",
// each found in any letter case).
struct VirtualDJFolders {
    std::optional<QString> myLists;
    std::optional<QString> playlists;
    std::optional<QString> history;
    bool any() const { return myLists || playlists || history; }
};
VirtualDJFolders virtualDJFolders(const QString &root);
// The non-empty lists of "MyLists", then what "Playlists" holds, then the
// "History" folder and what it holds.
QList<RekordboxPlaylist> listVirtualDJPlaylists(const VirtualDJFolders &folders);

// The database of a VirtualDJ root: each song by path, and the paths in file
// order (a path filed twice keeps its first place and its last song).
struct VirtualDJDatabase {
    VDJDatabase songs;
    QStringList order;
};
VirtualDJDatabase readVirtualDJDatabase(const QString &root);

// The track of one entry of a ".vdjfolder" list: the entry's artist and
// title, else the database entry's, else `tags` (the file's, when it names
// the track), else the file name. An entry with an artist and no title takes
// the title from `tags`, else its whole file name.
RekordboxTrack trackFromFilePath(const djsoftware::VDJFolderSong &song, const VDJDatabase &database,
                                 const std::optional<AudioFileTags> &tags = std::nullopt);
// A ".vdjfolder" list through the VirtualDJ reader, anything else as M3U.
QList<RekordboxTrack> loadSelectedPlaylistTracks(const QString &path, const VDJDatabase &database,
                                                 const TagReadProgress &progress = {});
// Every song of the VirtualDJ database, in file order, each made like an M3U
// line naming that path.
QList<RekordboxTrack> virtualDJDatabaseTracks(const QStringList &pathsInFileOrder, const VDJDatabase &database,
                                              const TagReadProgress &progress = {});

// For matching: the database's songs that have a title, in file order, with
// the path as content id and folder path; `entries` counts every song read.
struct VirtualDJLibrary {
    QList<RekordboxTrack> tracks;
    qsizetype entries = 0;
};
VirtualDJLibrary virtualDJLibraryTracks(const QString &root);

} // namespace jukora::librarysources
