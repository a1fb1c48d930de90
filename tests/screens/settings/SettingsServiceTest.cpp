// The settings and data management screens against stand-ins of the web
// service: one as production and one as development (the two built-in
// addresses routed to them), each on a free loopback port.

#include "SettingsFakes.h"

#include "HoldingRelay.h"
#include "StandInService.h"
#include "TestPreferences.h"

#include "settings/DataManagementView.h"

#include "live/EventServiceApi.h"
#include "model/SavedEvent.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

namespace {

int refreshesIn(const jukora::test::StandInService &service)
{
    int n = 0;
    for (const RequestJournal::Entry &e : service.service().journal().entries())
        n += e.method == "POST" && e.path == QLatin1String("/api/auth/refresh");
    return n;
}

QStringList reasonLabels(const DataManagementView &view)
{
    QStringList out;
    for (const QVariant &row : view.backupRows())
        out << row.toMap().value(QStringLiteral("reasonLabel")).toString();
    return out;
}

class SettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceConfig config;
        config.journalEnabled = true;
        config.databasePath = m_data.filePath(QStringLiteral("service.sqlite"));
        for (const auto &[email, role] : {std::pair {"admin@example.com", "admin"}, std::pair {"dev@example.com", "developer"},
                                          std::pair {"upper@example.com", "Admin"}, std::pair {"empty@example.com", ""}})
            config.roleByEmail.insert(QString::fromLatin1(email), QString::fromLatin1(role));
        ASSERT_TRUE(m_production.start(config));
        ServiceConfig devConfig;
        devConfig.journalEnabled = true;
        devConfig.roleByEmail = config.roleByEmail;
        ASSERT_TRUE(m_development.start(devConfig));
        webservice::ServerTarget::routeForTesting(AppSettings::productionBaseURL(), m_production.base());
        webservice::ServerTarget::routeForTesting(AppSettings::developmentBaseURL(), m_development.base());
        m_client.setTokenSource(&m_auth);

        m_store = std::make_unique<live::AppStore>(live::AppStoreServices {m_events, m_auth, m_notifier, m_dj, m_cdj, m_cdjLog,
                                                                           m_contests, m_ads, m_overlay, m_preferences.store(),
                                                                           m_settings, nullptr});
        m_view = std::make_unique<SettingsView>();
        m_view->setClient(&m_client);
        m_view->setStreamingSecrets(&m_streaming);
        m_view->setSpotifyReset([] {});
        m_view->setNotificationStatusReader([] { return 2; });
        m_view->setStore(m_store.get());
        m_view->setAuth(&m_auth);
    }

    void TearDown() override
    {
        m_view.reset();
        webservice::ServerTarget::routeForTesting(AppSettings::productionBaseURL(), QString());
        webservice::ServerTarget::routeForTesting(AppSettings::developmentBaseURL(), QString());
    }

    void waitSwitched()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->isReAuthenticating(); }, 15000));
    }

    QTemporaryDir m_data;
    jukora::test::TestPreferences m_preferences;
    SettingsStore m_settings {m_preferences.store()};
    jukora::test::StandInService m_production;
    jukora::test::StandInService m_development;
    platform::MemorySecretBackend m_secrets;
    webservice::KeychainService m_keychain {m_secrets};
    webservice::UnavailableAppleSignIn m_apple;
    webservice::APIClient m_client;
    webservice::AuthStore m_auth {m_keychain, m_client, m_apple, m_settings};
    live::APIClientEventService m_events {m_client};
    matching::StreamingSecrets m_streaming {m_secrets, m_preferences.store(), matching::SettingsAccess::of(m_settings)};
    FakeNotifier m_notifier;
    SettingsDJManager m_dj;
    FakeCDJLibrary m_cdj;
    FakeCDJLog m_cdjLog;
    FakeContests m_contests;
    FakeAds m_ads;
    FakeOverlay m_overlay;
    std::unique_ptr<live::AppStore> m_store;
    std::unique_ptr<SettingsView> m_view;
};

} // namespace

TEST_F(SettingsServiceTest, DeveloperSectionFollowsTheRoleExactly)
{
    struct Case {
        const char *email;
        bool developer;
        bool admin;
    };
    for (const Case &c : {Case {"dj@example.com", false, false}, Case {"upper@example.com", false, false},
                          Case {"empty@example.com", false, false}, Case {"admin@example.com", true, true},
                          Case {"dev@example.com", true, false}}) {
        ASSERT_TRUE(m_production.signIn(m_auth, QString::fromLatin1(c.email)));
        QCoro::waitFor(m_view->loadAccountInfo());
        EXPECT_EQ(m_view->showsDeveloperSection(), c.developer) << c.email;
        EXPECT_EQ(m_view->showsAdminLink(), c.admin) << c.email;
        EXPECT_EQ(m_view->signedInEmail(), QString::fromLatin1(c.email));
    }
    EXPECT_EQ(m_view->roleDisplay(), QStringLiteral("Developer"));
    EXPECT_EQ(m_view->serverBadgeLabel(), QStringLiteral("Production"));
}

