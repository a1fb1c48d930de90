/*
 * Finds the playlists that DJ programs keep on disk and loads their tracks. The listing functions
 * return flat lists of nodes linked by parentId, where a playlist's id is its path; the loaders
 * turn such a path into tracks, mergeTracks() joins several lists without repeats, and
 * makeTrackInput() prepares a track for the import. Names come from the list, the program's
 * database, the audio file's tags or the file name, in an order each loader sets. Tags are read in
 * one batch per list, and the results are matched to the paths by position.
 */
#include "LibraryReaders.h"

#include "djsoftware/DJFiles.h"
#include "djsoftware/CrateScan.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace jukora::library {

using librarysources::AudioFileTags;
using librarysources::namesTrack;

namespace {

// Covers Unicode spaces such as the no-break space as well as the tab, but not line breaks, which
// splitLines() handles.
bool isBlankChar(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Line feed through carriage return, next line, and the Unicode line and paragraph separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The sort is stable, so names that differ only in their Unicode normalization keep the order they
// came in.
QStringList sortedPlainText(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), plainTextLess);
    return names;
}

// The code point at i, advancing i past it.
char32_t codePointAt(const QString &s, qsizetype &i)
{
    // Advances i by two units for a surrogate pair and by one otherwise; an unpaired surrogate is
    // returned as its own value.
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

const QString kM3UExtension = QStringLiteral(".m3u");
const QString kM3U8Extension = QStringLiteral(".m3u8");

// Folders are known by device and inode, not by path, so one reached again through a symbolic link
// is recognised.
struct ScanState {
    QSet<QPair<dev_t, ino_t>> visited;
};

// Walks depth first and appends a folder's node before its contents, so a parent comes ahead of
// its children in `out`. The starting folder gets no node of its own; its direct entries carry the
// parentId passed in.
void scanPlaylistFolder(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out,
                        ScanState &state, int depth)
{
    // stat() follows symbolic links, so a link yields the identity of the folder it points to.
    struct stat self {};
    if (::stat(QFile::encodeName(folder).constData(), &self) != 0)
        return;
    if (depth > kMaxScanDepth || state.visited.contains({self.st_dev, self.st_ino}))
        return;
    // Marked before the descent, so a link back to this folder from deeper down ends there instead
    // of looping. The mark also stays for siblings: a folder reachable in two ways is listed once.
    state.visited.insert({self.st_dev, self.st_ino});

    QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList names = sortedPlainText(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    for (const QString &name : names) {
        const QString full = folder + u'/' + name;
        struct stat info {};
        // Also skips links whose target is gone.
        if (::stat(QFile::encodeName(full).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // The same tests as at the top of the function, made early so that no folder node is
            // added for a folder the recursion would refuse to enter.
            if (depth + 1 > kMaxScanDepth || state.visited.contains({info.st_dev, info.st_ino}))
                continue;
            RekordboxPlaylist node;
            node.id = full;
            node.name = name;
            node.path = full;
            node.parentId = parentId;
            node.isFolder = true;
            out.append(node);
            scanPlaylistFolder(full, full, out, state, depth + 1);
            continue;
        }
        // The length of the extension to cut from the shown name: "Set.m3u8" loses 5 characters
        // and "Set.m3u" 4. The match is case-sensitive, and other files are passed over.
        qsizetype cut = 0;
        if (name.endsWith(kM3U8Extension))
            cut = 5;
        else if (name.endsWith(kM3UExtension))
            cut = 4;
        else
            continue;
        // Stays 1 when the file is not regular or cannot be opened, the same minimum that
        // countPlaylistLines() returns. The type is tested first, so a FIFO with a playlist name
        // is never opened.
        qint64 count = 1;
        QFile file;
        if (S_ISREG(info.st_mode) && !platform::openRegularFile(file, full, platform::kListFileCap))
            count = countPlaylistLines(decodePlaylistText(file.readAll()));
        RekordboxPlaylist node;
        node.id = full;
        node.name = name.left(name.size() - cut);
        node.trackCount = count;
        node.path = full;
        node.parentId = parentId;
        out.append(node);
    }
}

// Title and artist of an info text "Artist - Title" after a leading track
// number; one piece is the title.
TitleArtist splitArtistTitle(const QString &text)
{
    const QString rest = text.mid(librarysources::trackNumberLength(text));
    // The first separator decides: "A - B - C" gives the artist "A" and the title "B - C".
    const qsizetype at = rest.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return {rest, QString()};
    return {rest.mid(at + 3), rest.left(at)};
}

// The path as listed becomes the contentId, which mergeKey() uses, so the same path in two
// playlists counts as one track.
RekordboxTrack emptyLoadedTrack(const QString &path)
{
    RekordboxTrack track;
    track.contentId = path;
    track.folderPath = path;
    return track;
}

// Genre, duration and tempo are taken over even when empty, the key only when it has text. Title
// and artist are left to the caller, which weighs other sources too.
void applyDatabaseInfo(RekordboxTrack &track, const djsoftware::VDJTrackInfo &info)
{
    track.genre = info.genre;
    track.duration = info.duration;
    track.bpm = info.bpm;
    if (!info.key.isEmpty())
        track.key = info.key;
}

// The result points into the database, so it holds only while the database is alive and unchanged.
const djsoftware::VDJTrackInfo *databaseEntry(const VDJDatabase &database, const QString &path)
{
    if (database.isEmpty())
        return nullptr;
    const auto it = database.constFind(path);
    return it != database.constEnd() ? &it.value() : nullptr;
}

// Where a list's track path can be read: a "file:" address as its local
// path, a relative path in the list's folder (nowhere without one).
QString readableListPath(const QString &path, const QString &listFolder)
{
    // Only the tag reader needs this form; database lookups and the track's ids keep the path as
    // listed.
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    if (path.startsWith(u'/'))
        return path;
    return listFolder.isEmpty() ? QString() : listFolder + u'/' + path;
}

// One track line of an M3U text with the "#EXTINF" text before it.
struct M3UEntry {
    // The path as the list writes it, because that text is also the key into the database.
    QString path;
    QString info;
};

// The tracks of list lines: the database first, then the files' tags (read
// only for lines the database does not name), the info text, the file name.
QList<RekordboxTrack> tracksOfListLines(const QList<M3UEntry> &entries, const VDJDatabase &database,
                                       const QString &listFolder, const TagReadProgress &progress)
{
    // `unnamed`, `readable` and later `tags` run in parallel: tags.at(k) belongs to the entry
    // unnamed.at(k). With entries 1 and 3 unnamed, tags.at(0) goes to entry 1 and tags.at(1) to
    // entry 3.
    QList<qsizetype> unnamed;
    QStringList readable;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const djsoftware::VDJTrackInfo *info = databaseEntry(database, entries.at(i).path);
        // A database entry without a title still needs the tags for its name, though its other
        // values are used below.
        if (!info || info->title.isEmpty()) {
            unnamed.append(i);
            // A path that resolves to nothing is still added, as an empty string, to keep the
            // positions aligned.
            readable.append(readableListPath(entries.at(i).path, listFolder));
        }
    }
    const QList<std::optional<AudioFileTags>> tags = librarysources::readFileTagsOf(readable, progress);
    QList<RekordboxTrack> tracks;
    tracks.reserve(entries.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const M3UEntry &entry = entries.at(i);
        RekordboxTrack track = emptyLoadedTrack(entry.path);
        const djsoftware::VDJTrackInfo *info = databaseEntry(database, entry.path);
        // Null when no tags were requested for this entry, otherwise a pointer to a result that
        // may itself be empty. `unnamed` is ascending, so one cursor that moves only on a match is
        // enough.
        const std::optional<AudioFileTags> *fileTags =
            next < unnamed.size() && unnamed.at(next) == i ? &tags.at(next++) : nullptr;
        TitleArtist names;
        if (info && !info->title.isEmpty())
            names = {info->title, info->artist};
        else if (fileTags && namesTrack(*fileTags))
            names = {(*fileTags)->title, (*fileTags)->artist};
        else if (!entry.info.isEmpty())
            names = splitArtistTitle(entry.info);
        else
            names = trackInfoFromFileName(lastPathComponent(entry.path));
        track.title = trimBlanks(names.title);
        track.artist = trimBlanks(names.artist);
        // Applies to an entry without a title as well, so its genre, length, tempo and key are
        // kept even when the name came from elsewhere.
        if (info)
            applyDatabaseInfo(track, *info);
        if (fileTags && *fileTags)
            librarysources::applyFileTags(track, **fileTags, false);
        tracks.append(std::move(track));
    }
    return tracks;
}

// Matched against the lower-cased end of a name, and at most one is cut off.
const QStringList kTagFallbackExtensions = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"),
                                            QStringLiteral(".aiff"), QStringLiteral(".aif"), QStringLiteral(".m4a"),
                                            QStringLiteral(".ogg"), QStringLiteral(".opus")};
// Removed wherever they occur in a name, with case respected. ".aiff" has to stand before ".aif",
// or "Song.aiff" would be left as "Songf".
const QStringList kFileNameExtensions = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"),
                                         QStringLiteral(".aiff"), QStringLiteral(".aif")};

} // namespace

