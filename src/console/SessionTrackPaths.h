#pragma once

#include "RequestRows.h"

#include "ui/ReceivedObject.h"

#include <functional>

namespace jukora::live {
class EventSession;
}

namespace jukora::console {

// The session a request list received, with the file paths of its library
// tracks (the rows' library mark). The index follows the session's tracks;
// `changed` runs after they changed, and after the session went away (the
// index is empty then).
class SessionTrackPaths {
public:
    SessionTrackPaths(QObject *receiver, std::function<void()> changed, std::function<void()> lost);

    // Holds `session` and indexes its tracks; false, and nothing changes,
    // when it is held already.
    bool reset(live::EventSession *session);
    live::EventSession *session() const;
    const TrackPathIndex &paths() const { return m_paths; }

private:
    std::function<void()> m_changed;
    TrackPathIndex m_paths;
    ui::ReceivedObject<live::EventSession> m_session;
};

} // namespace jukora::console
