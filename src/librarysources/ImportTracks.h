#pragma once

// What an import does with the tracks it read: gathers several lists into
// one without repeats and turns each track into the upload form.

#include "model/DJLibrary.h"
#include "model/RekordboxTrack.h"
#include "model/Track.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace jukora::librarysources {

// The upload form of a loaded track, carrying `source` as its source.
TrackInput makeTrackInput(const RekordboxTrack &track, const QString &source);

// Tracks gathered from several playlists without repeats: a track's key is
// its content id whenever it has one (even empty), else title "_" artist.
QString mergeKey(const RekordboxTrack &track);
void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks);

// The web service keeps at most this many tracks for an event, counted over
// every library that serves it.
inline constexpr qint64 kEventTrackLimit = 1000;
// The room beside the tracks an event holds; never below 0.
qint64 remainingRoom(qint64 heldTracks);
// The tracks an upload into the library named `libraryName` brings into the
// event besides those it sends: the service files them into the DJ's first
// library of that name, which may serve other events and not yet this one,
// and links it to the event with everything it holds. 0 when no library has
// the name or it serves the event already (its tracks are among the held);
// a library that does not say which events it serves is counted.
qint64 tracksJoiningTheEvent(const QList<DJLibrary> &libraries, const QString &eventId, const QString &libraryName);
// Why `sending` tracks into `libraryName` (none: the event's own library) may
// not go to the event that holds `heldTracks`: the room left, and what the
// library brings along; none when they fit.
std::optional<QString> eventLimitRefusal(qsizetype sending, qint64 heldTracks, const QList<DJLibrary> &libraries,
                                         const QString &eventId, const std::optional<QString> &libraryName);

} // namespace jukora::librarysources
