/*
 * Turns what lies below a VirtualDJ root into playlist nodes and tracks. virtualDJFolders finds
 * the folders, listVirtualDJPlaylists makes nodes from them, and the path of a list's node can go
 * to loadSelectedPlaylistTracks, which picks the reader by the file's ending. Nothing is kept
 * between calls: what readVirtualDJDatabase returns is passed in wherever tracks are named from
 * the database. virtualDJLibraryTracks stands apart, as it reads the database itself and never
 * opens an audio file for its tags.
 */
#include "VirtualDJLists.h"

#include "djsoftware/DJFiles.h"
#include "model/TextTrim.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace jukora::librarysources {

VirtualDJFolders virtualDJFolders(const QString &root)
{
    VirtualDJFolders folders;
    auto existing = [&](const char *name) -> std::optional<QString> {
        const QString path = djsoftware::childPath(root, QString::fromLatin1(name));
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
    folders.myLists = existing("MyLists");
    folders.playlists = existing("Playlists");
    folders.history = existing("History");
    return folders;
}

QList<RekordboxPlaylist> listVirtualDJPlaylists(const VirtualDJFolders &folders)
{
    QList<RekordboxPlaylist> out;
    if (folders.myLists) {
        QStringList names =
            QDir(*folders.myLists).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The folder listing's own order is replaced by plainTextLess; names it holds equal keep
        // the order they were listed in.
        std::stable_sort(names.begin(), names.end(), plainTextLess);
        for (const QString &name : std::as_const(names)) {
            if (!name.endsWith(QLatin1String(".vdjfolder")))
                continue;
            const QString path = *folders.myLists + u'/' + name;
            // A folder can carry the ending too, and only a regular file can be read as a list.
            if (!QFileInfo(path).isFile())
                continue;
            // The whole list is parsed just to count its songs, so the cost of this listing grows
            // with the size of the lists.
            const qsizetype songs = djsoftware::vdjfiles::readFolder(path).size();
            if (songs == 0)
                continue;
            RekordboxPlaylist node;
            node.id = path;
            // The ending ".vdjfolder" is 10 characters long: "Warmup.vdjfolder" has 16, so the
            // first 6, "Warmup", remain.
            node.name = name.left(name.size() - 10);
            node.trackCount = songs;
            node.path = path;
            out.append(node);
        }
    }
    if (folders.playlists)
        findPlaylistFiles(*folders.playlists, std::nullopt, out);
    if (folders.history) {
        RekordboxPlaylist node;
        node.id = *folders.history;
        node.name = QStringLiteral("History");
        node.path = *folders.history;
        node.isFolder = true;
        out.append(node);
        // The second argument is the id of the node just added, where "Playlists" passes none, so
        // the History node has to go into the list under this same id.
        findPlaylistFiles(*folders.history, *folders.history, out);
    }
    return out;
}

VirtualDJDatabase readVirtualDJDatabase(const QString &root)
{
    VirtualDJDatabase out;
    for (const djsoftware::VDJDatabaseEntry &entry : djsoftware::vdjfiles::loadDatabaseInOrder(root)) {
        // Asked before the insert below, which would make every path look known. Entries a, b, a
        // give the order a, b, while the songs keep the second a.
        if (!out.songs.contains(entry.filePath))
            out.order.append(entry.filePath);
        out.songs.insert(entry.filePath, entry.info);
    }
    return out;
}

RekordboxTrack trackFromFilePath(const djsoftware::VDJFolderSong &song, const VDJDatabase &database,
                                 const std::optional<AudioFileTags> &tags)
{
    RekordboxTrack track;
    track.contentId = song.path;
    track.folderPath = song.path;
    const djsoftware::VDJTrackInfo *info = databaseEntry(database, song.path);
    TrackNameParts names;
    // The artist alone decides whether the list entry names the track; an entry with only a title
    // falls through to the database, and its title is not used.
    if (!song.artist.isEmpty()) {
        QString title = song.title;
        if (title.isEmpty())
            title = namesTrack(tags) ? tags->title : lastPathComponent(song.path);
        names = {title, song.artist};
    } else if (info && !info->title.isEmpty()) {
        names = {info->title, info->artist};
    } else if (namesTrack(tags)) {
        names = {tags->title, tags->artist};
    } else {
        names = parseTrackFileName(song.path);
    }
    track.title = trimmedOfSpacesAndTabs(names.title);
    track.artist = trimmedOfSpacesAndTabs(names.artist);
    if (info) {
        // A database entry rules out the list's own duration, even if it holds none itself.
        applyDatabaseInfo(track, *info);
    } else if (std::isfinite(song.duration) && song.duration > double(std::numeric_limits<qint64>::min())
               && song.duration < double(std::numeric_limits<qint64>::max())) {
        // Converting a double outside the range of qint64 is undefined, hence the bounds above.
        // The upper one rounds to 2^63, which no longer fits, so the comparison has to be strict.
        // 215.9 seconds become 215.
        track.duration = qint64(std::trunc(song.duration));
    }
    // Tempo and key go the other way from the duration: set after the database's values, the list
    // entry's own replace them.
    if (song.bpm)
        track.bpm = song.bpm;
    if (!song.key.isEmpty())
        track.key = song.key;
    if (tags)
        applyFileTags(track, *tags, false);
    return track;
}

QList<RekordboxTrack> loadSelectedPlaylistTracks(const QString &path, const VDJDatabase &database,
                                                 const TagReadProgress &progress)
{
    if (path.endsWith(QLatin1String(".vdjfolder"))) {
        const QList<djsoftware::VDJFolderSong> songs = djsoftware::vdjfiles::readFolder(path);
        // Tags are read for the songs that neither the list nor the database names.
        QList<qsizetype> unnamed;
        QStringList readable;
        for (qsizetype i = 0; i < songs.size(); ++i) {
            const djsoftware::VDJFolderSong &song = songs.at(i);
            const djsoftware::VDJTrackInfo *info = databaseEntry(database, song.path);
            // Mirrors the choices in trackFromFilePath and must change with them. An entry with an
            // artist but no title counts as unnamed even when the database has a title, because
            // that branch takes the title from the tags.
            const bool named = song.artist.isEmpty() ? info && !info->title.isEmpty() : !song.title.isEmpty();
            if (!named) {
                // The two lists grow together: the tags for readable path k belong to the song at
                // unnamed.at(k).
                unnamed.append(i);
                readable.append(readableListPath(song.path, QFileInfo(path).absolutePath()));
            }
        }
        const QList<std::optional<AudioFileTags>> tags = readFileTagsOf(readable, progress);
        QList<RekordboxTrack> tracks;
        tracks.reserve(songs.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < songs.size(); ++i) {
            // The indexes in unnamed ascend, so one cursor is enough. With unnamed holding 1 and
            // 3, song 1 takes tags 0, song 3 takes tags 1, and the others get none.
            const bool read = next < unnamed.size() && unnamed.at(next) == i;
            tracks.append(trackFromFilePath(songs.at(i), database, read ? tags.at(next++) : std::nullopt));
        }
        return tracks;
    }
    QFile file;
    // A true result means the file could not be opened, and the caller then sees the same empty
    // list as for a playlist without tracks.
    if (platform::openRegularFile(file, path, platform::kListFileCap))
        return {};
    return readM3UTracks(decodePlaylistText(file.readAll()), database, QFileInfo(path).absolutePath(), progress);
}

QList<RekordboxTrack> virtualDJDatabaseTracks(const QStringList &pathsInFileOrder, const VDJDatabase &database,
                                              const TagReadProgress &progress)
{
    QList<ListLine> lines;
    lines.reserve(pathsInFileOrder.size());
    for (const QString &path : pathsInFileOrder)
        lines.append({path, QString()});
    return tracksOfListLines(lines, database, QString(), progress);
}

VirtualDJLibrary virtualDJLibraryTracks(const QString &root)
{
    const QList<djsoftware::VDJDatabaseEntry> entries = djsoftware::vdjfiles::loadDatabaseInOrder(root);
    VirtualDJLibrary read;
    // Counted before untitled songs are dropped, and a path filed twice counts twice: three
    // entries, one of them untitled, give 3 here and two tracks.
    read.entries = entries.size();
    read.tracks.reserve(entries.size());
    for (const djsoftware::VDJDatabaseEntry &entry : entries) {
        const djsoftware::VDJTrackInfo &info = entry.info;
        if (info.title.isEmpty())
            continue;
        RekordboxTrack track;
        track.title = info.title;
        track.artist = info.artist;
        applyDatabaseInfo(track, info);
        track.contentId = entry.filePath;
        track.folderPath = entry.filePath;
        read.tracks.append(std::move(track));
    }
    return read;
}

} // namespace jukora::librarysources