// A strict order by code point after composing both names, independent of the locale: "B" sorts
// before "a". Comparing UTF-16 units instead would put characters above U+FFFF ahead of those from
// U+E000 to U+FFFF, since surrogates have lower values.
bool plainTextLess(const QString &a, const QString &b)
{
    const QString na = a.normalized(QString::NormalizationForm_C);
    const QString nb = b.normalized(QString::NormalizationForm_C);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na.size() && j < nb.size()) {
        const char32_t ca = codePointAt(na, i);
        const char32_t cb = codePointAt(nb, j);
        if (ca != cb)
            return ca < cb;
    }
    // All shared characters are equal here, so the shorter name comes first ("Set" before "Set
    // 2"). Equal names return false, as std::stable_sort requires.
    return i == na.size() && j < nb.size();
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text.at(begin)))
        ++begin;
    while (end > begin && isBlankChar(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Text that is not valid UTF-8 is read again as Latin-1, which cannot fail because each byte maps
// to one character.
QString decodePlaylistText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Each break character ends a line, so "a\r\nb" gives "a", "" and "b"; callers have to skip empty
// lines. The result has at least one element, even for an empty text.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes go first, so "/Music/Set/" gives "Set". A lone "/" is kept by the size test
    // and gives an empty name.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

TitleArtist trackInfoFromFileName(const QString &fileName)
{
    QString name = fileName;
    for (const QString &extension : kFileNameExtensions)
        name.remove(extension);
    // This also turns "_-_" into the " - " that splitArtistTitle() looks for: "Act_-_Song.mp3"
    // gives the artist "Act" and the title "Song".
    name.replace(u'_', u' ');
    return splitArtistTitle(name);
}

// Works on the last path component. Without a leading number, "Some_Act_-_My_Song.MP3" loses its
// extension, is split at "_-_" and gives the artist "Some Act" and the title "My Song". A name
// without a separator becomes the title, with an empty artist.
TitleArtist tagFallbackFromListedPath(const QString &listedPath)
{
    QString name = lastPathComponent(listedPath);
    const QString lower = name.toLower();
    for (const QString &extension : kTagFallbackExtensions) {
        if (lower.endsWith(extension)) {
            name.chop(extension.size());
            break;
        }
    }
    // Underscores read as spaces, one character for one, show the number.
    name.remove(0, librarysources::trackNumberLength(QString(name).replace(u'_', u' ')));
    QString spaced = name;
    spaced.replace(QStringLiteral("_-_"), QStringLiteral(" - "));
    const qsizetype at = spaced.indexOf(QStringLiteral(" - "));
    // Takes its text by value, since replace() changes it in place.
    auto clean = [](QString text) { return trimBlanks(text.replace(u'_', u' ')); };
    if (at < 0)
        return {clean(name), QString()};
    return {clean(spaced.mid(at + 3)), clean(spaced.left(at))};
}

// `path` is the file to read, while `listedPath` supplies the name when the tags do not give one.
TitleArtist readAudioFileTags(const QString &path, const QString &listedPath)
{
    const std::optional<AudioFileTags> tags = librarysources::readFileTags(path);
    if (namesTrack(tags))
        return {tags->title, tags->artist};
    return tagFallbackFromListedPath(listedPath);
}

// Builds a tree out of flat file names, in which "%%" separates the levels. "House%%Deep.crate"
// gives a folder "House" with the id "serato_folder_House" and below it the crate "Deep". These
// folders do not exist on disk, so their nodes carry no path.
QList<RekordboxPlaylist> listSeratoCrates(const QString &crateFolder)
{
    QList<RekordboxPlaylist> out;
    QDir dir(crateFolder);
    if (!dir.exists() || !dir.isReadable())
        return out;
    QStringList crates;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QLatin1String(".crate")))
            crates.append(name);
    }
    crates = sortedPlainText(crates);
    // Holds the joined prefixes that already have a folder node, so crates sharing a parent do not
    // add it twice.
    QSet<QString> emitted;
    const QString folderPrefix = QStringLiteral("serato_folder_");
    for (const QString &fileName : std::as_const(crates)) {
        // 6 is the length of ".crate".
        const QStringList parts = fileName.left(fileName.size() - 6).split(QStringLiteral("%%"));
        const QString path = crateFolder + u'/' + fileName;
        const QFileInfo info(path);
        RekordboxPlaylist crate;
        crate.id = path;
        crate.name = parts.last();
        // An estimate from the file size, made without opening the crate: 5000 bytes show as 25
        // tracks, and anything under 200 bytes as 0.
        crate.trackCount = info.exists() ? std::max<qint64>(0, info.size() / 200) : 0;
        crate.path = path;
        std::optional<QString> parent;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            // The whole prefix is the key, not just the level's name, so folders "Deep" under two
            // different parents stay apart.
            const QString key = parts.mid(0, i + 1).join(QStringLiteral("%%"));
            if (!emitted.contains(key)) {
                emitted.insert(key);
                RekordboxPlaylist folder;
                folder.id = folderPrefix + key;
                folder.name = parts.at(i);
                folder.parentId = parent;
                folder.isFolder = true;
                out.append(folder);
            }
            parent = folderPrefix + key;
        }
        // Still unset for a name without "%%", which leaves the crate at the top level.
        crate.parentId = parent;
        out.append(crate);
    }
    return out;
}

