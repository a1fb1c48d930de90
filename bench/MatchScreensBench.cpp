// The DJ's library and a match through the Spotify match screen at a DJ's
// scale, with fixtures made at run time:
//
//   taskset -c 0,1 ./build-bench/bench/bench_match_screens
//
// BM_LibraryLoadAll: rekordbox 50,000 (through the rekordbox service and the
//   embedded interpreter, from a stand-in module that answers the collection's
//   JSON), a VirtualDJ database of 30,000, 200 crates with 20,000 entries and
//   a Library.xml of 50,000, loaded as "Alle"; max_main_gap_ms is the longest
//   the main thread went without a 1 ms tick. BM_Dedupe170k is the merge alone.
// BM_ScreenRun500 and BM_EngineRun500: the matching benchmark's 500-track
//   playlist against its 50,000-track library, through the screen (library
//   load, session, results model) and through the engine alone;
//   progress_posts counts the screen's progress updates.
// BM_FilterSwitch5000: one filter change over 5,000 results.
// BM_ImportIds1000: upload records and the ids of 1,000 results found again
//   among 1,000 server tracks.
// The whole import against the stand-in service and the DJ's 2,000 Spotify
// playlists in the screen's grid are in MatchScreensLoopbackBench.cpp.

#include "BenchGapWatch.h"
#include "MatchBenchData.h"

#include "matching/MatchFilterModel.h"
#include "matching/MatchResultsModel.h"
#include "matching/SpotifyMatchView.h"

#include "djsoftware/SeratoBridge.h"
#include "djsoftware/rekordbox/PythonRuntime.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "librarysources/LocalLibraryLoader.h"
#include "librarysources/UploadedTrackIds.h"
#include "matching/ITunesLibraryService.h"
#include "matching/SpotifyService.h"
#include "model/SettingsStore.h"
#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::librarysources;

