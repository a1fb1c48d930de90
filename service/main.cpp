/*
 * Turns the command line into a ServiceConfig, starts the Service with it and runs the event loop
 * until a signal ends it. The options are read one after another, before the data folder is made
 * and before the service starts, so a refused value leaves nothing behind on disk. SIGINT and
 * SIGTERM reach the loop through a pipe: the handler writes to one end, and a notifier on the
 * other end logs the stop and quits.
 */
#include "EpollDispatcher.h"
#include "ProcessHeap.h"
#include "Service.h"
#include "ServiceLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Index 0 is the read end, index 1 the write end. They are global because a signal handler is
// given no context of its own. Both stay -1 until main makes the pipe, and the handlers are
// installed only after that succeeded, so onSignal finds a real descriptor.
int g_signalPipe[2] = {-1, -1};

// Only writes a byte: the event loop does the quitting.
void onSignal(int)
{
    // write() is among the few calls permitted inside a signal handler; Qt calls, logging and
    // memory allocation are not. The byte's value carries no meaning, its arrival is the message.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Every client holds a descriptor: take all the system allows this process.
void raiseFileLimit()
{
    // A process may raise its soft limit up to the hard one without privileges: soft 1024 and hard
    // 4096 become 4096 for both. If either call fails, the limit stays as it was and the service
    // starts all the same.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

// The exit code is 2 for a refused option value and 1 when the data folder cannot be created or
// the service cannot start; otherwise it is the event loop's own result.
int main(int argc, char *argv[])
{
    // Done before the application object and the service exist, so the descriptors they open
    // already fall under the raised limit.
    raiseFileLimit();
    ProcessHeap::keepFreedMemoryForReuse();
    // The venue's lane runs on this thread: its loop's turn costs what the
    // phones did, not how many are connected.
    QCoreApplication::setEventDispatcher(new EpollDispatcher);
    // Qt creates a default dispatcher for the main thread here unless one has been set, so the
    // call above cannot move below this line.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jukora-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JUKORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Jukora web service"));
    parser.addHelpOption();
    parser.addVersionOption();
    // Defaults are written as text and pass through the same conversion and range checks as typed
    // values.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks one)."),
                                        QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption venueOption(QStringLiteral("venue-address"),
                                         QStringLiteral("Also listen on this address (the venue network) for guests' "
                                                        "phones; the DJ's side stays on --bind."),
                                         QStringLiteral("address"));
    const QCommandLineOption publicUrlOption(QStringLiteral("public-url"),
                                             QStringLiteral("Base URL of every link meant for guests "
                                                            "(http://<address>:<port>)."),
                                             QStringLiteral("url"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"),
                                        QStringLiteral("Folder of the database (\":memory:\" keeps nothing)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption devOption(QStringLiteral("dev"),
                                       QStringLiteral("Answer GET /api/dev/otp?email=… on loopback (tests only)."));
    const QCommandLineOption tokenOption(QStringLiteral("access-token-seconds"),
                                         QStringLiteral("Lifetime of access tokens."), QStringLiteral("seconds"),
                                         QStringLiteral("900"));
    const QCommandLineOption pingOption(QStringLiteral("ping-interval-ms"),
                                        QStringLiteral("Live channel ping interval."), QStringLiteral("ms"),
                                        QStringLiteral("25000"));
    const QCommandLineOption pingTimeoutOption(QStringLiteral("ping-timeout-ms"),
                                               QStringLiteral("Live channel ping timeout."), QStringLiteral("ms"),
                                               QStringLiteral("20000"));
    const QCommandLineOption devicesOption(QStringLiteral("new-devices-per-hour"),
                                           QStringLiteral("New guest devices an address may bring per hour (a venue whose "
                                                          "guests share one NAT address needs more)."),
                                           QStringLiteral("count"), QStringLiteral("10"));
    const QCommandLineOption roleOption(QStringLiteral("role"),
                                        QStringLiteral("Give an account a role: <email>=developer or <email>=admin "
                                                       "(may be repeated)."),
                                        QStringLiteral("email=role"));
    const QCommandLineOption seedOption(QStringLiteral("random-seed"),
                                        QStringLiteral("Seed of contest draws and quiz answer orders (with --dev only)."),
                                        QStringLiteral("number"));
    parser.addOptions({portOption, bindOption, dataOption, devOption, tokenOption, pingOption, pingTimeoutOption, devicesOption,
                       roleOption, seedOption, venueOption, publicUrlOption});
    // Handles --help, --version, unknown options and missing values by ending the program itself.
    // What follows sees a command line that parsed, but its values are still unchecked text.
    parser.process(app);

    ServiceConfig config;
    bool ok = false;
    // The range is tested on the wide type before the cast to 16 bits: 70000 would otherwise turn
    // silently into port 4464. Negative numbers already fail in toUInt().
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }
    config.port = static_cast<quint16>(port);
    // setAddress() reads numeric addresses only and resolves no names, so "localhost" is refused
    // here.
    if (!config.bindAddress.setAddress(parser.value(bindOption))) {
        std::fprintf(stderr, "invalid --bind address\n");
        return 2;
    }
    // Has to follow the parsing of --bind, since the two addresses are compared. An equal address
    // is refused even with --dev.
    if (parser.isSet(venueOption)) {
        QHostAddress venue;
        // With --dev a loopback address stands for the venue network (tests).
        if (!venue.setAddress(parser.value(venueOption)) || (venue.isLoopback() && !parser.isSet(devOption))
            || venue == config.bindAddress) {
            std::fprintf(stderr, "invalid --venue-address (expected an address of a network interface)\n");
            return 2;
        }
        config.venueAddress = venue;
    }
    if (parser.isSet(publicUrlOption)) {
        // StrictMode makes malformed text an invalid URL instead of repairing it. The path may be
        // empty or a lone slash; one such as "/app" is refused.
        const QUrl url(parser.value(publicUrlOption), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
            std::fprintf(stderr, "invalid --public-url (expected http://<address>:<port>)\n");
            return 2;
        }
        QString base = url.toString(QUrl::StripTrailingSlash);
        config.publicUrl = base;
    }
    // Given in seconds and kept in milliseconds: the default 900 becomes 900000. Zero is accepted,
    // a negative number is not.
    const qint64 tokenSeconds = parser.value(tokenOption).toLongLong(&ok);
    if (!ok || tokenSeconds < 0) {
        std::fprintf(stderr, "invalid --access-token-seconds\n");
        return 2;
    }
    config.accessTokenLifetimeMs = tokenSeconds * 1000;
    const int devices = parser.value(devicesOption).toInt(&ok);
    if (!ok || devices < 1) {
        std::fprintf(stderr, "invalid --new-devices-per-hour\n");
        return 2;
    }
    config.newGuestDevicesPerAddress = devices;
    // These two are clamped rather than refused: 50 becomes 100, and text that is no number
    // converts to 0 and so becomes 100 too.
    config.pingIntervalMs = qMax(100, parser.value(pingOption).toInt());
    config.pingTimeoutMs = qMax(100, parser.value(pingTimeoutOption).toInt());
    // Set before the seed is handled, because that check reads it.
    config.devMode = parser.isSet(devOption);
    if (parser.isSet(seedOption)) {
        // Repeatable draws are for tests: a real service never runs seeded.
        const quint64 seed = parser.value(seedOption).toULongLong(&ok);
        if (!config.devMode || !ok) {
            std::fprintf(stderr, "--random-seed takes a whole number and needs --dev\n");
            return 2;
        }
        config.randomSeed = seed;
    }
    for (const QString &entry : parser.values(roleOption)) {
        // Splits at the last equals sign, since the part before the @ may contain one while the
        // role names do not. Without any sign the index is -1, which the test below refuses
        // together with an empty address. The address is trimmed and lower-cased, but the role has
        // to match exactly: "Admin" is refused.
        const qsizetype split = entry.lastIndexOf(QLatin1Char('='));
        const QString email = entry.left(split).trimmed().toLower();
        const QString role = entry.mid(split + 1);
        if (split <= 0 || email.isEmpty() || (role != QLatin1String("developer") && role != QLatin1String("admin"))) {
            std::fprintf(stderr, "invalid --role (expected <email>=developer or <email>=admin)\n");
            return 2;
        }
        config.roleByEmail.insert(email, role);
    }

    QString dataDir = parser.value(dataOption);
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/jukora-service");
    // SQLite's own name for a database in memory. It is passed on unchanged, and no folder is made
    // for it.
    if (dataDir == QLatin1String(":memory:")) {
        config.databasePath = dataDir;
    } else {
        // mkpath() also succeeds when the folder is already there, so a second start passes.
        if (!QDir().mkpath(dataDir)) {
            std::fprintf(stderr, "cannot create data folder %s\n", qPrintable(dataDir));
            return 1;
        }
        // Applied on each start, to an existing folder as well. The execute bit is what lets the
        // owner enter the folder.
        QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        config.databasePath = QDir(dataDir).filePath(QStringLiteral("service.sqlite"));
    }

    // Declared after the application object and therefore destroyed before it, so the service's
    // destructor still has a QCoreApplication.
    Service service(config);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "[Service] cannot start: %s\n", qPrintable(error));
        return 1;
    }
    // Up to here the default action of both signals ends the process at once. That also remains so
    // if no pipe can be made; the service then runs without the orderly stop.
    if (::pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            ServiceLog::info(QStringLiteral("stopping"));
            // Makes exec() return, so main ends normally and the service's destructor runs.
            QCoreApplication::quit();
        });
        // A signal that arrives before exec() is not lost: its byte waits in the pipe until the
        // loop first looks at it.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    std::printf("[Service] ready on %s\n", qPrintable(service.baseUrl().toString()));
    // Standard output is buffered in blocks when it is not a terminal; without the flush, a
    // program waiting for the ready line through a pipe would not see it.
    std::fflush(stdout);
    return app.exec();
}
