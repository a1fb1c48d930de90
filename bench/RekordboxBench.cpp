// The whole rekordbox collection through the embedded interpreter: the
// module reads a 50,000-track database (plain SQLite with rekordbox's layout),
// answers JSON, and the service decodes it into track records. Goal: under 2 s.

#include "djsoftware/rekordbox/RekordboxService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <optional>

#include <ctime>

using namespace jukora;
using namespace jukora::djsoftware;

namespace {

// CPU seconds of the whole process (all threads): on a busy machine a
// steadier figure of the serial work than the wall time.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T> &out)
{
    out.emplace(co_await std::move(task));
}

// A fixture database of that many tracks, and the runtime prepared.
bool prepare(benchmark::State &state, const QTemporaryDir &dir, int tracks)
{
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-B"), QStringLiteral(JUKORA_BENCH_SOURCE_DIR "/tests/rekordbox/make_fixture.py"),
                dir.filePath(QStringLiteral("master.db")), QStringLiteral("--tracks"), QString::number(tracks)});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        state.SkipWithError("make_fixture.py failed");
        return false;
    }
    std::optional<RekordboxResult<DJDone>> ready;
    QCoro::waitFor(store(RekordboxService::shared().ensureInitialized(), ready));
    if (!ready || !ready->ok()) {
        state.SkipWithError("no Python runtime");
        return false;
    }
    return true;
}

// The module's part alone: reading the database and writing the JSON text.
void BM_ListAllTracksModuleOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("master.db"));
    if (!prepare(state, dir, int(state.range(0))))
        return;
    for (auto _ : state) {
        std::function<RekordboxResult<qsizetype>(PythonSession &)> body = [db](PythonSession &python) -> RekordboxResult<qsizetype> {
            auto answer = python.callBridge(QStringLiteral("list_tracks"), {db, QString(), QStringLiteral("__ALL__")});
            return answer && answer->utf8 ? answer->utf8->size() : 0;
        };
        std::optional<RekordboxResult<qsizetype>> result;
        QCoro::waitFor(store(RekordboxService::shared().safePythonCall<qsizetype>(std::move(body)), result));
        benchmark::DoNotOptimize(result->value());
    }
}
BENCHMARK(BM_ListAllTracksModuleOnly)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListAllTracks(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("master.db"));
    const int tracks = int(state.range(0));
    if (!prepare(state, dir, tracks))
        return;
    RekordboxService &service = RekordboxService::shared();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        std::optional<RekordboxResult<QList<RekordboxTrack>>> result;
        QCoro::waitFor(store(service.listTracks(db, dir.path(), QStringLiteral("__ALL__")), result));
        if (!result->ok() || result->value().size() != tracks) {
            state.SkipWithError("listing failed");
            return;
        }
        benchmark::DoNotOptimize(result->value().constData());
    }
    state.counters["process_cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_ListAllTracks)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
