#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "app/SceneGraphBackend.h"
#include "live/LocalNotifier.h"
#include "matching/AuthorizationSession.h"
#include "matching/InstanceChannel.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "model/EventLinks.h"
#include "overlay/OverlayPreviewPane.h"
#include "screens/ads/AdManagerView.h"
#include "platform/DesktopNotifications.h"
#include "platform/Log.h"
#include "platform/PreferencesStore.h"
#include "platform/QtKeychainBackend.h"
#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <unistd.h>
#ifdef JUKORA_HAVE_WEBENGINE
#include <QQuickWindow>
#include <QtWebEngineQuick/qquickwebengineprofile.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_ConsolePlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

namespace {

// The command line. It is read before the application object is made, so
// --help and --version need no display; Qt's own options (-platform, -style …)
// and the jukora: addresses the desktop hands over pass through.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    // A web service to use instead of the one the settings name, for local
    // runs: "--server URL" or the environment variable JUKORA_SERVER_URL. It
    // acts as the dedicated server mode for this run only; the settings are
    // not changed.
    QCommandLineOption server {QStringLiteral("server"), QStringLiteral("Base URL of the web service to use."),
                               QStringLiteral("url")};
    // Where guests reach that service ("--public-url URL" or
    // JUKORA_PUBLIC_URL): the local service's address on the venue network.
    QCommandLineOption publicUrl {QStringLiteral("public-url"),
                                  QStringLiteral("Base URL under which guests reach that web service."),
                                  QStringLiteral("url")};

    CommandLine()
        : help(parser.addHelpOption())
        , version(parser.addVersionOption())
    {
        parser.setApplicationDescription(
            QStringLiteral("Jukora, the console a DJ runs during a live event."));
        // "-platform xcb" is one unknown option, not -p -l -a -t …
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(server);
        parser.addOption(publicUrl);
        parser.addPositionalArgument(QStringLiteral("address"),
                                     QStringLiteral("jukora: addresses to hand to the running Jukora."),
                                     QStringLiteral("[address...]"));
    }

    void parse(int argc, char *argv[])
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        parser.parse(arguments); // unknown options are Qt's: they reach the application object
    }

    QString serverValue() const
    {
        return parser.isSet(server) ? parser.value(server) : qEnvironmentVariable("JUKORA_SERVER_URL");
    }
    QString publicUrlValue() const
    {
        return parser.isSet(publicUrl) ? parser.value(publicUrl) : qEnvironmentVariable("JUKORA_PUBLIC_URL");
    }
};

// From the end of the event loop to the end of the application.
QElapsedTimer &quitClock()
{
    static QElapsedTimer clock;
    return clock;
}

void logQuitEnd()
{
    if (!quitClock().isValid())
        return;
    const qint64 threadsEnded = quitClock().elapsed();
    // Work queued on Qt's pool and not begun reads or computes for screens
    // that are gone; the application object would run it all before ending.
    QThreadPool::globalInstance()->clear();
    QThreadPool::globalInstance()->waitForDone();
    qInfo().noquote() << QStringLiteral("[App] quit: our threads ended %1 ms, Qt's pool %2 ms after the event loop")
                             .arg(threadsEnded)
                             .arg(quitClock().elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace jukora;

    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKORA_VERSION));
    CommandLine commandLine;
    commandLine.parse(argc, argv);
    if (commandLine.parser.isSet(commandLine.help) || commandLine.parser.isSet(commandLine.version)) {
        // Printing needs an application object, not a display.
        QCoreApplication printer(argc, argv);
        if (commandLine.parser.isSet(commandLine.help))
            commandLine.parser.showHelp(0);
        commandLine.parser.showVersion();
    }

    log::installHandler();
#ifdef JUKORA_HAVE_WEBENGINE
    // The overlay designer's preview; the engine must start before the
    // application object. Its sandbox refuses to run as root: there the
    // preview stays off unless the environment turns the sandbox off.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        QtWebEngineQuick::initialize();
        overlay::OverlayPreviewPane::setWebViewAvailable(true);
        ads::AdManagerView::setWebViewAvailable(true);
    } else {
        qInfo().noquote() << "[App] running as root: the overlay preview is off (QTWEBENGINE_DISABLE_SANDBOX=1 turns it on)";
    }
#endif
    // Before the application object: on a software rasteriser, Qt Quick's
    // own software renderer.
    const QString renderer = app::chooseSceneGraphBackend(argc, argv);
    // With widgets: the print dialog is one.
    QApplication app(argc, argv);
    // Registered first, so it runs after every other end-of-application
    // routine (the Python thread, the tag readers): the log tells how long a
    // quit took after the windows were gone, and what it still waited for.
    qAddPostRoutine(logQuitEnd);
    // The desktop entry's id: on Wayland the window is shown with its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(JUKORA_APP_ID));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));

    // One Jukora per user: a second start (the desktop opening a jukora://
    // address, such as the Spotify sign-in callback) hands its addresses to the
    // running one and ends.
    matching::InstanceChannel instances;
    if (instances.sendToRunning(matching::InstanceChannel::addressesIn(app.arguments()))) {
        qInfo().noquote() << "[App] Jukora is already running; handed over to it";
        return 0;
    }
    if (!instances.listen())
        qWarning().noquote() << "[App] could not listen for a second start";
    QObject::connect(&instances, &matching::InstanceChannel::addressReceived, &app,
                     [](const QUrl &address) { matching::BrowserAuthorizationSession::shared().deliver(address); });

    const QString server = commandLine.serverValue();
    const QString publicUrl = commandLine.publicUrlValue();
    if (!server.isEmpty()) {
        webservice::ServerTarget::setOverride(server);
        qInfo().noquote() << QStringLiteral("[App] web service override: ") + server
                + QStringLiteral(" (dedicated server for this run; settings unchanged)");
        if (!publicUrl.isEmpty()) {
            setGuestBaseUrl(server, publicUrl);
            qInfo().noquote() << QStringLiteral("[App] guests reach the web service at ") + publicUrl;
        }
    }

    if (!renderer.isEmpty())
        qInfo().noquote() << QStringLiteral("[App] ") + renderer;

    platform::QtKeychainBackend secrets;
    platform::DesktopNotifications notifications;
    live::DesktopLocalNotifier notifier(notifications);
    app::JukoraApp jukora({secrets, webservice::APIClient::shared(), platform::PreferencesStore::standard(),
                           app::OnboardingGuideManager::shared(), app::DemoDataManager::shared(), notifier});
    matching::StreamingSecrets::useSettings(&jukora.settings());
    // The Spotify client starts reading its stored sign-in now, so the screens
    // that ask whether the DJ is signed in to Spotify find it read.
    matching::SpotifyService::shared();
    if (!jukora.start())
        return 1;
#ifdef JUKORA_HAVE_WEBENGINE
    // The web engine's own start (its profile: most of a second, the window
    // still) happens once the splash shows, where the DJ waits anyway, not
    // when the overlay designer or the ad manager first shows its preview.
    if (overlay::OverlayPreviewPane::webViewAvailable() && jukora.mainWindow()) {
        auto warmed = std::make_shared<QMetaObject::Connection>();
        *warmed = QObject::connect(
            jukora.mainWindow(), &QQuickWindow::frameSwapped, &app,
            [warmed] {
                QObject::disconnect(*warmed);
                QQuickWebEngineProfile::defaultProfile();
            },
            Qt::QueuedConnection);
    }
#endif
    const int code = app.exec();
    quitClock().start();
    return code; // the application ends as the objects above go, then the application object
}
