#include "QmlTestHelper.h"
#include "TestPreferences.h"

#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"
#include "webservice/ServerTarget.h"

#include "platform/SecretBackend.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

using namespace jukora;
using namespace jukora::webservice;

namespace {

QQuickItem *findByObjectName(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findByObjectName(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(MainWindow, SignInScreenWhileSignedOutPlaceholderOnceSignedIn)
{
    test::TestPreferences preferences;
    platform::MemorySecretBackend secrets;
    KeychainService keychain(secrets);
    UnavailableAppleSignIn apple;
    APIClient client;
    AuthStore auth(keychain, client, apple);

    test::QmlLoad main(QUrl(QStringLiteral("qrc:/Jukora/App/Main.qml")), {{QStringLiteral("auth"), QVariant::fromValue(&auth)}});
    auto *window = qobject_cast<QQuickWindow *>(main.object());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 1200);

    // No stored sign-in: the restore decides "signed out" without any request.
    QCoro::waitFor(auth.restoreSession());
    main.settle(50);
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(findByObjectName(window->contentItem(), QStringLiteral("signedInPlaceholder")), nullptr);
    EXPECT_NE(findByObjectName(window->contentItem(), QStringLiteral("loginView")), nullptr);

    auth.signInWithApple({QStringLiteral("001.abc")});
    main.settle(50);
    EXPECT_NE(findByObjectName(window->contentItem(), QStringLiteral("signedInPlaceholder")), nullptr);
    EXPECT_EQ(findByObjectName(window->contentItem(), QStringLiteral("loginView")), nullptr);
}

TEST(MainWindow, ServerOverrideActsAsDedicatedServer)
{
    test::TestPreferences preferences;
    ServerTarget::setOverride(QStringLiteral("http://127.0.0.1:8080"));
    const ServerTarget target = ServerTarget::current();
    ServerTarget::setOverride(QString());
    EXPECT_EQ(target.baseUrl, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(target.tokenSlot, ServerMode::dedicated);
    EXPECT_EQ(target.modeDescription(), QStringLiteral(" (devMode=true, mode=dedicated)"));
    // The stored settings are untouched.
    EXPECT_FALSE(AppSettings::load().developerModeEnabled);
    EXPECT_EQ(ServerTarget::current().baseUrl, AppSettings::productionBaseURL());
}
