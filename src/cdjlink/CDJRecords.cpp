/*
 * Converts cue and track records to and from JSON, derives a track's file type, type code and file
 * name, and looks up play state texts and sort entries. Decoding passes one reader through all
 * fields, and the reader carries the failure state, so a returned record counts only if the reader
 * has not failed. Both directions use the same keys, so a field added to one belongs in the other.
 * The type code and the file name both start from effectiveFileType, so a change there reaches
 * both.
 */
#include "CDJRecords.h"

#include "model/LocalizedString.h"

#include <QFileInfo>
#include <QJsonArray>

namespace jukora::cdjlink {

// A cue has no defaults: its five fields are all read as required, while a track insists only on
// its id.
CDJCue CDJCue::decode(json::Reader &r)
{
    CDJCue c;
    c.kind = r.required<qint64>(u"kind");
    c.inMs = r.required<qint64>(u"inMs");
    c.outMs = r.required<qint64>(u"outMs");
    c.colorIndex = r.required<qint64>(u"colorIndex");
    c.comment = r.required<QString>(u"comment");
    return c;
}

QJsonObject CDJCue::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("kind"), kind)
        .set(QStringLiteral("inMs"), inMs)
        .set(QStringLiteral("outMs"), outMs)
        .set(QStringLiteral("colorIndex"), colorIndex)
        .set(QStringLiteral("comment"), comment);
}

CDJTrack CDJTrack::decode(json::Reader &r)
{
    CDJTrack t;
    t.id = r.required<quint32>(u"id");
    t.title = r.value<QString>(u"title", {});
    t.artist = r.value<QString>(u"artist", {});
    t.album = r.value<QString>(u"album", {});
    t.genre = r.value<QString>(u"genre", {});
    t.key = r.value<QString>(u"key", {});
    t.keyId = r.value<quint32>(u"keyId", 0);
    t.bpm100 = r.value<qint64>(u"bpm100", 0);
    t.duration = r.value<qint64>(u"duration", 0);
    t.filePath = r.value<QString>(u"filePath", {});
    t.fileSize = r.value<qint64>(u"fileSize", 0);
    t.fileType = r.value<QString>(u"fileType", {});
    // The analysis map keeps null entries: a kind the export has no file for.
    const QJsonObject anlz = r.value<QJsonObject>(u"anlz", {});
    // The loop also ends when an earlier field has already failed, so nothing after the first bad
    // entry is read.
    for (auto it = anlz.begin(); it != anlz.end() && !r.failed(); ++it) {
        if (it.value().isNull())
            t.anlz.insert(it.key(), std::nullopt);
        else if (it.value().isString())
            t.anlz.insert(it.key(), it.value().toString());
        else
            r.fail(QStringLiteral("anlz.") + it.key(), QStringLiteral("expected a text or null"));
    }
    t.artwork = r.optional<QString>(u"artwork");
    t.comment = r.value<QString>(u"comment", {});
    t.rating = r.value<qint64>(u"rating", 0);
    t.color = r.value<qint64>(u"color", 0);
    t.year = r.value<qint64>(u"year", 0);
    t.cues = r.value<QList<CDJCue>>(u"cues", {});
    return t;
}

QJsonObject CDJTrack::toJson() const
{
    QJsonObject anlzObject;
    // Empty entries are written as JSON null instead of being left out, so decode gets back the
    // same set of kinds.
    for (auto it = anlz.begin(); it != anlz.end(); ++it)
        anlzObject.insert(it.key(), it.value() ? QJsonValue(*it.value()) : QJsonValue(QJsonValue::Null));
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("artist"), artist)
        .set(QStringLiteral("album"), album)
        .set(QStringLiteral("genre"), genre)
        .set(QStringLiteral("key"), key)
        .set(QStringLiteral("keyId"), keyId)
        .set(QStringLiteral("bpm100"), bpm100)
        .set(QStringLiteral("duration"), duration)
        .set(QStringLiteral("filePath"), filePath)
        .set(QStringLiteral("fileSize"), fileSize)
        .set(QStringLiteral("fileType"), fileType)
        .set(QStringLiteral("anlz"), anlzObject)
        .set(QStringLiteral("artwork"), artwork)
        .set(QStringLiteral("comment"), comment)
        .set(QStringLiteral("rating"), rating)
        .set(QStringLiteral("color"), color)
        .set(QStringLiteral("year"), year)
        .set(QStringLiteral("cues"), cues);
}

