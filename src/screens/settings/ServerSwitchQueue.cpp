/*
 * Runs the server switches strictly one at a time. request() counts a switch and starts the
 * runAll() loop unless it is running already; the loop awaits runOne() until the count is back at
 * zero. A pass leaves the event, forgets the saved ones and then signs in again.
 */
#include "ServerSwitchQueue.h"

#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "webservice/AuthStore.h"

#include <QCoroTimer>
#include <QDebug>

namespace jukora::settings {

ServerSwitchQueue::ServerSwitchQueue(live::EventSession &session, live::EventRoster &roster, SettingsStore &settings,
                                     QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_roster(roster)
    , m_settings(settings)
{
}

void ServerSwitchQueue::request(webservice::AuthStore *auth)
{
    m_auth = auth;
    ++m_pending;
    Q_EMIT changed();
    if (!m_running)
        runAll(); // a request made while one runs is run after it
}

QCoro::Task<> ServerSwitchQueue::runAll()
{
    QPointer<ServerSwitchQueue> self(this);
    m_running = true;
    // Two quick requests take m_pending through 2, 1 and 0, so isSwitching() holds until both are
    // done.
    while (self && m_pending > 0) {
        co_await runOne();
        if (!self)
            co_return;
        --m_pending;
        Q_EMIT changed();
    }
    if (self)
        m_running = false;
}

QCoro::Task<> ServerSwitchQueue::runOne()
{
    QPointer<ServerSwitchQueue> self(this);
    // Yields to the event loop first, so request() returns before the event is left.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    m_session.disconnectFromEvent();
    m_roster.forgetAll();
    m_settings.update([](AppSettings &s) { s.activeEventId.clear(); });
    // Read after the yield, so a newer request's store is used.
    QPointer<webservice::AuthStore> auth = m_auth;
    bool switched = false;
    if (auth) {
        switched = co_await auth->switchServerMode();
        if (auth)
            co_await auth->fetchRole();
    }
    if (!switched)
        qInfo().noquote() << "[SettingsView] Could not re-authenticate on new server. User may need to re-login.";
}

} // namespace jukora::settings

#include "moc_ServerSwitchQueue.cpp"
