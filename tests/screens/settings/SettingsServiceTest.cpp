// The settings and data management screens against stand-ins of the web
// service: one as production and one as development (the two built-in
// addresses routed to them), each on a free loopback port.

#include "SettingsFakes.h"

#include "HoldingRelay.h"
#include "QmlTestHelper.h"
#include "StandInService.h"
#include "TestPreferences.h"

#include "cdjlink/CDJLinkSource.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "settings/DataManagementView.h"
#include "settings/ServerSwitchQueue.h"

#include "Waits.h"
#include "live/EventRoster.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/RequestStore.h"
#include "live/Scheduler.h"
#include "live/WebSocketManager.h"
#include "model/SavedEvent.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

// The screen's QML plugin is imported once per executable, in SettingsQmlTest.cpp.

namespace {

int refreshesIn(const jukora::test::StandInService &service)
{
    int n = 0;
    for (const RequestJournal::Entry &e : service.service().journal().entries())
        n += e.method == "POST" && e.path == QLatin1String("/api/auth/refresh");
    return n;
}

// Keeps the order of the rows, newest backup first, which the tests rely on when they look at the
// first label.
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
        // Production keeps its data in a file, so the end-to-end test can look into it with a
        // separate program; development gets no path.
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
        // The auth store is built with a reference to the client, so the way back, from client to
        // token, can only be tied afterwards.
        m_client.setTokenSource(&m_auth);

        // The order follows the references: the roster needs the session, and the switch queue
        // needs both.
        m_session = std::make_unique<live::EventSession>(live::EventSessionParts {
            m_events, m_auth, m_settings, m_requestStore, m_messageStore, m_webSocket, m_clock});
        m_store.insert(QStringLiteral("settingsStore"), QVariant::fromValue(&m_settings));
        m_store.insert(QStringLiteral("session"), QVariant::fromValue(m_session.get()));
        m_store.insert(QStringLiteral("navigation"), QVariant::fromValue(&m_navigation));
        // Stored as the interface pointer, since a variant holding the fake's own class would be
        // of another type.
        m_store.insert(QStringLiteral("djManager"), QVariant::fromValue(static_cast<live::DJSoftwareManagerApi *>(&m_dj)));
        m_roster
            = std::make_unique<live::EventRoster>(live::EventRosterParts {m_events, m_settings, *m_session, m_clock});
        m_switches = std::make_unique<ServerSwitchQueue>(*m_session, *m_roster, m_settings);
        m_view = std::make_unique<SettingsView>();
        m_view->setServerSwitches(m_switches.get());
        m_view->setClient(&m_client);
        m_view->setStreamingSecrets(&m_streaming);
        m_view->setSpotify(&matching::SpotifyService::shared());
        // A fixed answer keeps the desktop's own status reader, and with it the session bus, out
        // of these tests.
        m_view->setNotificationStatusReader([] { return 2; });
        jukora::test::handOver(*m_view, m_store);
        m_view->setAuth(&m_auth);
    }

    void TearDown() override
    {
        m_view.reset();
        webservice::ServerTarget::routeForTesting(AppSettings::productionBaseURL(), QString());
        webservice::ServerTarget::routeForTesting(AppSettings::developmentBaseURL(), QString());
    }

    // Production behind the relay, signed in on both servers: the switch to
    // production is asked for and waits for its answer, and the one back to
    // development is asked for behind it.
    void queueASwitchBehindAHeldOne(jukora::test::HoldingRelay &relay, int *developmentBefore)
    {
        // Rerouted before the sign-in, so that everything meant for production passes through the
        // relay from here on.
        webservice::ServerTarget::routeForTesting(AppSettings::productionBaseURL(), relay.baseUrl());
        // A sign-in goes to the server selected at that moment, hence the change of mode before
        // each one. Development comes last and is the starting point for the switches.
        m_settings.update([](AppSettings &s) { s.developerModeEnabled = true; s.serverMode = ServerMode::production; });
        ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("dj@example.com")));
        m_settings.update([](AppSettings &s) { s.serverMode = ServerMode::development; });
        ASSERT_TRUE(m_development.signIn(m_auth, QStringLiteral("dev@example.com")));
        *developmentBefore = refreshesIn(m_development);
        // Held only now; holding earlier would have stalled production's sign-in as well.
        relay.hold();
        m_view->serverModeChanged(int(ServerMode::production));
        // Bytes in the relay show that the first switch is really under way. Without this wait it
        // might start only after the second choice is stored, and would then go to development
        // too. An ASSERT here ends just this helper, so callers have to check HasFatalFailure().
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
        m_view->serverModeChanged(int(ServerMode::development));
    }

    void waitSwitched()
    {
        // The flag is already up when a change call returns and stays up until the queue is empty,
        // so one wait covers several switches. It reads the view, so it cannot be used once the
        // view is gone. A timeout ends this helper and not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->isReAuthenticating(); }, jukora::test::kGiveUpMs));
    }

    // The order of the members is part of the design: later ones hold references to earlier ones,
    // and destruction runs from the bottom up. The directory is first, so it is removed only after
    // the service has let go of its database file.
    QTemporaryDir m_data;
    jukora::test::TestPreferences m_preferences;
    SettingsStore m_settings {m_preferences.store()};
    jukora::test::StandInService m_production;
    jukora::test::StandInService m_development;
    // One store of secrets serves both the sign-in tokens and the streaming secrets.
    platform::MemorySecretBackend m_secrets;
    webservice::KeychainService m_keychain {m_secrets};
    webservice::UnavailableAppleSignIn m_apple;
    webservice::APIClient m_client;
    webservice::AuthStore m_auth {m_keychain, m_client, m_apple, m_settings};
    live::APIClientEventService m_events {m_client};
    matching::StreamingSecrets m_streaming {m_secrets, m_preferences.store(), matching::SettingsAccess::of(m_settings)};
    SettingsDJManager m_dj;
    live::RequestStore m_requestStore;
    live::MessageStore m_messageStore {m_preferences.store()};
    live::WebSocketManager m_webSocket;
    live::QtScheduler m_clock;
    std::unique_ptr<live::EventSession> m_session;
    std::unique_ptr<live::EventRoster> m_roster;
    // The session's server switches, as the application makes them.
    std::unique_ptr<ServerSwitchQueue> m_switches;
    live::NavigationState m_navigation;
    // What the layouts receive as `store`.
    QQmlPropertyMap m_store;
    // Declared last, so the view would go before its collaborators even without the reset in
    // TearDown().
    std::unique_ptr<SettingsView> m_view;
};

