// Matching a 500-track playlist against a 50,000-track library.
//
//   taskset -c 0 ./build-bench/bench/bench_matching
//
// BM_MatchTracks runs the whole matchTracks (library preparation and all
// look-ups on the worker) while a 1 ms timer ticks on the main thread; the
// counter max_main_gap_ms is the longest the main thread went without a tick.
// BM_PlainScan shows the plain linear scan per playlist track for comparison.

#include "MatchBenchData.h"

#include "matching/MatchIndex.h"
#include "matching/PlaylistMatchingEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>


using namespace jukora;
using namespace jukora::matching;

namespace {

// Runs on the calling thread until the awaited task first suspends, then resumes when it ends. The
// task is moved into the coroutine's own frame, but out and loop are plain pointers into the
// caller's iteration, so both must live until quit() has been called.
QCoro::Task<void> finishInto(QCoro::Task<QList<PlaylistMatchResult>> task, std::optional<QList<PlaylistMatchResult>> *out,
                             QEventLoop *loop)
{
    *out = co_await std::move(task);
    // Comes after the store, so whoever wakes from exec() finds the results already set.
    loop->quit();
}

void BM_MatchTracks(benchmark::State &state)
{
    const bench::MatchBenchData &d = bench::matchBenchData();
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
            // The gap is kept in milliseconds with fractions: 3,500,000 ns since the last tick
            // count as 3.5. With a 1 ms timer an idle main thread gives values near 1.
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        int progressCalls = 0;
        std::optional<QList<PlaylistMatchResult>> results;
        auto run = finishInto(engine.matchTracks(d.playlist, d.library, [&](double) { ++progressCalls; }), &results, &loop);
        // A quit() sent before exec() is lost, so if the coroutine had already finished, entering
        // the loop here would wait forever.
        if (!results)
            loop.exec();
        const qsizetype count = results ? results->size() : 0;
        ticker.stop();
        benchmark::DoNotOptimize(count);
        maxGap = std::max(maxGap, gap);
        // Each playlist track must give one result and one progress call; otherwise the time would
        // stand for less work than the whole playlist.
        if (count != d.playlist.size() || progressCalls != d.playlist.size())
            state.SkipWithError("incomplete results");
    }
    state.counters["max_main_gap_ms"] = maxGap;
}
// Wall-clock time, because by default only the main thread's CPU time is counted and the worker's
// matching would be missing from it.
BENCHMARK(BM_MatchTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IndexBuild(benchmark::State &state)
{
    const bench::MatchBenchData &d = bench::matchBenchData();
    for (auto _ : state) {
        // Built and destroyed in each iteration, so the time includes freeing the index.
        MatchIndex index(d.library);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IndexMatch500(benchmark::State &state)
{
    const bench::MatchBenchData &d = bench::matchBenchData();
    // Built once outside the loop, so only look-ups are timed. One iteration covers the whole
    // playlist: 10 ms for 500 tracks means 0.02 ms per track.
    MatchIndex index(d.library);
    for (auto _ : state) {
        for (const SpotifyTrack &track : d.playlist)
            benchmark::DoNotOptimize(index.match(track));
    }
}
BENCHMARK(BM_IndexMatch500)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainScanPerTrack(benchmark::State &state)
{
    const bench::MatchBenchData &d = bench::matchBenchData();
    const QList<LibraryEntry> entries = PlaylistMatchingEngine::prepareLibrary(d.library);
    qsizetype i = 0;
    for (auto _ : state) {
        // One track per iteration, unlike BM_IndexMatch500, so multiply by the playlist size to
        // compare the two. The remainder wraps the index round; with 20 iterations and 500 tracks
        // it stays at 0 to 19.
        benchmark::DoNotOptimize(PlaylistMatchingEngine::match(d.playlist.at(i % d.playlist.size()), entries));
        ++i;
    }
}
BENCHMARK(BM_PlainScanPerTrack)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, as BM_MatchTracks uses an event loop and a timer.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
