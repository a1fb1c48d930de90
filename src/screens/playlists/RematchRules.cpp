/*
 * Turns a playlist into matcher inputs and, after the match, into upload records. The playlist
 * index ties the two halves together: unmatchedTracks() notes it, confirmedMatches() uses it as
 * the key, and uploadRecords() looks each track up by it. The functions keep no state, and a
 * playlist without a track list gives empty results.
 */
#include "RematchRules.h"

#include <QUuid>


namespace jukora::playlists {

namespace {

std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Empty texts, a bpm of 0 and a duration under one second are left unset, so a missing value is
// not uploaded as if it were known.
TrackInput keptTrackRecord(const Track &track)
{
    TrackInput input;
    input.title = track.title;
    input.artist = track.artist;
    input.genre = unlessEmpty(track.genre);
    if (track.bpm > 0)
        input.bpm = track.bpm;
    input.key = unlessEmpty(track.keyNotation);
    if (track.durationSeconds >= 1)
        input.duration = track.durationSeconds;
    input.source = unlessEmpty(track.source);
    input.sourceId = unlessEmpty(track.sourceId);
    input.folderPath = track.folderPath;
    return input;
}

TrackInput libraryTrackRecord(const RekordboxTrack &library, const QString &playlistSource)
{
    TrackInput input;
    input.title = library.title;
    input.artist = library.artist;
    input.genre = unlessEmpty(library.genre);
    input.bpm = library.bpm;
    input.key = library.key;
    if (library.duration >= 1)
        input.duration = library.duration;
    input.source = playlistSource;
    // A library track without a content id is identified by its path instead.
    input.sourceId = library.contentId ? library.contentId : library.folderPath;
    input.folderPath = library.folderPath;
    return input;
}

} // namespace

QList<UnmatchedTrack> unmatchedTracks(const ServerPlaylist &playlist)
{
    QList<UnmatchedTrack> out;
    if (!playlist.tracks)
        return out;
    const QList<Track> &tracks = *playlist.tracks;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // The index counts the whole playlist: if only the second and fourth of five tracks lack a
        // file, the positions are 1 and 3.
        if (!tracks.at(i).localFilePath())
            out.append(UnmatchedTrack {i, tracks.at(i)});
    }
    return out;
}

SpotifyTrack matcherInput(const Track &track)
{
    SpotifyTrack input;
    input.id = track.sourceId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : track.sourceId;
    input.title = track.title;
    input.artist = track.artist;
    input.allArtists = QStringList {track.artist};
    // Seconds to milliseconds: 215 becomes 215000.
    input.durationMs = track.durationSeconds * 1000;
    return input;
}

QHash<qsizetype, RekordboxTrack> confirmedMatches(const QList<UnmatchedTrack> &unmatched,
                                                  const QList<PlaylistMatchResult> &results)
{
    QHash<qsizetype, RekordboxTrack> matches;
    // The shorter list sets the bound, so 5 tracks with 3 results give 3 pairs and no read past
    // the end.
    const qsizetype n = std::min(unmatched.size(), results.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (results.at(i).confirmedTrack)
            matches.insert(unmatched.at(i).position, *results.at(i).confirmedTrack);
    }
    return matches;
}

QList<TrackInput> uploadRecords(const ServerPlaylist &playlist, const QHash<qsizetype, RekordboxTrack> &matches)
{
    QList<TrackInput> records;
    if (!playlist.tracks)
        return records;
    const QList<Track> &tracks = *playlist.tracks;
    records.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // One record is appended per track, matched or not, which keeps the playlist's length and
        // order.
        const auto match = matches.constFind(i);
        records.append(match != matches.cend() ? libraryTrackRecord(*match, playlist.source)
                                               : keptTrackRecord(tracks.at(i)));
    }
    return records;
}

} // namespace jukora::playlists