TEST_F(SettingsServiceTest, DeveloperSectionFollowsTheRoleExactly)
{
    struct Case {
        const char *email;
        bool developer;
        bool admin;
    };
    // Each sign-in replaces the one before, so rights left over from the previous account would
    // show. The developer coming after the admin proves that the admin link disappears again while
    // the section stays. "Admin" with a capital gives nothing, as the role is compared exactly.
    for (const Case &c : {Case {"dj@example.com", false, false}, Case {"upper@example.com", false, false},
                          Case {"empty@example.com", false, false}, Case {"admin@example.com", true, true},
                          Case {"dev@example.com", true, false}}) {
        ASSERT_TRUE(m_production.signIn(m_auth, QString::fromLatin1(c.email)));
        // Waited for to the end, because the role arrives with this answer and the checks below
        // read it straight away.
        QCoro::waitFor(m_view->loadAccountInfo());
        EXPECT_EQ(m_view->showsDeveloperSection(), c.developer) << c.email;
        EXPECT_EQ(m_view->showsAdminLink(), c.admin) << c.email;
        EXPECT_EQ(m_view->signedInEmail(), QString::fromLatin1(c.email));
        // The role by its name in the interface language, never its raw value made into a word ("Dj").
        if (QLatin1String(c.email) == QLatin1String("dj@example.com")) {
            EXPECT_EQ(m_view->roleDisplay(), QStringLiteral("DJ"));
        }
    }
    // The developer was the last one signed in, and the interface is in German unless a test sets
    // another language.
    EXPECT_EQ(m_view->roleDisplay(), QStringLiteral("Entwickler"));
    EXPECT_EQ(m_view->serverBadgeLabel(), QStringLiteral("Production"));
}

// The connection test's answer speaks the interface language.
TEST_F(SettingsServiceTest, ConnectionTestAnswersInTheInterfaceLanguage)
{
    const QString host = QUrl(AppSettings::productionBaseURL()).host();
    for (const auto &[language, text] : {std::pair {"de", "✓ verbunden mit %1"}, std::pair {"en", "✓ connected to %1"}}) {
        m_settings.update([l = QString::fromLatin1(language)](AppSettings &s) { s.language = l; });
        m_view->testConnection();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->connectionTestResult().has_value(); }, jukora::test::kGiveUpMs));
        EXPECT_TRUE(m_view->connectionTestSuccess()) << language;
        EXPECT_EQ(m_view->connectionTestResultText(), QString::fromUtf8(text).arg(host)) << language;
    }
}

