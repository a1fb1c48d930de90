/*
 * Stores the rekordbox track records and the map from track ids to rekordbox ids as two JSON files
 * in a per-user folder, and builds and decodes the JSON exchanged with the Python module. Loading
 * is lenient: an absent or undecodable file gives an empty result, so the caller simply starts
 * without a cache. Saving replaces a file as a whole and reports failure through its return value.
 */
#include "CDJTrackCache.h"

#include "djsoftware/DJFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace jukora::cdjlibrary {

namespace {

QByteArray readCacheFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString madeFolder(const QString &path)
{
    QDir().mkpath(path);  // a failure shows later, when reading or writing
    return path;
}

} // namespace

CDJTrackCache::CDJTrackCache(QString folder) : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

QString CDJTrackCache::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored just like an unset one: "data" would otherwise depend on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Jukora/CDJLibrary");
}

// Creates the folder on each call, so one that was deleted while the program runs is back before
// the next load or save.
QString CDJTrackCache::folder() const
{
    return madeFolder(m_folder);
}

QString CDJTrackCache::artworkFolder() const
{
    return madeFolder(folder() + QStringLiteral("/artwork"));
}

QHash<quint32, CDJTrack> CDJTrackCache::loadTracks() const
{
    QHash<quint32, CDJTrack> out;
    const QByteArray bytes = readCacheFile(folder() + QStringLiteral("/tracks.json"));
    if (bytes.isEmpty())
        return out;
    auto tracks = json::decode<QList<CDJTrack>>(bytes);
    if (!tracks)
        return out;
    out.reserve(tracks->size());
    for (CDJTrack &track : *tracks) {
        // When an id occurs twice in the file, the first record is kept.
        if (!out.contains(track.id))
            out.insert(track.id, std::move(track));
    }
    return out;
}

// Checks entry by entry, so one bad key or value costs only that entry and not the whole map.
QHash<qint64, quint32> CDJTrackCache::loadIdMap() const
{
    QHash<qint64, quint32> out;
    const QByteArray bytes = readCacheFile(folder() + QStringLiteral("/idmap.json"));
    const QJsonDocument document = json::parseOrNull(bytes);
    if (!document.isObject())
        return out;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<qint64> trackId = parseTrackId(it.key());
        const QJsonValue value = it.value();
        if (!trackId || !value.isDouble())
            continue;
        const double number = value.toDouble();
        // JSON numbers arrive as doubles. The range is tested first because converting an
        // out-of-range double to quint32 is undefined; the last test drops fractions, as 12.5
        // becomes 12 and no longer matches.
        if (number < 0 || number > 4294967295.0 || number != double(quint32(number)))
            continue;
        out.insert(*trackId, quint32(number));
    }
    return out;
}

// A QHash has no fixed order, so the records may be written in a different order each time.
// Loading goes by the id inside each record and does not depend on it.
bool CDJTrackCache::saveTracks(const QHash<quint32, CDJTrack> &tracks) const
{
    QJsonArray array;
    for (const CDJTrack &track : tracks)
        array.append(track.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return bool(djsoftware::writeFileAtomically(folder() + QStringLiteral("/tracks.json"), bytes));
}

bool CDJTrackCache::saveIdMap(const QHash<qint64, quint32> &idMap) const
{
    // Written as text: a QJsonObject looks every key up on insertion, which
    // for a library's worth of keys takes seconds. Keys and values are plain
    // decimal numbers.
    QByteArray bytes("{");
    // Reserves about 20 bytes an entry plus the two braces. This only saves reallocations; longer
    // entries still fit because the array grows.
    bytes.reserve(idMap.size() * 20 + 2);
    for (auto it = idMap.begin(); it != idMap.end(); ++it) {
        // A size of 1 means only the opening brace is there, so the first entry gets no comma:
        // {"7":12,"9":30}.
        if (bytes.size() > 1)
            bytes += ',';
        bytes += '"' + QByteArray::number(it.key()) + "\":" + QByteArray::number(it.value());
    }
    bytes += '}';
    return bool(djsoftware::writeFileAtomically(folder() + QStringLiteral("/idmap.json"), bytes));
}

// The map and the unresolved list are read as required even when ok is false, so a failure reply
// has to carry them too, if only empty.
ResolveReply ResolveReply::decode(json::Reader &r)
{
    ResolveReply reply;
    reply.ok = r.required<bool>(u"ok");
    reply.map = r.required<QMap<QString, QString>>(u"map");
    reply.unresolved = r.required<QList<QString>>(u"unresolved");
    reply.error = r.optional<QString>(u"error");
    reply.detail = r.value<QString>(u"detail", QString());
    return reply;
}

UnresolvedTrackPath UnresolvedTrackPath::decode(json::Reader &r)
{
    UnresolvedTrackPath entry;
    entry.id = r.required<QString>(u"id");
    entry.path = r.required<QString>(u"path");
    entry.reason = r.value<QString>(u"reason", QString());
    return entry;
}

ExportReply ExportReply::decode(json::Reader &r)
{
    ExportReply reply;
    reply.ok = r.required<bool>(u"ok");
    reply.tracks = r.required<QList<CDJTrack>>(u"tracks");
    reply.missing = r.required<QList<QString>>(u"missing");
    // A reply without this field is read as having no unresolved paths.
    reply.unresolved = r.optional<QList<UnresolvedTrackPath>>(u"unresolved").value_or(QList<UnresolvedTrackPath>());
    reply.error = r.optional<QString>(u"error");
    reply.detail = r.value<QString>(u"detail", QString());
    return reply;
}

// Builds one object per entry, in the given order and without removing duplicates; the caller does
// that. A track with no known local file is sent with an empty path, leaving title and artist to
// identify it.
QByteArray resolveRequestJson(const QList<Wanted> &wanted,
                              const std::function<std::optional<QString>(qint64 trackId)> &localPath)
{
    QJsonArray array;
    for (const Wanted &entry : wanted) {
        array.append(QJsonObject {{QStringLiteral("id"), entry.trackId},
                                  {QStringLiteral("path"), localPath(entry.trackId).value_or(QString())},
                                  {QStringLiteral("title"), entry.title},
                                  {QStringLiteral("artist"), entry.artist}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray exportRequestJson(const QList<quint32> &ids)
{
    QJsonArray array;
    // Widened to qint64 because QJsonValue has no unsigned constructor; ids above 2147483647 stay
    // positive this way.
    for (quint32 id : ids)
        array.append(qint64(id));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace jukora::cdjlibrary