// Adds to `out` without clearing it. The visited set is new for each call, so two calls do not
// hide each other's folders.
void findPlaylistFiles(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out)
{
    ScanState state;
    scanPlaylistFolder(folder, parentId, out, state, 0);
}

qint64 countPlaylistLines(const QString &text)
{
    qint64 count = 0;
    for (const QString &line : splitLines(text)) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            ++count;
    }
    // A list with no track lines still reports 1.
    return std::max<qint64>(count, 1);
}

VirtualDJFolders virtualDJFolders(const QString &root)
{
    VirtualDJFolders folders;
    // A folder that does not exist stays unset, and listVirtualDJPlaylists() then leaves it out.
    auto existing = [&](const char *name) -> std::optional<QString> {
        const QString path = djsoftware::childPath(root, QString::fromLatin1(name));
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
    folders.myLists = existing("MyLists");
    folders.playlists = existing("Playlists");
    folders.history = existing("History");
    return folders;
}

// Order of the result: the non-empty ".vdjfolder" lists, then the playlist files, both at the top
// level, and last a "History" folder with its own files below it.
QList<RekordboxPlaylist> listVirtualDJPlaylists(const VirtualDJFolders &folders)
{
    QList<RekordboxPlaylist> out;
    if (folders.myLists) {
        const QStringList names = sortedPlainText(QDir(*folders.myLists).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        for (const QString &name : names) {
            if (!name.endsWith(QLatin1String(".vdjfolder")))
                continue;
            const QString path = *folders.myLists + u'/' + name;
            if (!QFileInfo(path).isFile())
                continue;
            // The whole list is parsed to get an exact count, and lists without songs are dropped.
            const qsizetype songs = djsoftware::vdjfiles::readFolder(path).size();
            if (songs == 0)
                continue;
            RekordboxPlaylist node;
            node.id = path;
            // 10 is the length of ".vdjfolder".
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
        // The same path is passed as parentId to the scan below, which hangs the history files
        // under this node.
        node.id = *folders.history;
        node.name = QStringLiteral("History");
        node.path = *folders.history;
        node.isFolder = true;
        out.append(node);
        findPlaylistFiles(*folders.history, *folders.history, out);
    }
    return out;
}

QList<RekordboxTrack> tracksFromCratePaths(const QStringList &rawPaths, const TagReadProgress &progress)
{
    // Each distinct path is resolved and its tags read once.
    QStringList distinct;
    // Maps a raw path to its position in `distinct`, which is also its position in `usable` and
    // `tags`. For the paths a, b, a the third track takes position 0 again, so the result still
    // has one track per listed path.
    QHash<QString, qsizetype> indexOf;
    for (const QString &raw : rawPaths) {
        if (!indexOf.contains(raw)) {
            indexOf.insert(raw, distinct.size());
            distinct.append(raw);
        }
    }
    QStringList usable;
    usable.reserve(distinct.size());
    for (const QString &raw : std::as_const(distinct))
        usable.append(resolveTrackPath(raw));
    const QList<std::optional<AudioFileTags>> tags = librarysources::readFileTagsOf(usable, progress);
    QList<RekordboxTrack> tracks;
    tracks.reserve(rawPaths.size());
    for (const QString &raw : rawPaths) {
        const qsizetype at = indexOf.value(raw);
        RekordboxTrack track;
        if (namesTrack(tags.at(at))) {
            // The track has no title or artist yet, so here they have to come from the tags. In
            // the other branch they are set from the path first, and false is passed.
            librarysources::applyFileTags(track, *tags.at(at), true);
        } else {
            const TitleArtist names = tagFallbackFromListedPath(raw);
            track.title = names.title;
            track.artist = names.artist;
            if (tags.at(at))
                librarysources::applyFileTags(track, *tags.at(at), false);
        }
        // The id keeps the path as the crate writes it, while folderPath gets the resolved one.
        track.contentId = raw;
        track.folderPath = usable.at(at);
        tracks.append(std::move(track));
    }
    return tracks;
}

QList<RekordboxTrack> readSeratoCrate(const QString &cratePath, const TagReadProgress &progress)
{
    // Only a regular file is read: a crate path naming a FIFO must not block.
    if (!QFileInfo(cratePath).isFile())
        return {};
    return tracksFromCratePaths(djsoftware::readCratePaths(cratePath).value_or(QStringList()), progress);
}

// Joins the crates into one list of paths, each taken once in the order of first appearance, so
// the tags are read in a single batch. Crates that are not regular files, or yield no paths, add
// nothing.
QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths, const TagReadProgress &progress)
{
    QStringList raw;
    QSet<QString> seen;
    for (const QString &crate : cratePaths) {
        if (!QFileInfo(crate).isFile())
            continue;
        for (const QString &path : djsoftware::readCratePaths(crate).value_or(QStringList())) {
            // Comparing the size before and after the insert tells whether the path was new, with
            // a single lookup.
            const qsizetype before = seen.size();
            seen.insert(path);
            if (seen.size() != before)
                raw.append(path);
        }
    }
    return tracksFromCratePaths(raw, progress);
}

QList<RekordboxTrack> readM3UTracks(const QString &text, const VDJDatabase &database, const QString &listFolder,
                                    const TagReadProgress &progress)
{
    QList<M3UEntry> entries;
    // The text of the last "#EXTINF" line, waiting for the next path line. Other "#" lines in
    // between leave it in place.
    QString pending;
    for (const QString &rawLine : splitLines(text)) {
        const QString line = trimBlanks(rawLine);
        if (line.isEmpty() || line == QLatin1String("#EXTM3U"))
            continue;
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            QString rest = line.mid(8);
            qsizetype lead = 0;
            while (lead < rest.size() && rest.at(lead) == u',')
                ++lead;
            rest = rest.mid(lead);
            // Only the first comma ends the length: "#EXTINF:215,Act - One, Two" leaves "Act -
            // One, Two". Without a comma there is no info text.
            const qsizetype comma = rest.indexOf(u',');
            pending = comma >= 0 ? rest.mid(comma + 1) : QString();
            continue;
        }
        if (line.startsWith(u'#'))
            continue;
        entries.append({line, pending});
        // Cleared so that a path without its own "#EXTINF" line does not inherit the previous
        // track's name.
        pending.clear();
    }
    return tracksOfListLines(entries, database, listFolder, progress);
}

// Builds one song of a ".vdjfolder" list. The list's own names are used only when it gives an
// artist; after that come the database, the tags and the file name. `tags` is empty when none were
// read, which loadSelectedPlaylistTracks() decides.
RekordboxTrack trackFromFilePath(const djsoftware::VDJFolderSong &song, const VDJDatabase &database,
                                 const std::optional<AudioFileTags> &tags)
{
    RekordboxTrack track = emptyLoadedTrack(song.path);
    const djsoftware::VDJTrackInfo *info = databaseEntry(database, song.path);
    TitleArtist names;
    if (!song.artist.isEmpty()) {
        QString title = song.title;
        // The list gave an artist but no title, so just the title is filled in from the tags or
        // the file name.
        if (title.isEmpty())
            title = namesTrack(tags) ? tags->title : lastPathComponent(song.path);
        names = {title, song.artist};
    } else if (info && !info->title.isEmpty()) {
        names = {info->title, info->artist};
    } else if (namesTrack(tags)) {
        names = {tags->title, tags->artist};
    } else {
        names = trackInfoFromFileName(lastPathComponent(song.path));
    }
    track.title = trimBlanks(names.title);
    track.artist = trimBlanks(names.artist);
    if (info) {
        // With a database entry its duration stands, even when the list has one too.
        applyDatabaseInfo(track, *info);
    } else if (std::isfinite(song.duration) && song.duration > double(std::numeric_limits<qint64>::min())
               && song.duration < double(std::numeric_limits<qint64>::max())) {
        // Converting NaN or an out-of-range double to an integer is undefined, hence the tests
        // above. As a double, the largest qint64 rounds up to 2^63, which no longer fits, so the
        // comparison has to be strict.
        track.duration = qint64(std::trunc(song.duration));
    }
    // Tempo and key from the list replace those from the database, so this must come after
    // applyDatabaseInfo().
    if (song.bpm)
        track.bpm = song.bpm;
    if (!song.key.isEmpty())
        track.key = song.key;
    if (tags)
        librarysources::applyFileTags(track, *tags, false);
    return track;
}

// The extension picks the reader: ".vdjfolder" lists are parsed as such, and any other path is
// read as M3U text.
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
            // Has to agree with the order in trackFromFilePath(). A song with an artist but no
            // title gets its tags read even if the database knows it, because that function then
            // takes the title from the tags.
            const bool named = song.artist.isEmpty() ? info && !info->title.isEmpty() : !song.title.isEmpty();
            if (!named) {
                unnamed.append(i);
                readable.append(readableListPath(song.path, QFileInfo(path).absolutePath()));
            }
        }
        const QList<std::optional<AudioFileTags>> tags = librarysources::readFileTagsOf(readable, progress);
        QList<RekordboxTrack> tracks;
        tracks.reserve(songs.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < songs.size(); ++i) {
            // `unnamed` is ascending, so `next` moves on only when the song at i had its tags
            // requested.
            const bool read = next < unnamed.size() && unnamed.at(next) == i;
            tracks.append(trackFromFilePath(songs.at(i), database, read ? tags.at(next++) : std::nullopt));
        }
        return tracks;
    }
    QFile file;
    // A true result means the file was not opened; the playlist then loads as empty.
    if (platform::openRegularFile(file, path, platform::kListFileCap))
        return {};
    return readM3UTracks(decodePlaylistText(file.readAll()), database, QFileInfo(path).absolutePath(), progress);
}

