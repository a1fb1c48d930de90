/*
 * Turns match sources, filter modes, results and typed text into the strings, lists and records
 * that the match screens show, store or upload. The functions hold no state and work from their
 * arguments. The raw-value pairs go both ways: the reverse lookup walks the list of enum values
 * and compares the text the forward function gives, so a text is defined in one place. Number
 * texts pass through truncatedWhole, which screens out values without a qint64 form. uploadRecords
 * is the last step of a review and turns its results into what an import sends.
 */
#include "MatchRules.h"

#include "librarysources/ImportTracks.h"
#include "platform/PreferencesStore.h"

#include <cmath>
#include <limits>

namespace jukora::matchscreens {

namespace {

bool isConfigured(const QString &path, const QByteArray &bookmark)
{
    return !path.isEmpty() || !bookmark.isEmpty();
}

// A whole number toward zero when the value has one.
std::optional<qint64> truncatedWhole(double value)
{
    // Converting a double outside the qint64 range is undefined in C++, so NaN, infinity and
    // values near the limit of about 9.22e18 give nothing. Otherwise 3.9 becomes 3 and -3.9
    // becomes -3.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return qint64(std::trunc(value));
}

} // namespace

// setSelectedMatchSource writes these texts to the preferences. Changing one makes a stored choice
// unreadable, and setServices then falls back to MatchSource::all.
QString matchSourceRawValue(MatchSource source)
{
    switch (source) {
    case MatchSource::rekordbox:
        return QStringLiteral("Rekordbox");
    case MatchSource::serato:
        return QStringLiteral("Serato");
    case MatchSource::virtualDJ:
        return QStringLiteral("VirtualDJ");
    case MatchSource::iTunes:
        return QStringLiteral("Music.app");
    case MatchSource::all:
        break;
    }
    return QStringLiteral("Alle");
}

std::optional<MatchSource> matchSourceFromRawValue(const QString &text)
{
    for (const MatchSource source : kAllMatchSources) {
        if (matchSourceRawValue(source) == text)
            return source;
    }
    return std::nullopt;
}

QString matchSourceSymbol(MatchSource source)
{
    switch (source) {
    case MatchSource::rekordbox:
        return QStringLiteral("externaldrive");
    case MatchSource::serato:
        return QStringLiteral("s.circle");
    case MatchSource::virtualDJ:
        return QStringLiteral("v.circle");
    case MatchSource::iTunes:
        return QStringLiteral("music.quarternote.3");
    case MatchSource::all:
        break;
    }
    return QStringLiteral("tray.full");
}

librarysources::LibrarySource librarySourceOf(MatchSource source)
{
    using librarysources::LibrarySource;
    switch (source) {
    case MatchSource::rekordbox:
        return LibrarySource::rekordbox;
    case MatchSource::serato:
        return LibrarySource::serato;
    case MatchSource::virtualDJ:
        return LibrarySource::virtualDJ;
    case MatchSource::iTunes:
        return LibrarySource::musicApp;
    case MatchSource::all:
        break;
    }
    return LibrarySource::all;
}

QString uploadSourceName(MatchSource source)
{
    switch (source) {
    case MatchSource::rekordbox:
        return QStringLiteral("rekordbox");
    case MatchSource::serato:
        return QStringLiteral("serato");
    case MatchSource::virtualDJ:
        return QStringLiteral("virtualdj");
    case MatchSource::iTunes:
        return QStringLiteral("itunes");
    case MatchSource::all:
        break;
    }
    return QString(QLatin1String(""));
}

QList<MatchSource> availableMatchSources(const AppSettings &settings, bool withMusicApp)
{
    QList<MatchSource> sources;
    if (isConfigured(settings.lastRekordboxPath, settings.lastRekordboxBookmark))
        sources.append(MatchSource::rekordbox);
    if (isConfigured(settings.lastSeratoPath, settings.lastSeratoBookmark))
        sources.append(MatchSource::serato);
    if (isConfigured(settings.lastVirtualDJPath, settings.lastVirtualDJBookmark))
        sources.append(MatchSource::virtualDJ);
    // Counted before the Music app joins the list, because the rule for "all" below looks at the
    // DJ programs alone.
    const qsizetype programs = sources.size();
    if (withMusicApp)
        sources.append(MatchSource::iTunes);
    // With just rekordbox set up, the Music app makes it a choice of two and "all" is added;
    // without the Music app rekordbox stands alone. The Music app by itself gets no "all" either.
    if (withMusicApp ? programs >= 1 : programs >= 2)
        sources.append(MatchSource::all);
    return sources;
}

QString filterModeRawValue(FilterMode mode)
{
    switch (mode) {
    case FilterMode::all:
        break;
    case FilterMode::needsReview:
        return QStringLiteral("Prüfen");
    case FilterMode::matched:
        return QStringLiteral("Gefunden");
    case FilterMode::notFound:
        return QStringLiteral("Fehlt");
    }
    return QStringLiteral("Alle");
}

std::optional<FilterMode> filterModeFromRawValue(const QString &text)
{
    for (const FilterMode mode : kAllFilterModes) {
        if (filterModeRawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

// FilterMode::matched goes by the confirmed track, not by the status: an exact or fuzzy result
// without one shows under no filter but FilterMode::all.
bool filterShows(FilterMode mode, const PlaylistMatchResult &result)
{
    switch (mode) {
    case FilterMode::all:
        return true;
    case FilterMode::needsReview:
        return result.status.kind() == MatchStatus::Kind::multipleMatches;
    case FilterMode::matched:
        return result.confirmedTrack.has_value();
    case FilterMode::notFound:
        return result.status.kind() == MatchStatus::Kind::notFound;
    }
    return true;
}

QString formatMinutesSeconds(double seconds)
{
    const qint64 s = truncatedWhole(seconds).value_or(0);
    const qint64 minutes = s / 60;
    // The minutes carry the sign and abs keeps it out of the seconds: -75 reads "-1:15".
    return QStringLiteral("%1:%2").arg(minutes).arg(std::abs(s - 60 * minutes), 2, 10, QLatin1Char('0'));
}

QString wholePercent(double fraction)
{
    // A score of 0.875 gives 87.5 and reads "87%"; it is cut, not rounded.
    return QString::number(truncatedWhole(fraction * 100.0).value_or(0)) + QLatin1Char('%');
}

QString candidateLabel(const ScoredMatch &candidate)
{
    return candidate.track.title + QStringLiteral(" — ") + candidate.track.artist + QStringLiteral(" (")
        + wholePercent(candidate.score) + QLatin1Char(')');
}

QString libraryTrackDetail(const RekordboxTrack &track)
{
    QString detail = track.artist;
    if (track.duration >= 1)
        detail += QStringLiteral(" · ") + formatMinutesSeconds(double(track.duration));
    if (track.bpm) {
        // A tempo of 127.9 reads "127 BPM"; one that is not finite is left out instead of shown as
        // 0.
        if (const std::optional<qint64> bpm = truncatedWhole(*track.bpm))
            detail += QStringLiteral(" · ") + QString::number(*bpm) + QStringLiteral(" BPM");
    }
    return detail;
}

QList<TrackInput> uploadRecords(const QList<PlaylistMatchResult> &results, const UploadPolicy &policy,
                                MatchSource matchSource)
{
    QList<TrackInput> records;
    records.reserve(results.size());
    for (const PlaylistMatchResult &result : results) {
        const SpotifyTrack &streaming = result.spotifyTrack;
        TrackInput record;
        // The confirmed track decides, not the status. A result without one is still uploaded,
        // from the streaming data, so there are as many records as results.
        if (const std::optional<RekordboxTrack> &library = result.confirmedTrack) {
            record.title = library->title;
            record.artist = library->artist;
            if (!library->genre.isEmpty())
                record.genre = library->genre;
            record.bpm = library->bpm;
            record.key = library->key;
            if (library->duration >= 1)
                record.duration = library->duration;
            // The track's own source wins over the source of the run. The rekordbox test below
            // reads the outcome, so it has to come after this line.
            record.source = library->djSource.isEmpty() ? uploadSourceName(matchSource) : library->djSource;
            record.sourceId = library->contentId;
            record.folderPath = library->folderPath;
            if (record.source == QLatin1String("rekordbox"))
                record.rekordboxId = library->contentId;
            if (!streaming.id.isEmpty())
                record.externalId = streaming.id;
        } else {
            record.title = streaming.title;
            record.artist = streaming.artist;
            record.duration = truncatedWhole(double(streaming.durationMs) / 1000.0).value_or(0);
            record.source = policy.streamingSource;
            // With the prefix "applemusic:" the id 42 is sent as "applemusic:42".
            record.sourceId = policy.sourceIdPrefix + streaming.id;
        }
        records.append(std::move(record));
    }
    return records;
}

bool fitsServerLibrary(qsizetype count, qint64 serverTrackCount)
{
    // A count equal to the room left still fits.
    return count <= librarysources::remainingRoom(serverTrackCount);
}

std::optional<QString> libraryNameToSend(const QString &typed)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlank(typed.at(begin)))
        ++begin;
    while (end > begin && isBlank(typed.at(end - 1)))
        --end;
    // Text of nothing but blanks ends here: the first loop runs begin up to end, and the second
    // has nothing left to do.
    if (begin == end)
        return std::nullopt;
    return typed.mid(begin, end - begin);
}

QString escapedForLog(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace jukora::matchscreens
