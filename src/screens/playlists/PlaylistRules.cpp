/*
 * Collects the stateless rules behind the playlist screens: naming and parsing sources, filtering
 * and counting, reordering by drag and drop, and building the maps a row is drawn from. One table
 * links each DJMatchSource to its raw string and serves both directions as well as the choice
 * list. The row builders call the counting and text helpers, and the id text that trackRowData()
 * gives for dragging is in the form parseDroppedTrackId() reads back for movedTracks().
 */
#include "PlaylistRules.h"

#include "model/LocalizedString.h"

#include <QRegularExpression>

#include <algorithm>

namespace jukora::playlists {

namespace {

struct MatchSourceName {
    DJMatchSource source;
    const char *raw;
};

// The raw strings are values and not display texts: changing one changes what
// djMatchSourceFromRaw() accepts. The order here is the order of the choices.
constexpr MatchSourceName kMatchSourceNames[] = {
    {DJMatchSource::rekordbox, "Rekordbox"}, {DJMatchSource::serato, "Serato"},
    {DJMatchSource::virtualDJ, "VirtualDJ"}, {DJMatchSource::iTunes, "Music.app"},
    {DJMatchSource::all, "Alle"},
};

} // namespace

QString rawValue(DJMatchSource source)
{
    for (const MatchSourceName &name : kMatchSourceNames) {
        if (name.source == source)
            return QString::fromUtf8(name.raw);
    }
    return QString();
}

// The comparison is exact, case included: "Rekordbox" is found, "rekordbox" is not.
std::optional<DJMatchSource> djMatchSourceFromRaw(const QString &raw)
{
    for (const MatchSourceName &name : kMatchSourceNames) {
        if (raw == QLatin1String(name.raw))
            return name.source;
    }
    return std::nullopt;
}

// Unlike the raw lookup this ignores case and outer spaces, so " Serato " gives serato. A playlist
// from elsewhere, such as "spotify", has no match source.
std::optional<DJMatchSource> matchSourceOfPlaylist(const QString &playlistSource)
{
    const QString folded = playlistSource.trimmed().toLower();
    if (folded == QLatin1String("rekordbox"))
        return DJMatchSource::rekordbox;
    if (folded == QLatin1String("serato"))
        return DJMatchSource::serato;
    if (folded == QLatin1String("virtualdj"))
        return DJMatchSource::virtualDJ;
    return std::nullopt;
}

// Text and value are kept apart: the text may be localized or spelled differently, while the value
// stays the raw string from the table.
QVariantList djMatchSourceChoices()
{
    QVariantList out;
    for (const MatchSourceName &name : kMatchSourceNames) {
        QString text = QString::fromUtf8(name.raw);
        if (name.source == DJMatchSource::iTunes)
            text = localizedString(QStringLiteral("playlists_source_music_library"));
        else if (name.source == DJMatchSource::all)
            text = localizedString(QStringLiteral("playlists_source_all"));
        else if (name.source == DJMatchSource::rekordbox)
            text = QStringLiteral("rekordbox");
        out.append(QVariantMap {{QStringLiteral("text"), text}, {QStringLiteral("value"), QString::fromUtf8(name.raw)}});
    }
    return out;
}

QString playlistSourceName(const QString &source)
{
    static const std::pair<const char *, const char *> known[] = {
        {"rekordbox", "rekordbox"}, {"serato", "Serato"}, {"virtualdj", "VirtualDJ"}, {"spotify", "Spotify"},
        {"apple_music", "Apple Music"}, {"applemusic", "Apple Music"}, {"m3u", "M3U"}};
    const QString folded = source.trimmed().toLower();
    for (const auto &[raw, name] : known) {
        if (folded == QLatin1String(raw))
            return QString::fromUtf8(name);
    }
    // An unknown source is shown from its original text, not the folded one: "my crate" becomes
    // "My Crate".
    return capitalizedWords(source);
}

QStringList djMatchSourceRawValues()
{
    QStringList out;
    for (const MatchSourceName &name : kMatchSourceNames)
        out.append(QString::fromUtf8(name.raw));
    return out;
}

// Only white space starts a new word, so "hip-hop MIX" becomes "Hip-hop Mix". Spaces are kept as
// they are, and the length does not change.
QString capitalizedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            out.append(c);
            wordStart = true;
            continue;
        }
        out.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return out;
}

