/*
 * Turns crate files into playlist nodes and into tracks. The node list is built from file names
 * and sizes alone, without opening a crate. The track readers take the paths a crate lists and
 * hand them to tracksOfListedPaths with a resolver bound to the crate's folder, so each path is
 * looked for on the volume holding that folder. The import readers put the path found here into
 * the folder path; the matching readers keep the listed text there and use the path found here
 * just for reading tags.
 */
#include "SeratoCrates.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/SeratoBridge.h"

#include "model/Track.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace jukora::librarysources {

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
    // Names that are equal after composition keep their listing order, since the sort is stable.
    std::stable_sort(crates.begin(), crates.end(), plainTextLess);
    QSet<QString> emitted;
    // The prefix keeps folder ids apart from crate ids, which are file paths, so a crate "House"
    // and a folder "House" can stand side by side.
    const QString folderPrefix = QStringLiteral("serato_folder_");
    for (const QString &fileName : std::as_const(crates)) {
        // Six characters are the length of ".crate". The split gives at least one part, so
        // parts.last() is valid even for a name without "%%".
        const QStringList parts = fileName.left(fileName.size() - 6).split(QStringLiteral("%%"));
        const QString path = crateFolder + u'/' + fileName;
        const QFileInfo info(path);
        RekordboxPlaylist crate;
        crate.id = path;
        crate.name = parts.last();
        // Worked out from the file size, at one track per 200 bytes: 5000 bytes give 25.
        crate.trackCount = info.exists() ? std::max<qint64>(0, info.size() / 200) : 0;
        crate.path = path;
        std::optional<QString> parent;
        // "House%%Deep%%Late.crate" gives the folders with keys "House" and "House%%Deep", then
        // the crate "Late" inside the second. The key holds the whole chain, so two folders named
        // "Deep" under different parents stay separate. The last part is the crate itself and
        // makes no folder.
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

std::optional<QString> resolveCratePath(const QString &listed, const QString &crateFolder,
                                        const QStringList &mountPoints)
{
    if (listed.isEmpty())
        return std::nullopt;
    QStringList candidates;
    if (listed.startsWith(u'/')) {
        candidates.append(resolveTrackPath(listed));
    } else {
        // The canonical path follows links, so a linked crate folder is placed on the volume it
        // really lies on. It is empty when the folder does not exist, hence the absolute path as
        // fallback.
        const QString folder = QFileInfo(crateFolder).canonicalFilePath();
        const QString root
            = volumeRootOf(folder.isEmpty() ? QFileInfo(crateFolder).absoluteFilePath() : folder, mountPoints);
        // With the root "/Volumes/USB", "Music/a.mp3" is tried as "/Volumes/USB/Music/a.mp3" and
        // then as "/Music/a.mp3". A root of "/" is handled apart to avoid a double slash.
        candidates.append(root == u"/" ? u'/' + listed : root + u'/' + listed);
        if (root != u"/")
            candidates.append(u'/' + listed);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

namespace {

// The resolver of the paths that the crates in one folder list.
ListedPathResolver crateResolver(const QString &crateFolder)
{
    // The mount points are taken once per resolver, not once per path. Both captures are copies,
    // so the resolver does not depend on the caller's string staying alive.
    return [crateFolder, mountPoints = systemMountPoints()](const QString &listed) {
        return resolveCratePath(listed, crateFolder, mountPoints);
    };
}

QString folderOfCrate(const QString &cratePath)
{
    return QFileInfo(cratePath).absolutePath();
}

} // namespace

QList<RekordboxTrack> readSeratoCrate(const QString &cratePath, const TagReadProgress &progress)
{
    // Only a regular file is read: a crate path naming a FIFO must not block.
    if (!QFileInfo(cratePath).isFile())
        return {};
    return tracksOfListedPaths(djsoftware::readCratePaths(cratePath).value_or(QStringList()),
                               ListedFolderPath::resolved, progress, crateResolver(folderOfCrate(cratePath)));
}

QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths, const TagReadProgress &progress)
{
    QStringList raw;
    QSet<QString> seen;
    for (const QString &crate : cratePaths) {
        if (!QFileInfo(crate).isFile())
            continue;
        for (const QString &path : djsoftware::readCratePaths(crate).value_or(QStringList())) {
            // The set grows just when the path is new, which tells a first sighting from a repeat
            // with a single lookup. Paths are compared exactly as listed.
            const qsizetype before = seen.size();
            seen.insert(path);
            if (seen.size() != before)
                raw.append(path);
        }
    }
    // The crates listed together are those of one crate folder.
    return tracksOfListedPaths(raw, ListedFolderPath::resolved, progress,
                               crateResolver(cratePaths.isEmpty() ? QString() : folderOfCrate(cratePaths.first())));
}

QList<RekordboxTrack> parseCrateTracks(const QString &cratePath)
{
    const std::optional<QStringList> paths = djsoftware::readCratePaths(cratePath);
    return paths ? tracksOfListedPaths(*paths, ListedFolderPath::asListed, {}, crateResolver(folderOfCrate(cratePath)))
                 : QList<RekordboxTrack>();
}

std::optional<QList<RekordboxTrack>> seratoLibraryTracks(const QString &seratoFolder)
{
    const QString crates = djsoftware::SeratoBridge::crateFolder(seratoFolder);
    const QDir dir(crates);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Paths are not made distinct here: one listed by two crates gives two tracks, though its tags
    // are read once. A folder without crates gives an empty list, not nullopt.
    QStringList paths;
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".crate")))
            paths += djsoftware::readCratePaths(crates + QLatin1Char('/') + name).value_or(QStringList());
    }
    return tracksOfListedPaths(paths, ListedFolderPath::asListed, {}, crateResolver(crates));
}

} // namespace jukora::librarysources
