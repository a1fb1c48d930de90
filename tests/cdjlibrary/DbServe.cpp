// Runs the players' database server without the window over a fixture
// library, for the checks with an independent client:
//   jukora-db-serve <folder>
// Writes the fixture files (analysis files, artwork) and manifest.json with
// the values they hold into the folder, prints "ready query=P db=P" once both
// listeners are open on loopback, then serves until standard input closes.
#include "AnlzFixtures.h"
#include "ServeTool.h"

#include "cdjlibrary/DBServer.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace jukora;
using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

QString base64(const QByteArray &bytes)
{
    // JSON strings cannot hold arbitrary bytes, so binary fields travel as base64, whose plain
    // ASCII makes the Latin-1 conversion lossless.
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exit code 2 marks wrong usage; failures while setting up return 1, so a calling script can
    // tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: jukora-db-serve <folder>\n");
        return 2;
    }
    // A relative argument stays relative here, so the paths built with filePath() and written to
    // the manifest then resolve against the working directory.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());

    // Each block takes its own seed, so its bytes differ from the others, yet repeat exactly from
    // run to run.
    const QByteArray columns = patternBytes(400, 1);
    // The mask keeps every byte within 0 to 15.
    const QByteArray tiny = patternBytes(100, 2, 0x0F);
    // Tempo is in hundredths of a BPM: 12400 is 124.00 BPM, and 60000 / 124 gives about 484 ms per
    // beat, hence 120, 604, 1088, 1572.
    const QList<FixtureBeat> beats {{1, 12400, 120}, {2, 12400, 604}, {3, 12400, 1088}, {4, 12400, 1572}};
    const QByteArray scroll = patternBytes(1500, 3);
    const QList<FixtureCue> cues {{1, 1, 1000, 0, 0, u"Intro"_qs, 42, 0xff, 0x00, 0x00},
                                  {0, 2, 8000, 12000, 3, {}, 0, 0, 0, 0}};
    const QByteArray artwork = patternBytes(3000, 4);
    const QString dat = dir.filePath(u"ANLZ0000.DAT"_qs);
    const QString ext = dir.filePath(u"ANLZ0000.EXT"_qs);
    const QString art = dir.filePath(u"4711.jpg"_qs);
    // The chain stops at the first write that fails, before any port is opened.
    if (!writeFixture(dat, anlzFile({previewSection("PWAV", columns), previewSection("PWV2", tiny), beatGridSection(beats)}))
        || !writeFixture(ext, anlzFile({scrollSection(scroll), cueListSection(1, cues)}))
        || !writeFixture(art, artwork)) {
        std::fprintf(stderr, "jukora-db-serve: cannot write fixtures to %s\n", argv[1]);
        return 1;
    }

    CDJTrack night = CDJTrack::defaultValue();
    night.id = 4711;
    night.title = u"Night Drive"_qs;
    night.artist = u"Mara Lind"_qs;
    night.album = u"Coastlines"_qs;
    night.genre = u"House"_qs;
    night.key = u"Am"_qs;
    night.keyId = 15;
    night.bpm100 = 12400;
    night.duration = 245;
    night.rating = 4;
    night.color = 5;
    night.comment = u"Peak"_qs;
    // Only the path is recorded: no audio file is created, and the size below is a fixed number,
    // not a measured one.
    night.filePath = dir.filePath(u"night.mp3"_qs);
    night.fileSize = 5880000;
    night.anlz = {{u"DAT"_qs, dat}, {u"EXT"_qs, ext}};
    night.artwork = art;
    // This track sets neither analysis files nor artwork, so those fields keep what defaultValue()
    // gives them.
    CDJTrack sunrise = CDJTrack::defaultValue();
    sunrise.id = 4712;
    sunrise.title = u"Sunrise"_qs;
    sunrise.artist = u"Ödön Ö"_qs;
    sunrise.bpm100 = 9800;
    sunrise.duration = 301;
    sunrise.filePath = dir.filePath(u"sunrise.flac"_qs);
    // The numbers in braces are track ids and must match the tracks above; 4712 is in both
    // playlists.
    const QList<CDJPlaylist> playlists {{90, u"Bestätigte Wünsche"_qs, {4711, 4712}}, {91, u"Top-Votes"_qs, {4712}}};

    QJsonArray beatList;
    for (const FixtureBeat &b : beats)
        beatList.append(QJsonObject {{u"beat"_qs, b.beat}, {u"tempo"_qs, b.tempo}, {u"time"_qs, qint64(b.timeMs)}});
    // The cue's label "Intro" is not copied, so a client cannot check it against the manifest.
    QJsonArray cueList;
    for (const FixtureCue &c : cues)
        cueList.append(QJsonObject {{u"hotCue"_qs, qint64(c.hotCue)}, {u"type"_qs, c.type}, {u"time"_qs, qint64(c.timeMs)},
                                    {u"loop"_qs, qint64(c.loopMs)}, {u"colorCode"_qs, c.colorCode}});
    QJsonArray trackList;
    for (const CDJTrack &t : {night, sunrise})
        trackList.append(t.toJson());
    // The playlist names are repeated by hand and must stay in step with the list given to the
    // library.
    const QJsonObject manifest {
        {u"tracks"_qs, trackList},
        {u"playlists"_qs, QJsonArray {u"Bestätigte Wünsche"_qs, u"Top-Votes"_qs}},
        {u"artwork"_qs, base64(artwork)},
        {u"dat"_qs, dat},
        {u"ext"_qs, ext},
        {u"columns"_qs, base64(columns)},
        {u"tiny"_qs, base64(tiny)},
        {u"scroll"_qs, base64(scroll)},
        {u"beats"_qs, beatList},
        {u"cues"_qs, cueList},
    };
    QFile manifestFile(dir.filePath(u"manifest.json"_qs));
    if (!manifestFile.open(QIODevice::WriteOnly) || manifestFile.write(QJsonDocument(manifest).toJson()) < 0) {
        std::fprintf(stderr, "jukora-db-serve: cannot write the manifest\n");
        return 1;
    }
    // Closing flushes the buffered text, so the manifest is complete on disk before the ready line
    // announces it.
    manifestFile.close();

    auto library = std::make_shared<CDJLibrary>();
    {
        // The update runs under the library's lock; the inner scope releases it before the server,
        // which shares this library, starts.
        QMutexLocker locker(&library->mutex());
        library->update({night, sunrise}, playlists);
    }
    const CDJInterface iface {u"lo"_qs, u"127.0.0.1"_qs, u"255.0.0.0"_qs, QByteArray(6, '\2')};
    CDJQueue queue(u"jukora.cdjlink"_qs);
    std::unique_ptr<CDJDbServer> server;
    // The server is built, configured and started on the queue, and sync() hands the start error
    // back to this thread. Port 0 lets the system pick free ports, so parallel runs do not
    // collide.
    const auto error = queue.sync([&] {
        server = std::make_unique<CDJDbServer>(iface, library, CDJLinkSettings {}, CDJDbPorts {0, 0});
        server->setArtworkFolder(dir.absolutePath());  // the fixture's artwork sits beside its analysis files
        return server->start();
    });
    if (error) {
        std::fprintf(stderr, "jukora-db-serve: %s\n", qPrintable(error->description()));
        return 1;
    }
    // The real port numbers exist only after a successful start, since 0 was requested.
    std::printf("ready query=%u db=%u\n", server->queryPort(), server->databasePort());
    // Standard output is fully buffered when piped; without the flush a waiting client might never
    // see the line.
    std::fflush(stdout);

    const int code = serveUntilInputCloses(app);
    // The server is torn down on the queue it was started on, while that queue still exists; the
    // pointer is then empty when main() unwinds.
    queue.sync([&] { server.reset(); });
    return code;
}