TEST_F(SettingsServiceTest, SwitchingServersDropsTheEventsAndUsesThatServersSignIn)
{
    // Signed in on both servers, production last.
    m_settings.update([](AppSettings &s) {
        // First pass of two: the sign-in below is kept for development, so that the later switch
        // has a token to exchange there.
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::development;
    });
    ASSERT_TRUE(m_development.signIn(m_auth, QStringLiteral("dev@example.com")));
    m_settings.update([](AppSettings &s) {
        s.developerModeEnabled = false;
        s.serverMode = ServerMode::production;
        // An active event together with the saved one below gives the first switch something to
        // drop.
        s.activeEventId = QStringLiteral("evt1");
    });
    ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("dev@example.com")));
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))}, m_preferences.store());

    // Showing the screen switches nothing.
    m_view->appeared();
    // Something that must not happen has no condition to wait for, so the event loop simply runs
    // for a moment before the counts are read.
    QTest::qWait(50); // a short look: nothing is switched
    EXPECT_EQ(SavedEvent::loadAll(m_preferences.store()).size(), 1);
    EXPECT_EQ(refreshesIn(m_production), 0);

    // The server stays production here, yet turning developer mode on still runs as a full switch:
    // the events go and production sees one exchange.
    m_view->developerModeChanged(true);
    // Checked without running the event loop, since waitSwitched() depends on the flag being up at
    // once.
    EXPECT_TRUE(m_view->isReAuthenticating());
    waitSwitched();
    EXPECT_TRUE(SavedEvent::loadAll(m_preferences.store()).isEmpty());
    EXPECT_TRUE(m_settings.current().activeEventId.isEmpty());
    EXPECT_EQ(refreshesIn(m_production), 1);
    EXPECT_EQ(m_view->activeServerUrl(), AppSettings::productionBaseURL());

    m_view->serverModeChanged(int(ServerMode::development));
    waitSwitched();
    // Development had no exchange before this one, as signing in by itself does not count as a
    // refresh.
    EXPECT_EQ(refreshesIn(m_development), 1);
    EXPECT_EQ(m_view->activeServerUrl(), AppSettings::developmentBaseURL());
    EXPECT_EQ(m_view->serverBadgeLabel(), QStringLiteral("Development"));

    // Two changes in a row run one after the other, each with the server
    // stored when it runs: the one chosen last wins.
    m_view->serverModeChanged(int(ServerMode::production));
    // No event loop runs between the two calls, so the first switch has not read its server yet
    // when development is stored again.
    m_view->serverModeChanged(int(ServerMode::development));
    EXPECT_TRUE(m_view->isReAuthenticating());
    waitSwitched();
    // Both queued switches therefore go to development: one exchange from before plus two makes 3,
    // while production stays at its 1.
    EXPECT_EQ(refreshesIn(m_development), 3);
    EXPECT_EQ(refreshesIn(m_production), 1);
    EXPECT_EQ(m_settings.current().serverMode, ServerMode::development);
    // A real request shows that the token left after the last exchange is one the service accepts.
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
    // The mode was development until now, so this shows that it was put back and not merely left
    // alone.
    EXPECT_EQ(m_view->serverMode(), ServerMode::production);
}

TEST_F(SettingsServiceTest, AChangeWhileASwitchWaitsForItsServerRunsAfterIt)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_production.base()).port()));
    int developmentBefore = 0;
    queueASwitchBehindAHeldOne(relay, &developmentBefore);
    // A fatal failure inside the helper only leaves the helper; without this check the test would
    // go on from a half-built state.
    ASSERT_FALSE(HasFatalFailure());
    // Production has already received the exchange: it is the answer that the relay holds back,
    // not the request.
    EXPECT_EQ(refreshesIn(m_production), 1);
    // Nothing goes to development yet.
    QTest::qWait(100); // a short look
    // Compared with the count taken after the sign-in. A second switch that did not wait its turn
    // would show up here as one more.
    EXPECT_EQ(refreshesIn(m_development), developmentBefore);
    EXPECT_TRUE(m_view->isReAuthenticating());

    // Production's late answer lands first; development's exchange runs after
    // it and is the one that stays.
    relay.release();
    waitSwitched();
    // Exactly one more: the queued switch ran once, neither lost nor repeated.
    EXPECT_EQ(refreshesIn(m_development), developmentBefore + 1);
    EXPECT_EQ(m_settings.current().serverMode, ServerMode::development);
    EXPECT_EQ(m_auth.state(), webservice::AuthStore::State::Authenticated);
    const auto profile = QCoro::waitFor(m_client.fetchProfile());
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile->email, QStringLiteral("dev@example.com"));
    // Only the development account has the developer role, so the section shows that the account
    // details were loaded again after the last switch.
    EXPECT_TRUE(m_view->showsDeveloperSection());
}

