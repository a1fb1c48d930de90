// The import screen's two imports against the stand-in web service on
// loopback, its store in a file, the service on a thread of its own:
//  - 1,000 tracks into a library plus the refresh of the event's tracks
//    (goal: under 1 s);
//  - 50 playlists of 100 tracks as playlists while the event grows to 5,000
//    tracks (goal: under 8 s).
// Each run gets a new event; the figures are the medians of [runs] runs
// (5 when not given). Run by hand from the build folder, with the offscreen
// platform when there is no display and pinned as the figure asks:
//   QT_QPA_PLATFORM=offscreen taskset -c 2 ./bench/bench_library_import [runs]

#include "LibraryFakes.h"
#include "StandInService.h"

#include "library/LibraryCalls.h"
#include "library/MusikImportView.h"
#include "model/SettingsStore.h"
#include "webservice/APIClient.h"
#include "live/EventSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;

namespace {

bool fail(const char *what)
{
    std::fprintf(stderr, "bench_library_import: %s\n", what);
    return false;
}

QList<RekordboxTrack> benchTracks(const QString &prefix, int count)
{
    QList<RekordboxTrack> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        RekordboxTrack t;
        t.title = QStringLiteral("%1 Title %2").arg(prefix).arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 97);
        t.genre = QStringLiteral("House");
        t.duration = 180 + i % 120;
        t.bpm = 120 + i % 10;
        t.contentId = QStringLiteral("%1-%2").arg(prefix).arg(i);
        t.folderPath = QStringLiteral("/Music/%1/%2.mp3").arg(prefix).arg(i);
        out << t;
    }
    return out;
}

struct Rig {
    jukora::test::StandInService service;
    QTemporaryDir dir;
    live::test::LiveObjectsRig app;
    webservice::APIClient client;
    std::unique_ptr<APIClientLibrary> api;
    FakeLocalSources sources;
    QString token;

    bool start()
    {
        ServiceConfig config;
        config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
        if (!service.startOnOwnThread(config))
            return fail("the stand-in service did not start");
        AppSettings settings = live::test::LiveObjectsRig::defaultSettings();
        settings.developerModeEnabled = true;
        settings.serverMode = ServerMode::dedicated;
        settings.dedicatedServerURL = service.base();
        app.make(settings);
        token = service.signInForToken(QStringLiteral("dj@example.com"));
        if (token.isEmpty())
            return fail("sign-in failed");
        app.tokens.bearer = token;
        client.setTokenSource(&app.tokens);
        api = std::make_unique<APIClientLibrary>(client);
        sources.masterDatabase = dir.filePath(QStringLiteral("master.db"));
        sources.appSupport = dir.path();
        QFile db(*sources.masterDatabase);
        return db.open(QIODevice::WriteOnly) || fail("no database file");
    }

    // A new event, made the active one; its name is its own, so that the
    // library an import names after the event is new too.
    bool newEvent(const QString &id)
    {
        if (service.createEvent(token, id, QStringLiteral("DJ Bench"), id).status != 201)
            return fail("the event was not created");
        app.settings->update([&](AppSettings &s) { s.activeEventId = id; });
        return true;
    }

    std::unique_ptr<MusikImportView> screen()
    {
        auto view = std::make_unique<MusikImportView>();
        view->setSettings(app.settings.get());
        view->setSession(app.session.get());
        view->setApi(api.get());
        view->setSources(&sources);
        return view;
    }
};

