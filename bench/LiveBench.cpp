// A "requests-updated" frame carrying 2,000 requests: decoding it and putting
// the list into the request store, as the live channel does for every change
// at a busy event. Goal: well under 20 ms per frame.
#include "live/LiveFrames.h"
#include "live/RequestStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::live;

namespace {

// The text is "42" followed by a compact JSON array of two elements: the event name, then an
// object whose "requests" holds the list.
QString requestsUpdatedFrame(int count)
{
    const char *statuses[] = {"pending", "confirmed", "declined", "played"};
    QJsonArray requests;
    for (int i = 0; i < count; ++i) {
        // Each value follows from i alone, so a given count always gives the same frame. For i =
        // 5: id 6, track_id 10005, bpm 125, key "6A", 35 votes (185 % 50), status "confirmed",
        // created at minute 05.
        QJsonObject r {{"id", i + 1},
                       {"track_id", 10000 + i},
                       {"title", QStringLiteral("Track title number %1 (Extended Mix)").arg(i)},
                       {"artist", QStringLiteral("Artist %1 feat. Sängerin").arg(i % 97)},
                       {"bpm", 120.0 + (i % 12)},
                       {"key_notation", QStringLiteral("%1A").arg(i % 12 + 1)},
                       {"vote_count", (i * 37) % 50},
                       {"status", statuses[i % 4]},
                       {"created_at", QStringLiteral("2024-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
                       {"guest_name", QStringLiteral("Guest %1").arg(i % 300)}};
        // Index 1 in statuses is "confirmed", so a quarter of the requests, 500 of 2,000, carry
        // this extra field.
        if (i % 4 == 1)
            r.insert("confirmed_at", QStringLiteral("2024-05-01T21:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')));
        requests.append(r);
    }
    const QJsonArray packet {QStringLiteral("requests-updated"), QJsonObject {{"requests", requests}}};
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(packet).toJson(QJsonDocument::Compact));
}

void BM_RequestsUpdatedDecodeAndStore(benchmark::State &state)
{
    // Built ahead of the loop, so that making the JSON does not count towards the measured time.
    const QString frame = requestsUpdatedFrame(int(state.range(0)));
    RequestStore store;
    for (auto _ : state) {
        std::optional<LiveEvent> event = decodeEventFrame(frame);
        if (!event)
            state.SkipWithError("frame did not decode");
        // Moving the list out is fine because each pass decodes an event of its own; decoding once
        // before the loop would leave later passes a moved-from list.
        store.setRequests(std::move(std::get<event::RequestsUpdated>(*event).requests));
        benchmark::DoNotOptimize(store.requests().size());
    }
    // Counted in UTF-8 bytes, since QString's own size counts UTF-16 units and the "ä" in the
    // artist names takes two bytes.
    state.counters["frame_kB"] = double(frame.toUtf8().size()) / 1024.0;
}
BENCHMARK(BM_RequestsUpdatedDecodeAndStore)->Arg(2000)->Unit(benchmark::kMillisecond);

// The views the screens read after each update.
void BM_RequestViews(benchmark::State &state)
{
    RequestStore store;
    // Filled once, outside the loop, so the figure covers the three reads together and no
    // decoding.
    store.setRequests(std::get<event::RequestsUpdated>(*decodeEventFrame(requestsUpdatedFrame(int(state.range(0))))).requests);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.pendingRequests());
        benchmark::DoNotOptimize(store.confirmedRequests());
        benchmark::DoNotOptimize(store.topVotedRequests());
    }
}
BENCHMARK(BM_RequestViews)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
