// jukora-cdjlink: the Pro DJ Link source without the window. Announces the
// computer on one interface and serves a fixture library until it is stopped
// (Ctrl-C, SIGTERM) or the given time is up.

#include "CDJLibrary.h"
#include "CDJLinkServer.h"
#include "CDJLog.h"
#include "platform/Log.h"
#ifdef JUKORA_CDJLINK_NFS
#include "cdjlink/nfs/CDJNfsServer.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

// Element 1 is written by the signal handler and element 0 is watched by the event loop. The
// handlers are installed only once both are valid, so the handler does not see -1.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls such as quit() are not allowed. write() is
// async-signal-safe, so the handler just sends a byte and leaves the stopping to the event loop.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    log::installHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jukora-cdjlink"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the Pro DJ Link source of Jukora without its window."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
                                             QStringLiteral("Network interface (default: automatic choice)."),
                                             QStringLiteral("name"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Device name the players see."),
                                        QStringLiteral("text"), QStringLiteral("Jukora Library"));
    const QCommandLineOption numberOption(QStringLiteral("number"), QStringLiteral("Device number (1-255)."),
                                          QStringLiteral("n"), QStringLiteral("17"));
    const QCommandLineOption tracksOption(QStringLiteral("tracks"),
                                          QStringLiteral("JSON array of tracks (the track cache's format) to offer."),
                                          QStringLiteral("file"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds."),
                                           QStringLiteral("n"));
    parser.addOptions({interfaceOption, nameOption, numberOption, tracksOption, secondsOption});
    // Prints and exits by itself for the help and version options and for unknown ones. The
    // application name and version must be set before this, as that output uses them.
    parser.process(app);

    CDJLinkSettings settings;
    settings.interfaceName = parser.value(interfaceOption);
    settings.deviceName = parser.value(nameOption);
    bool numberOk = false;
    const uint number = parser.value(numberOption).toUInt(&numberOk);
    // Checked before the cast to quint8, which would turn 256 into 0. Text that is not a number,
    // or is negative, fails in toUInt(). Bad input exits with 2, a failed start with 1.
    if (!numberOk || number < 1 || number > 255) {
        qCritical().noquote() << "[jukora-cdjlink] --number must be 1 to 255";
        return 2;
    }
    settings.deviceNumber = quint8(number);

    CDJLinkServer server(settings);
#ifdef JUKORA_CDJLINK_NFS
    server.setFileServiceFactory(CDJNfsServer::factory());
#endif
    if (parser.isSet(tracksOption)) {
        QFile file(parser.value(tracksOption));
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical().noquote() << "[jukora-cdjlink] cannot read" << file.fileName() << ":" << file.errorString();
            return 2;
        }
        const auto tracks = json::decode<QList<CDJTrack>>(file.readAll());
        if (!tracks) {
            qCritical().noquote() << "[jukora-cdjlink]" << file.fileName() << ":" << tracks.error().describe();
            return 2;
        }
        // Puts all tracks into one playlist in file order, so that the fixture can also be reached
        // through a playlist.
        CDJPlaylist all {1, QStringLiteral("Fixture"), {}};
        for (const CDJTrack &t : *tracks)
            all.trackIds.append(t.id);
        // update() expects the caller to hold this lock. The locker ends with the block, so the
        // lock is free again before start().
        QMutexLocker locker(&server.library()->mutex());
        server.library()->update(*tracks, {all});
    }

    const std::optional<CDJLinkServerError> error = server.start();
    if (error) {
        qCritical().noquote() << "[jukora-cdjlink]" << error->description();
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
        // Turns the handler's byte into quit() on the event loop, so a signal ends exec() the same
        // way as the timer does.
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    // The option is in seconds and the timer in milliseconds: 30 gives 30000. Text that is not a
    // number reads as 0, which quits as soon as the loop runs.
    if (parser.isSet(secondsOption))
        QTimer::singleShot(parser.value(secondsOption).toInt() * 1000, &app, &QCoreApplication::quit);
    const int code = app.exec();
    // Reached after a signal or the timer alike, while the application object still exists.
    server.stop();
    return code;
}