TEST_F(SettingsServiceTest, SwitchingServersDropsTheEventsAndUsesThatServersSignIn)
{
    // Signed in on both servers, production last.
    m_settings.update([](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::development;
    });
    ASSERT_TRUE(m_development.signIn(m_auth, QStringLiteral("dev@example.com")));
    m_settings.update([](AppSettings &s) {
        s.developerModeEnabled = false;
        s.serverMode = ServerMode::production;
        s.activeEventId = QStringLiteral("evt1");
    });
    ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("dev@example.com")));
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))}, m_preferences.store());

    // Showing the screen switches nothing.
    m_view->appeared();
    QTest::qWait(50);
    EXPECT_EQ(SavedEvent::loadAll(m_preferences.store()).size(), 1);
    EXPECT_EQ(refreshesIn(m_production), 0);

    m_view->developerModeChanged(true);
    EXPECT_TRUE(m_view->isReAuthenticating());
    waitSwitched();
    EXPECT_TRUE(SavedEvent::loadAll(m_preferences.store()).isEmpty());
    EXPECT_TRUE(m_settings.current().activeEventId.isEmpty());
    EXPECT_EQ(refreshesIn(m_production), 1);
    EXPECT_EQ(m_view->activeServerUrl(), AppSettings::productionBaseURL());

    m_view->serverModeChanged(int(ServerMode::development));
    waitSwitched();
    EXPECT_EQ(refreshesIn(m_development), 1);
    EXPECT_EQ(m_view->activeServerUrl(), AppSettings::developmentBaseURL());
    EXPECT_EQ(m_view->serverBadgeLabel(), QStringLiteral("Development"));

    // Two changes in a row run one after the other, each with the server
    // stored when it runs: the one chosen last wins.
    m_view->serverModeChanged(int(ServerMode::production));
    m_view->serverModeChanged(int(ServerMode::development));
    EXPECT_TRUE(m_view->isReAuthenticating());
    waitSwitched();
    EXPECT_EQ(refreshesIn(m_development), 3);
    EXPECT_EQ(refreshesIn(m_production), 1);
    EXPECT_EQ(m_settings.current().serverMode, ServerMode::development);
    const auto profile = QCoro::waitFor(m_client.fetchProfile());
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile->email, QStringLiteral("dev@example.com"));
    EXPECT_TRUE(m_view->showsDeveloperSection());

    // Developer mode off: production, no dedicated address.
    m_settings.update([](AppSettings &s) { s.dedicatedServerURL = QStringLiteral("https://mine.example"); });
    m_view->developerModeChanged(false);
    waitSwitched();
    EXPECT_FALSE(m_settings.current().developerModeEnabled);
    EXPECT_TRUE(m_settings.current().dedicatedServerURL.isEmpty());
    EXPECT_EQ(m_view->serverMode(), ServerMode::production);
}

TEST_F(SettingsServiceTest, AChangeWhileASwitchWaitsForItsServerRunsAfterIt)
{
    // Production behind a relay that can keep its answers back.
    jukora::test::HoldingRelay relay(quint16(QUrl(m_production.base()).port()));
    webservice::ServerTarget::routeForTesting(AppSettings::productionBaseURL(), relay.baseUrl());
    m_settings.update([](AppSettings &s) { s.developerModeEnabled = true; s.serverMode = ServerMode::production; });
    ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("dj@example.com")));
    m_settings.update([](AppSettings &s) { s.serverMode = ServerMode::development; });
    ASSERT_TRUE(m_development.signIn(m_auth, QStringLiteral("dev@example.com")));
    const int developmentBefore = refreshesIn(m_development);

    // To production, whose answer waits ...
    relay.hold();
    m_view->serverModeChanged(int(ServerMode::production));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, 20'000));
    EXPECT_EQ(refreshesIn(m_production), 1);
    // ... and back to development meanwhile: nothing goes there yet.
    m_view->serverModeChanged(int(ServerMode::development));
    QTest::qWait(100);
    EXPECT_EQ(refreshesIn(m_development), developmentBefore);
    EXPECT_TRUE(m_view->isReAuthenticating());

    // Production's late answer lands first; development's exchange runs after
    // it and is the one that stays.
    relay.release();
    waitSwitched();
    EXPECT_EQ(refreshesIn(m_development), developmentBefore + 1);
    EXPECT_EQ(m_settings.current().serverMode, ServerMode::development);
    EXPECT_EQ(m_auth.state(), webservice::AuthStore::State::Authenticated);
    const auto profile = QCoro::waitFor(m_client.fetchProfile());
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile->email, QStringLiteral("dev@example.com"));
    EXPECT_TRUE(m_view->showsDeveloperSection());
}

