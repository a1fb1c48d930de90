// The library screens with a DJ's collection of 50,000 tracks.
// Goals (2 cores): a tree of 5,000 nodes in 400 folders, 4 levels, fully
// expanded, under 20 ms, a search keystroke under 10 ms; VirtualDJ
// "Playlists"/"History" with 3,000 M3U files of 40 lines in 36 folders under
// 1 s; 1,000 Serato crates listed under 100 ms; a 2 MB crate's byte scan
// under 20 ms; a 5,000-entry crate of real files with tags under 3 s warm,
// and so an M3U list of 5,000 untagged-by-the-list files (BM_ListTags5000);
// Serato all-tracks over 200 crates / 20,000 entries under 6 s warm; the
// all-tracks merge of 50,000 tracks under 150 ms; a 50,000-track library
// in the browser under 50 ms after decoding, a source switch or keystroke
// under 15 ms; the id matching of one playlist of 100 under 1 ms; no
// GUI-thread block over 50 ms while the import screen loads a large source
// (BM_ImportScreenLoadsSerato's max_main_gap_ms: the longest the main thread
// went without a 1 ms tick); the 50,000-track preview scrolling smoothly in
// its own layout (BM_ImportPreviewScroll50k: the longest scroll step with its
// polish and render, and the longest main-thread gap, far below a 60 Hz
// frame's 16.7 ms, with only the rows in view made as delegates).
// Fixtures are made at run time in a temporary folder.
// Run: QT_QPA_PLATFORM is set to offscreen by main; pin it to cores as the
// figure asks, e.g. taskset -c 2-3 ./build-bench/bench/bench_library
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "BenchGapWatch.h"

#include "AudioFixtures.h"

#include "library/LibraryCalls.h"
#include "library/LibraryView.h"
#include "library/MusikImportView.h"
#include "library/PlaylistTree.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/SeratoBridge.h"
#include "librarysources/ImportTracks.h"
#include "librarysources/SeratoCrates.h"
#include "librarysources/UploadedTrackIds.h"
#include "librarysources/VirtualDJLists.h"
#include "platform/HomeDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Jukora_Screens_LibraryPlugin)

using namespace jukora;
using namespace jukora::library;
using namespace jukora::librarysources;

namespace {

void writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A short audio file tagged "Bench" by "Tagged", made by ffmpeg.
bool makeTaggedAudioFile(const QString &path)
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        && QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.1",
                                                        "-metadata", "title=Bench", "-metadata", "artist=Tagged", path}) == 0;
}

// 400 folders over 4 levels (4, 16, 64, 316) and 4,600 playlists spread over them.
QList<RekordboxPlaylist> benchTree()
{
    QList<RekordboxPlaylist> nodes;
    QStringList previousLevel;
    const int perLevel[] = {4, 16, 64, 316};
    int folderNo = 0;
    for (int level = 0; level < 4; ++level) {
        QStringList thisLevel;
        for (int i = 0; i < perLevel[level]; ++i) {
            RekordboxPlaylist f;
            f.id = QStringLiteral("f%1").arg(folderNo++);
            f.name = QStringLiteral("Folder %1").arg(i);
            f.isFolder = true;
            if (level > 0)
                f.parentId = previousLevel.at(i % previousLevel.size());
            nodes << f;
            thisLevel << f.id;
        }
        previousLevel = thisLevel;
    }
    QStringList allFolders;
    for (const RekordboxPlaylist &n : std::as_const(nodes))
        allFolders << n.id;
    for (int i = 0; i < 4600; ++i) {
        RekordboxPlaylist p;
        p.id = QStringLiteral("p%1").arg(i);
        p.name = QStringLiteral("Playlist %1 House").arg((i * 7919) % 4600);
        p.trackCount = 1 + i % 50;
        p.parentId = allFolders.at(i % allFolders.size());
        nodes << p;
    }
    return nodes;
}

