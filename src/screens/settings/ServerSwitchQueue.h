#pragma once

// The server switches the DJ asked for, run one after the other so that the
// exchange with the server chosen last finishes last. The queue belongs to
// the store, not to the settings screen: a switch asked for goes on, and so
// does one queued behind it, when the screen closes.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace jukora::live {
class AppStore;
}
namespace jukora::webservice {
class AuthStore;
}

namespace jukora::settings {

class ServerSwitchQueue final : public QObject {
    Q_OBJECT
public:
    // The one of this store, made at its first use; it goes with the store.
    static ServerSwitchQueue &of(live::AppStore &store);

    // A switch to the server now stored in the settings: the active event is
    // left and forgotten, then the sign-in is exchanged on the new server.
    void request(webservice::AuthStore *auth);
    // Switches asked for and not yet finished.
    bool isSwitching() const { return m_pending > 0; }

Q_SIGNALS:
    void changed();

private:
    explicit ServerSwitchQueue(live::AppStore &store);
    QCoro::Task<> runAll();
    QCoro::Task<> runOne();

    live::AppStore &m_store;
    QPointer<webservice::AuthStore> m_auth; // as the latest request gave it
    int m_pending = 0;
    bool m_running = false;
};

} // namespace jukora::settings