// Sets mp3 outright, whereas decode leaves an absent type empty and effectiveFileType then looks
// at the path.
CDJTrack CDJTrack::defaultValue()
{
    CDJTrack t;
    t.fileType = QStringLiteral("mp3");
    return t;
}

// A stored type wins only if it matches the list exactly, in lower case; otherwise the path
// decides. With an empty type, "/Music/Set.One.AIF" gives "Set.One.AIF", then "aif", and so
// "aiff". An extension outside the list is returned as it is, in lower case.
QString CDJTrack::effectiveFileType() const
{
    static const QStringList known {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("flac"),
                                    QStringLiteral("wav"), QStringLiteral("aiff")};
    if (known.contains(fileType))
        return fileType;
    // Cutting to the last component first keeps a dot in a folder name from counting: "/a.b/track"
    // has no extension.
    const QString lastComponent = filePath.section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : lastComponent.mid(dot + 1).toLower();
    if (extension == QLatin1String("aif"))
        return QStringLiteral("aiff");
    // Covers both a name without a dot and one that ends in a dot.
    if (extension.isEmpty())
        return QStringLiteral("mp3");
    return extension;
}

qint64 CDJTrack::fileTypeCode() const
{
    const QString type = effectiveFileType();
    if (type == QLatin1String("mp3"))
        return 1;
    if (type == QLatin1String("m4a"))
        return 4;
    if (type == QLatin1String("flac"))
        return 5;
    if (type == QLatin1String("wav"))
        return 11;
    if (type == QLatin1String("aiff"))
        return 12;
    // Other extensions share the code of mp3: "ogg" taken from a path gives 1.
    return 1;
}

// Built from the id and not from the title or path, so track 42 of type flac becomes "42.flac" and
// tracks with equal titles stay apart.
QString CDJTrack::fileName() const
{
    return QString::number(id) + QLatin1Char('.') + effectiveFileType();
}

QString CDJDeckState::playStateName(qint64 code)
{
    switch (code) {
    case 0:
        return localizedString(QStringLiteral("cdj_deck_empty"));
    case 2:
        return localizedString(QStringLiteral("cdj_deck_loading"));
    case 3:
        return QStringLiteral("PLAY");
    case 4:
        return QStringLiteral("LOOP");
    case 5:
        return QStringLiteral("PAUSE");
    case 6:
        return QStringLiteral("CUE");
    case 7:
        return QStringLiteral("CUE-PLAY");
    case 8:
        return QStringLiteral("PLATTER");
    case 9:
        return localizedString(QStringLiteral("cdj_deck_search"));
    case 14:
        return QStringLiteral("SPUN-DOWN");
    case 17:
        return localizedString(QStringLiteral("cdj_deck_end"));
    default:
        // Codes without a name stay visible in hexadecimal: 18 becomes "0x12".
        return QStringLiteral("0x") + QString::number(code, 16);
    }
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QList<CDJSortEntry> &CDJSortEntry::all()
{
    // The ids are not consecutive, and KEY (12) stands before TIME (8).
    static const QList<CDJSortEntry> entries {
        {0, QStringLiteral("DEFAULT"), 0xa1, CDJColumn::none},
        {1, QStringLiteral("ALPHABET"), 0xa2, CDJColumn::none},
        {2, QStringLiteral("ARTIST"), 0x81, CDJColumn::artist},
        {3, QStringLiteral("ALBUM"), 0x82, CDJColumn::album},
        {4, QStringLiteral("BPM"), 0x85, CDJColumn::bpm},
        {5, QStringLiteral("RATING"), 0x86, CDJColumn::rating},
        {6, QStringLiteral("GENRE"), 0x80, CDJColumn::genre},
        {12, QStringLiteral("KEY"), 0x8b, CDJColumn::key},
        {8, QStringLiteral("TIME"), 0x92, CDJColumn::time},
        {10, QStringLiteral("LABEL"), 0x89, CDJColumn::label},
        {17, QStringLiteral("DATE ADDED"), 0x8c, CDJColumn::dateAdded},
    };
    return entries;
}

// Two results must be kept apart: id 0 is found and yields CDJColumn::none, while id 7 is not in
// the list and yields nullopt. The search compares ids, not positions, because the ids have gaps:
// 12 gives the key column although it stands eighth.
std::optional<CDJColumn> CDJSortEntry::columnForMenu(qint64 id)
{
    for (const CDJSortEntry &entry : all()) {
        if (entry.id == id)
            return entry.column;
    }
    return std::nullopt;
}

} // namespace jukora::cdjlink
