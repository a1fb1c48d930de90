#pragma once

#include "CDJRecords.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <optional>

namespace jukora::cdjlink {

// The tracks, playlists, tag list and played ids offered to the players. One
// instance per running link server, shared by its services (on the link
// thread) and the library manager (main thread) under one lock.
//
// Readers take the lock, copy a collection and release it before working on
// the copy. update(), setTagged() and markPlayed() expect the caller to hold
// mutex() (so that a caller can combine several changes under one lock).
class CDJLibrary final {
public:
    // Players keep a tag list of a few dozen tracks; more is not a player's doing.
    static constexpr qsizetype kMaxTagged = 1000;

    QMutex &mutex() { return m_mutex; }

    // Both take the lock themselves.
    std::optional<CDJTrack> track(quint32 id) const;
    std::optional<CDJTrack> track(const QString &fileName) const;
    qsizetype trackCount() const;
    qsizetype playlistCount() const;

    // Copies taken under the lock.
    QMap<quint32, CDJTrack> tracks() const;
    QList<CDJPlaylist> playlists() const;
    QList<quint32> tagList() const;
    QSet<quint32> played() const;

    // Caller holds mutex(). The first of several tracks with one id wins;
    // the tag list loses ids that left the library; played ids stay.
    void update(const QList<CDJTrack> &tracks, const QList<CDJPlaylist> &playlists);
    // True when the list changed. Only tracks of the library are tagged, and
    // at most kMaxTagged of them.
    bool setTagged(bool on, quint32 id);
    // True when the id was not marked before.
    bool markPlayed(quint32 id);

private:
    mutable QMutex m_mutex;
    QMap<quint32, CDJTrack> m_tracks;
    QList<CDJPlaylist> m_playlists;
    QList<quint32> m_tagList;
    QSet<quint32> m_played;
};

} // namespace jukora::cdjlink
