/*
 * Prepares rekordbox tracks for import and checks that they fit into an event. Several track lists
 * are merged under one key per track, with the caller holding the set of seen keys between calls.
 * The limit check counts the tracks to send against the room left, after adding those a library
 * would bring along.
 */
#include "ImportTracks.h"

#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::librarysources {

TrackInput makeTrackInput(const RekordboxTrack &track, const QString &source)
{
    // An empty string becomes no value, so the service fields are either unset or hold text.
    auto nonEmpty = [](const std::optional<QString> &value) {
        return value && !value->isEmpty() ? value : std::nullopt;
    };
    TrackInput input;
    input.title = track.title;
    input.artist = track.artist;
    if (!track.genre.isEmpty())
        input.genre = track.genre;
    input.bpm = track.bpm;
    input.key = track.key;
    // A duration below 1 is left unset instead of being sent as a length.
    if (track.duration >= 1)
        input.duration = track.duration;
    input.source = source;
    input.sourceId = track.contentId;
    input.folderPath = track.folderPath;
    input.streamingService = nonEmpty(track.streamingService);
    input.streamingServiceId = nonEmpty(track.streamingServiceId);
    input.isrc = nonEmpty(track.isrc);
    return input;
}

QString mergeKey(const RekordboxTrack &track)
{
    // Without a content id, title and artist stand in ("Song_Artist"), so two such tracks that
    // share both count as one.
    if (track.contentId)
        return *track.contentId;
    return track.title + u'_' + track.artist;
}

void mergeTracks(QList<RekordboxTrack> &into, QSet<QString> &seen, QList<RekordboxTrack> tracks)
{
    // One hash lookup per track; a new track is moved, never copied.
    if (into.isEmpty() && seen.isEmpty()) {
        // The first list is taken over whole, only its own repeats dropped.
        seen.reserve(tracks.size());
        qsizetype kept = 0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            // The set's size tells whether the key was new: it grows only then.
            const qsizetype before = seen.size();
            seen.insert(mergeKey(tracks.at(i)));
            if (seen.size() == before)
                continue;
            // Keys A, B, A, C keep three tracks: C moves from index 3 to 2. The test avoids moving
            // a track onto itself while nothing has been dropped yet.
            if (kept != i)
                tracks[kept] = std::move(tracks[i]);
            ++kept;
        }
        tracks.resize(kept);
        into = std::move(tracks);
        return;
    }
    const qsizetype needed = into.size() + tracks.size();
    // With a capacity of 100 and 110 needed, 200 are reserved; reserving just the need could
    // reallocate for each further list.
    if (into.capacity() < needed)
        into.reserve(std::max(needed, 2 * into.capacity())); // grows geometrically over many lists
    for (RekordboxTrack &track : tracks) {
        const qsizetype before = seen.size();
        seen.insert(mergeKey(track));
        if (seen.size() != before)
            into.append(std::move(track));
    }
}

qint64 remainingRoom(qint64 heldTracks)
{
    // An event already over the limit has room 0, never a negative number.
    return std::max<qint64>(0, kEventTrackLimit - heldTracks);
}

qint64 tracksJoiningTheEvent(const QList<DJLibrary> &libraries, const QString &eventId, const QString &libraryName)
{
    // The service trims the name it is sent and takes the first of that name.
    const QString name = libraryName.trimmed();
    const auto named = std::find_if(libraries.cbegin(), libraries.cend(),
                                    [&](const DJLibrary &library) { return library.name == name; });
    // An unknown library, or one already in the event, adds nothing. One without a list of event
    // ids counts as joining.
    if (named == libraries.cend() || (named->eventIds && named->eventIds->contains(eventId)))
        return 0;
    return std::max<qint64>(0, named->trackCount);
}

std::optional<QString> eventLimitRefusal(qsizetype sending, qint64 heldTracks, const QList<DJLibrary> &libraries,
                                         const QString &eventId, const std::optional<QString> &libraryName)
{
    const qint64 joining = libraryName ? tracksJoiningTheEvent(libraries, eventId, *libraryName) : 0;
    // Were the limit 1000, 700 held and 200 joining would leave room for 100: sending 100 passes,
    // 101 is refused.
    const qint64 room = remainingRoom(heldTracks + joining);
    if (sending <= room)
        return std::nullopt;
    QString refusal = localizedCount(QStringLiteral("import_too_many_tracks"), sending).arg(room);
    // A count above 0 arises only when libraryName is set, so it can be dereferenced here.
    if (joining > 0)
        refusal
            += u'\n'
               + localizedCount(QStringLiteral("import_library_brings_tracks"), joining).arg(libraryName->trimmed());
    return refusal;
}

} // namespace jukora::librarysources
