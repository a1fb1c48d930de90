#include "LibraryReaders.h"

#include "djsoftware/DJFiles.h"
#include "djsoftware/CrateScan.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace jukora::library {

namespace {

// The workers that read audio file tags, and nothing else. A crate is read on
// the global pool and waits there for its tags: were the tags read on the
// global pool too, every one of its threads could end up waiting for work
// that no free thread is left to run (one core, or overlapping loads).
// Nothing run here waits for other pool work, so its callers always finish.
Q_GLOBAL_STATIC(QThreadPool, tagReadPool)

bool isBlankChar(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList sortedPlainText(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), plainTextLess);
    return names;
}

// The code point at i, advancing i past it.
char32_t codePointAt(const QString &s, qsizetype &i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

const QString kM3UExtension = QStringLiteral(".m3u");
const QString kM3U8Extension = QStringLiteral(".m3u8");

struct ScanState {
    QSet<QPair<dev_t, ino_t>> visited;
};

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
    const QStringList names = sortedPlainText(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    for (const QString &name : names) {
        const QString full = folder + u'/' + name;
        struct stat info {};
        if (::stat(QFile::encodeName(full).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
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
        if (name.endsWith(kM3U8Extension))
            cut = 5;
        else if (name.endsWith(kM3UExtension))
            cut = 4;
        else
            continue;
        qint64 count = 1;
        QFile file(full);
        if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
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

// Title and artist of an info text "Artist - Title"; one piece is the title.
TitleArtist splitArtistTitle(const QString &text)
{
    const qsizetype at = text.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return {text, QString()};
    return {text.mid(at + 3), text.left(at)};
}

RekordboxTrack emptyLoadedTrack(const QString &path)
{
    RekordboxTrack track;
    track.contentId = path;
    track.folderPath = path;
    return track;
}

void applyDatabaseInfo(RekordboxTrack &track, const djsoftware::VDJTrackInfo &info)
{
    track.genre = info.genre;
    track.duration = info.duration;
    track.bpm = info.bpm;
    if (!info.key.isEmpty())
        track.key = info.key;
}

RekordboxTrack trackFromM3ULine(const QString &path, const QString &pendingInfo, const VDJDatabase &database)
{
    RekordboxTrack track = emptyLoadedTrack(path);
    const djsoftware::VDJTrackInfo *info = nullptr;
    if (!database.isEmpty()) {
        const auto it = database.constFind(path);
        if (it != database.constEnd())
            info = &it.value();
    }
    TitleArtist names;
    if (info && !info->title.isEmpty())
        names = {info->title, info->artist};
    else if (!pendingInfo.isEmpty())
        names = splitArtistTitle(pendingInfo);
    else
        names = trackInfoFromFileName(lastPathComponent(path));
    track.title = trimBlanks(names.title);
    track.artist = trimBlanks(names.artist);
    if (info)
        applyDatabaseInfo(track, *info);
    return track;
}

const QStringList kTagFallbackExtensions = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"),
                                            QStringLiteral(".aiff"), QStringLiteral(".aif"), QStringLiteral(".m4a"),
                                            QStringLiteral(".ogg"), QStringLiteral(".opus")};
const QStringList kFileNameExtensions = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"),
                                         QStringLiteral(".aiff"), QStringLiteral(".aif")};

} // namespace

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

QString decodePlaylistText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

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
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

TitleArtist trackInfoFromFileName(const QString &fileName)
{
    QString name = fileName;
    for (const QString &extension : kFileNameExtensions)
        name.remove(extension);
    name.replace(u'_', u' ');
    return splitArtistTitle(name);
}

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
    QString spaced = name;
    spaced.replace(QStringLiteral("_-_"), QStringLiteral(" - "));
    const qsizetype at = spaced.indexOf(QStringLiteral(" - "));
    auto clean = [](QString text) { return trimBlanks(text.replace(u'_', u' ')); };
    if (at < 0)
        return {clean(name), QString()};
    return {clean(spaced.mid(at + 3)), clean(spaced.left(at))};
}

TitleArtist readAudioFileTags(const QString &path, const QString &listedPath)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        const TagLib::FileRef ref(encoded.constData(), false);
        if (!ref.isNull() && ref.tag()) {
            const QString title = QString::fromStdWString(ref.tag()->title().toWString());
            if (!title.isEmpty())
                return {title, QString::fromStdWString(ref.tag()->artist().toWString())};
        }
    }
    return tagFallbackFromListedPath(listedPath);
}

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
    QSet<QString> emitted;
    const QString folderPrefix = QStringLiteral("serato_folder_");
    for (const QString &fileName : std::as_const(crates)) {
        const QStringList parts = fileName.left(fileName.size() - 6).split(QStringLiteral("%%"));
        const QString path = crateFolder + u'/' + fileName;
        const QFileInfo info(path);
        RekordboxPlaylist crate;
        crate.id = path;
        crate.name = parts.last();
        crate.trackCount = info.exists() ? std::max<qint64>(0, info.size() / 200) : 0;
        crate.path = path;
        std::optional<QString> parent;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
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
        crate.parentId = parent;
        out.append(crate);
    }
    return out;
}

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
    return std::max<qint64>(count, 1);
}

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
        const QStringList names = sortedPlainText(QDir(*folders.myLists).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        for (const QString &name : names) {
            if (!name.endsWith(QLatin1String(".vdjfolder")))
                continue;
            const QString path = *folders.myLists + u'/' + name;
            if (!QFileInfo(path).isFile())
                continue;
            const qsizetype songs = djsoftware::vdjfiles::readFolder(path).size();
            if (songs == 0)
                continue;
            RekordboxPlaylist node;
            node.id = path;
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
        findPlaylistFiles(*folders.history, *folders.history, out);
    }
    return out;
}