// The screen closes while a switch waits for its server and another is
// queued behind it: both still run, the one chosen last finishing last.
TEST_F(SettingsServiceTest, QueuedSwitchesGoOnWhenTheScreenCloses)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_production.base()).port()));
    int developmentBefore = 0;
    queueASwitchBehindAHeldOne(relay, &developmentBefore);
    ASSERT_FALSE(HasFatalFailure());
    // The queue belongs to the fixture, as it does to the application, so only the view goes away
    // here. What is still running must not reach back into it.
    m_view.reset(); // the settings screen closes

    relay.release();
    ServerSwitchQueue &switches = *m_switches;
    // Asked of the queue itself, since waitSwitched() would go through the view that has just been
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !switches.isSwitching(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(refreshesIn(m_development), developmentBefore + 1);
    EXPECT_EQ(m_settings.current().serverMode, ServerMode::development);
    EXPECT_EQ(m_auth.state(), webservice::AuthStore::State::Authenticated);
    const auto profile = QCoro::waitFor(m_client.fetchProfile());
    ASSERT_TRUE(profile.ok());
    // As the accounts differ between the servers, this address means that development's sign-in is
    // the one that stayed.
    EXPECT_EQ(profile->email, QStringLiteral("dev@example.com"));
}

TEST_F(SettingsServiceTest, BackupsRestoreImportAndResetEndToEnd)
{
    const QString email = QStringLiteral("dj@example.com");
    // Signs the old account in beside the DJ's, giving a bare token and leaving the auth store
    // alone. Its event is what the import later brings over.
    const QString token = m_production.signInForToken(QStringLiteral("old@example.com"));
    ASSERT_EQ(m_production.createEvent(token, QStringLiteral("old-event"), QStringLiteral("Old"), QStringLiteral("Old")).status, 201);
    ASSERT_TRUE(m_production.signIn(m_auth, email));
    ASSERT_EQ(m_settings.current().djEmail, email);  // the sign-in keeps the address
    ASSERT_TRUE(m_production.createEvent(m_client, QStringLiteral("mine"), QStringLiteral("DJ"), QStringLiteral("Mine")));

    // Asks the service directly and not through the view, so the count does not rest on what the
    // screen believes. The token is fetched for each call, because it may have changed since the
    // last one.
    const auto eventCount = [this] {
        const auto reply = m_production.call("GET", QStringLiteral("/api/dj/events"), {},
                                             m_auth.bearerTokenForCurrentServer().value_or(QString()));
        return reply.json.value(QStringLiteral("events")).toArray().size();
    };
    DataManagementView view;
    view.setClient(&m_client);
    view.setSettings(&m_settings);
    // Covers each operation this test starts. A new one with a flag of its own has to be added
    // here, or settle() returns while it still runs.
    const auto idle = [&view] {
        return !view.isLoadingBackups() && !view.isCreatingBackup() && !view.restoreOtpSending() && !view.isRestoring()
            && !view.otpSending() && !view.isMigrating() && !view.resetOtpSending() && !view.isResetting();
    };
    // One finished operation can start another, such as reloading the list after a backup. The
    // pause lets that follow-up begin, and the second wait sees it through.
    const auto settle = [&] {
        ASSERT_TRUE(QTest::qWaitFor(idle, jukora::test::kGiveUpMs));
        QTest::qWait(30);
        ASSERT_TRUE(QTest::qWaitFor(idle, jukora::test::kGiveUpMs));
    };

    view.appeared();
    settle();
    EXPECT_EQ(view.backupCount(), 0);
    EXPECT_EQ(view.maxBackups(), 5);

    view.createNewBackup();
    settle();
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup erfolgreich erstellt!"));
    EXPECT_EQ(reasonLabels(view), QStringList {QStringLiteral("Manuelles Backup")});
    // Kept now, while it is the only backup: the restore puts another in front of it, and first()
    // would then be a different one.
    const qint64 made = view.backups().first().id;

    // The order is fixed: choose the backup, have a code sent, enter it, then confirm with the
    // same id.
    view.requestRestore(made);
    view.sendRestoreOTP();
    settle();
    ASSERT_TRUE(view.restoreOtpSent()) << view.restoreResultText().toStdString();
    view.setRestoreOtpCode(m_production.otpCode(email));
    view.confirmRestore(made);
    settle();
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup wiederhergestellt!"));
    // Restoring first saves the present state as a backup of its own, which goes to the front of
    // the list.
    EXPECT_EQ(reasonLabels(view), (QStringList {QStringLiteral("Vor Wiederherstellung"), QStringLiteral("Manuelles Backup")}));

    view.setSourceEmail(QStringLiteral("old@example.com"));
    view.sendSourceOTP();
    settle();
    ASSERT_TRUE(view.otpSent()) << view.migrationResultText().toStdString();
    // The code for an import goes to the old address and not to the signed-in one, so that is the
    // mailbox read here.
    view.setOtpCode(m_production.otpCode(QStringLiteral("old@example.com")));
    view.startMigration();
    settle();
    EXPECT_TRUE(view.migrationSuccess()) << view.migrationResultText().toStdString();
    // Only the newest label is compared; the import has made a backup of its own as well.
    EXPECT_EQ(reasonLabels(view).first(), QStringLiteral("Vor Migration"));

    view.openResetConfirm();
    view.sendResetOTP();
    settle();
    ASSERT_TRUE(view.resetOtpSent()) << view.resetResultText().toStdString();
    const QString code = m_production.otpCode(email);
    // Guaranteed to be wrong: 000000 is entered unless that happens to be the real code, in which
    // case 111111 is.
    view.setResetOtpCode(code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    view.performReset();
    settle();
    EXPECT_FALSE(view.resetSuccess());
    EXPECT_TRUE(view.resetResultText().startsWith(QStringLiteral("Fehler: "))) << view.resetResultText().toStdString();
    // The event made at the start is still there, so the refused code stopped the reset before it
    // deleted anything.
    EXPECT_EQ(eventCount(), 1);  // nothing removed

    // A wrong try used up the code; a new one resets.
    view.cancelReset();
    // The panel is opened afresh and a new code requested, the same path as the first time, now
    // with the right code.
    view.openResetConfirm();
    view.sendResetOTP();
    settle();
    view.setResetOtpCode(m_production.otpCode(email));
    view.performReset();
    settle();
    EXPECT_TRUE(view.resetSuccess()) << view.resetResultText().toStdString();
    // Even the reset leaves a backup behind, made before the events were removed.
    EXPECT_EQ(reasonLabels(view).first(), QStringLiteral("Vor Reset"));
    EXPECT_EQ(eventCount(), 0);

    // The DJ's events are gone from the store file.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    // Everything the service itself reports has been checked by now, so a machine without the tool
    // loses only this last look into the file.
    QProcess sqlite;
    // The file is the one named in SetUp(). The join goes by address, so events of the old account
    // would not disturb the count.
    sqlite.start(QStringLiteral("sqlite3"), {m_data.filePath(QStringLiteral("service.sqlite")),
                                             QStringLiteral("SELECT COUNT(*) FROM events e JOIN djs d ON e.dj_id = d.id "
                                                            "WHERE d.email = 'dj@example.com';")});
    ASSERT_TRUE(sqlite.waitForFinished(jukora::test::kGiveUpMs));
    // The program ends its output with a line break, hence the trimming.
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("0"));
}

