#pragma once

// After tracks were uploaded into a server library, the ids under which the
// server now holds them, for a playlist of those tracks.

#include "model/Track.h"

#include <QList>

namespace jukora::librarysources {

// One id per uploaded record that is found among the fetched tracks, in
// upload order: the first fetched track with the record's sourceId (when it
// has a non-empty one), else the first with its title and artist. Texts are
// compared in canonical composition (NFC), so "é" typed as one character and
// as "e" with an accent match. The same server track found for several
// records gives its id as often. Built on two indexes: linear in both lists.
QList<qint64> uploadedTrackIds(const QList<TrackInput> &uploaded, const QList<Track> &fetched);

} // namespace jukora::librarysources
