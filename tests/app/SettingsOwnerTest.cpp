// The settings record has one owner: what the sign-in screen, the sign-in
// session, the root view and the central state change lands in the same
// record, whoever writes last. Run through the whole application against the
// stand-in web service, and with several writers taking turns.

#include "TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "live/AppStore.h"
#include "live/AppStoreFakes.h"
#include "live/ManualScheduler.h"

#include "model/SettingsStore.h"
#include "model/Tr.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/LoginView.h"
#include "webservice/ServerTarget.h"

#include "StandInService.h"
#include "Waits.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace std::chrono_literals;
using State = webservice::AuthStore::State;

namespace {

const QString kTerms = QString::fromLatin1(webservice::LoginView::kAcceptedTermsVersion);

// The stand-in service and the application on a private preferences file and
// an in-memory keychain; every request of the application goes to the service.
class SettingsOwner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_service.start());
    }

    void TearDown() override
    {
        m_app.reset();
        webservice::ServerTarget::setOverride(QString());
    }

    // An account with one event on the service, made outside the application.
    QString accountWithEvent(const QString &email, const QString &eventId, const QString &djName)
    {
        const QString token = m_service.signInForToken(email);
        const test::StandInService::Reply created
            = m_service.createEvent(token, eventId, djName, "Party of " + djName, QStringLiteral("2580"));
        EXPECT_EQ(created.json.value("id").toString(), eventId);
        return eventId;
    }

    // Starts the application and waits for the sign-in screen.
    webservice::LoginView *launchToSignIn()
    {
        webservice::ServerTarget::setOverride(m_service.base());
        m_app = std::make_unique<app::JukoraApp>(
            app::JukoraAppParts {m_secrets, m_client, m_preferences.store(), m_guide, m_demo, m_notifier, &m_splashClock});
        if (!m_app->start())
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->auth().state() == State::Unauthenticated; }, jukora::test::kGiveUpMs));
        m_splashClock.advance(3000ms);
        webservice::LoginView *login = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (login = m_app->mainWindow()->findChild<webservice::LoginView *>()) != nullptr; }, jukora::test::kGiveUpMs));
        return login;
    }

    // Signs in by code as the e-mail sheet does, and waits until the start-up
    // has chosen and connected `eventId`.
    void signInAndConnect(const QString &email, const QString &eventId)
    {
        ASSERT_TRUE(m_service.signIn(m_app->auth(), email));
        live::AppStore &store = m_app->store();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return m_app->contentView().page() == QStringLiteral("main") && store.event() && store.event()->id == eventId
                && !store.isConnecting();
        }, jukora::test::kGiveUpMs));
    }

    const AppSettings &current() { return m_app->settings().current(); }
    AppSettings stored() { return AppSettings::load(m_preferences.store()); }

    test::TestPreferences m_preferences;
    test::StandInService m_service;
    platform::MemorySecretBackend m_secrets;
    webservice::APIClient m_client;
    app::OnboardingGuideManager m_guide {m_preferences.store()};
    app::DemoDataManager m_demo {m_preferences.store()};
    live::test::FakeNotifier m_notifier;
    live::test::ManualScheduler m_splashClock;
    std::unique_ptr<app::JukoraApp> m_app;
};

TEST_F(SettingsOwner, ChoicesOnTheSignInScreenSurviveTheSwitchToTheDJsEvent)
{
    const QString eventId = accountWithEvent(QStringLiteral("new@example.com"), QStringLiteral("party-new"),
                                             QStringLiteral("DJ New"));
    webservice::LoginView *login = launchToSignIn();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(login->settings(), &m_app->settings());
    const QPointer<webservice::LoginView> firstScreen(login);

    // A new DJ ticks the terms and chooses English.
    login->setAcceptedTerms(true);
    login->chooseLanguage(QStringLiteral("en"));
    EXPECT_EQ(m_app->contentView().language(), QStringLiteral("en"));
    EXPECT_EQ(Tr::instance().language(), QStringLiteral("en"));

    signInAndConnect(QStringLiteral("new@example.com"), eventId);
    EXPECT_FALSE(firstScreen) << "the main view replaced the sign-in screen";

    // The start-up switched to the DJ's only event and kept everything else.
    const AppSettings &now = current();
    EXPECT_EQ(now.activeEventId, eventId);
    EXPECT_EQ(now.djName, QStringLiteral("DJ New"));
    EXPECT_EQ(now.language, QStringLiteral("en"));
    EXPECT_EQ(now.acceptedTermsVersion, kTerms);
    EXPECT_EQ(now.djEmail, QStringLiteral("new@example.com"));
    EXPECT_EQ(now.lastKnownRole, m_app->auth().userRole());
    EXPECT_EQ(stored(), now);
    EXPECT_EQ(m_app->store().settings(), now);
    EXPECT_EQ(m_app->contentView().language(), QStringLiteral("en"));

    // Later writes of the central state keep them too.
    OverlayConfig overlay = m_app->store().overlayConfig();
    overlay.enabled = !overlay.enabled;
    m_app->store().setOverlayConfig(overlay);
    SavedEvent saved;
    saved.id = eventId;
    saved.eventName = QStringLiteral("Party of DJ New");
    saved.djName = QStringLiteral("DJ New");
    QCoro::waitFor(m_app->store().session()->setEventActive(saved));
    const AppSettings after = stored();
    EXPECT_EQ(after.language, QStringLiteral("en"));
    EXPECT_EQ(after.acceptedTermsVersion, kTerms);
    EXPECT_EQ(after.djEmail, QStringLiteral("new@example.com"));
    EXPECT_EQ(after.overlayConfig(), overlay);

    // Signed out, a new sign-in screen comes up in English with the box ticked.
    QCoro::waitFor(m_app->auth().logout());
    webservice::LoginView *again = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return (again = m_app->mainWindow()->findChild<webservice::LoginView *>()) != nullptr;
    }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(again->acceptedTerms());
    EXPECT_EQ(again->language(), QStringLiteral("en"));
    m_app->store().session()->disconnectFromEvent();
}