// There is neither a list folder nor an info text here, so relative paths get no tags and fall
// back to the file name unless the database has a title.
QList<RekordboxTrack> virtualDJDatabaseTracks(const QStringList &pathsInFileOrder, const VDJDatabase &database,
                                              const TagReadProgress &progress)
{
    QList<M3UEntry> entries;
    entries.reserve(pathsInFileOrder.size());
    for (const QString &path : pathsInFileOrder)
        entries.append({path, QString()});
    return tracksOfListLines(entries, database, QString(), progress);
}

// Empty texts and durations under one second become absent values, so the input does not carry
// them as if they were known. Tempo and key are passed on as they are.
TrackInput makeTrackInput(const RekordboxTrack &track, const QString &source)
{
    auto nonEmpty = [](const std::optional<QString> &value) {
        return value && !value->isEmpty() ? value : std::nullopt;
    };
    TrackInput input;
    input.title = track.title;
    input.artist = track.artist;
    if (!track.genre.isEmpty())
        input.genre = track.genre;
    input.bpm = track.bpm;
    input.key = track.key;
    if (track.duration >= 1)
        input.duration = track.duration;
    input.source = source;
    input.sourceId = track.contentId;
    input.folderPath = track.folderPath;
    input.streamingService = nonEmpty(track.streamingService);
    input.streamingServiceId = nonEmpty(track.streamingServiceId);
    input.isrc = nonEmpty(track.isrc);
    return input;
}

