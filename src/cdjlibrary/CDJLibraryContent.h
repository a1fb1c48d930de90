#pragma once

// What the players browse: the event's requests, its playlist and the guest
// messages turned into playlists of cached rekordbox tracks. Pure functions;
// the library manager feeds them its state and hands the result to the
// running link server's library.

#include "cdjlink/CDJRecords.h"
#include "live/CDJLibraryManagerApi.h"
#include "model/CDJLinkSettings.h"
#include "model/MusicRequest.h"
#include "model/Track.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace jukora::cdjlibrary {

using cdjlink::CDJPlaylist;
using cdjlink::CDJTrack;

inline constexpr quint32 kConfirmedPlaylistId = 4711;
inline constexpr quint32 kWishListPlaylistId = 4712;
inline constexpr quint32 kTopVotesPlaylistId = 4713;
inline constexpr quint32 kPlayedPlaylistId = 4714;
inline constexpr quint32 kEventPlaylistId = 4715;
inline constexpr quint32 kMessagesPlaylistId = 4716;

inline constexpr qsizetype kRankedListLimit = 20;  // wish list and top votes
inline constexpr qsizetype kMaxMessageTracks = 100;
inline constexpr qsizetype kMessageTitleLength = 90;
// The message tracks' ids are a band of their own above the content ids of
// real tracks: 0xF0000000 plus the message id modulo the band's size, so a
// message keeps its track id from one list to the next, and ids past the
// band's size stay in it rather than wrap into the real tracks' ids.
inline constexpr quint32 kMessageTrackIdBase = 0xF0000000u;
inline constexpr quint64 kMessageTrackIdBand = 0x10000000u; // 0xF0000000 to 0xFFFFFFFF

// A requested track to be found in rekordbox.
struct Wanted {
    qint64 trackId = 0;
    QString title;
    QString artist;
    bool operator==(const Wanted &) const = default;
};

// The request lists, each filtered and stably sorted; times compare as text.
// Confirmed: most votes first, then the earlier confirmation (none first).
QList<MusicRequest> confirmedRequests(const QList<MusicRequest> &requests);
// Pending: most votes first, then the earlier request; the first 20.
QList<MusicRequest> wishListRequests(const QList<MusicRequest> &requests);
// Pending or confirmed with votes: most votes first; the first 20.
QList<MusicRequest> topVoteRequests(const QList<MusicRequest> &requests);
// Played: newest confirmation (else request) first.
QList<MusicRequest> playedRequests(const QList<MusicRequest> &requests);

QList<Wanted> wantedList(const QList<MusicRequest> &requests);
QList<Wanted> wantedList(const QList<Track> &tracks);

// An unsigned 32-bit decimal number with an optional sign ("+7", "-0").
std::optional<quint32> parseContentId(QStringView text);
// A request track id as idmap.json writes it (any signed 64-bit decimal).
std::optional<qint64> parseTrackId(QStringView text);

// The link settings of the manager's record; none before settings arrive.
// The played list shows without settings; the event playlist and the
// messages only when switched on.
struct ContentSwitches {
    bool showPlayedList = true;
    bool showEventPlaylist = false;
    bool showMessagesList = false;
    static ContentSwitches of(const std::optional<CDJLinkSettings> &settings);
};

// The rekordbox content id of a request's track: the id map first, else the
// first library track with that id, else the first event-playlist track.
// Indexes the track lists when made: make it anew once the lists change.
class ContentIdLookup {
public:
    ContentIdLookup(const QHash<qint64, quint32> &idMap, const QList<Track> &libraryTracks,
                    const QList<Track> &eventTracks);

    std::optional<quint32> operator()(qint64 trackId) const;
    // The first track with the id, in the library tracks, else in the event playlist.
    const Track *track(qint64 trackId) const;
    // In order, without entries that have no id, each id once.
    QList<quint32> contentIds(const QList<Wanted> &wanted) const;

private:
    const QHash<qint64, quint32> &m_idMap;
    QHash<qint64, const Track *> m_tracks;  // the first track of each id
};

// A guest message as a track the players list (it has no file).
CDJTrack messageTrack(const live::CDJMessageEntry &message);
QList<CDJTrack> messageTracks(const QList<live::CDJMessageEntry> &messages);

struct ContentInput {
    bool eventOnline = false;
    ContentSwitches switches;
    QList<MusicRequest> requests;
    QString eventPlaylistName;
    QList<Track> eventPlaylistTracks;
    QList<CDJTrack> messageTracks;
};

struct Content {
    QList<CDJTrack> tracks;  // each id once; order without meaning
    QList<CDJPlaylist> playlists;
};

// The playlists and tracks offered: only tracks in the cache; an offline event
// shows the playlist names without tracks. A message track whose id is also a
// real track's id (a content id in the band), or another message's (two ids
// a multiple of the band's size apart), is left out: the players would show
// the wrong entry.
Content buildContent(const ContentInput &input, const ContentIdLookup &lookup,
                     const QHash<quint32, CDJTrack> &cache);

} // namespace jukora::cdjlibrary