QList<RekordboxTrack> tracksFromCratePaths(const QStringList &rawPaths)
{
    // Each distinct path is resolved and its tags read once, on the tag workers.
    QStringList distinct;
    QHash<QString, qsizetype> indexOf;
    for (const QString &raw : rawPaths) {
        if (!indexOf.contains(raw)) {
            indexOf.insert(raw, distinct.size());
            distinct.append(raw);
        }
    }
    struct Read {
        QString folderPath;
        TitleArtist names;
    };
    const QList<Read> reads = QtConcurrent::blockingMapped<QList<Read>>(tagReadPool(), distinct, [](const QString &raw) {
        const QString usable = resolveTrackPath(raw);
        return Read {usable, readAudioFileTags(usable, raw)};
    });
    QList<RekordboxTrack> tracks;
    tracks.reserve(rawPaths.size());
    for (const QString &raw : rawPaths) {
        const Read &read = reads.at(indexOf.value(raw));
        RekordboxTrack track;
        track.title = read.names.title;
        track.artist = read.names.artist;
        track.contentId = raw;
        track.folderPath = read.folderPath;
        tracks.append(std::move(track));
    }
    return tracks;
}

QList<RekordboxTrack> readSeratoCrate(const QString &cratePath)
{
    // Only a regular file is read: a crate path naming a FIFO must not block.
    if (!QFileInfo(cratePath).isFile())
        return {};
    return tracksFromCratePaths(djsoftware::readCratePaths(cratePath).value_or(QStringList()));
}

QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths)
{
    QStringList raw;
    QSet<QString> seen;
    for (const QString &crate : cratePaths) {
        if (!QFileInfo(crate).isFile())
            continue;
        for (const QString &path : djsoftware::readCratePaths(crate).value_or(QStringList())) {
            const qsizetype before = seen.size();
            seen.insert(path);
            if (seen.size() != before)
                raw.append(path);
        }
    }
    return tracksFromCratePaths(raw);
}

QList<RekordboxTrack> readM3UTracks(const QString &text, const VDJDatabase &database)
{
    QList<RekordboxTrack> tracks;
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
            const qsizetype comma = rest.indexOf(u',');
            pending = comma >= 0 ? rest.mid(comma + 1) : QString();
            continue;
        }
        if (line.startsWith(u'#'))
            continue;
        tracks.append(trackFromM3ULine(line, pending, database));
        pending.clear();
    }
    return tracks;
}

RekordboxTrack trackFromFilePath(const djsoftware::VDJFolderSong &song, const VDJDatabase &database)
{
    RekordboxTrack track = emptyLoadedTrack(song.path);
    const djsoftware::VDJTrackInfo *info = nullptr;
    if (!database.isEmpty()) {
        const auto it = database.constFind(song.path);
        if (it != database.constEnd())
            info = &it.value();
    }
    TitleArtist names;
    if (!song.artist.isEmpty())
        names = {song.title.isEmpty() ? lastPathComponent(song.path) : song.title, song.artist};
    else if (info && !info->title.isEmpty())
        names = {info->title, info->artist};
    else
        names = trackInfoFromFileName(lastPathComponent(song.path));
    track.title = trimBlanks(names.title);
    track.artist = trimBlanks(names.artist);
    if (info) {
        applyDatabaseInfo(track, *info);
    } else if (std::isfinite(song.duration) && song.duration > double(std::numeric_limits<qint64>::min())
               && song.duration < double(std::numeric_limits<qint64>::max())) {
        track.duration = qint64(std::trunc(song.duration));
    }
    if (song.bpm)
        track.bpm = song.bpm;
    if (!song.key.isEmpty())
        track.key = song.key;
    return track;
}

QList<RekordboxTrack> loadSelectedPlaylistTracks(const QString &path, const VDJDatabase &database)
{
    if (path.endsWith(QLatin1String(".vdjfolder"))) {
        QList<RekordboxTrack> tracks;
        for (const djsoftware::VDJFolderSong &song : djsoftware::vdjfiles::readFolder(path))
            tracks.append(trackFromFilePath(song, database));
        return tracks;
    }
    QFile file;
    if (platform::openRegularFile(file, path, platform::kListFileCap))
        return {};
    return readM3UTracks(decodePlaylistText(file.readAll()), database);
}

QList<RekordboxTrack> virtualDJDatabaseTracks(const QStringList &pathsInFileOrder, const VDJDatabase &database)
{
    QList<RekordboxTrack> tracks;
    tracks.reserve(pathsInFileOrder.size());
    for (const QString &path : pathsInFileOrder)
        tracks.append(trackFromM3ULine(path, QString(), database));
    return tracks;
}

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

QString mergeKey(const RekordboxTrack &track)
{
    if (track.contentId)
        return *track.contentId;
    return track.title + u'_' + track.artist;
}

void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks)
{
    // One hash lookup per track; a new track is moved, never copied.
    if (into.isEmpty() && seen.isEmpty()) {
        // The first list is taken over whole, only its own repeats dropped.
        seen.reserve(tracks.size());
        qsizetype kept = 0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const qsizetype before = seen.size();
            seen.insert(mergeKey(tracks.at(i)));
            if (seen.size() == before)
                continue;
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
        seen.insert(mergeKey(track));
        if (seen.size() != before)
            into.append(std::move(track));
    }
}

} // namespace jukora::library