namespace {

using bench::GapWatch;

// Every playlist asked for is the bench's.
class BenchPlaylist final : public PlaylistFetcher {
public:
    FetchedPlaylist playlist;
    QCoro::Task<FetchedPlaylist> spotifyPlaylist(QString) override { co_return playlist; }
    QCoro::Task<FetchedPlaylist> musicLibraryPlaylist(QString, QString) override { co_return playlist; }
};

template <typename T>
T runLoop(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QString trackName(int i)
{
    return QStringLiteral("Track %1 Title").arg(i);
}

struct LibraryFixture {
    QTemporaryDir root;
    QString virtualDJ = root.filePath(QStringLiteral("vdj"));
    QString serato = root.filePath(QStringLiteral("serato"));
    QString libraryXml = root.filePath(QStringLiteral("Library.xml"));
    QString stubModules = root.filePath(QStringLiteral("python"));

    LibraryFixture()
    {
        QFile(root.filePath(QStringLiteral("master.db"))).open(QIODevice::WriteOnly);
        QDir().mkpath(virtualDJ);
        QFile vdj(virtualDJ + QStringLiteral("/database.xml"));
        vdj.open(QIODevice::WriteOnly);
        vdj.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"2023\">\n");
        for (int i = 0; i < 30000; ++i)
            vdj.write(QStringLiteral(" <Song FilePath=\"/music/vdj/%1.mp3\"><Tags Author=\"Artist %2\" Title=\"%3\" Bpm=\"124\" Key=\"8A\" /><Infos SongLength=\"301.5\" /></Song>\n")
                          .arg(i).arg(i % 700).arg(trackName(i)).toUtf8());
        vdj.write("</VirtualDJ_Database>\n");

        const QString crates = serato + QStringLiteral("/SubCrates");
        QDir().mkpath(crates);
        for (int c = 0; c < 200; ++c) {
            QStringList paths;
            for (int i = 0; i < 100; ++i)
                paths.append(QStringLiteral("Users/dj/Music/serato/%1 - Song %2.mp3").arg(c).arg(i));
            QFile crate(crates + QStringLiteral("/crate%1.crate").arg(c));
            crate.open(QIODevice::WriteOnly);
            crate.write(djsoftware::SeratoBridge::crateBytes(paths));
        }

        QFile xml(libraryXml);
        xml.open(QIODevice::WriteOnly);
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Tracks</key>\n<dict>\n");
        for (int i = 0; i < 50000; ++i)
            xml.write(QStringLiteral("<key>%1</key><dict><key>Track ID</key><integer>%1</integer><key>Name</key><string>%2</string>"
                                     "<key>Artist</key><string>Artist %3</string><key>Total Time</key><integer>240000</integer>"
                                     "<key>Persistent ID</key><string>%4</string><key>Kind</key><string>MPEG audio file</string>"
                                     "<key>Track Type</key><string>File</string></dict>\n")
                          .arg(i + 1).arg(trackName(i)).arg(i % 900).arg(quint64(0x1000 + i), 16, 16, QLatin1Char('0')).toUtf8());
        xml.write("</dict>\n<key>Playlists</key>\n<array>\n</array>\n</dict>\n</plist>\n");

        QJsonArray tracks;
        for (int i = 0; i < 50000; ++i)
            tracks.append(QJsonObject {{"title", trackName(i)}, {"artist", QStringLiteral("Artist %1").arg(i % 800)},
                                       {"contentId", QString::number(i)}, {"duration", 300}, {"bpm", 126.0},
                                       {"folderPath", QStringLiteral("/music/rb/%1.mp3").arg(i)}});
        // The stand-in for the rekordbox module: the collection's JSON as the
        // module answers it, without the database read.
        const QString package = stubModules + QStringLiteral("/rekordbox_bridge");
        QDir().mkpath(package);
        QFile json(package + QStringLiteral("/tracks.json"));
        json.open(QIODevice::WriteOnly);
        json.write(QJsonDocument(tracks).toJson(QJsonDocument::Compact));
        QFile module(package + QStringLiteral("/__init__.py"));
        module.open(QIODevice::WriteOnly);
        module.write("import os\n"
                     "_TRACKS = os.path.join(os.path.dirname(__file__), 'tracks.json')\n"
                     "def set_database_key(key):\n"
                     "    pass\n"
                     "def list_tracks(db_path, app_support_path, playlist_id):\n"
                     "    with open(_TRACKS, encoding='utf-8') as f:\n"
                     "        return f.read()\n");
    }
};

// rekordbox through the application's service and the embedded interpreter
// (the stand-in module); the Music library read anew from the generated
// export each time (the application's keeps the first read).
class BenchLibraryServices final : public LibraryServices {
public:
    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override
    {
        return LibraryServices::application().prepareRekordbox();
    }
    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString database, QString appSupport) override
    {
        return LibraryServices::application().rekordboxTracks(std::move(database), std::move(appSupport));
    }
    QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString path) override
    {
        QFuture<std::variant<matching::ITunesLibraryContents, matching::ITunesLibraryError>> reading =
            QtConcurrent::run([path] { return matching::readITunesLibrary(path); });
        auto read = co_await reading;
        if (auto *error = std::get_if<matching::ITunesLibraryError>(&read))
            co_return SourceFailure {error->description(), error->description()};
        co_return std::make_shared<const matching::ITunesLibraryContents>(std::get<matching::ITunesLibraryContents>(std::move(read)));
    }
};

const LibraryFixture &fixture()
{
    static const LibraryFixture f;
    return f;
}

