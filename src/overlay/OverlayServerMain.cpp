// jukora-overlay-server: the overlay server without the window, for a
// headless machine and for tests. It signs a DJ in to a web service that
// answers development sign-in codes (the local stand-in started with --dev),
// connects the central state to the DJ's event and its live channel, and
// serves the overlay. Lines on standard input control it:
//   {"broadcast": {…event…}}   pushes the event to every page
//   {"confirm": "<title>"}     confirms the pending request with that title
//   {"config": {…}}            applies an overlay configuration, as the designer does
#include "OverlayEventJson.h"
#include "model/Json.h"
#include "OverlayServer.h"

#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/DeckHandOff.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/LiveChannelRouter.h"
#include "live/LocalNotifier.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/Scheduler.h"
#include "live/WebSocketManager.h"
#include "model/SettingsStore.h"
#include "platform/Log.h"
#include "platform/PreferencesStore.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"
#include "webservice/ServerTarget.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <QCoroNetwork>
#include <QCoroTask>

#include <unistd.h>

using namespace jukora;

namespace {

constexpr auto kLog = "[OverlayServerMain] ";

// Fills the notifier place that the live channel router is built with and drops every
// notification, so a run without a screen shows none.
class SilentNotifier final : public live::LocalNotifier {
public:
    void post(QString, QString, bool) override {}
};

// Asks the service for the sign-in code it holds for this address, in place of reading it from a
// mail. The parameters are taken by value because the coroutine suspends at co_await, and a
// reference to a caller's temporary could dangle by then. A reply without a "code" string gives an
// empty QString, which connectToEvent() passes on to verifyOTP().
QCoro::Task<QString> developmentCode(QString base, QString email)
{
    // A local of the coroutine lives on in its frame across the co_await, so the manager outlasts
    // the request it carries.
    QNetworkAccessManager network;
    // Full percent encoding keeps a plus sign in the address from being read as a space in the
    // query: "dj+a" is sent as "dj%2Ba".
    const QUrl url(base + QStringLiteral("/api/dev/otp?email=") + QString::fromUtf8(QUrl::toPercentEncoding(email)));
    QNetworkReply *reply = co_await network.get(QNetworkRequest(url));
    const QJsonObject body = json::parseOrNull(reply->readAll()).object();
    reply->deleteLater();
    co_return body.value(QStringLiteral("code")).toString();
}

// Filled by position in main(), so the member order matters: the first four are all strings, and
// swapping two would still compile.
struct Options {
    QString server;
    QString email;
    QString eventId;
    QString eventName;
    qint64 port = 8765;
};

// Runs the sign-in and connection in strict order: request a code, fetch it, verify it, create the
// event if a name was given, then connect. The pointers must stay valid until the task ends, which
// holds because main() waits for it while the objects are its locals. True means that the session
// holds an event at the end.
QCoro::Task<bool> connectToEvent(Options options, webservice::AuthStore *auth, webservice::APIClient *client,
                                 live::EventSession *session)
{
    if (!co_await auth->sendOTP(options.email)) {
        qWarning().noquote() << kLog + QStringLiteral("no sign-in code was sent");
        co_return false;
    }
    const QString code = co_await developmentCode(options.server, options.email);
    co_await auth->verifyOTP(options.email, code);
    // verifyOTP() is not asked for a result here; the store's state decides, so an empty or
    // refused code ends at this check.
    if (auth->state() != webservice::AuthStore::State::Authenticated) {
        qWarning().noquote() << kLog + QStringLiteral("not signed in (is the service started with --dev?)");
        co_return false;
    }
    // An empty name means that the event is expected to exist already. This post needs the sign-in
    // above, and it has to come before connecting, which looks for the event.
    if (!options.eventName.isEmpty()) {
        const QJsonObject event {{"id", options.eventId}, {"djName", QStringLiteral("DJ")},
                                 {"eventName", options.eventName}, {"djPin", QStringLiteral("2580")}};
        const QByteArray body = QJsonDocument(event).toJson();
        co_await client->authorizedPost(QStringLiteral("/api/events"), body);
    }
    co_await session->connectToEvent();
    co_return session->event().has_value();
}

// Runs one complete input line. The keys are tried in the order broadcast, confirm, config, and
// only the first one found is acted on, so a line with both "broadcast" and "confirm" just
// broadcasts. A line with none of them is passed over without a message.
void handleControlLine(const QByteArray &line, live::RequestDesk &requests, live::OverlayFeed &feed,
                       overlay::OverlayServer &server)
{
    const QJsonObject command = json::parseOrNull(line).object();
    if (command.contains(QStringLiteral("broadcast"))) {
        // The decoder takes JSON text, so the nested value is written out again. A value that is
        // not an object becomes an empty object here and is left for the decoder to judge.
        const QByteArray json = QJsonDocument(command.value(QStringLiteral("broadcast")).toObject()).toJson();
        const auto event = overlay::decodeOverlayEvent(json);
        if (event)
            server.broadcast(*event, true);
        else
            qWarning().noquote() << kLog + QStringLiteral("bad event: ") + event.error().describe();
    } else if (command.contains(QStringLiteral("confirm"))) {
        const QString title = command.value(QStringLiteral("confirm")).toString();
        for (const MusicRequest &request : requests.requestStore()->requests()) {
            // Titles need not be unique: the first pending request with an exactly equal title is
            // confirmed and the function returns, so a second one with the same title needs
            // another line.
            if (request.title == title && request.status == RequestStatus::pending) {
                requests.confirmRequest(request);
                return;
            }
        }
        qWarning().noquote() << kLog + QStringLiteral("no pending request titled ") + title;
    } else if (command.contains(QStringLiteral("config"))) {
        const auto config = json::decodeValue<OverlayConfig>(command.value(QStringLiteral("config")));
        if (!config) {
            qWarning().noquote() << kLog + QStringLiteral("bad configuration: ") + config.error().describe();
            return;
        }
        // The feed gets the new configuration first; the update that follows then works from it. A
        // configuration that failed to decode has returned above and leaves the feed as it was.
        feed.setOverlayConfig(*config);
        feed.updateOverlayConfig();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    log::installHandler();
    // Has to be set before the parser can print --version; the setter is static, so it works ahead
    // of any application object.
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Jukora overlay server without the window."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Base URL of the web service."),
                                          QStringLiteral("url"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("The DJ's e-mail address."),
                                         QStringLiteral("address"), QStringLiteral("dj@example.com"));
    const QCommandLineOption eventOption(QStringLiteral("event"), QStringLiteral("The event to connect to."),
                                         QStringLiteral("id"));
    const QCommandLineOption createOption(QStringLiteral("create-event"),
                                          QStringLiteral("Create the event under this name first."), QStringLiteral("name"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Overlay port (0 picks one)."),
                                        QStringLiteral("port"), QStringLiteral("8765"));
    parser.addOptions({serverOption, emailOption, eventOption, createOption, portOption});
    {
        // Help and the version are printed before a display is asked for, so
        // they work on a machine without one. Anything the parser does not
        // know yet (Qt's own options) waits for the application object.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        // parse() only reports an unknown option, whereas process() would end the program. With
        // "--help -platform offscreen" it returns false, and the help is printed by process(app)
        // below, once QGuiApplication has taken out its own options.
        if (parser.parse(arguments)
            && (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
                || parser.isSet(QStringLiteral("version")))) {
            // Qt allows one application object at a time. This one never meets the QGuiApplication
            // below, because process() exits when help or the version was asked for.
            QCoreApplication printer(argc, argv);
            parser.process(printer); // prints and ends the process
        }
    }
    QGuiApplication app(argc, argv);
    parser.process(app);
    Options options {parser.value(serverOption), parser.value(emailOption), parser.value(eventOption),
                     parser.value(createOption), parser.value(portOption).toLongLong()};
    // Exit code 2 stands for missing options; a failed connection or server start returns 1, so a
    // calling script can tell them apart.
    if (options.server.isEmpty() || options.eventId.isEmpty()) {
        qWarning().noquote() << kLog + QStringLiteral("--server and --event are required");
        return 2;
    }

    webservice::ServerTarget::setOverride(options.server);
    // Nothing of the DJ's own settings or keychain is touched: the settings
    // live in a file of this run, which also readers of the stored settings
    // (the web-service client's event calls) see.
    QTemporaryDir home;
    // Has to run before standard() is called on the next line, since the reference taken there is
    // what the settings and the message store work on for the whole run.
    platform::PreferencesStore::setStandard(
        std::make_unique<platform::PreferencesStore>(home.filePath(QStringLiteral("overlay-server.conf"))));
    platform::PreferencesStore &preferences = platform::PreferencesStore::standard();
    SettingsStore settings(preferences);
    // The session's connectToEvent() takes no id, so the event reaches it through activeEventId in
    // these settings, which the session is built with.
    settings.update([&options](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::dedicated;
        s.dedicatedServerURL = options.server;
        s.activeEventId = options.eventId;
    });
    platform::MemorySecretBackend secrets;
    webservice::KeychainService keychain(secrets);
    webservice::APIClient client;
    webservice::UnavailableAppleSignIn apple;
    webservice::AuthStore auth(keychain, client, apple, settings);
    // The store needs the client in its constructor, so the client can learn its token source only
    // now. It must happen before connectToEvent() makes an authorized call.
    client.setTokenSource(&auth);
    live::APIClientEventService events(client);
    SilentNotifier notifier;
    live::UnavailableDJSoftwareManager dj;
    live::UnavailableCDJLibraryManager cdj;
    live::UnavailableCDJLog cdjLog;
    live::UnavailableContestService contests;
    live::UnavailableAdService ads;
    overlay::OverlayServer server;
    // The live objects the overlay follows, and the live channel's pushes to them.
    auto scheduler = std::make_shared<live::QtScheduler>();
    live::RequestStore requestStore;
    live::MessageStore messageStore(preferences);
    live::WebSocketManager webSocket(scheduler);
    // From here on, each object is handed ones declared above it: the feed needs the session, the
    // request desk the feed, and the router nearly all of them. Declaration order is therefore
    // construction order, and destruction runs in reverse, so users go before what they use.
    live::EventSession session({events, auth, settings, requestStore, messageStore, webSocket, *scheduler});
    live::OverlayFeed feed({server, settings, session, messageStore});
    live::RequestDesk requests({events, dj, settings, requestStore, session, feed, *scheduler});
    live::MessageDesk messages(events, settings, messageStore, *scheduler, session.messageLists());
    live::DeckHandOff deck({events, dj, cdj, cdjLog, settings, session, feed, requests, requestStore, messageStore});
    // Never called by name below, but it has to be in place before connectToEvent() opens the
    // session, and it stays alive until exec() returns.
    live::LiveChannelRouter liveChannel({events, auth, notifier, dj, contests, ads, preferences, settings, requestStore,
                                         messageStore, webSocket, session, feed, requests, messages, *scheduler});

    // waitFor() spins an event loop until the task finishes, so network replies are handled
    // although app.exec() has not started yet.
    if (!QCoro::waitFor(connectToEvent(options, &auth, &client, &session))) {
        qWarning().noquote() << kLog + QStringLiteral("could not connect to the event");
        return 1;
    }
    // Starts from the feed's current configuration and changes just the members this run needs, so
    // the rest keep their values.
    OverlayConfig config = feed.overlayConfig();
    config.enabled = true;
    config.port = options.port;
    config.showGuestCount = true;
    feed.setOverlayConfig(config);
    feed.updateOverlayConfig();
    // Read straight after the update, so this relies on updateOverlayConfig() having started the
    // server by the time it returns.
    if (!server.isRunning()) {
        qWarning().noquote() << kLog + QStringLiteral("the overlay server did not start");
        return 1;
    }
    // Takes the port from the server and not from the options: with --port 0 the real number is
    // known only once it listens.
    qInfo().noquote() << kLog + QStringLiteral("ready on port ") + QString::number(server.listeningPort());

    // Holds the bytes of a line whose newline has not arrived. A read that ends in the middle of a
    // command leaves its start here, and the next read completes it.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        // One read per activation: a second could block the event loop when nothing is waiting.
        // Input beyond 65536 bytes makes the notifier fire again.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At the end of input the descriptor stays readable, so the notifier would fire
            // without pause. Switching it off leaves the server running, only without further
            // commands.
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // One read can bring several lines. From "a\n\nb\nc" this runs a, skips the empty line,
        // runs b and keeps c for later.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                handleControlLine(line, requests, feed, server);
        }
    });
    return app.exec();
}
