// Runs the players' file service without the window, for the peer checks:
//   jukora-nfs-serve --address 127.0.0.1 --netmask 255.0.0.0 --ports 0 --track 4711=/path/song.mp3
// Prints one line "ready portmap=P mount=P nfs-udp=P nfs-tcp=P" once the
// sockets listen, then serves until standard input closes.
#include "cdjlink/CDJQueue.h"
#include "cdjlink/nfs/CDJNfsServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace jukora::cdjlink;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"address"_qs, u"Interface address (dotted IPv4)."_qs, u"ip"_qs, u"127.0.0.1"_qs});
    parser.addOption({u"netmask"_qs, u"Interface netmask."_qs, u"mask"_qs, u"255.0.0.0"_qs});
    parser.addOption({u"ports"_qs, u"\"standard\" for the players' ports, 0 for free ones."_qs, u"ports"_qs,
                      u"0"_qs});
    parser.addOption({u"track"_qs, u"A track to serve: id=path (repeatable)."_qs, u"id=path"_qs});
    parser.process(app);

    QList<NfsTrackFile> tracks;
    for (const QString &spec : parser.values(u"track"_qs)) {
        const qsizetype eq = spec.indexOf(u'=');
        bool ok = false;
        const quint32 id = spec.left(eq).toUInt(&ok);
        const QString path = spec.mid(eq + 1);
        // A spec without '=' gives eq -1 and one that starts with it gives 0, so both fail here,
        // as does an id that is not an unsigned number. Exit code 2 marks bad arguments; a failed
        // start exits with 1.
        if (eq <= 0 || !ok) {
            std::fprintf(stderr, "jukora-nfs-serve: bad --track %s\n", qPrintable(spec));
            return 2;
        }
        // The file type comes from the path alone: /path/Song.MP3 is served as type "mp3". Whether
        // the file exists is not checked here.
        tracks.append({id, QFileInfo(path).suffix().toLower(), path});
    }
    NfsPorts ports;
    // Only the word "standard" keeps the default ports; any other value, not just 0, asks for free
    // ones.
    if (parser.value(u"ports"_qs) != u"standard")
        ports = {0, 0, 0, 0};
    const CDJInterface iface{u"test"_qs, parser.value(u"address"_qs), parser.value(u"netmask"_qs), QByteArray(6, '\2')};

    CDJQueue queue(u"jukora.cdjlink"_qs);
    std::unique_ptr<CDJNfsServer> server;
    // The server is created and started on its queue, and sync() hands the start's error back to
    // this thread.
    const auto error = queue.sync([&] {
        server = std::make_unique<CDJNfsServer>(iface, std::make_shared<NfsFixedFileSource>(tracks), ports);
        return server->start();
    });
    if (error) {
        std::fprintf(stderr, "jukora-nfs-serve: %s\n", qPrintable(error->description()));
        return 1;
    }
    const NfsPorts bound = server->ports();
    std::printf("ready portmap=%u mount=%u nfs-udp=%u nfs-tcp=%u\n", bound.portMapper, bound.mount, bound.nfsUdp,
                bound.nfsTcp);
    // Standard output to a pipe is block buffered, so without the flush a waiting parent would not
    // see the ready line.
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        // Reading also drains the input, which would otherwise keep the notifier firing. 0 is end
        // of input and -1 an error; both stop the program.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    const int code = app.exec();
    // The server is taken down on the queue it was started on, while the queue still exists.
    queue.sync([&] { server.reset(); });
    return code;
}
