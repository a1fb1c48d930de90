#pragma once

// The server switches the DJ asked for, run one after the other so that the
// exchange with the server chosen last finishes last. The queue belongs to
// the event session, not to the settings screen: a switch asked for goes on,
// and so does one queued behind it, when the screen closes.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
namespace jukora::webservice {
class AuthStore;
}

namespace jukora::settings {

class ServerSwitchQueue final : public QObject {
    Q_OBJECT
public:
    // The one of this session, made at its first use; it goes with the
    // session. `settings` is the record the session follows.
    static ServerSwitchQueue &of(live::EventSession &session, SettingsStore &settings);

    // A switch to the server now stored in the settings: the active event is
    // left and forgotten, then the sign-in is exchanged on the new server.
    void request(webservice::AuthStore *auth);
    // Switches asked for and not yet finished.
    bool isSwitching() const { return m_pending > 0; }

Q_SIGNALS:
    void changed();

private:
    ServerSwitchQueue(live::EventSession &session, SettingsStore &settings);
    QCoro::Task<> runAll();
    QCoro::Task<> runOne();

    live::EventSession &m_session;
    SettingsStore &m_settings;
    QPointer<webservice::AuthStore> m_auth; // as the latest request gave it
    int m_pending = 0;
    bool m_running = false;
};

} // namespace jukora::settings
