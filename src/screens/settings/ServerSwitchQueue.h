#pragma once

// The server switches the DJ asked for, run one after the other so that the
// exchange with the server chosen last finishes last. The queue belongs to
// the event session, not to the settings screen: a switch asked for goes on,
// and so does one queued behind it, when the screen closes.

#include <QObject>
#include <QPointer>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventRoster;
class EventSession;
}
namespace jukora::webservice {
class AuthStore;
}

namespace jukora::settings {

// The application makes one for the session and hands it to every showing of
// the settings screen.
class ServerSwitchQueue final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the session's server switches.")
public:
    // `session` and `settings` (the record the session follows) outlive the object.
    ServerSwitchQueue(live::EventSession &session, live::EventRoster &roster, SettingsStore &settings,
                      QObject *parent = nullptr);

    // A switch to the server now stored in the settings: the active event is
    // left and forgotten, then the sign-in is exchanged on the new server.
    void request(webservice::AuthStore *auth);
    // Switches asked for and not yet finished.
    bool isSwitching() const { return m_pending > 0; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runAll();
    QCoro::Task<> runOne();

    live::EventSession &m_session;
    live::EventRoster &m_roster; // the saved events, forgotten with the server
    SettingsStore &m_settings;
    QPointer<webservice::AuthStore> m_auth; // as the latest request gave it
    int m_pending = 0;
    bool m_running = false;
};

} // namespace jukora::settings
