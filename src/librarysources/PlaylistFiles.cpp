/*
 * Finds M3U playlists below a folder and turns the text of such a list into tracks.
 * `findPlaylistFiles` walks the folders and appends a node for each subfolder and list file, with
 * a line count for the lists. Separately, `readM3UTracks` parses a list's text into lines and
 * passes them to `tracksOfListLines`, which names each track from the database, the file's tags,
 * the list's info text or the file name, in that order. Both ways split text with `splitLines`, so
 * they agree on what ends a line.
 */
#include "PlaylistFiles.h"

#include "model/TextTrim.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace jukora::librarysources {

namespace {

// Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

const QString kM3UExtension = QStringLiteral(".m3u");
const QString kM3U8Extension = QStringLiteral(".m3u8");

// Folders already scanned, known by device and inode rather than by path, so a symbolic link
// leading back to a parent cannot cause an endless walk.
struct ScanState {
    QSet<QPair<dev_t, ino_t>> visited;
};

// Appends a folder before its contents, so a parent precedes its children in `out`. Children carry
// the folder's full path as `parentId`; entries at the top carry the id the caller gave.
void scanPlaylistFolder(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out,
                        ScanState &state, int depth)
{
    struct stat self {};
    if (::stat(QFile::encodeName(folder).constData(), &self) != 0)
        return;
    if (depth > kMaxScanDepth || state.visited.contains({self.st_dev, self.st_ino}))
        return;
    state.visited.insert({self.st_dev, self.st_ino});

    QDir dir(folder);
    if (!dir.exists())
        return;
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::stable_sort(names.begin(), names.end(), plainTextLess);
    for (const QString &name : std::as_const(names)) {
        const QString full = folder + u'/' + name;
        struct stat info {};
        // `stat` follows symbolic links, so a linked folder or list is treated like a real one and
        // a broken link is skipped.
        if (::stat(QFile::encodeName(full).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // Checked before the node is appended; otherwise a folder the recursion refuses would
            // still show up as an empty one.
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
        qsizetype cut = 0;
        // `cut` is the length of the extension with its dot: "Set.m3u8" loses 5 characters and
        // becomes "Set". The comparison is case-sensitive.
        if (name.endsWith(kM3U8Extension))
            cut = 5;
        else if (name.endsWith(kM3UExtension))
            cut = 4;
        else
            continue;
        // A list that cannot be opened, or is no regular file, is still listed, with the same
        // minimum of 1 that `countPlaylistLines` gives.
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
// number; one piece is the title. Untrimmed.
TrackNameParts splitInfoText(const QString &text)
{
    const QString rest = text.mid(trackNumberLength(text));
    // Only the first separator splits: "A - B - C" gives the artist "A" and the title "B - C".
    const qsizetype at = rest.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return {rest, QString()};
    return {rest.mid(at + 3), rest.left(at)};
}

} // namespace

// The result points into the database itself, so it is valid only while that lives and stays
// unchanged. Null means there is no entry for the path.
const djsoftware::VDJTrackInfo *databaseEntry(const VDJDatabase &database, const QString &path)
{
    if (database.isEmpty())
        return nullptr;
    const auto it = database.constFind(path);
    return it != database.constEnd() ? &it.value() : nullptr;
}

QString decodePlaylistText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString is what runs the decoder, so `hasError` can be asked only afterwards.
    // A lone byte E9, an "é" in Latin-1, is an error in UTF-8 and sends the whole text to the
    // fallback.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// CR LF counts as two breaks, so "a\r\nb" gives "a", an empty line and "b". Callers have to skip
// empty lines. The result has at least one element, even for empty text.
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

qint64 countPlaylistLines(const QString &text)
{
    qint64 count = 0;
    for (const QString &line : splitLines(text)) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            ++count;
    }
    return std::max<qint64>(count, 1);
}

void findPlaylistFiles(const QString &folder, const std::optional<QString> &parentId, QList<RekordboxPlaylist> &out)
{
    ScanState state;
    scanPlaylistFolder(folder, parentId, out, state, 0);
}

QString readableListPath(const QString &path, const QString &listFolder)
{
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    if (path.startsWith(u'/'))
        return path;
    return listFolder.isEmpty() ? QString() : listFolder + u'/' + path;
}

QList<RekordboxTrack> tracksOfListLines(const QList<ListLine> &lines, const VDJDatabase &database,
                                        const QString &listFolder, const TagReadProgress &progress)
{
    // Collects the lines the database cannot name, so that their tags are read in one batch.
    // `unnamed` and `readable` grow together and stay parallel.
    QList<qsizetype> unnamed;
    QStringList readable;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const djsoftware::VDJTrackInfo *info = databaseEntry(database, lines.at(i).path);
        if (!info || info->title.isEmpty()) {
            unnamed.append(i);
            readable.append(readableListPath(lines.at(i).path, listFolder));
        }
    }
    const QList<std::optional<AudioFileTags>> tags = readFileTagsOf(readable, progress);
    QList<RekordboxTrack> tracks;
    tracks.reserve(lines.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ListLine &line = lines.at(i);
        RekordboxTrack track;
        track.contentId = line.path;
        track.folderPath = line.path;
        const djsoftware::VDJTrackInfo *info = databaseEntry(database, line.path);
        const std::optional<AudioFileTags> *fileTags =
            next < unnamed.size() && unnamed.at(next) == i ? &tags.at(next++) : nullptr;
        TrackNameParts names;
        if (info && !info->title.isEmpty())
            names = {info->title, info->artist};
        else if (fileTags && namesTrack(*fileTags))
            names = {(*fileTags)->title, (*fileTags)->artist};
        else if (!line.info.isEmpty())
            names = splitInfoText(line.info);
        else
            names = parseTrackFileName(line.path);
        track.title = trimmedOfSpacesAndTabs(names.title);
        track.artist = trimmedOfSpacesAndTabs(names.artist);
        // An entry without a title still supplies genre, duration, bpm and key, although the name
        // came from elsewhere.
        if (info)
            applyDatabaseInfo(track, *info);
        // The pointer is null when no tags were asked for; the optional behind it is empty when
        // none were found.
        if (fileTags && *fileTags)
            applyFileTags(track, **fileTags, false);
        tracks.append(std::move(track));
    }
    return tracks;
}

QList<RekordboxTrack> readM3UTracks(const QString &text, const VDJDatabase &database, const QString &listFolder,
                                    const TagReadProgress &progress)
{
    QList<ListLine> lines;
    QString pending;
    for (const QString &rawLine : splitLines(text)) {
        const QString line = trimmedOfSpacesAndTabs(rawLine);
        if (line.isEmpty() || line == QLatin1String("#EXTM3U"))
            continue;
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // 8 is the length of "#EXTINF:".
            QString rest = line.mid(8);
            qsizetype lead = 0;
            while (lead < rest.size() && rest.at(lead) == u',')
                ++lead;
            rest = rest.mid(lead);
            // Only the first comma separates: "215,One, Two" leaves "One, Two" as the info text.
            const qsizetype comma = rest.indexOf(u',');
            pending = comma >= 0 ? rest.mid(comma + 1) : QString();
            continue;
        }
        // Other directives leave `pending` alone, so they may stand between an #EXTINF line and
        // its path.
        if (line.startsWith(u'#'))
            continue;
        lines.append({line, pending});
        // An info text belongs to one path only; without this the next path lacking its own
        // #EXTINF would inherit it.
        pending.clear();
    }
    return tracksOfListLines(lines, database, listFolder, progress);
}

// Genre, duration and bpm are overwritten even by empty values, while an empty key leaves the
// track's key as it was. Title and artist are left to the caller.
void applyDatabaseInfo(RekordboxTrack &track, const djsoftware::VDJTrackInfo &info)
{
    track.genre = info.genre;
    track.duration = info.duration;
    track.bpm = info.bpm;
    if (!info.key.isEmpty())
        track.key = info.key;
}

} // namespace jukora::librarysources
