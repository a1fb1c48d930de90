/*
 * Checks the sign-in screens at two levels: as plain C++ view objects whose tasks are run to
 * completion, and as loaded QML that is clicked in a window. The views share one auth store and
 * one settings store, and the tests read results back from those, from the stored settings and
 * from the requests a fake server recorded. Email and Apple sign-in both end in the auth store,
 * whose error text and state the views follow. Input filtering and beam geometry are tested as
 * pure functions without that setup.
 */
#include "TestSupport.h"

#include "QmlTestHelper.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/EmailOTPView.h"
#include "webservice/KeychainService.h"
#include "webservice/LoginView.h"
#include "webservice/SpotlightsView.h"

#include "model/LocalizedString.h"
#include "platform/SecretBackend.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// A statically linked QML plugin has to be referenced by name, or the linker may drop it and the
// QML module is not found. The macro has to stay outside any namespace.
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

using namespace jukora;
using namespace jukora::webservice;
using test::FakeHttpServer;
using test::run;

namespace {

// Answers an authorisation request at once with the result a test has placed in it, so no system
// dialog appears. It reports no credential state.
class ScriptedAppleSignIn : public AppleSignInProvider {
public:
    // Set this before running the sign-in task; the same answer is given again until it is
    // replaced.
    AuthorizeResult next;
    bool isAvailable() const override { return true; }
    QCoro::Task<std::optional<CredentialState>> credentialState(QString) override { co_return std::nullopt; }
    QCoro::Task<AuthorizeResult> authorize() override { co_return next; }
};

// Joins the views' dependencies without showing a screen. The auth store is built from the members
// above it, so their order matters.
class SignInViews : public ::testing::Test {
protected:
    // The members, the auth store included, already exist when this body runs, so they must take
    // the server address from the settings later, not while being built.
    SignInViews() { test::pointSettingsAt(settings, server.baseUrl()); }

    void setRole(const QString &role)
    {
        settings.update([&role](AppSettings &s) { s.lastKnownRole = role; });
    }

