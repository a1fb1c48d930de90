#pragma once

// M3U and M3U8 playlist files: their text, the files and folders below a
// folder as playlist nodes, and the tracks their lines name, completed from
// the VirtualDJ database where it names them.

#include "djsoftware/VirtualDJFiles.h"
#include "librarysources/TrackFiles.h"
#include "model/RekordboxTrack.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::librarysources {

// The VirtualDJ database by file path.
using VDJDatabase = QHash<QString, djsoftware::VDJTrackInfo>;

// A playlist file's text: UTF-8 when the bytes are valid UTF-8 (a leading
// byte-order mark dropped), else ISO Latin-1, which reads every byte.
QString decodePlaylistText(const QByteArray &bytes);
// Split at every line-break character (LF, CR, VT, FF, NEL, LS, PS); a CR LF
// pair gives an empty line between them.
QStringList splitLines(const QString &text);
// Lines that are neither empty nor begin with "#" (not trimmed), at least 1.
qint64 countPlaylistLines(const QString &text);

// Appends the playlist files (".m3u", ".m3u8") and sub-folders below
// `folder`, depth first, names in plain text order. Directory links are
// followed; a folder already visited on the way (a link cycle) and folders
// deeper than kMaxScanDepth are not entered again.
inline constexpr int kMaxScanDepth = 32;
void findPlaylistFiles(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out);

// One track line of a list with the "#EXTINF" text before it.
struct ListLine {
    QString path;
    QString info;
};

// The tracks of list lines, in order, the path as written as content id and
// folder path. Title and artist: the database entry's when it has a title,
// else the file's tags (read only for lines the database does not name; a
// relative path is read in `listFolder`), else the info text, else the file
// name (trackNameFromPath).
QList<RekordboxTrack> tracksOfListLines(const QList<ListLine> &lines, const VDJDatabase &database,
                                        const QString &listFolder, const TagReadProgress &progress = {});
// The tracks of one M3U/M3U8 text (tracksOfListLines).
QList<RekordboxTrack> readM3UTracks(const QString &text, const VDJDatabase &database, const QString &listFolder = {},
                                    const TagReadProgress &progress = {});

// Where a list's track path can be read: a "file:" address as its local
// path, a relative path in the list's folder (nowhere without one).
QString readableListPath(const QString &path, const QString &listFolder);

// The database's song at the path, or null.
const djsoftware::VDJTrackInfo *databaseEntry(const VDJDatabase &database, const QString &path);
// What the VirtualDJ database says of a track beyond its names: genre,
// duration, BPM and key.
void applyDatabaseInfo(RekordboxTrack &track, const djsoftware::VDJTrackInfo &info);

} // namespace jukora::librarysources
