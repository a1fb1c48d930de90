#pragma once

// Rules the two playlist match screens share: the DJ libraries a playlist is
// matched against and which of them are offered, the review filter, the
// number formats of the review, and the records an import uploads.

#include "librarysources/LocalLibraryLoader.h"
#include "model/AppSettings.h"
#include "model/SpotifyTrack.h"
#include "model/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::matchscreens {

// The DJ library a run matches against; the order is the picker's.
enum class MatchSource { rekordbox, serato, virtualDJ, iTunes, all };

inline constexpr MatchSource kAllMatchSources[] = {MatchSource::rekordbox, MatchSource::serato, MatchSource::virtualDJ,
                                                   MatchSource::iTunes, MatchSource::all};

// "Rekordbox", "Serato", "VirtualDJ", "Music.app", "Alle": what the picker
// shows and what the preference stores.
QString matchSourceRawValue(MatchSource source);
// Exactly one of the raw values, case included; else nothing.
std::optional<MatchSource> matchSourceFromRawValue(const QString &text);
QString matchSourceSymbol(MatchSource source);
librarysources::LibrarySource librarySourceOf(MatchSource source);
// The upload source of a library track without one: "rekordbox", "serato",
// "virtualdj", "itunes", and "" for all.
QString uploadSourceName(MatchSource source);

// A DJ program counts as set up when its path or its bookmark is not empty.
// Without the Music app (the Apple Music screen): the programs set up, then
// "all" when there are two or more. With it: the programs, the Music app,
// then "all" when at least one program is set up.
QList<MatchSource> availableMatchSources(const AppSettings &settings, bool withMusicApp);

// The review filter; the order is the picker's.
enum class FilterMode { all, needsReview, matched, notFound };
inline constexpr FilterMode kAllFilterModes[] = {FilterMode::all, FilterMode::needsReview, FilterMode::matched,
                                                 FilterMode::notFound};
QString filterModeRawValue(FilterMode mode); // "Alle", "Prüfen", "Gefunden", "Fehlt"
std::optional<FilterMode> filterModeFromRawValue(const QString &text);
bool filterShows(FilterMode mode, const PlaylistMatchResult &result);

// "%d:%02d" of whole minutes and seconds, truncated toward zero; minutes are
// not folded into hours (3725 s read "62:05"). A value without a whole-number
// form reads "0:00".
QString formatMinutesSeconds(double seconds);
// The value times 100 truncated toward zero, as "NN%"; "0%" for a value
// without a whole-number form.
QString wholePercent(double fraction);

// The "title — artist (NN%)" label of a candidate in the version menu.
QString candidateLabel(const ScoredMatch &candidate);
// "artist · m:ss · NNN BPM" of a matched library track; the duration only
// from 1 s, the tempo only when known.
QString libraryTrackDetail(const RekordboxTrack &track);

// The screen an import runs on.
struct UploadPolicy {
    QString streamingSource; // "spotify" or "applemusic"
    QString sourceIdPrefix;  // "" or "applemusic:"
};

// One upload record per result, in order: the confirmed library track when
// there is one, else the streaming track alone.
QList<TrackInput> uploadRecords(const QList<PlaylistMatchResult> &results, const UploadPolicy &policy,
                                MatchSource matchSource);

// Whether count more tracks fit beside the serverTrackCount the event holds
// (librarysources::kEventTrackLimit).
bool fitsServerLibrary(qsizetype count, qint64 serverTrackCount);

// The library name as sent: spaces and tabs trimmed (line breaks stay);
// nothing when empty.
std::optional<QString> libraryNameToSend(const QString &typed);

// User text for a log line: control characters written as \n, \t or \uXXXX,
// so that what the DJ pasted cannot start a line of its own.
QString escapedForLog(const QString &text);

} // namespace jukora::matchscreens