    // A sign-in screen on the test's settings, as the root view creates it.
    std::unique_ptr<LoginView> makeScreen()
    {
        // Each call makes a new screen over the same settings, which lets a test stand for the
        // screen appearing again.
        auto screen = std::make_unique<LoginView>();
        screen->setSettings(&settings);
        return screen;
    }

    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    FakeHttpServer server;
    platform::MemorySecretBackend backend;
    KeychainService keychain {backend};
    APIClient client;
    ScriptedAppleSignIn apple;
    AuthStore auth {keychain, client, apple, settings};
};

TEST(EmailOTPViewLogic, EmailPattern)
{
    struct Case {
        const char *email;
        bool valid;
    };
    // Spaces and tabs at the ends are trimmed, but a line break is not, so an address ending in
    // one is refused. The ending after the last dot needs more than one letter, and letters
    // outside ASCII are refused before the at sign.
    const Case cases[] = {
        {"dj@example.org", true},
        {"  dj.name+set@club-berlin.de\t", true},
        {"\u00a0dj@example.org\u2003", true},  // no-break and em space are trimmed too
        {"dj@example.o", false},
        {"dj@localhost", false},
        {"dj@example.org\n", false},
        {"dj example@example.org", false},
        {"dj@@example.org", false},
        {"d\u00fc@example.org", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(EmailOTPView::isValidEmail(QString::fromUtf8(c.email)), c.valid);
    }
    EXPECT_EQ(EmailOTPView::trimmedAddress(QStringLiteral(" \tdj@example.org  ")), QStringLiteral("dj@example.org"));
}

TEST(EmailOTPViewLogic, CodeFilter)
{
    struct Case {
        const char *typed;
        const char *kept;
    };
    // Characters that are not numerals are dropped and the first six that remain are kept. The
    // test for a numeral is Unicode's, not just 0 to 9, so the sign for one half stays.
    const Case cases[] = {
        {"12a-3 4", "1234"},
        {"1234567", "123456"},
        {"\u0661\u0662\u0663456", "\u0661\u0662\u0663456"},  // Arabic-Indic digits are digits too
        {"abc", ""},
        {"\u00bd12", "\u00bd12"},                            // other numerals count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(EmailOTPView::filterCode(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept));
    }
}

TEST_F(SignInViews, EmailSheetSteps)
{
    EmailOTPView sheet;
    sheet.setAuth(&auth);
    // Watches from the start, so the zero count further down covers the whole email and code
    // exchange.
    QSignalSpy closed(&sheet, &EmailOTPView::closeRequested);

    // An invalid address never reaches the service.
    sheet.setEmail(QStringLiteral("dj@example"));
    EXPECT_FALSE(sheet.canSend());
    run(sheet.sendCodeTask());
    // Running the task directly skips the disabled button, which shows that the task checks the
    // address itself.
    EXPECT_EQ(auth.errorMessage(), systemLocalizedString(QStringLiteral("otp_invalid_email_error")));
    EXPECT_TRUE(server.requests().isEmpty());

    // A valid one is sent trimmed and moves on to the code.
    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    sheet.setEmail(QStringLiteral("  dj@example.org "));
    EXPECT_TRUE(sheet.canSend());
    run(sheet.sendCodeTask());
    EXPECT_EQ(sheet.step(), EmailOTPView::Step::EnterCode);
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    // The request carries the trimmed address, while the sheet goes on showing the text as it was
    // typed.
    EXPECT_EQ(test::jsonObject(server.requests().last().body), QJsonObject({{"email", "dj@example.org"}}));
    EXPECT_TRUE(sheet.sentToText().contains(QStringLiteral("  dj@example.org ")));

    // Typing the code: only digits, at most six; five keep the button off,
    // but Return still sends them.
    sheet.setCode(QStringLiteral("12-34 5x"));
    // Filtering comes before the cut at six. Of the eight characters typed five are digits;
    // cutting first would leave "12-34 " and lose the 5.
    EXPECT_EQ(sheet.code(), QStringLiteral("12345"));
    EXPECT_FALSE(sheet.canVerify());
    server.reply("POST", "/api/auth/otp/verify", {401, "{}"});
    run(sheet.verifyCodeTask());
    EXPECT_EQ(test::jsonObject(server.requests().last().body), QJsonObject({{"email", "dj@example.org"}, {"code", "12345"}}));
    // A refused code leaves the sheet on the same step with a text of the app's own, since the
    // reply body has none.
    EXPECT_EQ(auth.errorMessage(), localizedString(QStringLiteral("otp_verify_failed_error")));
    EXPECT_EQ(sheet.step(), EmailOTPView::Step::EnterCode);

    // Resend clears the error and keeps the step and the code.
    run(sheet.sendCodeTask());
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    EXPECT_EQ(sheet.step(), EmailOTPView::Step::EnterCode);
    EXPECT_EQ(sheet.code(), QStringLiteral("12345"));

    // Back keeps the address, empties the code, clears the error.
    auth.setErrorMessage(QStringLiteral("old"));
    sheet.goBack();
    EXPECT_EQ(sheet.step(), EmailOTPView::Step::EnterEmail);
    EXPECT_EQ(sheet.email(), QStringLiteral("  dj@example.org "));
    EXPECT_TRUE(sheet.code().isEmpty());
    EXPECT_EQ(auth.errorMessage(), std::nullopt);

    // Signing in closes the sheet, whatever caused it.
    EXPECT_EQ(closed.count(), 0);
    // Apple sign-in goes straight to the auth store, past the sheet, so the sheet can learn of it
    // only by watching the store's state.
    const AppleSignInProvider::Authorization authorization {QStringLiteral("001.abc")};
    run(auth.signInWithApple(authorization));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SignInViews, BusyStoreDisablesTheButtons)
{
    EmailOTPView sheet;
    sheet.setAuth(&auth);
    sheet.setEmail(QStringLiteral("dj@example.org"));
    sheet.setCode(QStringLiteral("123456"));
    EXPECT_TRUE(sheet.canSend());
    EXPECT_TRUE(sheet.canVerify());
    // Created after the address and code are set, so it counts only the changes made by the
    // request.
    QSignalSpy sendSpy(&sheet, &EmailOTPView::canSendChanged);

    // While the code request is under way both buttons are off.
    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    bool sawDisabled = false;
    // The busy state is over by the time run returns, so it has to be looked at from inside the
    // signal. Naming the sheet as context ends the connection with it, which matters because the
    // lambda refers to local variables.
    QObject::connect(&auth, &AuthStore::isBusyChanged, &sheet, [&] {
        if (auth.isBusy())
            sawDisabled = !sheet.canSend() && !sheet.canVerify();
    });
    run(sheet.sendCodeTask());
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(sheet.canSend());
    // One signal for turning off and one for turning back on.
    EXPECT_EQ(sendSpy.count(), 2);
}

TEST_F(SignInViews, TermsGate)
{
    {
        const auto screen = makeScreen();
        EXPECT_FALSE(screen->acceptedTerms());
        screen->setAcceptedTerms(true);
        // Reads the stored settings afresh, so the acceptance must have been saved and not just
        // held by the screen.
        EXPECT_EQ(AppSettings::load().acceptedTermsVersion, QStringLiteral("2026-06-12"));
        screen->setAcceptedTerms(false);
        // Unticking the box does not withdraw the stored acceptance, which is why a new screen
        // starts ticked.
        EXPECT_EQ(AppSettings::load().acceptedTermsVersion, QStringLiteral("2026-06-12"));
    }
    // The next time the screen appears the box is ticked again.
    EXPECT_TRUE(makeScreen()->acceptedTerms());

    settings.update([](AppSettings &s) { s.acceptedTermsVersion = QStringLiteral("2025-01-01"); });
    // Acceptance counts for one version of the terms; a stored version that differs leaves the box
    // unticked.
    EXPECT_FALSE(makeScreen()->acceptedTerms());
}

TEST_F(SignInViews, DeveloperSwitch)
{
    const auto screen = makeScreen();
    QSignalSpy spy(screen.get(), &LoginView::devServerEnabledChanged);

    setRole(QStringLiteral("user"));
    // Taken after the role is set, so the comparison below shows only what the click changed,
    // which for this role must be nothing.
    const AppSettings before = AppSettings::load();
    screen->tripleClickLogo();
    EXPECT_FALSE(screen->devServerEnabled());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(AppSettings::load(), before);

    // Stored mode is dedicated; the first switch still means development.
    setRole(QStringLiteral("admin"));
    screen->tripleClickLogo();
    AppSettings stored = AppSettings::load();
    EXPECT_TRUE(screen->devServerEnabled());
    EXPECT_TRUE(stored.developerModeEnabled);
    EXPECT_EQ(stored.serverMode, ServerMode::development);
    // Both the saved copy and the live settings store must show the new mode.
    EXPECT_EQ(settings.current().serverMode, ServerMode::development);

    screen->tripleClickLogo();
    stored = AppSettings::load();
    EXPECT_FALSE(screen->devServerEnabled());
    EXPECT_FALSE(stored.developerModeEnabled);
    // Switching off leads to production, not back to the dedicated mode the fixture had stored.
    EXPECT_EQ(stored.serverMode, ServerMode::production);
    // The two clicks as admin gave one signal each, and the ignored click as user gave none.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(SignInViews, LanguageAndLinks)
{
    const auto screen = makeScreen();
    QSignalSpy language(screen.get(), &LoginView::languageChanged);
    EXPECT_EQ(screen->language(), QStringLiteral("de"));
    EXPECT_TRUE(screen->termsUrl().toString().endsWith(QStringLiteral("/terms?lang=de")));
    screen->chooseLanguage(QStringLiteral("en"));
    EXPECT_EQ(settings.current().language, QStringLiteral("en"));
    EXPECT_EQ(screen->language(), QStringLiteral("en"));
    EXPECT_TRUE(screen->privacyUrl().toString().endsWith(QStringLiteral("/privacy?lang=en")));
    screen->chooseLanguage(QStringLiteral("fr"));  // not offered: nothing changes
    EXPECT_EQ(settings.current().language, QStringLiteral("en"));

    // A language set elsewhere shows here too.
    settings.update([](AppSettings &s) { s.language = QStringLiteral("fr"); });
    // The settings may hold a language that chooseLanguage refuses, and the screen then reports it
    // as it is.
    EXPECT_EQ(screen->language(), QStringLiteral("fr"));
    // One change to English and one to French from outside; the refused choice sent no signal.
    EXPECT_EQ(language.count(), 2);
    // The links do not follow the screen's language here: for French they fall back to the German
    // page.
    EXPECT_TRUE(makeScreen()->termsUrl().toString().endsWith(QStringLiteral("/terms?lang=de")));
}

TEST_F(SignInViews, AppleButtonOutcomes)
{
    const auto screen = makeScreen();
    screen->setAuth(&auth);

    // The fields are the authorisation, the error code and the error text. Cancelling is the
    // user's own choice, so its text must not appear as an error.
    apple.next = {std::nullopt, AppleSignInProvider::kCancelledCode, QStringLiteral("cancelled")};
    run(screen->signInWithAppleTask());
    EXPECT_EQ(auth.errorMessage(), std::nullopt);

    apple.next = {std::nullopt, 1000, QStringLiteral("The operation couldn't be completed.")};
    run(screen->signInWithAppleTask());
    // For a code other than cancelling, the provider's own text is shown unchanged.
    EXPECT_EQ(auth.errorMessage(), QStringLiteral("The operation couldn't be completed."));

    apple.next = {AppleSignInProvider::Authorization {QStringLiteral("001.abc")}, 0, QString()};
    run(screen->signInWithAppleTask());
    // This test registers no server answer, so reaching the signed-in state must not depend on
    // one.
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
}

TEST(SpotlightsViewGeometry, BeamTriangle)
{
    SpotlightsView view;
    // Stops the test here on a wrong count, because the checks below index into the list.
    ASSERT_EQ(view.beams().size(), 6);
    // At t = 0 the first beam (phase 0) hangs straight down.
    const SpotlightsView::BeamShape straight = SpotlightsView::shape(view.beams().at(0), 0.0, 1000.0, 500.0);
    EXPECT_DOUBLE_EQ(straight.source.x(), 80.0);
    EXPECT_DOUBLE_EQ(straight.source.y(), -10.0);
    // The far edge reaches 90 to each side of the beam's axis, and lies at 520, which is 20 below
    // the 500 high area. The source sits 10 above the top, so both ends are out of sight.
    EXPECT_DOUBLE_EQ(straight.farLeft.x(), 80.0 - 90.0);
    EXPECT_DOUBLE_EQ(straight.farRight.x(), 80.0 + 90.0);
    EXPECT_DOUBLE_EQ(straight.farLeft.y(), 520.0);
    EXPECT_DOUBLE_EQ(straight.gradientEnd.y(), 500.0);
    // A quarter period later it has swung its full sweep to the right.
    const double t = (M_PI / 2) / 0.38;
    // With a speed of 0.38 the time is about 4.13, where the angle reaches a quarter turn and its
    // sine is 1. The end is then the full sweep of 300 from the source at 80, that is 380; the
    // tolerance allows for rounding.
    EXPECT_NEAR(SpotlightsView::shape(view.beams().at(0), t, 1000.0, 500.0).gradientEnd.x(), 80.0 + 300.0, 1e-9);
    // A frame holds one shape for each of the six beams.
    EXPECT_EQ(view.frame(0.0, 100, 100).size(), 6);
}

TEST_F(SignInViews, ScreensLoadWithoutWarnings)
{
    {
        // The block ends the first screen before the second is loaded, so the two never respond to
        // the auth store together.
        test::QmlLoad login(QUrl(QStringLiteral("qrc:/Jukora/WebService/LoginView.qml")),
                            {{QStringLiteral("auth"), QVariant::fromValue(&auth)},
                             {QStringLiteral("settings"), QVariant::fromValue(&settings)}, {QStringLiteral("width"), 1200},
                             {QStringLiteral("height"), 800}});
        ASSERT_TRUE(login.object());
        login.settle(50);
    }
    {
        test::QmlLoad sheet(QUrl(QStringLiteral("qrc:/Jukora/WebService/EmailOTPView.qml")),
                            {{QStringLiteral("auth"), QVariant::fromValue(&auth)}});
        ASSERT_TRUE(sheet.object());
        // Set once the sheet is loaded, so the bindings on the error text run as an update and not
        // just at creation.
        auth.setErrorMessage(QStringLiteral("Fehler"));
        sheet.settle(20);
    }
}

// The language buttons are one exclusive choice: clicking the chosen one keeps
// it chosen, clicking the other moves the choice.
TEST_F(SignInViews, LanguageButtonsStayExclusive)
{
    // A real window is needed here because the test sends mouse clicks.
    test::QmlScreen login(QUrl(QStringLiteral("qrc:/Jukora/WebService/LoginView.qml")),
                          {{QStringLiteral("auth"), QVariant::fromValue(&auth)}, {QStringLiteral("settings"), QVariant::fromValue(&settings)}},
                          QSize(1200, 800));
    ASSERT_TRUE(login.object());
    // Repeater rows are found through the item tree, not the object tree.
    const std::function<QQuickItem *(QQuickItem *, const QString &)> find = [&](QQuickItem *item, const QString &name) {
        if (item->objectName() == name)
            return item;
        // Goes depth first and returns the first item with the name, so names must be unique
        // within the screen.
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        // The cast is needed because a lambda must have one return type; a bare nullptr would have
        // a type different from the pointers returned above.
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *root = login.root();
    ASSERT_NE(root, nullptr);
    QQuickItem *de = find(root, QStringLiteral("language_de"));
    QQuickItem *en = find(root, QStringLiteral("language_en"));
    ASSERT_TRUE(de && en);
    // The clicks below go to window positions, so the window must be on screen and its layout
    // settled first.
    ASSERT_TRUE(login.waitExposed());
    login.settle(50);
    const auto click = [&](QQuickItem *button) {
        // The centre is mapped from the button's own coordinates to those of the scene, which the
        // window uses for mouse events.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(&login.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    };
    // Joins the names of the checked buttons, so one comparison catches both mistakes: two checked
    // give "deen" and none gives an empty text.
    const auto chosen = [&] {
        QString out;
        if (de->property("checked").toBool())
            out += QStringLiteral("de");
        if (en->property("checked").toBool())
            out += QStringLiteral("en");
        return out;
    };
    EXPECT_EQ(chosen(), QStringLiteral("de"));

    // A checkable button would normally turn off when clicked again, so this shows that the choice
    // cannot be emptied.
    click(de);
    EXPECT_EQ(chosen(), QStringLiteral("de"));
    click(en);
    EXPECT_EQ(chosen(), QStringLiteral("en"));
    // The click changes the setting as well as the look of the button.
    EXPECT_EQ(settings.current().language, QStringLiteral("en"));
    click(en);
    EXPECT_EQ(chosen(), QStringLiteral("en"));
    click(de);
    EXPECT_EQ(chosen(), QStringLiteral("de"));
    // Takes the root out of the window's item tree before the screen goes away. This clears the
    // visual parent only; the object's owner stays the same.
    root->setParentItem(nullptr);
}

} // namespace