// ---- The layouts on the stand-in, and the links through the desktop -----------------

// Finds a drawn item by its object name anywhere under `root`.
QQuickItem *settingsItemNamed(QQuickItem *root, const QString &name)
{
    // A null root is accepted, so a caller may pass on an item it has not checked.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Follows the visual children, which also reaches items made by delegates; a search of the
    // QObject tree could miss them.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = settingsItemNamed(child, name))
            return found;
    }
    return nullptr;
}

void saveSettingsScreenshot(QQuickWindow &window, const QString &name)
{
    // Pictures are made only when a directory is named. The result of saving is not checked, so a
    // picture that cannot be written does not fail a test.
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The settings layout as the shell shows it, handed the application's client
// (signed in here through the fixture's auth store for as long as the layout
// lives) and streaming secrets, as the shell hands them.
class SettingsLayoutOnTheStandIn {
public:
    SettingsLayoutOnTheStandIn(const QString &file, QVariantMap properties, webservice::AuthStore &auth)
    {
        // Set before the layout exists, as the layout may send requests while it loads. The shared
        // client has just one token source, so only one object of this class may live at a time.
        webservice::APIClient::shared().setTokenSource(&auth);
        properties.insert(QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared()));
        // Only the settings layout is handed these three; the data management layout gets the
        // client and whatever the caller passes in.
        if (file == QLatin1String("SettingsView.qml"))
        {
            properties.insert(QStringLiteral("streamingSecrets"),
                              QVariant::fromValue<QObject *>(&matching::StreamingSecrets::shared()));
            properties.insert(QStringLiteral("spotify"), QVariant::fromValue<QObject *>(&matching::SpotifyService::shared()));
            properties.insert(QStringLiteral("cdjSource"), QVariant::fromValue<QObject *>(&cdjSource));
        }
        screen = std::make_unique<jukora::test::QmlScreen>(
            QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/") + file), properties, QSize(1000, 800));
    }
    ~SettingsLayoutOnTheStandIn()
    {
        // The layout goes first, so nothing on it can still send a request. Then the shared client
        // lets go of the auth store, which belongs to the fixture and would otherwise be left
        // dangling after the test.
        screen.reset();
        webservice::APIClient::shared().setTokenSource(nullptr);
    }
    QQuickItem *root() const { return screen->root(); }

    // Declared before the screen, which holds a pointer to it, so that it is destroyed after the
    // screen.
    cdjlink::CDJLinkSource cdjSource; // the Pro DJ Link section's
    std::unique_ptr<jukora::test::QmlScreen> screen;
};

TEST_F(SettingsServiceTest, DeveloperSettingsAndDataManagementLayoutsOnTheStandIn)
{
    ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("dev@example.com")));
    ASSERT_TRUE(m_production.createEvent(m_client, QStringLiteral("dev-event"), QStringLiteral("DJ Dev"), QStringLiteral("Club")));
    {
        // Lives in a block of its own, so its destructor has cleared the shared client's token
        // source before the second layout sets it again further down.
        SettingsLayoutOnTheStandIn settings(
            QStringLiteral("SettingsView.qml"),
            {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(&m_settings)},
             {QStringLiteral("session"), QVariant::fromValue<QObject *>(m_session.get())},
             {QStringLiteral("navigation"), QVariant::fromValue<QObject *>(&m_navigation)},
             {QStringLiteral("djManager"), QVariant::fromValue(static_cast<live::DJSoftwareManagerApi *>(&m_dj))},
             {QStringLiteral("serverSwitches"), QVariant::fromValue<QObject *>(m_switches.get())},
             {QStringLiteral("auth"), QVariant::fromValue(&m_auth)}},
            m_auth);
        ASSERT_TRUE(settings.root());
        // This is the view the layout made for itself; the fixture's m_view plays no part here.
        auto *view = settings.root()->property("model").value<SettingsView *>();
        ASSERT_TRUE(view);
        QCoro::waitFor(view->loadAccountInfo());
        settings.screen->settle(200);
        EXPECT_TRUE(view->showsDeveloperSection());
        EXPECT_FALSE(view->showsAdminLink());
        saveSettingsScreenshot(settings.screen->window(), QStringLiteral("settings-developer"));
        // The developer section sits below the first screenful.
        if (auto *form = settingsItemNamed(settings.root(), QStringLiteral("settingsForm"))) {
            if (auto *flick = form->property("contentItem").value<QQuickItem *>()) {
                // The furthest the form can scroll: content 2400 high in a view of 800 gives 1600,
                // so the two pictures are taken at 800 and 1600. Content shorter than the view
                // would give a negative number, which the max() below turns into 0.
                const qreal end = flick->property("contentHeight").toReal() - flick->height();
                for (const auto &[name, share] : {std::pair {"settings-developer-2", 0.5}, std::pair {"settings-developer-3", 1.0}}) {
                    flick->setProperty("contentY", std::max<qreal>(0, end * share));
                    settings.screen->settle(100);
                    saveSettingsScreenshot(settings.screen->window(), QString::fromLatin1(name));
                }
            }
        }
        EXPECT_TRUE(settings.screen->warnings().isEmpty()) << settings.screen->warnings().join('\n').toStdString();
    }

    // Data management with two backups and the restore panel of the older one open.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(QCoro::waitFor(m_client.createBackup()).ok());
    // Made after the two backups exist, so the list it loads by itself already contains both.
    SettingsLayoutOnTheStandIn data(QStringLiteral("DataManagementView.qml"),
                                    {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(&m_settings)}},
                                    m_auth);
    ASSERT_TRUE(data.root());
    auto *manage = data.root()->property("model").value<DataManagementView *>();
    ASSERT_TRUE(manage);
    // The count is part of the condition because the loading flag may also be down before the load
    // has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manage->isLoadingBackups() && manage->backupCount() == 2; }, jukora::test::kGiveUpMs))
        << manage->backupCount();
    // The list runs from newest to oldest, so the last entry is the older backup.
    manage->requestRestore(manage->backups().last().id);
    data.screen->settle(200);
    saveSettingsScreenshot(data.screen->window(), QStringLiteral("data-management"));
    EXPECT_TRUE(data.screen->warnings().isEmpty()) << data.screen->warnings().join('\n').toStdString();
}