TEST_F(SettingsOwner, ALogoutInDeveloperModeStaysOnProductionAfterTheNextSignIn)
{
    const QString first = accountWithEvent(QStringLiteral("one@example.com"), QStringLiteral("party-one"),
                                           QStringLiteral("DJ One"));
    const QString second = accountWithEvent(QStringLiteral("two@example.com"), QStringLiteral("party-two"),
                                            QStringLiteral("DJ Two"));
    // An earlier run left developer mode on.
    AppSettings earlier;
    earlier.developerModeEnabled = true;
    earlier.serverMode = ServerMode::development;
    earlier.lastKnownRole = QStringLiteral("developer");
    earlier.acceptedTermsVersion = kTerms;
    earlier.save(m_preferences.store());

    ASSERT_NE(launchToSignIn(), nullptr);
    signInAndConnect(QStringLiteral("one@example.com"), first);
    EXPECT_TRUE(current().developerModeEnabled);

    QCoro::waitFor(m_app->auth().logout());
    EXPECT_FALSE(current().developerModeEnabled);
    EXPECT_EQ(current().serverMode, ServerMode::production);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_app->contentView().page() == QStringLiteral("login"); }, jukora::test::kGiveUpMs));

    // Another DJ signs in; the start-up switches to that DJ's event.
    signInAndConnect(QStringLiteral("two@example.com"), second);
    const AppSettings after = stored();
    EXPECT_EQ(after.activeEventId, second);
    EXPECT_FALSE(after.developerModeEnabled);
    EXPECT_EQ(after.serverMode, ServerMode::production);
    EXPECT_TRUE(after.dedicatedServerURL.isEmpty());
    EXPECT_EQ(after.djEmail, QStringLiteral("two@example.com"));
    EXPECT_EQ(after.acceptedTermsVersion, kTerms);
    EXPECT_EQ(after, current());

    OverlayConfig overlay = m_app->store().overlayConfig();
    overlay.enabled = !overlay.enabled;
    m_app->store().setOverlayConfig(overlay);
    EXPECT_FALSE(stored().developerModeEnabled);
    m_app->store().session()->disconnectFromEvent();
}

TEST(SettingsWriters, ChangesOfEveryWriterAreKeptWhateverTheOrder)
{
    live::test::AppStoreRig rig;
    SavedEvent::saveAll({live::test::makeSavedEvent(QStringLiteral("evt1")),
                         live::test::makeSavedEvent(QStringLiteral("evt2"))},
                        rig.prefs());
    live::AppStore &store = rig.make();
    webservice::LoginView login;
    login.setSettings(rig.settings.get());
    QSignalSpy storeNotified(&store, &live::AppStore::settingsChanged);

    // The sign-in screen, then the central state, then the screen again, then
    // the settings screen's operation: each changes its own fields.
    login.chooseLanguage(QStringLiteral("en"));
    QCoro::waitFor(store.session()->setEventActive(live::test::makeSavedEvent(QStringLiteral("evt2"))));
    login.setAcceptedTerms(true);
    store.session()->saveSettings([](AppSettings &s) { s.soundEnabled = false; });
    OverlayConfig overlay;
    overlay.port = 9123;
    store.setOverlayConfig(overlay);

    for (const AppSettings &read : {store.settings(), rig.settings->current(), AppSettings::load(rig.prefs())}) {
        EXPECT_EQ(read.language, QStringLiteral("en"));
        EXPECT_EQ(read.activeEventId, QStringLiteral("evt2"));
        EXPECT_EQ(read.acceptedTermsVersion, kTerms);
        EXPECT_FALSE(read.soundEnabled);
        EXPECT_EQ(read.overlayConfig().port, 9123);
        EXPECT_EQ(read.djPin, QStringLiteral("4321"));
    }
    EXPECT_EQ(storeNotified.count(), 5);
    EXPECT_EQ(login.language(), QStringLiteral("en"));
}

} // namespace
