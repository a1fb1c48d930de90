// The CDJ library's track cache filled from nothing: 50,000 confirmed requests
// are resolved to rekordbox content ids and exported through the embedded
// interpreter from a 50,000-track fixture database, written to tracks.json and
// idmap.json and turned into the players' playlists. Goal: under 10 s.

#include "cdjlibrary/CDJLibraryManager.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace jukora;
using namespace jukora::cdjlibrary;

namespace {

constexpr int kFixtureArtists(int tracks)
{
    return tracks / 4 > 0 ? tracks / 4 : 1;
}

// A fixture database of that many tracks and the module reading it.
struct SyncBenchSetup {
    QTemporaryDir dir;
    djsoftware::RekordboxBridge bridge;
    std::unique_ptr<RekordboxModuleAccess> rekordbox;
    live::QtScheduler clock;

    bool prepare(benchmark::State &state, int tracks)
    {
        const QString db = dir.filePath(QStringLiteral("master.db"));
        QProcess make;
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-B"), QStringLiteral(JUKORA_BENCH_SOURCE_DIR "/tests/rekordbox/make_fixture.py"),
                    db, QStringLiteral("--tracks"), QString::number(tracks)});
        if (!make.waitForFinished(300000) || make.exitCode() != 0) {
            state.SkipWithError("make_fixture.py failed");
            return false;
        }
        bridge.setDbPath(db);
        rekordbox = std::make_unique<RekordboxModuleAccess>(bridge);
        return true;
    }
    std::unique_ptr<CDJLibraryManager> manager(const QString &cacheName)
    {
        auto made = std::make_unique<CDJLibraryManager>(
            CDJLibraryManagerParts {clock, *rekordbox, {}, dir.filePath(cacheName)});
        static_cast<live::CDJLibraryManagerApi &>(*made).setEventOnline(true);
        return made;
    }
};

// The requests of the fixture's tracks, found by title and artist (the web
// service's track ids carry no rekordbox id).
QList<MusicRequest> requestsFor(int tracks)
{
    QList<MusicRequest> requests;
    requests.reserve(tracks);
    for (int i = 1; i <= tracks; ++i) {
        MusicRequest r;
        r.id = i;
        r.trackId = 500000 + i;
        r.title = QStringLiteral("Track %1").arg(i);
        r.artist = QStringLiteral("Artist %1").arg((i - 1) % kFixtureArtists(tracks) + 1);
        r.status = RequestStatus::confirmed;
        r.voteCount = i % 7;
        requests.append(r);
    }
    return requests;
}

// The event's library: the same tracks without rekordbox ids.
QList<Track> libraryFor(const QList<MusicRequest> &requests)
{
    QList<Track> tracks;
    tracks.reserve(requests.size());
    for (const MusicRequest &request : requests) {
        Track t;
        t.id = request.trackId;
        t.title = request.title;
        t.artist = request.artist;
        tracks.append(t);
    }
    return tracks;
}

// Runs the event loop until the manager has published what the sync brought.
// The loop sleeps between checks: a spinning main thread would take one of
// the two measured cores from the Python thread.
bool waitForSync(CDJLibraryManager &manager, qint64 expected)
{
    const auto done = [&] { return manager.servedTrackCount() == expected && !manager.isCaching(); };
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    check.start(5);
    if (!done())
        loop.exec();
    return manager.servedTrackCount() == expected;
}

void BM_CacheSyncFromNothing(benchmark::State &state)
{
    const int tracks = int(state.range(0));
    SyncBenchSetup setup;
    if (!setup.prepare(state, tracks))
        return;
    const QList<MusicRequest> requests = requestsFor(tracks);
    const QList<Track> library = libraryFor(requests);
    int round = 0;
    for (auto _ : state) {
        std::unique_ptr<CDJLibraryManager> manager = setup.manager(QStringLiteral("cache%1").arg(++round));
        static_cast<live::CDJLibraryManagerApi &>(*manager).scheduleSync(requests, library);
        if (!waitForSync(*manager, tracks) || manager->cacheCount() != tracks) {
            state.SkipWithError("the sync did not bring every track");
            return;
        }
    }
}
BENCHMARK(BM_CacheSyncFromNothing)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Once everything is cached a sync makes no call into the interpreter and
// ends with this: the playlists of 50,000 requests handed on.
void BM_PublishAllCached(benchmark::State &state)
{
    const int tracks = int(state.range(0));
    SyncBenchSetup setup;
    if (!setup.prepare(state, tracks))
        return;
    std::unique_ptr<CDJLibraryManager> manager = setup.manager(QStringLiteral("cache"));
    static_cast<live::CDJLibraryManagerApi &>(*manager).scheduleSync(requestsFor(tracks), {});
    if (!waitForSync(*manager, tracks)) {
        state.SkipWithError("the first sync did not bring every track");
        return;
    }
    for (auto _ : state) {
        manager->publishLibrary();
        benchmark::DoNotOptimize(manager->servedTrackCount());
    }
}
BENCHMARK(BM_PublishAllCached)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The main thread's part of an export: the module's answer for 50,000 tracks
// decoded and tracks.json written.
void BM_ExportAnswerDecodeAndStore(benchmark::State &state)
{
    const int tracks = int(state.range(0));
    SyncBenchSetup setup;
    if (!setup.prepare(state, tracks))
        return;
    QList<quint32> ids;
    for (int i = 1; i <= tracks; ++i)
        ids.append(quint32(1000 + i));
    std::optional<BridgeText> answer;
    QCoro::waitFor([](CDJRekordboxAccess &access, QByteArray request, QString folder,
                      std::optional<BridgeText> &out) -> QCoro::Task<> {
        out.emplace(co_await access.exportTracks(access.databasePath(), QString(), request, folder));
    }(*setup.rekordbox, exportRequestJson(ids), setup.dir.filePath(QStringLiteral("art")), answer));
    if (!answer || !answer->ok()) {
        state.SkipWithError("the export failed");
        return;
    }
    const CDJTrackCache files(setup.dir.filePath(QStringLiteral("store")));
    for (auto _ : state) {
        const json::Result<ExportReply> reply = json::decode<ExportReply>(answer->value());
        QHash<quint32, CDJTrack> cache;
        for (const CDJTrack &track : reply->tracks)
            cache.insert(track.id, track);
        files.saveTracks(cache);
        benchmark::DoNotOptimize(cache.size());
    }
}
BENCHMARK(BM_ExportAnswerDecodeAndStore)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
