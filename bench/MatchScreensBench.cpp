// The DJ's library and a match through the Spotify match screen at a DJ's
// scale, with fixtures made at run time:
//
//   taskset -c 0,1 ./build/bench/bench_match_screens
//
// BM_LibraryLoadAll: rekordbox 50,000 (records decoded from the module's JSON
//   form), a VirtualDJ database of 30,000, 200 crates with 20,000 entries and
//   a Library.xml of 50,000, loaded as "Alle"; max_main_gap_ms is the longest
//   the main thread went without a 1 ms tick, dedupe_ms the merge alone.
// BM_ScreenRun500: a 500-track playlist matched against 50,000 through the
//   screen; progress_posts counts the progress updates.
// BM_FilterSwitch5000: one filter change over 5,000 results.
// BM_ImportIds1000: upload records and the ids of 1,000 results found again
//   among 1,000 server tracks.

#include "matching/MatchResultsModel.h"
#include "matching/SpotifyMatchView.h"

#include "djsoftware/SeratoBridge.h"
#include "librarysources/LocalLibraryLoader.h"
#include "librarysources/UploadedTrackIds.h"
#include "matching/ITunesLibraryService.h"
#include "matching/SpotifyService.h"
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

// Watches the main thread while work runs: the longest stretch without a tick.
class GapWatch {
public:
    GapWatch()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_gap = std::max(m_gap, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_ticker.start();
    }
    double gap() const { return m_gap; }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    double m_gap = 0;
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
    QByteArray rekordboxJson;

    LibraryFixture()
    {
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
        rekordboxJson = QJsonDocument(tracks).toJson(QJsonDocument::Compact);
    }
};

// rekordbox answers with the records its module would send (decoded on a
// worker, as the service's thread does); the Music library is read from the
// generated export.
class BenchLibraryServices final : public LibraryServices {
public:
    explicit BenchLibraryServices(const LibraryFixture &fixture) : m_fixture(fixture) {}
    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override { co_return std::nullopt; }
    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString, QString) override
    {
        const QByteArray json = m_fixture.rekordboxJson;
        QFuture<QList<RekordboxTrack>> decoding = QtConcurrent::run([json] {
            auto decoded = json::decode<QList<RekordboxTrack>>(json);
            return decoded ? *decoded : QList<RekordboxTrack>();
        });
        co_return co_await decoding;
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

private:
    const LibraryFixture &m_fixture;
};

const LibraryFixture &fixture()
{
    static const LibraryFixture f;
    return f;
}

void BM_LibraryLoadAll(benchmark::State &state)
{
    BenchLibraryServices services(fixture());
    LibraryLocations at;
    at.rekordboxPath = QStringLiteral("/db/master.db");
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
class FiftyThousand final : public LibraryServices {
public:
    QList<RekordboxTrack> tracks;
    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override { co_return std::nullopt; }
    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString, QString) override
    {
        const QList<RekordboxTrack> answer = tracks;
        co_return answer;
    }
    QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString) override
    {
        co_return SourceFailure {QStringLiteral("none"), QStringLiteral("none")};
    }
};

QList<SpotifyTrack> playlistOf(int n, int librarySize)
{
    QList<SpotifyTrack> out;
    for (int i = 0; i < n; ++i) {
        SpotifyTrack s;
        s.id = QStringLiteral("sp%1").arg(i);
        const int at = (i * 97) % librarySize;
        s.title = i % 3 == 2 ? QStringLiteral("Unknown Song %1").arg(i) : trackName(at);
        s.artist = QStringLiteral("Artist %1").arg(at % 800);
        s.durationMs = 300000;
        out.append(s);
    }
    return out;
}

void BM_ScreenRun500(benchmark::State &state)
{
    FiftyThousand library;
    for (int i = 0; i < 50000; ++i) {
        RekordboxTrack t;
        t.title = trackName(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 800);
        t.contentId = QString::number(i);
        t.duration = 300;
        library.tracks.append(t);
    }
    const QList<SpotifyTrack> tracks = playlistOf(500, 50000);
    QTemporaryDir prefsDir;
    platform::PreferencesStore prefs(prefsDir.filePath(QStringLiteral("p.conf")));
    prefs.setText(QStringLiteral("spotifyMatchSource"), QStringLiteral("Rekordbox"));
    double maxGap = 0;
    int posts = 0;
    for (auto _ : state) {
        MatchScreenServices services;
        services.library = &library;
        services.preferences = &prefs;
        services.fetchPlaylist = [&tracks](QString) -> QCoro::Task<FetchedPlaylist> {
            FetchedPlaylist p;
            p.name = QStringLiteral("Bench");
            p.tracks = tracks;
            return [](FetchedPlaylist value) -> QCoro::Task<FetchedPlaylist> { co_return value; }(p);
        };
        // Without a store no folder is set: the rekordbox pass needs one.
        services.settings = [] {
            AppSettings settings;
            settings.lastRekordboxPath = QStringLiteral("/db/master.db");
            return settings;
        };
        SpotifyMatchView view(matching::SpotifyService::shared(), services);
        posts = 0;
        QObject::connect(&view, &MatchScreen::loadingProgressChanged, [&posts] { ++posts; });
        GapWatch watch;
        view.choosePlaylist(QStringLiteral("x"));
        QEventLoop loop;
        QObject::connect(&view, &MatchScreen::isLoadingChanged, &loop, &QEventLoop::quit);
        if (view.isLoading())
            loop.exec();
        maxGap = std::max(maxGap, watch.gap());
        if (view.results()->rowCount() != 500)
            state.SkipWithError("incomplete run");
    }
    state.counters["progress_posts"] = posts;
    state.counters["max_main_gap_ms"] = maxGap;
}
BENCHMARK(BM_ScreenRun500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
