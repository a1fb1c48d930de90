/*
 * Keeps the library's collections behind one mutex. Getters lock it and return copies, so a caller
 * works on a snapshot that later changes do not touch. The changing methods do not lock, and the
 * mutex is not recursive: a thread that holds mutex() and calls a getter would wait on itself.
 */
#include "CDJLibrary.h"

namespace jukora::cdjlink {

std::optional<CDJTrack> CDJLibrary::track(quint32 id) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_tracks.constFind(id);
    if (it == m_tracks.cend())
        return std::nullopt;
    return *it;
}

std::optional<CDJTrack> CDJLibrary::track(const QString &fileName) const
{
    QMutexLocker locker(&m_mutex);
    // The map runs in ascending id order, so of several tracks with the same file name the lowest
    // id is returned.
    for (const CDJTrack &t : m_tracks) {
        if (t.fileName() == fileName)
            return t;
    }
    return std::nullopt;
}

qsizetype CDJLibrary::trackCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_tracks.size();
}

qsizetype CDJLibrary::playlistCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_playlists.size();
}

QMap<quint32, CDJTrack> CDJLibrary::tracks() const
{
    QMutexLocker locker(&m_mutex);
    return m_tracks;
}

QList<CDJPlaylist> CDJLibrary::playlists() const
{
    QMutexLocker locker(&m_mutex);
    return m_playlists;
}

QList<quint32> CDJLibrary::tagList() const
{
    QMutexLocker locker(&m_mutex);
    return m_tagList;
}

QSet<quint32> CDJLibrary::played() const
{
    QMutexLocker locker(&m_mutex);
    return m_played;
}

void CDJLibrary::update(const QList<CDJTrack> &tracks, const QList<CDJPlaylist> &playlists)
{
    QMap<quint32, CDJTrack> byId;
    for (const CDJTrack &t : tracks) {
        // QMap::insert() would replace an earlier track, so this check keeps the first one.
        if (!byId.contains(t.id))
            byId.insert(t.id, t);
    }
    m_tracks = std::move(byId);
    m_playlists = playlists;
    // Runs after m_tracks is replaced, because the test must see the new library.
    m_tagList.removeIf([this](quint32 id) { return !m_tracks.contains(id); });
}

bool CDJLibrary::setTagged(bool on, quint32 id)
{
    if (!on)
        return m_tagList.removeAll(id) > 0;
    if (!m_tracks.contains(id) || m_tagList.size() >= kMaxTagged || m_tagList.contains(id))
        return false;
    m_tagList.append(id);
    return true;
}

bool CDJLibrary::markPlayed(quint32 id)
{
    if (m_played.contains(id))
        return false;
    m_played.insert(id);
    return true;
}

} // namespace jukora::cdjlink
