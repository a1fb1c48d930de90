#pragma once

// The small live objects (LiveObjectsRig) against the stand-in web service on
// a free loopback port, for the tests of views and screens: a signed-out
// client chain pointed at the service (settings, keychain in memory, client,
// auth store, event service) and the rig's fakes of the DJ programs, the
// players and the overlay. The objects call the real client on the real
// clock. The live channel's pushes reach the objects only through AppStore's
// wiring, so a test here reloads what a push would bring (session's
// refreshAll); tests of that wiring use StandInAppStoreTest.

#include "LiveObjectsRig.h"
#include "StandInService.h"

#include "live/EventServiceApi.h"
#include "live/Scheduler.h"
#include "model/SettingsStore.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace jukora::live::test {

class StandInLiveObjectsTest : public ::testing::Test {
protected:
    StandInLiveObjectsTest() = default;
    // With the test's own DJ programs' manager (a real one over real bridges)
    // in place of the rig's fake; a member of the test, it outlives the
    // objects when the test drops them in its own destructor.
    explicit StandInLiveObjectsTest(DJSoftwareManagerApi &djSoftware)
        : m_rig(LiveObjectsRig::Given {.events = &m_events,
                                       .tokens = &m_auth,
                                       .clock = std::make_shared<QtScheduler>(),
                                       .settings = &m_settings,
                                       .djSoftware = &djSoftware})
    {
    }
    ~StandInLiveObjectsTest() override { m_rig.drop(); }

    // Starts the service (with its request journal when asked) and points the
    // settings at it as a dedicated server in developer mode; `more` sets the
    // test's own fields in the same update.
    ::testing::AssertionResult startService(bool journal = false, const std::function<void(AppSettings &)> &more = {})
    {
        ServiceConfig config;
        config.journalEnabled = journal;
        return startService(config, more);
    }

    // The same with the service's own configuration (token lifetimes and the like).
    ::testing::AssertionResult startService(const ServiceConfig &config, const std::function<void(AppSettings &)> &more = {})
    {
        const ::testing::AssertionResult started = m_service.start(config);
        if (!started)
            return started;
        m_base = m_service.base();
        m_settings.update([&](AppSettings &s) {
            s.developerModeEnabled = true;
            s.serverMode = ServerMode::dedicated;
            s.dedicatedServerURL = m_base;
            if (more)
                more(s);
        });
        m_client.setTokenSource(&m_auth);
        return ::testing::AssertionSuccess();
    }

    // Builds the objects over the service with the settings as they stand.
    void makeObjects() { m_rig.make(m_settings.current()); }

    // The requests the service received with this method and a path that
    // contains `pathPart`, in order.
    QList<RequestJournal::Entry> journal(const QByteArray &method, const QString &pathPart) const
    {
        return m_service.journalOf(method, pathPart);
    }

    // The rig first (its preferences are the test's), handed the client
    // chain below; its objects go first too (see the destructor).
    LiveObjectsRig m_rig {LiveObjectsRig::Given {.events = &m_events,
                                                 .tokens = &m_auth,
                                                 .clock = std::make_shared<QtScheduler>(),
                                                 .settings = &m_settings}};
    jukora::test::TestPreferences &m_preferences = m_rig.preferences;
    SettingsStore m_settings {m_rig.prefs()};
    jukora::test::StandInService m_service;
    QString m_base;
    platform::MemorySecretBackend m_secrets;
    webservice::KeychainService m_keychain {m_secrets};
    webservice::UnavailableAppleSignIn m_apple;
    webservice::APIClient m_client;
    webservice::AuthStore m_auth {m_keychain, m_client, m_apple, m_settings};
    APIClientEventService m_events {m_client};
};

} // namespace jukora::live::test
