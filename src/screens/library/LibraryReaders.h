#pragma once

// The readers behind the import screen: the playlist and folder listings of
// Serato and VirtualDJ, the tracks of crates, M3U/M3U8 files and VirtualDJ
// lists, the title and artist of an audio file, and the upload form of a
// loaded track. Everything here reads files synchronously and keeps no
// state, so the screen runs it on a worker and hands the result back.
//
// A track whose list does not name it (no VirtualDJ database entry, no list
// entry with artist and title) takes its title, artist, duration, BPM and key
// from its file's tags where the file is readable; the file-name rules are
// the fall-back, and a leading track number is never an artist. The readers
// that read tags take a `progress` that the tag workers call.

#include "djsoftware/VirtualDJFiles.h"
#include "librarysources/TrackFiles.h"
#include "model/RekordboxTrack.h"
#include "model/Track.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::library {

using VDJDatabase = QHash<QString, djsoftware::VDJTrackInfo>;

// ---- text rules ---------------------------------------------------------

// Plain text order: both texts in canonical composition (NFC), then compared
// by Unicode code point (upper case before lower case, digits one by one).
bool plainTextLess(const QString &a, const QString &b);
// Spaces (Unicode space separators) and tabs removed at both ends; line
// breaks stay.
QString trimBlanks(const QString &text);
// A playlist file's text: UTF-8 when the bytes are valid UTF-8 (a leading
// byte-order mark dropped), else ISO Latin-1, which reads every byte.
QString decodePlaylistText(const QByteArray &bytes);
// Split at every line-break character (LF, CR, VT, FF, NEL, LS, PS); a CR LF
// pair gives an empty line between them.
QStringList splitLines(const QString &text);
// The part after the last "/".
QString lastPathComponent(const QString &path);

// ---- file names and tags ------------------------------------------------

struct TitleArtist {
    QString title;
    QString artist;
    bool operator==(const TitleArtist &) const = default;
};

// Title and artist from a file name alone, untrimmed: every ".mp3", ".wav",
// ".flac", ".aiff" and ".aif" removed wherever it stands, "_" read as a
// space, a leading track number dropped, split at the first " - " into
// artist and title.
TitleArtist trackInfoFromFileName(const QString &fileName);
// The name-based answer of readAudioFileTags: one audio extension removed at
// the end (any case), "_-_" read as " - ", a leading track number dropped,
// split at the first " - ", "_" read as a space, both trimmed.
TitleArtist tagFallbackFromListedPath(const QString &listedPath);
// Title and artist from the file's tags when it has a title tag; else from
// the listed path's file name. Only regular files are opened (links are
// followed), so a FIFO or device a crate names cannot block the reader.
TitleArtist readAudioFileTags(const QString &path, const QString &listedPath);

// ---- playlist listings --------------------------------------------------

// The crates of a "SubCrates" folder as playlist nodes: "%%" in a crate's
// name makes folders, each listed once, before the first crate inside it.
// A folder that cannot be listed gives no node.
QList<RekordboxPlaylist> listSeratoCrates(const QString &crateFolder);

// Appends the playlist files (".m3u", ".m3u8") and sub-folders below
// `folder`, depth first, names in plain text order. Directory links are
// followed; a folder already visited on the way (a link cycle) and folders
// deeper than kMaxScanDepth are not entered again.
inline constexpr int kMaxScanDepth = 32;
void findPlaylistFiles(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out);
// Lines that are neither empty nor begin with "#" (not trimmed), at least 1.
qint64 countPlaylistLines(const QString &text);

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

// ---- tracks -------------------------------------------------------------

using librarysources::TagReadProgress;

// The tracks a crate lists, in crate order: the path as written (controls
// trimmed) as content id, the path made usable here as folder path, title,
// artist, duration, BPM and key from the file's tags (title and artist from
// the listed path's name when it has no title tag). Each distinct path is
// read once, on the tag workers. An unreadable crate gives no track.
QList<RekordboxTrack> readSeratoCrate(const QString &cratePath, const TagReadProgress &progress = {});
// The same from the path list of a crate already scanned.
QList<RekordboxTrack> tracksFromCratePaths(const QStringList &rawPaths, const TagReadProgress &progress = {});
// The all-tracks entry: every listed crate's tracks in crate order, a path
// that several crates list taken (and read) once.
QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths, const TagReadProgress &progress = {});

// The tracks of one M3U/M3U8 text, completed from the VirtualDJ database.
// Title and artist: the database entry's when it has a title, else the
// file's tags, else the "#EXTINF" text, else the file name. A relative path
// is read in `listFolder` (the list file's folder); it stays as written.
QList<RekordboxTrack> readM3UTracks(const QString &text, const VDJDatabase &database, const QString &listFolder = {},
                                    const TagReadProgress &progress = {});
// The track of one entry of a ".vdjfolder" list: the entry's artist and
// title, else the database entry's, else `tags` (the file's, when it names
// the track), else the file name. An entry with an artist and no title takes
// the title from `tags`, else its whole file name.
RekordboxTrack trackFromFilePath(const djsoftware::VDJFolderSong &song, const VDJDatabase &database,
                                 const std::optional<librarysources::AudioFileTags> &tags = std::nullopt);
// A ".vdjfolder" list through the VirtualDJ reader, anything else as M3U.
QList<RekordboxTrack> loadSelectedPlaylistTracks(const QString &path, const VDJDatabase &database,
                                                 const TagReadProgress &progress = {});
// Every song of the VirtualDJ database, in file order, each made like an M3U
// line naming that path.
QList<RekordboxTrack> virtualDJDatabaseTracks(const QStringList &pathsInFileOrder, const VDJDatabase &database,
                                              const TagReadProgress &progress = {});

// The upload form of a loaded track, carrying `source` as its source.
TrackInput makeTrackInput(const RekordboxTrack &track, const QString &source);

// Tracks gathered from several playlists without repeats: a track's key is
// its content id whenever it has one (even empty), else title "_" artist.
QString mergeKey(const RekordboxTrack &track);
void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks);

} // namespace jukora::library
