#include "platform/Log.h"
#include "platform/QtKeychainBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"
#include "webservice/ServerTarget.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

namespace {

// A web service to use instead of the one the settings name, for local runs:
// "--server URL" or the environment variable JUKORA_SERVER_URL. It acts as the
// dedicated server mode for this run only; the settings are not changed.
QString serverOverride(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Base URL of the web service to use."),
                                    QStringLiteral("url"));
    parser.addOption(server);
    parser.parse(arguments);
    if (parser.isSet(server))
        return parser.value(server);
    return qEnvironmentVariable("JUKORA_SERVER_URL");
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace jukora;

    log::installHandler();
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKORA_VERSION));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QString server = serverOverride(app.arguments());
    if (!server.isEmpty()) {
        webservice::ServerTarget::setOverride(server);
        qInfo().noquote() << QStringLiteral("[App] web service override: ") + server
                + QStringLiteral(" (dedicated server for this run; settings unchanged)");
    }

    // The one sign-in session for the life of the process.
    platform::QtKeychainBackend secrets;
    webservice::KeychainService keychain(secrets);
    webservice::UnavailableAppleSignIn appleSignIn;
    webservice::AuthStore auth(keychain, webservice::APIClient::shared(), appleSignIn);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("auth"), QVariant::fromValue(&auth)}});
    engine.load(QUrl(QStringLiteral("qrc:/Jukora/App/Main.qml")));

    auth.restoreSession();
    return app.exec();
}