// Runs the event loop until `done`, waking on every event (a test wait
// sleeps between its polls, which would count here).
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (elapsed.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Milliseconds from `start` to the end of the import it starts (the event's
// tracks refreshed); -1 when it does not end.
qint64 timedImport(MusikImportView &view, void (MusikImportView::*start)())
{
    QElapsedTimer elapsed;
    elapsed.start();
    (view.*start)();
    if (!waitFor([&] { return !view.isImporting(); }))
        return fail("the import did not end"), -1;
    return elapsed.elapsed();
}

// Milliseconds from the start of the import to the refreshed event tracks.
qint64 importLibrary(Rig &rig, int run)
{
    if (!rig.newEvent(QStringLiteral("lib-import-%1").arg(run)))
        return -1;
    rig.sources.rekordboxLists = {playlistNode(QStringLiteral("all"), QStringLiteral("Everything"), 1000)};
    rig.sources.rekordboxTrackLists.insert(QStringLiteral("all"), benchTracks(QStringLiteral("r%1").arg(run), 1000));
    auto view = rig.screen();
    view->appeared();
    if (!waitFor([&] { return view->rekordboxPlaylists().size() == 1; }))
        return fail("the playlists did not load"), -1;
    view->toggleLibraryPlaylist(QStringLiteral("all"));
    if (!waitFor([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 1000; }))
        return fail("the preview did not load"), -1;
    view->setLibraryName(QStringLiteral("Bench %1").arg(run)); // a new library per run
    const qint64 ms = timedImport(*view, &MusikImportView::startImportToLibrary);
    if (ms < 0 || view->hasSourceError() || rig.app.session->cachedTracks().size() != 1000)
        return fail("the import failed"), -1;
    return ms;
}

// 50 playlists of 100 tracks; the event holds 5,000 tracks at the end.
qint64 importPlaylists(Rig &rig, int run)
{
    if (!rig.newEvent(QStringLiteral("lib-playlists-%1").arg(run)))
        return -1;
    rig.sources.rekordboxLists.clear();
    rig.sources.rekordboxTrackLists.clear();
    for (int p = 0; p < 50; ++p) {
        const QString id = QStringLiteral("p%1").arg(p);
        rig.sources.rekordboxLists << playlistNode(id, QStringLiteral("Set %1").arg(p), 100);
        rig.sources.rekordboxTrackLists.insert(id, benchTracks(QStringLiteral("r%1p%2").arg(run).arg(p), 100));
    }
    auto view = rig.screen();
    view->appeared();
    if (!waitFor([&] { return view->rekordboxPlaylists().size() == 50; }))
        return fail("the playlists did not load"), -1;
    view->selectMode(ImportMode::playlist);
    view->setLibraryName(QStringLiteral("Sets %1").arg(run));
    for (const RekordboxPlaylist &p : std::as_const(rig.sources.rekordboxLists))
        view->togglePlaylistForImport(false, p.id);
    if (!waitFor([&] { return !view->isLoadingTracks(); }) || view->selectedPlaylistIdsForImport().size() != 50)
        return fail("the playlists were not ticked"), -1;
    const qint64 ms = timedImport(*view, &MusikImportView::startImportAsPlaylists);
    if (ms < 0 || view->hasSourceError() || rig.app.session->cachedTracks().size() != 5000)
        return fail(qPrintable(QStringLiteral("the import failed: %1 (%2 tracks)")
                                   .arg(view->sourceErrorText())
                                   .arg(rig.app.session->cachedTracks().size()))),
               -1;
    return ms;
}

QString figures(QList<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    QStringList parts;
    for (qint64 m : std::as_const(ms))
        parts << QString::number(m);
    return QStringLiteral("median %1 ms (runs: %2)").arg(ms.at(ms.size() / 2)).arg(parts.join(QStringLiteral(", ")));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    Rig rig;
    if (!rig.start())
        return 1;
    QList<qint64> library;
    QList<qint64> playlists;
    for (int run = 0; run < runs; ++run) {
        const qint64 one = importLibrary(rig, run);
        const qint64 many = importPlaylists(rig, run);
        if (one < 0 || many < 0)
            return 1;
        library << one;
        playlists << many;
    }
    std::printf("1,000 tracks into a library + refresh: %s (goal < 1000)\n", qPrintable(figures(library)));
    std::printf("50 playlists of 100 as playlists, event to 5,000 tracks: %s (goal < 8000)\n", qPrintable(figures(playlists)));
    return 0;
}