void BM_LibraryLoadAll(benchmark::State &state)
{
    djsoftware::PythonRuntimeLocation location = djsoftware::PythonRuntimeLocation::standard();
    location.moduleFolders = {fixture().stubModules};
    djsoftware::PythonRuntime runtime(location);
    djsoftware::RekordboxService::shared().setRuntimeForTesting(&runtime);
    BenchLibraryServices services;
    LibraryLocations at;
    // The stand-in module reads no database; the pass only needs a place set.
    at.rekordboxPath = fixture().root.filePath(QStringLiteral("master.db"));
    at.virtualDJPath = fixture().virtualDJ;
    at.seratoPath = fixture().serato;
    at.musicLibraryPath = fixture().libraryXml;
    LibraryLoadOptions options {QStringLiteral("[Bench] "), true, true, true, true, false};
    const LocalLibraryLoader loader(options, services);
    double maxGap = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        GapWatch watch;
        count = runLoop(loader.load(LibrarySource::all, at)).tracks.size();
        maxGap = std::max(maxGap, watch.gap());
    }
    djsoftware::RekordboxService::shared().setRuntimeForTesting(&djsoftware::PythonRuntime::shared());
    // 50,000 + 30,000 + 20,000 + 50,000, each under a key of its own.
    if (count != 150000)
        state.SkipWithError("a source is missing from the load");
    state.counters["tracks"] = double(count);
    state.counters["max_main_gap_ms"] = maxGap;
}
BENCHMARK(BM_LibraryLoadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Dedupe170k(benchmark::State &state)
{
    // The merge of all four sources: the same key rule over 170,000 tracks.
    QList<RekordboxTrack> all;
    for (int i = 0; i < 170000; ++i) {
        RekordboxTrack t;
        t.title = trackName(i);
        t.contentId = QStringLiteral("/music/%1.mp3").arg(i % 150000);
        all.append(t);
    }
    for (auto _ : state) {
        QSet<QString> seen;
        seen.reserve(all.size());
        qsizetype kept = 0;
        for (const RekordboxTrack &t : all) {
            const qsizetype before = seen.size();
            seen.insert(libraryTrackKey(t));
            kept += seen.size() != before;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_Dedupe170k)->Unit(benchmark::kMillisecond)->Iterations(5);

// rekordbox stands for the whole library here; the music library is unused.
// Like the service, which hands over the list it has just decoded, it answers
// a list nobody else holds (`next`, filled before each run).
class FiftyThousand final : public LibraryServices {
public:
    QList<RekordboxTrack> next;
    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override { co_return std::nullopt; }
    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString, QString) override
    {
        QList<RekordboxTrack> answer = std::move(next);
        co_return answer;
    }
    QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString) override
    {
        co_return SourceFailure {QStringLiteral("none"), QStringLiteral("none")};
    }
};

// The matching benchmark's library, each track with an id of its own so the
// loader keeps all 50,000 (without one, equal titles and artists merge).
QList<RekordboxTrack> benchLibrary()
{
    QList<RekordboxTrack> library = bench::matchBenchData().library;
    for (qsizetype i = 0; i < library.size(); ++i)
        library[i].contentId = QString::number(i);
    return library;
}

void BM_ScreenRun500(benchmark::State &state)
{
    FiftyThousand library;
    const QList<RekordboxTrack> libraryTracks = benchLibrary();
    const QList<SpotifyTrack> tracks = bench::matchBenchData().playlist;
    QTemporaryDir prefsDir;
    platform::PreferencesStore prefs(prefsDir.filePath(QStringLiteral("p.conf")));
    prefs.setText(QStringLiteral("spotifyMatchSource"), QStringLiteral("Rekordbox"));
    // The rekordbox pass needs a database folder.
    SettingsStore settings(prefs);
    settings.update([](AppSettings &s) { s.lastRekordboxPath = QStringLiteral("/db/master.db"); });
    BenchPlaylist playlists;
    playlists.playlist.name = QStringLiteral("Bench");
    playlists.playlist.tracks = tracks;
    double maxGap = 0;
    int posts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.next = libraryTracks;
        library.next.detach();
        state.ResumeTiming();
        MatchScreenServices services;
        services.library = &library;
        services.preferences = &prefs;
        services.playlists = &playlists;
        services.spotify = &matching::SpotifyService::shared();
        SpotifyMatchView view(services);
        view.setSettings(&settings);
        posts = 0;
        QObject::connect(&view, &MatchScreen::loadingProgressChanged, [&posts] { ++posts; });
        GapWatch watch;
        view.choosePlaylist(QStringLiteral("x"));
        QEventLoop loop;
        QObject::connect(&view, &MatchScreen::isLoadingChanged, &loop, &QEventLoop::quit);
        if (view.isLoading())
            loop.exec();
        maxGap = std::max(maxGap, watch.gap());
        if (view.results()->rowCount() != tracks.size())
            state.SkipWithError("incomplete run");
    }
    state.counters["progress_posts"] = posts;
    state.counters["max_main_gap_ms"] = maxGap;
}
BENCHMARK(BM_ScreenRun500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same match through the engine alone, batches of five posted to the
// main thread as the screen has them: the figure the screen is held to.
void BM_EngineRun500(benchmark::State &state)
{
    const QList<RekordboxTrack> library = benchLibrary();
    const QList<SpotifyTrack> tracks = bench::matchBenchData().playlist;
    for (auto _ : state) {
        matching::PlaylistMatchingEngine engine;
        qsizetype received = 0;
        const QList<PlaylistMatchResult> results = runLoop(engine.matchTracksInBatches(
            tracks, library, 5, [&received](const QList<PlaylistMatchResult> &part, qsizetype) { received += part.size(); }));
        if (results.size() != tracks.size())
            state.SkipWithError("incomplete run");
        benchmark::DoNotOptimize(received);
    }
}
BENCHMARK(BM_EngineRun500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


QList<PlaylistMatchResult> results5000()
{
    QList<PlaylistMatchResult> out;
    for (int i = 0; i < 5000; ++i) {
        PlaylistMatchResult r;
        r.spotifyTrack.id = QStringLiteral("sp%1").arg(i);
        r.spotifyTrack.title = trackName(i);
        RekordboxTrack t;
        t.title = trackName(i);
        t.contentId = QString::number(i);
        if (i % 3 == 0) {
            r.status = MatchStatus::fuzzyMatch(t, 0.95);
            r.confirmedTrack = t;
        } else if (i % 3 == 1) {
            r.status = MatchStatus::multipleMatches({ScoredMatch {QUuid::createUuid(), t, 0.8, {}}});
        }
        out.append(r);
    }
    return out;
}

void BM_FilterSwitch5000(benchmark::State &state)
{
    PlaylistImportSession session;
    MatchResultsModel results;
    results.setSession(&session);
    MatchFilterModel filter(&results);
    session.appendResults(results5000());
    const FilterMode modes[] = {FilterMode::needsReview, FilterMode::matched, FilterMode::notFound, FilterMode::all};
    int i = 0;
    for (auto _ : state) {
        filter.setMode(modes[i++ % 4]);
        benchmark::DoNotOptimize(filter.rowCount());
    }
}
BENCHMARK(BM_FilterSwitch5000)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_AppendOneResult(benchmark::State &state)
{
    // One more result at the end of 5,000: rows and counts follow in O(1).
    PlaylistImportSession session;
    MatchResultsModel results;
    results.setSession(&session);
    MatchFilterModel filter(&results);
    filter.setMode(FilterMode::matched);
    session.appendResults(results5000());
    const QList<PlaylistMatchResult> one = results5000().mid(0, 1);
    for (auto _ : state)
        session.appendResults(one);
    state.counters["rows"] = results.rowCount();
}
BENCHMARK(BM_AppendOneResult)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_ImportIds1000(benchmark::State &state)
{
    const QList<PlaylistMatchResult> results = results5000().mid(0, 1000);
    QList<Track> server;
    for (int i = 999; i >= 0; --i) {
        Track t;
        t.id = i + 1;
        t.title = trackName(i);
        t.sourceId = i % 3 == 0 ? QString::number(i) : QStringLiteral("sp%1").arg(i);
        server.append(t);
    }
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TrackInput> records = uploadRecords(results, {QStringLiteral("spotify"), QString()}, MatchSource::all);
        found = uploadedTrackIds(records, server).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["ids"] = double(found);
}
BENCHMARK(BM_ImportIds1000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