void BM_TreeFullyExpanded(benchmark::State &state)
{
    const QList<RekordboxPlaylist> nodes = benchTree();
    QSet<QString> expanded;
    for (const RekordboxPlaylist &n : nodes) {
        if (n.isFolder)
            expanded.insert(n.id);
    }
    for (auto _ : state) {
        const PlaylistTree tree(nodes);
        benchmark::DoNotOptimize(tree.items(expanded));
    }
}
BENCHMARK(BM_TreeFullyExpanded)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    const PlaylistTree tree(benchTree());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.searchResults(QStringLiteral("house 12")));
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_VirtualDJScan(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray m3u = "#EXTM3U\n";
    for (int line = 0; line < 20; ++line)
        m3u += "#EXTINF:200,Artist - Title\n/Music/Artist - Title " + QByteArray::number(line) + ".mp3\n";
    for (int i = 0; i < 3000; ++i) {
        const QString folder = (i % 2 ? QStringLiteral("/History/") : QStringLiteral("/Playlists/")) + QStringLiteral("F%1/").arg(i % 18);
        writeBenchFile(dir.path() + folder + QStringLiteral("list %1.m3u").arg(i), m3u);
    }
    const VirtualDJFolders folders = virtualDJFolders(dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(listVirtualDJPlaylists(folders));
}
BENCHMARK(BM_VirtualDJScan)->Unit(benchmark::kMillisecond);

void BM_SeratoListing(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray crate = djsoftware::SeratoBridge::crateBytes({QStringLiteral("Music/a.mp3")});
    for (int i = 0; i < 1000; ++i)
        writeBenchFile(dir.filePath(QStringLiteral("Crate %1%%Sub %2.crate").arg(i % 40).arg(i)), crate);
    for (auto _ : state)
        benchmark::DoNotOptimize(listSeratoCrates(dir.path()));
}
BENCHMARK(BM_SeratoListing)->Unit(benchmark::kMillisecond);

void BM_CrateByteScan2MB(benchmark::State &state)
{
    QStringList paths;
    while (djsoftware::SeratoBridge::crateBytes(paths).size() < 2 * 1024 * 1024)
        paths << QStringLiteral("Users/dj/Music/Some Artist/Some Album/%1 - A rather long track title.mp3").arg(paths.size());
    const QByteArray bytes = djsoftware::SeratoBridge::crateBytes(paths);
    for (auto _ : state)
        benchmark::DoNotOptimize(djsoftware::scanCratePaths(bytes));
}
BENCHMARK(BM_CrateByteScan2MB)->Unit(benchmark::kMillisecond);

// 5,000 tagged files (copies of one made by ffmpeg) listed by one crate.
void BM_CrateTags5000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("0.mp3"));
    if (!makeTaggedAudioFile(first)) {
        state.SkipWithError("ffmpeg is needed for the audio files");
        return;
    }
    QStringList paths {first};
    for (int i = 1; i < 5000; ++i) {
        const QString copy = dir.filePath(QStringLiteral("%1.mp3").arg(i));
        QFile::copy(first, copy);
        paths << copy;
    }
    const QString crate = dir.filePath(QStringLiteral("big.crate"));
    writeBenchFile(crate, djsoftware::SeratoBridge::crateBytes(paths));
    readSeratoCrate(crate); // warm
    for (auto _ : state)
        benchmark::DoNotOptimize(readSeratoCrate(crate));
}
BENCHMARK(BM_CrateTags5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// An M3U list of 5,000 files the VirtualDJ database does not know, each read
// for its tags with audio properties (4-second MP3s with ID3v2 title,
// artist, tempo and key; copies of one made in process), progress reported.
void BM_ListTags5000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("0.mp3"));
    if (!test::writeTaggedMp3(first, 4, {QStringLiteral("Mr. Brightside"), QStringLiteral("The Killers"), QStringLiteral("148"),
                                         QStringLiteral("1A")})) {
        state.SkipWithError("the audio file could not be made");
        return;
    }
    QByteArray list = "#EXTM3U\n";
    for (int i = 1; i < 5000; ++i)
        QFile::copy(first, dir.filePath(QStringLiteral("%1.mp3").arg(i)));
    for (int i = 0; i < 5000; ++i)
        list += QByteArray::number(i) + ".mp3\n";
    const QString m3u = dir.filePath(QStringLiteral("set.m3u"));
    writeBenchFile(m3u, list);
    std::atomic<qsizetype> reports {0};
    const librarysources::TagReadProgress progress = [&reports](qsizetype, qsizetype) { ++reports; };
    loadSelectedPlaylistTracks(m3u, {}); // warm
    for (auto _ : state)
        benchmark::DoNotOptimize(loadSelectedPlaylistTracks(m3u, {}, progress));
    state.counters["progress_reports"] = double(reports.load()) / double(state.iterations());
}
BENCHMARK(BM_ListTags5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The all-tracks entry of 200 crates listing 20,000 entries: 100 each,
// every fifth a path another crate lists too, so 16,000 files are read.
void BM_SeratoAllTracks200Crates(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("music/0.mp3"));
    QDir().mkpath(dir.filePath(QStringLiteral("music")));
    if (!makeTaggedAudioFile(first)) {
        state.SkipWithError("ffmpeg is needed for the audio files");
        return;
    }
    for (int i = 1; i < 16'000; ++i)
        QFile::copy(first, dir.filePath(QStringLiteral("music/%1.mp3").arg(i)));
    QStringList crates;
    for (int c = 0; c < 200; ++c) {
        QStringList paths;
        for (int e = 0; e < 100; ++e) {
            const int file = e % 5 == 4 ? (c * 80 + e + 4000) % 16'000 : c * 80 + e - e / 5;
            paths << dir.filePath(QStringLiteral("music/%1.mp3").arg(file));
        }
        const QString crate = dir.filePath(QStringLiteral("Subcrates/Crate %1.crate").arg(c));
        writeBenchFile(crate, djsoftware::SeratoBridge::crateBytes(paths));
        crates << crate;
    }
    readAllSeratoCrates(crates); // warm
    for (auto _ : state) {
        const QList<RekordboxTrack> tracks = readAllSeratoCrates(crates);
        benchmark::DoNotOptimize(tracks.size());
    }
    const QList<RekordboxTrack> tracks = readAllSeratoCrates(crates);
    state.counters["tracks"] = double(tracks.size());
    state.counters["tagged"] = double(std::count_if(tracks.cbegin(), tracks.cend(), [](const RekordboxTrack &t) { return t.title == u"Bench"; }));
}
BENCHMARK(BM_SeratoAllTracks200Crates)->Unit(benchmark::kMillisecond)->Iterations(3);

QList<RekordboxTrack> benchLocalTracks(int count, int distinct)
{
    QList<RekordboxTrack> tracks;
    tracks.reserve(count);
    for (int i = 0; i < count; ++i) {
        RekordboxTrack t;
        t.title = QStringLiteral("Title %1").arg(i % distinct);
        t.artist = QStringLiteral("Artist %1").arg(i % 997);
        t.contentId = QStringLiteral("/Music/%1.mp3").arg(i % distinct);
        tracks << t;
    }
    return tracks;
}

void BM_MergeAllTracks50k(benchmark::State &state)
{
    const QList<RekordboxTrack> first = benchLocalTracks(30'000, 30'000);
    const QList<RekordboxTrack> second = benchLocalTracks(20'000, 40'000);
    for (auto _ : state) {
        // The loads hand their lists over, as the screen's do.
        state.PauseTiming();
        QList<RekordboxTrack> firstLoad = first;
        QList<RekordboxTrack> secondLoad = second;
        firstLoad.detach();
        secondLoad.detach();
        state.ResumeTiming();
        QList<RekordboxTrack> merged;
        QSet<QString> seen;
        mergeTracks(merged, seen, std::move(firstLoad));
        mergeTracks(merged, seen, std::move(secondLoad));
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeAllTracks50k)->Unit(benchmark::kMillisecond);

QList<Track> benchServerTracks(int count)
{
    QList<Track> tracks;
    tracks.reserve(count);
    const QString sources[] = {QStringLiteral("rekordbox"), QStringLiteral("serato"), QStringLiteral("virtualdj"), QStringLiteral("itunes")};
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = i + 1;
        t.title = QStringLiteral("Title %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 997);
        t.source = sources[i % 4];
        t.sourceId = QStringLiteral("/Music/%1.mp3").arg(i);
        tracks << t;
    }
    return tracks;
}

// The browser's calls answer at once with one library of 50,000 tracks.
class BenchLibraryCalls final : public LibraryCalls {
public:
    QList<Track> tracks = benchServerTracks(50'000);
    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracksOf(QString, std::optional<QString>) override { co_return QList<Track>(); }
    QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString, QList<TrackInput>, std::optional<QString>,
                                                                            std::optional<QString>) override
    {
        co_return ImportTracksResponse();
    }
    QCoro::Task<webservice::ApiStatus> createPlaylist(QString, QString, QString, QList<qint64>) override { co_return webservice::Done {}; }
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() override
    {
        const QList<DJLibrary> libraries {DJLibrary {1, QStringLiteral("All"), 50'000, std::nullopt}};
        co_return libraries;
    }
    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchLibraryTracks(qint64) override
    {
        const QList<Track> copy = tracks;
        co_return copy;
    }
    QCoro::Task<webservice::ApiStatus> renameLibrary(qint64, QString) override { co_return webservice::Done {}; }
    QCoro::Task<webservice::ApiStatus> deleteLibrary(qint64) override { co_return webservice::Done {}; }
    QCoro::Task<webservice::ApiStatus> deleteTracksOf(QString, QString) override { co_return webservice::Done {}; }
    QCoro::Task<webservice::ApiStatus> setTrackHiddenOf(QString, qint64, bool) override { co_return webservice::Done {}; }
    QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferencesOf(QString) override { co_return EventPreferences(); }
};

void BM_BrowserLoad50k(benchmark::State &state)
{
    BenchLibraryCalls api;
    for (auto _ : state) {
        LibraryView view;
        view.setApi(&api);
        QCoro::waitFor(view.loadLibraries());
        benchmark::DoNotOptimize(view.trackRows()->count());
    }
}
BENCHMARK(BM_BrowserLoad50k)->Unit(benchmark::kMillisecond);

void BM_BrowserKeystrokeAndSource50k(benchmark::State &state)
{
    BenchLibraryCalls api;
    LibraryView view;
    view.setApi(&api);
    QCoro::waitFor(view.loadLibraries());
    int i = 0;
    for (auto _ : state) {
        view.setSearchQuery(i % 2 ? QStringLiteral("title 12") : QStringLiteral("title 1"));
        view.setSelectedSourceText(i % 2 ? QStringLiteral("serato") : QString());
        ++i;
    }
}
BENCHMARK(BM_BrowserKeystrokeAndSource50k)->Unit(benchmark::kMillisecond);

void BM_MatchOnePlaylist(benchmark::State &state)
{
    const QList<Track> event = benchServerTracks(5000);
    QList<TrackInput> uploaded;
    for (int i = 0; i < 100; ++i) {
        TrackInput in;
        in.title = QStringLiteral("Title %1").arg(i * 37);
        in.artist = QStringLiteral("Artist %1").arg((i * 37) % 997);
        in.source = QStringLiteral("serato");
        in.sourceId = QStringLiteral("/Music/%1.mp3").arg(i * 37);
        uploaded << in;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(librarysources::uploadedTrackIds(uploaded, event, librarysources::SourceIdMatch::sameSource));
}
BENCHMARK(BM_MatchOnePlaylist)->Unit(benchmark::kMicrosecond);

// The import screen on a Serato folder of 1,000 crates of 20 entries each:
// the crate listing, then the all-tracks preview of the 20,000 tracks (files
// that are not here, so their names stand in for tags). Time from the source
// switch to the filled preview, and the longest main-thread gap meanwhile.
void BM_ImportScreenLoadsSerato(benchmark::State &state)
{
    QTemporaryDir home;
    for (int c = 0; c < 1000; ++c) {
        QStringList paths;
        for (int e = 0; e < 20; ++e)
            paths << QStringLiteral("/Users/dj/Music/Artist %1 - Title %2.mp3").arg(c % 97).arg(c * 20 + e);
        writeBenchFile(home.filePath(QStringLiteral("Music/_Serato_/Subcrates/Crate %1%%Sub %2.crate").arg(c % 40).arg(c)),
                       djsoftware::SeratoBridge::crateBytes(paths));
    }
    platform::setHomeDirectoryOverride(home.path());
    // Runs the event loop until `done`; the ticker keeps it waking.
    const auto waitFor = [](const std::function<bool()> &done) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(1);
        if (!done())
            loop.exec();
    };
    double maxGap = 0;
    qsizetype previewed = 0;
    ProgramLocalSources sources; // the application's, as it hands them to the screen
    for (auto _ : state) {
        MusikImportView view;
        view.setSources(&sources);
        bench::GapWatch watch;
        view.selectSource(ImportSource::serato);
        waitFor([&] { return !view.isLoadingPlaylists(); });
        view.toggleAllTracks();
        waitFor([&] { return !view.isLoadingTracks(); });
        maxGap = std::max(maxGap, watch.gap());
        previewed = view.libraryPreviewTracks().size();
    }
    platform::setHomeDirectoryOverride(QString());
    if (previewed != 20'000)
        state.SkipWithError("the preview is not the 20,000 tracks");
    state.counters["tracks"] = double(previewed);
    state.counters["max_main_gap_ms"] = maxGap;
}
BENCHMARK(BM_ImportScreenLoadsSerato)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Rekordbox as a source with two playlists of 30,000 and 20,000 tracks that
// share none; the calls answer at once. The database and its folder exist
// (empty), as the screen checks.
class BenchLocalSources final : public LocalSources {
public:
    QTemporaryDir folder;
    QHash<QString, QList<RekordboxTrack>> lists;
    BenchLocalSources()
    {
        writeBenchFile(folder.filePath(QStringLiteral("master.db")), QByteArray());
        for (int i = 0; i < 50'000; ++i) {
            RekordboxTrack t;
            t.title = QStringLiteral("Title %1").arg(i);
            t.artist = QStringLiteral("Artist %1").arg(i % 997);
            t.genre = QStringLiteral("House");
            t.duration = 180 + i % 240;
            t.bpm = 118.0 + i % 12;
            t.key = QStringLiteral("%1A").arg(1 + i % 12);
            t.contentId = QStringLiteral("/Music/%1.mp3").arg(i);
            lists[i < 30'000 ? QStringLiteral("a") : QStringLiteral("b")] << t;
        }
    }
    std::optional<QString> findMasterDatabase() override { return folder.filePath(QStringLiteral("master.db")); }
    std::optional<QString> findAppSupportPath() override { return folder.path(); }
    QCoro::Task<SourceResult<QList<RekordboxPlaylist>>> rekordboxPlaylists(QString, QString) override
    {
        QList<RekordboxPlaylist> playlists;
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
            RekordboxPlaylist p;
            p.id = id;
            p.name = QStringLiteral("Playlist ") + id;
            p.trackCount = int(lists.value(id).size());
            playlists << p;
        }
        co_return playlists;
    }
    QCoro::Task<SourceResult<QList<RekordboxTrack>>> rekordboxTracks(QString, QString, QString id) override
    {
        const QList<RekordboxTrack> copy = lists.value(id);
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> connectMusicLibrary() override { co_return std::nullopt; }
    QList<RekordboxPlaylist> musicLibraryPlaylists() override { return {}; }
    QList<RekordboxTrack> musicLibraryTracks(const QString &) override { return {}; }
    QString musicLibraryPath() override { return {}; }
    void setMusicLibraryPath(const QString &) override { }
    QCoro::Task<void> enrichAllLibraries() override { co_return; }
    std::optional<QString> cachedArtworkUrl(const Track &) override { return std::nullopt; }
};

// Runs the event loop until `done` or 20 s.
bool runUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (elapsed.elapsed() > 20'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The import screen's own layout in a 1100 x 700 window with the two
// playlists ticked: their merged preview of 50,000 rows. One iteration
// scrolls the list 200 screenfuls down from the top, each step followed by a
// polish and render of the window (grabWindow) and a turn of the event loop.
void BM_ImportPreviewScroll50k(benchmark::State &state)
{
    BenchLibraryCalls api;
    BenchLocalSources sources;
    const auto done = [&](const QString &error) {
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    };

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Jukora/Screens/Library/MusikImportView.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(nullptr)},
                                               {QStringLiteral("libraryCalls"), QVariant::fromValue<QObject *>(&api)},
                                               {QStringLiteral("localSources"), QVariant::fromValue<QObject *>(&sources)}}));
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item)
        return done(QStringLiteral("the layout did not load: ") + component.errorString());
    auto *view = root->property("model").value<MusikImportView *>();
    QQuickWindow window;
    window.resize(1100, 700);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1100, 700));
    window.show();
    if (!runUntil([&] { return !view->isLoadingPlaylists() && view->rekordboxPlaylists().size() == 2; }))
        return done(QStringLiteral("the playlists did not load"));
    view->toggleLibraryPlaylist(QStringLiteral("a"));
    view->toggleLibraryPlaylist(QStringLiteral("b"));
    if (!runUntil([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 50'000; }))
        return done(QStringLiteral("the preview is not the 50,000 tracks"));
    auto *list = item->findChild<QQuickItem *>(QStringLiteral("previewList"));
    if (!list || list->property("count").toInt() != 50'000)
        return done(QStringLiteral("the preview list does not show the 50,000 rows"));
    const auto delegates = [list] {
        int visible = 0;
        const auto children = list->property("contentItem").value<QQuickItem *>()->childItems();
        for (QQuickItem *child : children)
            visible += child->isVisible() ? 1 : 0;
        return std::pair {visible, int(children.size())};
    };
    // What a render costs with nothing moving, to set the steps against.
    QList<double> stills;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.update();
        window.grabWindow();
        stills << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(stills.begin(), stills.end());

    QList<double> steps;
    double maxGap = 0;
    int mostVisible = 0;
    int mostMade = 0;
    qreal scrolled = 0;
    for (auto _ : state) {
        list->setProperty("contentY", 0);
        window.grabWindow();
        QCoreApplication::processEvents();
        bench::GapWatch watch;
        const qreal screenful = list->height();
        for (int step = 0; step < 200; ++step) {
            QElapsedTimer timer;
            timer.start();
            list->setProperty("contentY", list->property("contentY").toReal() + screenful);
            window.grabWindow();
            steps << double(timer.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents();
            const auto [visible, made] = delegates();
            mostVisible = std::max(mostVisible, visible);
            mostMade = std::max(mostMade, made);
        }
        maxGap = std::max(maxGap, watch.gap());
        scrolled = list->property("contentY").toReal() / screenful;
    }
    state.counters["rows"] = list->property("count").toDouble();
    state.counters["screenfuls"] = scrolled;
    std::sort(steps.begin(), steps.end());
    state.counters["median_still_render_ms"] = stills.at(stills.size() / 2);
    state.counters["median_step_ms"] = steps.at(steps.size() / 2);
    state.counters["longest_step_ms"] = steps.last();
    state.counters["steps_over_16ms"] = double(std::count_if(steps.cbegin(), steps.cend(), [](double ms) { return ms > 16.7; }));
    state.counters["max_main_gap_ms"] = maxGap;
    state.counters["delegates_visible"] = mostVisible;
    state.counters["delegates_made"] = mostMade;
    root.reset();
    done(QString());
}
BENCHMARK(BM_ImportPreviewScroll50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
