// The events screen's list merge: 300 events the web service lists merged
// into 300 saved events with preferences (half of them the same events), read
// from and written to the preferences file as the screen does after every
// action. Goal: under 100 ms per merge.
#include "model/SavedEvent.h"
#include "platform/PreferencesStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace jukora;

namespace {

void BM_MergeServerEvents(benchmark::State &state)
{
    QTemporaryDir dir;
    platform::PreferencesStore store(dir.filePath(QStringLiteral("bench.conf")));
    QList<SavedEvent> saved;
    for (int i = 0; i < 300; ++i) {
        SavedEvent e;
        e.id = QStringLiteral("saved-%1").arg(i);
        e.eventName = QStringLiteral("Saved event %1").arg(i);
        e.djName = QStringLiteral("DJ %1").arg(i % 7);
        e.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
        e.lastUsedAt = QStringLiteral("2026-02-01T20:00:00Z");
        EventPreferences p;
        p.eventName = e.eventName;
        p.welcomeMessage = QStringLiteral("Welcome to event %1, enjoy the night!").arg(i);
        p.bannerUrl = QStringLiteral("http://example/uploads/banner-%1.png").arg(i);
        p.libraryIds = {1, 2, 3};
        p.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl-%1").arg(i)}};
        e.preferences = p;
        saved.append(e);
    }
    QList<DJOwnedEvent> server;
    for (int i = 150; i < 450; ++i) {
        DJOwnedEvent e;
        e.id = QStringLiteral("saved-%1").arg(i);
        e.eventName = QStringLiteral("Server event %1").arg(i);
        e.djName = QStringLiteral("DJ %1").arg(i % 7);
        e.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
        e.startsAt = QStringLiteral("2026-07-01T20:00:00Z");
        server.append(e);
    }
    for (auto _ : state) {
        state.PauseTiming();
        SavedEvent::saveAll(saved, store);
        state.ResumeTiming();
        const QList<SavedEvent> shown = SavedEvent::mergeServerEvents(server, QStringLiteral("2026-05-01T12:00:00Z"), store);
        benchmark::DoNotOptimize(shown.size());
    }
}
BENCHMARK(BM_MergeServerEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
