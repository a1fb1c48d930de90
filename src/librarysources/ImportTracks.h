#pragma once

// What an import does with the tracks it read: gathers several lists into
// one without repeats and turns each track into the upload form.

#include "model/RekordboxTrack.h"
#include "model/Track.h"

#include <QList>
#include <QSet>
#include <QString>

namespace jukora::librarysources {

// The upload form of a loaded track, carrying `source` as its source.
TrackInput makeTrackInput(const RekordboxTrack &track, const QString &source);

// Tracks gathered from several playlists without repeats: a track's key is
// its content id whenever it has one (even empty), else title "_" artist.
QString mergeKey(const RekordboxTrack &track);
void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks);

} // namespace jukora::librarysources