// Tracks without a contentId are compared by names: title "Song" and artist "Act" give "Song_Act".
// The loaders above set a contentId on each track.
QString mergeKey(const RekordboxTrack &track)
{
    if (track.contentId)
        return *track.contentId;
    return track.title + u'_' + track.artist;
}

// `seen` holds the keys of the tracks in `into`, so the two must be passed together from call to
// call. The first track with a key wins, and later ones are dropped.
void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks)
{
    // One hash lookup per track; a new track is moved, never copied.
    if (into.isEmpty() && seen.isEmpty()) {
        // The first list is taken over whole, only its own repeats dropped.
        seen.reserve(tracks.size());
        // Where the next kept track goes. For the keys a, b, a, c the second a is skipped, c moves
        // to position 2 and the list is cut to 3.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const qsizetype before = seen.size();
            seen.insert(mergeKey(tracks.at(i)));
            if (seen.size() == before)
                continue;
            // Until the first repeat both positions are equal, and the track would be moved onto
            // itself.
            if (kept != i)
                tracks[kept] = std::move(tracks[i]);
            ++kept;
        }
        tracks.resize(kept);
        into = std::move(tracks);
        return;
    }
    const qsizetype needed = into.size() + tracks.size();
    if (into.capacity() < needed)
        into.reserve(std::max(needed, 2 * into.capacity())); // grows geometrically over many lists
    for (RekordboxTrack &track : tracks) {
        const qsizetype before = seen.size();
        // The key is taken before the track is moved away, since mergeKey() reads its fields.
        seen.insert(mergeKey(track));
        if (seen.size() != before)
            into.append(std::move(track));
    }
}

} // namespace jukora::library
