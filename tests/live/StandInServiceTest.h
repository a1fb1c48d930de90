#pragma once

// The common ground of the tests that run the application's objects against
// the stand-in web service: the service on a free loopback port and a
// signed-out client chain pointed at it (settings on the test's own
// preferences, keychain in memory, client, auth store, event service).
// StandInAppStoreTest adds the store's neighbours, StandInLiveObjectsTest the
// small live objects.

#include "StandInService.h"
#include "TestPreferences.h"

#include "live/EventServiceApi.h"
#include "model/AppSettings.h"
#include "model/SettingsStore.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <gtest/gtest.h>

#include <functional>

namespace jukora::live::test {

class StandInServiceTest : public ::testing::Test {
protected:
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

    // The requests the service received with this method and a path that
    // contains `pathPart`, in the order it took them in.
    QList<RequestJournal::Entry> journal(const QByteArray &method, const QString &pathPart) const
    {
        return m_service.journalOf(method, pathPart);
    }

    jukora::test::TestPreferences m_preferences;
    SettingsStore m_settings {m_preferences.store()};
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
