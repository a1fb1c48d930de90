// Matching a 500-track playlist against a 50,000-track library.
//
//   taskset -c 0 ./build/bench/bench_matching
//
// BM_MatchTracks runs the whole matchTracks (library preparation and all
// look-ups on the worker) while a 1 ms timer ticks on the main thread; the
// counter max_main_gap_ms is the longest the main thread went without a tick.
// BM_PlainScan shows the plain linear scan per playlist track for comparison.

#include "matching/MatchIndex.h"
#include "matching/PlaylistMatchingEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <random>

using namespace jukora;
using namespace jukora::matching;

namespace {

struct Data {
    QList<RekordboxTrack> library;
    QList<SpotifyTrack> playlist;
};

QString word(std::mt19937 &random)
{
    static const char *syllables[] = {"ka", "lo", "mi", "ne", "ro", "sa", "ti", "vu", "dra", "ne", "gho", "st",
                                      "ar", "el", "in", "on", "ul", "ber", "lin", "ton", "ver", "zo", "que", "y"};
    QString out;
    const int n = 1 + int(random() % 3);
    for (int i = 0; i < n; ++i)
        out += QString::fromLatin1(syllables[random() % std::size(syllables)]);
    return out;
}

QCoro::Task<void> finishInto(QCoro::Task<QList<PlaylistMatchResult>> task, std::optional<QList<PlaylistMatchResult>> *out,
                             QEventLoop *loop)
{
    *out = co_await std::move(task);
    loop->quit();
}

const Data &data()
{
    static const Data d = [] {
        std::mt19937 random(2024);
        QStringList vocabulary;
        for (int i = 0; i < 4000; ++i)
            vocabulary.append(word(random));
        QStringList artists;
        for (int i = 0; i < 6000; ++i) {
            QString a = vocabulary.at(int(random() % vocabulary.size())) + QLatin1Char(' ')
                + vocabulary.at(int(random() % vocabulary.size()));
            if (random() % 10 == 0)
                a += QStringLiteral(" & ") + vocabulary.at(int(random() % vocabulary.size()));
            artists.append(a);
        }
        Data out;
        for (int i = 0; i < 50000; ++i) {
            RekordboxTrack t;
            const int words = 1 + int(random() % 4);
            for (int w = 0; w < words; ++w)
                t.title += (w ? QStringLiteral(" ") : QString()) + vocabulary.at(int(random() % vocabulary.size()));
            if (random() % 5 == 0)
                t.title += QStringLiteral(" (Extended Mix)");
            t.artist = artists.at(int(random() % artists.size()));
            t.duration = 120 + qint64(random() % 300);
            out.library.append(t);
        }
        for (int i = 0; i < 500; ++i) {
            SpotifyTrack s;
            if (i % 3 != 2) { // two thirds come from the library, some edited
                const RekordboxTrack &t = out.library.at(int(random() % out.library.size()));
                s.title = random() % 4 == 0 ? t.title + QStringLiteral(" - Radio Edit") : t.title;
                s.artist = t.artist;
                s.durationMs = t.duration * 1000 + qint64(random() % 8000) - 4000;
            } else {
                s.title = vocabulary.at(int(random() % vocabulary.size())) + QLatin1Char(' ')
                    + vocabulary.at(int(random() % vocabulary.size()));
                s.artist = artists.at(int(random() % artists.size()));
                s.durationMs = 200000;
            }
            out.playlist.append(s);
        }
        return out;
    }();
    return d;
}

void BM_MatchTracks(benchmark::State &state)
{
    const Data &d = data();
    double maxGap = 0;
    for (auto _ : state) {
        PlaylistMatchingEngine engine;
        QEventLoop loop;
        QElapsedTimer sinceTick;
        sinceTick.start();
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        int progressCalls = 0;
        std::optional<QList<PlaylistMatchResult>> results;
        auto run = finishInto(engine.matchTracks(d.playlist, d.library, [&](double) { ++progressCalls; }), &results, &loop);
        if (!results)
            loop.exec();
        const qsizetype count = results ? results->size() : 0;
        ticker.stop();
        benchmark::DoNotOptimize(count);
        maxGap = std::max(maxGap, gap);
        if (count != d.playlist.size() || progressCalls != d.playlist.size())
            state.SkipWithError("incomplete results");
    }
    state.counters["max_main_gap_ms"] = maxGap;
}
BENCHMARK(BM_MatchTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IndexBuild(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        MatchIndex index(d.library);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IndexMatch500(benchmark::State &state)
{
    const Data &d = data();
    MatchIndex index(d.library);
    for (auto _ : state) {
        for (const SpotifyTrack &track : d.playlist)
            benchmark::DoNotOptimize(index.match(track));
    }
}
BENCHMARK(BM_IndexMatch500)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainScanPerTrack(benchmark::State &state)
{
    const Data &d = data();
    const QList<LibraryEntry> entries = PlaylistMatchingEngine::prepareLibrary(d.library);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlaylistMatchingEngine::match(d.playlist.at(i % d.playlist.size()), entries));
        ++i;
    }
}
BENCHMARK(BM_PlainScanPerTrack)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
