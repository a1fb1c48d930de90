#pragma once

// The rules of the playlists screen and its rows, as plain functions over the
// records: sources and the filter, which event plays a playlist, which tracks
// have a file here, display positions, drops and the row texts.

#include "model/DJLibrary.h"
#include "model/SavedEvent.h"
#include "model/Track.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace jukora::playlists {

// The local library a playlist is rematched against; the menu lists the
// cases in this order, each by its raw value.
enum class DJMatchSource { rekordbox, serato, virtualDJ, iTunes, all };

QString rawValue(DJMatchSource source);
// Exactly one of the five raw values (case-sensitive); else nothing.
std::optional<DJMatchSource> djMatchSourceFromRaw(const QString &raw);
// The library a playlist of a DJ program is matched against: its own
// program's ("rekordbox", "serato", "virtualdj", in any case); else nothing.
std::optional<DJMatchSource> matchSourceOfPlaylist(const QString &playlistSource);
QStringList djMatchSourceRawValues();
// The match sources as the picker offers them: {text: name in the interface
// language, value: raw value}. The Music app is offered by what Linux has of
// it, the exported library file.
QVariantList djMatchSourceChoices();
// A playlist's source as a name ("virtualdj" -> "VirtualDJ"); an unknown one
// with its words capitalised.
QString playlistSourceName(const QString &source);

// Each word with its first letter upper case and the rest lower case.
QString capitalizedWords(const QString &text);

// The distinct non-empty sources, sorted by code point.
QStringList availableSources(const QList<ServerPlaylist> &playlists);
// All playlists without a filter, else those whose source is the filter exactly.
QList<ServerPlaylist> filteredPlaylists(const QList<ServerPlaylist> &playlists, const std::optional<QString> &filter);

// Playlist id -> name of the saved event that plays it; a later event wins.
QHash<qint64, QString> playlistUsage(const QList<SavedEvent> &events);

// A track has a file here when its local path resolves.
inline bool isInLibrary(const Track &track)
{
    return track.localFilePath().has_value();
}
qint64 missingCount(const QList<Track> &tracks);
qint64 hiddenCount(const QList<Track> &tracks);
// Tracks without a file, counted only for "spotify" and "applemusic" playlists.
qint64 unmatchedCount(const ServerPlaylist &playlist);

// The stored position, else the index, counted from 1.
qint64 displayPosition(const Track &track, qsizetype index);

// A dropped text as a track id: an optional sign and decimal digits only,
// within 64 bits.
std::optional<qint64> parseDroppedTrackId(const QString &text);
// The tracks with the dragged one moved to the target's index (before the
// removal) and every position renumbered from 0; nothing when either id is
// missing or both are the same track.
std::optional<QList<Track>> movedTracks(const QList<Track> &tracks, qint64 draggedId, qint64 targetId);

// "%d:%02d" of the whole minutes and the seconds left (no hours).
QString durationText(qint64 seconds);

// What a playlist row and a track row show, for the QML rows.
QVariantMap playlistRowData(const ServerPlaylist &playlist, const std::optional<QString> &usedInEvent);
QVariantMap trackRowData(const Track &track, qint64 displayPosition);

} // namespace jukora::playlists
