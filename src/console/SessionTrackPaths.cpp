/*
 * Keeps an index of file paths in step with the held session's tracks, rebuilding it whole on each
 * change.
 */
#include "SessionTrackPaths.h"

#include "live/EventSession.h"

namespace jukora::console {

SessionTrackPaths::SessionTrackPaths(QObject *receiver, std::function<void()> changed, std::function<void()> lost)
    : m_changed(std::move(changed))
    , m_session(receiver, [this, lost = std::move(lost)] {
        // Emptied before `lost` runs, so a refresh started there finds no paths of the gone
        // session.
        m_paths = TrackPathIndex();
        if (lost)
            lost();
    })
{
}

bool SessionTrackPaths::reset(live::EventSession *session)
{
    if (!m_session.reset(session))
        return false;
    // `changed` does not run for this first index; the true result tells the caller.
    m_paths = TrackPathIndex(session ? session->cachedTracks() : QList<Track>());
    m_session.connect(&live::EventSession::cachedTracksChanged, [this] {
        m_paths = TrackPathIndex(m_session->cachedTracks());
        if (m_changed)
            m_changed();
    });
    return true;
}

live::EventSession *SessionTrackPaths::session() const
{
    return m_session.get();
}

} // namespace jukora::console
