// Runs the whole CDJ library source as the application does, without the
// window: the library manager with the real link server (announcer, file
// service, database server) and the embedded rekordbox module reading a
// fixture master database. For the check with an independent Pro DJ Link
// client:
//   jukora-cdj-source-serve <folder>
// Makes <folder>/home the home folder and writes a Wine prefix into it as
// rekordbox under Wine leaves one: an encrypted master.db (with analysis
// files and artwork beside it) at
// ~/.wine/drive_c/users/dj/AppData/Roaming/Pioneer/rekordbox, whose tracks
// are recorded as "C:/…" (inside drive_c), "D:\…" (a drive of the prefix's
// dosdevices) and "Z:/…" (the Linux root), with their audio files. The
// source finds the database itself and opens it with the key the keychain
// would hand over. Hands the manager an online event with requests for
// fixture tracks and writes manifest.json with what the players must then
// see. Prints "standby" once the source waits for players, "ready <address>"
// once a player woke it and the playlists are published, and serves until
// standard input closes. The link log goes to standard error.
#include "AnlzFixtures.h"
#include "ServeTool.h"
#include "Waits.h"

#include "cdjlibrary/AnlzReader.h"
#include "cdjlibrary/CDJLibraryManager.h"
#include "cdjlibrary/DBServer.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "model/AppSettings.h"
#ifdef JUKORA_CDJLINK_NFS
#include "cdjlink/nfs/CDJNfsServer.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace jukora;
using namespace jukora::cdjlibrary;
using namespace jukora::cdjlink::test;

namespace {

MusicRequest request(qint64 id, int fixtureTrack, RequestStatus status, int votes)
{
    MusicRequest r;
    r.id = id;
    r.trackId = 700 + id;
    r.title = QStringLiteral("Track %1").arg(fixtureTrack);
    // The fixture of 20 tracks has five artists, taken in turn.
    r.artist = QStringLiteral("Artist %1").arg((fixtureTrack - 1) % 5 + 1);
    r.status = status;
    r.voteCount = votes;
    r.createdAt = QStringLiteral("2026-12-14T20:%1:00Z").arg(id, 2, 10, QLatin1Char('0'));
    return r;
}

QJsonArray titles(const QList<MusicRequest> &requests)
{
    QJsonArray out;
    for (const MusicRequest &r : requests)
        out.append(QJsonArray {r.title, r.artist});
    return out;
}

void fail(const char *what)
{
    std::fprintf(stderr, "jukora-cdj-source-serve: %s\n", what);
    std::exit(1);
}

// The key the fixture database is encrypted with, as the keychain hands it over.
constexpr auto kFixtureKey = "jukora-source-check/7Q";

QCoro::Task<platform::SecretText> fixtureKeyFromKeychain()
{
    co_return platform::SecretText::foundData(QString::fromLatin1(kFixtureKey));
}

// An audio file of the fixture: distinct bytes per track, a few NFS reads long.
QJsonObject writeAudioFile(const QString &path, int contentId)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = patternBytes(5000 + 1700 * (contentId % 10), quint32(contentId));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write an audio file");
    return QJsonObject {{QStringLiteral("id"), contentId}, {QStringLiteral("path"), path}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: jukora-cdj-source-serve <folder>\n");
        return 2;
    }
    const QDir dir(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QDir().mkpath(dir.path());
    // The home folder of this run, so that nothing is ever written into the
    // real ~/.wine, and discovery sees only the fixture's prefix.
    const QString home = dir.filePath(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("WINEPREFIX");
    const QString prefix = home + QStringLiteral("/.wine");
    const QString user = prefix + QStringLiteral("/drive_c/users/dj");
    const QString rekordboxFolder = user + QStringLiteral("/AppData/Roaming/Pioneer/rekordbox");
    const QString database = rekordboxFolder + QStringLiteral("/master.db");
    const QString share = rekordboxFolder + QStringLiteral("/share");
    const QString usb = dir.filePath(QStringLiteral("usb")); // drive D: of the prefix
    QDir().mkpath(rekordboxFolder);
    QDir().mkpath(usb);
    QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
    if (!QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:"))
        || !QFile::link(usb, prefix + QStringLiteral("/dosdevices/d:")))
        fail("cannot link the prefix's drives");

    // The audio files of the first three tracks, one per kind of drive.
    const QString zFile = home + QStringLiteral("/Music/Track 3.mp3");
    const QJsonArray audioFiles {
        writeAudioFile(user + QStringLiteral("/Music/Artist 1/Track 1.mp3"), 1001),
        writeAudioFile(usb + QStringLiteral("/Sets/Track 2.mp3"), 1002),
        writeAudioFile(zFile, 1003),
    };

    // rekordbox's side: the fixture database with analysis files and one artwork.
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-B"), QStringLiteral(JUKORA_SOURCE_DIR "/tests/rekordbox/make_fixture.py"), database,
                QStringLiteral("--tracks"), QStringLiteral("20"), QStringLiteral("--share"), share,
                QStringLiteral("--folder-path"), QStringLiteral("1001=C:/users/dj/Music/Artist 1/Track 1.mp3"),
                QStringLiteral("--folder-path"), QStringLiteral("1002=D:\\Sets\\Track 2.mp3"),
                QStringLiteral("--folder-path"), QStringLiteral("1003=Z:") + zFile,
                QStringLiteral("--key"), QString::fromLatin1(kFixtureKey)});
    if (!make.waitForFinished(jukora::test::kGiveUpMs) || make.exitCode() != 0)
        fail("make_fixture.py failed");
    const QString anlz = share + QStringLiteral("/PIONEER/USBANLZ/P001/00000001/ANLZ0000.");
    const QByteArray columns = patternBytes(400, 7);
    const QList<FixtureBeat> beats {{1, 12800, 100}, {2, 12800, 569}, {3, 12800, 1038}};
    if (!writeFixture(anlz + QStringLiteral("DAT"), anlzFile({previewSection("PWAV", columns), beatGridSection(beats)}))
        || !writeFixture(anlz + QStringLiteral("EXT"), anlzFile({scrollSection(patternBytes(600, 8))})))
        fail("cannot write the analysis files");
    QFile artworkFile(share + QStringLiteral("/PIONEER/Artwork/00001/a1.jpg"));
    if (!artworkFile.open(QIODevice::ReadOnly))
        fail("the fixture has no artwork");
    const QByteArray artwork = artworkFile.readAll();