TEST_F(SettingsServiceTest, BackupsRestoreImportAndResetEndToEnd)
{
    const QString email = QStringLiteral("dj@example.com");
    const QString token = m_production.signInForToken(QStringLiteral("old@example.com"));
    ASSERT_EQ(m_production.createEvent(token, QStringLiteral("old-event"), QStringLiteral("Old"), QStringLiteral("Old")).status, 201);
    ASSERT_TRUE(m_production.signIn(m_auth, email));
    ASSERT_EQ(m_settings.current().djEmail, email);  // the sign-in keeps the address
    ASSERT_TRUE(m_production.createEvent(m_client, QStringLiteral("mine"), QStringLiteral("DJ"), QStringLiteral("Mine")));

    const auto eventCount = [this] {
        const auto reply = m_production.call("GET", QStringLiteral("/api/dj/events"), {},
                                             m_auth.bearerTokenForCurrentServer().value_or(QString()));
        return reply.json.value(QStringLiteral("events")).toArray().size();
    };
    DataManagementView view;
    view.setClient(&m_client);
    view.setStore(m_store.get());
    const auto idle = [&view] {
        return !view.isLoadingBackups() && !view.isCreatingBackup() && !view.restoreOtpSending() && !view.isRestoring()
            && !view.otpSending() && !view.isMigrating() && !view.resetOtpSending() && !view.isResetting();
    };
    const auto settle = [&] {
        ASSERT_TRUE(QTest::qWaitFor(idle, 15000));
        QTest::qWait(30);
        ASSERT_TRUE(QTest::qWaitFor(idle, 15000));
    };

    view.appeared();
    settle();
    EXPECT_EQ(view.backupCount(), 0);
    EXPECT_EQ(view.maxBackups(), 5);

    view.createNewBackup();
    settle();
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup erfolgreich erstellt!"));
    EXPECT_EQ(reasonLabels(view), QStringList {QStringLiteral("Manuelles Backup")});
    const qint64 made = view.backups().first().id;

    view.requestRestore(made);
    view.sendRestoreOTP();
    settle();
    ASSERT_TRUE(view.restoreOtpSent()) << view.restoreResultText().toStdString();
    view.setRestoreOtpCode(m_production.otpCode(email));
    view.confirmRestore(made);
    settle();
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup wiederhergestellt!"));
    EXPECT_EQ(reasonLabels(view), (QStringList {QStringLiteral("Vor Wiederherstellung"), QStringLiteral("Manuelles Backup")}));

    view.setSourceEmail(QStringLiteral("old@example.com"));
    view.sendSourceOTP();
    settle();
    ASSERT_TRUE(view.otpSent()) << view.migrationResultText().toStdString();
    view.setOtpCode(m_production.otpCode(QStringLiteral("old@example.com")));
    view.startMigration();
    settle();
    EXPECT_TRUE(view.migrationSuccess()) << view.migrationResultText().toStdString();
    EXPECT_EQ(reasonLabels(view).first(), QStringLiteral("Vor Migration"));

    view.openResetConfirm();
    view.sendResetOTP();
    settle();
    ASSERT_TRUE(view.resetOtpSent()) << view.resetResultText().toStdString();
    const QString code = m_production.otpCode(email);
    view.setResetOtpCode(code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    view.performReset();
    settle();
    EXPECT_FALSE(view.resetSuccess());
    EXPECT_TRUE(view.resetResultText().startsWith(QStringLiteral("Fehler: "))) << view.resetResultText().toStdString();
    EXPECT_EQ(eventCount(), 1);  // nothing removed

    // A wrong try used up the code; a new one resets.
    view.cancelReset();
    view.openResetConfirm();
    view.sendResetOTP();
    settle();
    view.setResetOtpCode(m_production.otpCode(email));
    view.performReset();
    settle();
    EXPECT_TRUE(view.resetSuccess()) << view.resetResultText().toStdString();
    EXPECT_EQ(reasonLabels(view).first(), QStringLiteral("Vor Reset"));
    EXPECT_EQ(eventCount(), 0);

    // The DJ's events are gone from the store file.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {m_data.filePath(QStringLiteral("service.sqlite")),
                                             QStringLiteral("SELECT COUNT(*) FROM events e JOIN djs d ON e.dj_id = d.id "
                                                            "WHERE d.email = 'dj@example.com';")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("0"));
}