// Run by desktop_checks.sh under Xvfb with a recording xdg-open first on PATH:
// every link of the screen reaches the desktop's opener with its address.
TEST_F(SettingsServiceTest, LinksOpenThroughTheDesktopsOpener)
{
    const QString log = qEnvironmentVariable("JUKORA_XDG_OPEN_LOG");
    if (log.isEmpty())
        GTEST_SKIP() << "run by desktop_checks.sh";
    // The expected addresses below carry lang=en, so the language is fixed before the layout is
    // made.
    m_settings.update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    // Needs the admin role, as the admin link is shown to no other account.
    ASSERT_TRUE(m_production.signIn(m_auth, QStringLiteral("admin@example.com")));
    SettingsLayoutOnTheStandIn settings(
        QStringLiteral("SettingsView.qml"),
        {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(&m_settings)},
         {QStringLiteral("session"), QVariant::fromValue<QObject *>(m_session.get())},
         {QStringLiteral("navigation"), QVariant::fromValue<QObject *>(&m_navigation)},
         {QStringLiteral("djManager"), QVariant::fromValue(static_cast<live::DJSoftwareManagerApi *>(&m_dj))},
         {QStringLiteral("serverSwitches"), QVariant::fromValue<QObject *>(m_switches.get())},
         {QStringLiteral("auth"), QVariant::fromValue(&m_auth)}},
        m_auth);
    ASSERT_TRUE(settings.root());
    auto *view = settings.root()->property("model").value<SettingsView *>();
    ASSERT_TRUE(view);
    QCoro::waitFor(view->loadAccountInfo());
    settings.screen->settle(100);
    ASSERT_TRUE(view->showsAdminLink());

    // Reads the whole log again on each call. A file that does not exist yet counts as no links
    // opened, and the empty piece after the last line break is dropped, so two written lines give
    // two entries.
    const auto opened = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    };
    const QString service = AppSettings::productionBaseURL();
    const QString site = QStringLiteral(JUKORA_WEBSITE_URL);
    const std::pair<const char *, QString> links[] = {
        {"openWebConsole", service + QStringLiteral("/console/")},
        {"adminLink", service + QStringLiteral("/admin/")},
        {"aboutLink0", site + QStringLiteral("/feedback?lang=en")},
        {"aboutLink1", site + QStringLiteral("/terms?lang=en")},
        {"aboutLink2", site + QStringLiteral("/privacy?lang=en")},
    };
    QStringList expected;
    for (const auto &[name, url] : links) {
        QQuickItem *button = settingsItemNamed(settings.root(), QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        // The signal is raised directly and not by a mouse click, since a button may lie outside
        // the part of the form now scrolled into view. Visibility is therefore checked separately.
        ASSERT_TRUE(button->isVisible()) << name;
        // One at a time: the opener runs detached, so the lines keep their order.
        QMetaObject::invokeMethod(button, "clicked");
        expected << url;
        // Waits until the log is as long as the list of expected addresses, so the next link is
        // not opened before this one has been written.
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened().size() == expected.size(); }, jukora::test::kGiveUpMs)) << name;
    }
    // The loop compared only the number of lines; this compares the addresses themselves and their
    // order.
    EXPECT_EQ(opened(), expected);
}

} // namespace
