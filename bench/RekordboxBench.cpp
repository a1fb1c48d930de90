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

using namespace jukora;
using namespace jukora::djsoftware;

namespace {

template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T> &out)
{
    out.emplace(co_await std::move(task));
}

void BM_ListAllTracks(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("master.db"));
    const int tracks = int(state.range(0));
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-B"), QStringLiteral(JUKORA_BENCH_SOURCE_DIR "/tests/rekordbox/make_fixture.py"), db,
                QStringLiteral("--tracks"), QString::number(tracks)});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        state.SkipWithError("make_fixture.py failed");
        return;
    }
    RekordboxService &service = RekordboxService::shared();
    std::optional<RekordboxResult<DJDone>> ready;
    QCoro::waitFor(store(service.ensureInitialized(), ready));
    if (!ready || !ready->ok()) {
        state.SkipWithError("no Python runtime");
        return;
    }
    for (auto _ : state) {
        std::optional<RekordboxResult<QList<RekordboxTrack>>> result;
        QCoro::waitFor(store(service.listTracks(db, dir.path(), QStringLiteral("__ALL__")), result));
        if (!result->ok() || result->value().size() != tracks) {
            state.SkipWithError("listing failed");
            return;
        }
        benchmark::DoNotOptimize(result->value().constData());
    }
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