    // The event: two confirmed requests, two on the wish list, one rekordbox does not know.
    const QList<MusicRequest> requests {
        request(1, 1, RequestStatus::confirmed, 3), request(2, 3, RequestStatus::confirmed, 0),
        request(3, 2, RequestStatus::pending, 5),   request(4, 4, RequestStatus::pending, 1),
        request(5, 99, RequestStatus::pending, 0),
    };
    QList<Track> library;
    for (const MusicRequest &r : requests) {
        Track t;
        t.id = r.trackId;
        t.title = r.title;
        t.artist = r.artist;
        library.append(t);
    }
    const QJsonObject manifest {
        {QStringLiteral("playlists"),
         QJsonObject {{QStringLiteral("Bestätigte Wünsche"), titles({requests[0], requests[1]})},
                      {QStringLiteral("Wunschliste"), titles({requests[2], requests[3]})},
                      {QStringLiteral("Top Votes"), titles({requests[2], requests[0], requests[3]})}}},
        // Track 1 of the fixture as rekordbox holds it.
        {QStringLiteral("track"),
         QJsonObject {{QStringLiteral("id"), 1001}, {QStringLiteral("title"), QStringLiteral("Track 1")},
                      {QStringLiteral("artist"), QStringLiteral("Artist 1")},
                      {QStringLiteral("album"), QStringLiteral("Album One")},
                      {QStringLiteral("genre"), QStringLiteral("House")}, {QStringLiteral("key"), QStringLiteral("1A")},
                      {QStringLiteral("tempo"), 0}, {QStringLiteral("duration"), 181},
                      {QStringLiteral("rating"), 1}, {QStringLiteral("comment"), QStringLiteral("first")},
                      {QStringLiteral("artwork"), QString::fromLatin1(artwork.toBase64())},
                      {QStringLiteral("columns"), QString::fromLatin1(columns.toBase64())}}},
        // The tracks whose files the players fetch, with the files on disk.
        {QStringLiteral("files"), audioFiles},
    };
    QFile manifestFile(dir.filePath(QStringLiteral("manifest.json")));
    if (!manifestFile.open(QIODevice::WriteOnly) || manifestFile.write(QJsonDocument(manifest).toJson()) < 0)
        fail("cannot write the manifest");
    manifestFile.close();

    // The source as the application builds it: no database path set, the
    // key from the keychain.
    djsoftware::RekordboxService::shared().setDatabaseKeyProvider(&fixtureKeyFromKeychain);
    djsoftware::RekordboxBridge bridge;
    RekordboxModuleAccess rekordbox(bridge);
    live::QtScheduler clock;
#ifdef JUKORA_CDJLINK_NFS
    cdjlink::CDJServiceFactory files = cdjlink::CDJNfsServer::factory();
#else
    cdjlink::CDJServiceFactory files;
#endif
    cdjlink::CDJDbPorts databasePorts;
    databasePorts.artworkFolder = dir.filePath(QStringLiteral("cache/artwork")); // the cache below holds the artwork
    CDJLibraryManager manager(CDJLibraryManagerParts {clock, rekordbox,
                                                      CDJLinkFactories::real(files, cdjlink::CDJDbServer::factory(databasePorts)),
                                                      dir.filePath(QStringLiteral("cache")), &QDateTime::currentDateTime,
                                                      [] { cdjlink::CDJAnlzCache::shared().clear(); }});
    live::CDJLibraryManagerApi &api = manager;
    AppSettings settings;
    settings.cdjLibraryEnabled = true;
    api.setEventOnline(true);
    api.applySettings(settings);
    api.scheduleSync(requests, library);

    bool standby = false;
    bool ready = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!standby && manager.mode() == CDJLibraryManager::Mode::standby && manager.server() == nullptr) {
            standby = true;
            std::printf("standby\n");
            std::fflush(stdout);
        }
        if (!ready && manager.mode() == CDJLibraryManager::Mode::active && !manager.isCaching()
            && manager.servedTrackCount() == 4) {
            ready = true;
            const std::optional<cdjlink::CDJInterface> iface = manager.server()->chosenInterface();
            std::printf("ready %s\n", iface ? qPrintable(iface->address) : "?");
            std::fflush(stdout);
        }
    });
    watch.start(50);

    return serveUntilInputCloses(app);
}
