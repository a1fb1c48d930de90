#pragma once

// The pure part of a rematch: which playlist tracks are matched, the matcher's
// inputs, what is uploaded again, and how the uploaded tracks are found among
// the event's tracks afterwards.

#include "model/DJLibrary.h"
#include "model/RekordboxTrack.h"
#include "model/SpotifyTrack.h"
#include "model/Track.h"

#include <QHash>
#include <QList>

namespace jukora::playlists {

// The playlist tracks without a file here, with their index in the playlist.
struct UnmatchedTrack {
    qsizetype position = 0;
    Track track;
};
QList<UnmatchedTrack> unmatchedTracks(const ServerPlaylist &playlist);

// One matcher input per unmatched track: its source id, or a new UUID when it
// has none.
SpotifyTrack matcherInput(const Track &track);

// The library track confirmed for each playlist position. Result i belongs to
// unmatched[i]; results without a confirmed track are left out.
QHash<qsizetype, RekordboxTrack> confirmedMatches(const QList<UnmatchedTrack> &unmatched,
                                                  const QList<PlaylistMatchResult> &results);

// Every track of the playlist as it is uploaded again, in playlist order: a
// matched one in the form of its library track under the playlist's source,
// the others as they are.
QList<TrackInput> uploadRecords(const ServerPlaylist &playlist, const QHash<qsizetype, RekordboxTrack> &matches);

} // namespace jukora::playlists