// Gives the distinct sources, compared exactly; playlists without a source add no entry.
QStringList availableSources(const QList<ServerPlaylist> &playlists)
{
    QStringList sources;
    for (const ServerPlaylist &playlist : playlists) {
        if (!playlist.source.isEmpty() && !sources.contains(playlist.source))
            sources.append(playlist.source);
    }
    // QString compares UTF-16 units; for code points the order differs only
    // between surrogates and U+E000..U+FFFF, so compare as UCS-4.
    std::sort(sources.begin(), sources.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return sources;
}

// No filter returns the whole list, while an empty string is a real filter that keeps the
// playlists without a source.
QList<ServerPlaylist> filteredPlaylists(const QList<ServerPlaylist> &playlists, const std::optional<QString> &filter)
{
    if (!filter)
        return playlists;
    QList<ServerPlaylist> out;
    for (const ServerPlaylist &playlist : playlists) {
        if (playlist.source == *filter)
            out.append(playlist);
    }
    return out;
}

// insert() replaces an earlier entry, so when two events use playlist 7 the later one in the list
// gives the name.
QHash<qint64, QString> playlistUsage(const QList<SavedEvent> &events)
{
    QHash<qint64, QString> usage;
    for (const SavedEvent &event : events) {
        if (event.preferences && event.preferences->activePlaylistId)
            usage.insert(*event.preferences->activePlaylistId, event.eventName);
    }
    return usage;
}

qint64 missingCount(const QList<Track> &tracks)
{
    return std::count_if(tracks.begin(), tracks.end(), [](const Track &t) { return !isInLibrary(t); });
}

qint64 hiddenCount(const QList<Track> &tracks)
{
    return std::count_if(tracks.begin(), tracks.end(), [](const Track &t) { return t.hidden; });
}

// Counts just for the two streaming sources tested here. A "spotify" playlist with 4 tracks
// outside the library gives 4, the same tracks under "serato" give 0, and so does a playlist whose
// tracks are not loaded.
qint64 unmatchedCount(const ServerPlaylist &playlist)
{
    if (playlist.source != QLatin1String("spotify") && playlist.source != QLatin1String("applemusic"))
        return 0;
    return playlist.tracks ? missingCount(*playlist.tracks) : 0;
}

// Stored positions and the index both start at 0, the shown ones at 1: position 4 shows as 5.
qint64 displayPosition(const Track &track, qsizetype index)
{
    return track.position.value_or(index) + 1;
}

// The pattern comes first because toLongLong() alone would accept surrounding spaces, as in " 12".
// The number check is still needed for digits that overflow, such as 9223372036854775808.
std::optional<qint64> parseDroppedTrackId(const QString &text)
{
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!kDecimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Returns nothing when an id is not in the list or the track is dropped on itself, so the caller
// can tell that nothing moved.
std::optional<QList<Track>> movedTracks(const QList<Track> &tracks, qint64 draggedId, qint64 targetId)
{
    auto indexOf = [&tracks](qint64 id) -> qsizetype {
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            if (tracks.at(i).id == id)
                return i;
        }
        return -1;
    };
    // Both indexes are taken before the removal, and the track ends up at the target's old index.
    // In 1, 2, 3, 4, dragging 1 onto 3 gives 2, 3, 1, 4, behind the target; dragging 4 onto 2
    // gives 1, 4, 2, 3, in front of it.
    const qsizetype from = indexOf(draggedId);
    const qsizetype to = indexOf(targetId);
    if (from < 0 || to < 0 || from == to)
        return std::nullopt;
    QList<Track> out = tracks;
    const Track moved = out.takeAt(from);
    out.insert(to, moved);
    // The whole list is renumbered from 0, since displayPosition() prefers a stored position to
    // the index and would otherwise show the old numbers.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].position = i;
    return out;
}

// Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05".
QString durationText(qint64 seconds)
{
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QVariantMap playlistRowData(const ServerPlaylist &playlist, const std::optional<QString> &usedInEvent)
{
    // Without loaded tracks the hidden and unmatched counts are 0, while the track count text
    // still shows the playlist's own trackCount.
    const QList<Track> tracks = playlist.tracks.value_or(QList<Track>());
    return {
        {QStringLiteral("id"), playlist.id},
        {QStringLiteral("name"), playlist.name},
        {QStringLiteral("usedInEvent"), usedInEvent.value_or(QString())},
        {QStringLiteral("sourceText"), playlistSourceName(playlist.source)},
        {QStringLiteral("trackCountText"),
         localizedCount(QStringLiteral("playlists_track_count"), playlist.trackCount)},
        {QStringLiteral("hiddenCount"), hiddenCount(tracks)},
        {QStringLiteral("hiddenText"),
         localizedString(QStringLiteral("playlists_hidden_count")).arg(hiddenCount(tracks))},
        {QStringLiteral("unmatchedCount"), unmatchedCount(playlist)},
        {QStringLiteral("unmatchedText"),
         localizedString(QStringLiteral("rematch_unmatched_count")).arg(unmatchedCount(playlist))},
    };
}

// The position is shown as given, so it must already count from 1. A tempo of 0 or less gives an
// empty text, and 127.9 gives "127 BPM".
QVariantMap trackRowData(const Track &track, qint64 position)
{
    const QString service = track.streamingService.value_or(QString());
    return {
        {QStringLiteral("id"), track.id},
        {QStringLiteral("dragText"), QString::number(track.id)},
        {QStringLiteral("displayPosition"), position},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("artist"), track.artist},
        {QStringLiteral("genre"), track.genre},
        // Truncated, as the tempo column shows whole beats.
        {QStringLiteral("bpmText"), track.bpm > 0 ? QString::number(static_cast<qint64>(track.bpm)) + QStringLiteral(" BPM")
                                                  : QString()},
        {QStringLiteral("keyNotation"), track.keyNotation},
        {QStringLiteral("streamingService"), service},
        {QStringLiteral("durationText"), durationText(track.durationSeconds)},
        {QStringLiteral("hidden"), track.hidden},
        {QStringLiteral("inLibrary"), isInLibrary(track)},
    };
}

} // namespace jukora::playlists
