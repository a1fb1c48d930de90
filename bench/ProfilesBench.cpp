// The statistics export and top list, and the QR code image.
// Goals: the CSV text of 1,000 events and 100,000 requests under 150 ms; the
// top 10 of 10,000 requests under 2 ms; a QR code at scale 10 under 5 ms.
#include "profiles/StatsFigures.h"

#include "platform/QRCodeImage.h"


#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::profiles;

namespace {

QList<MusicRequest> benchRequests(int count)
{
    QList<MusicRequest> requests;
    requests.reserve(count);
    for (int i = 0; i < count; ++i) {
        MusicRequest r;
        r.id = i;
        // Every tenth title holds a comma and quotation marks, so the export also meets text that
        // CSV has to quote and escape.
        r.title = i % 10 == 0 ? QStringLiteral("Title, \"quoted\" %1").arg(i) : QStringLiteral("Title %1").arg(i);
        // Every 17th artist starts with an equals sign, which spreadsheet programs take as the
        // start of a formula.
        r.artist = i % 17 == 0 ? QStringLiteral("=Artist %1").arg(i) : QStringLiteral("Artist %1").arg(i);
        // Spreads votes over 0 to 96 in scattered order: i = 1 gives 62, i = 2 gives 27. The
        // largest product, 99,999 * 7919, still fits in an int.
        r.voteCount = (i * 7919) % 97;
        // The cast relies on the values 0 to 3 being valid RequestStatus values.
        r.status = RequestStatus(i % 4);
        requests << r;
    }
    return requests;
}

void BM_StatsCsv(benchmark::State &state)
{
    QList<SingleEventStats> events;
    for (int i = 0; i < 1000; ++i) {
        SingleEventStats e;
        e.eventId = QStringLiteral("evt-%1").arg(i);
        e.eventName = QStringLiteral("Event %1, Saturday").arg(i);
        e.pendingCount = i;
        e.totalVotes = 3 * i;
        events << e;
    }
    const QList<MusicRequest> requests = benchRequests(100'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(statsCsv(events, requests));
}
BENCHMARK(BM_StatsCsv)->Unit(benchmark::kMillisecond);

void BM_TopTen(benchmark::State &state)
{
    // Only 97 vote counts occur, so about 103 requests share the top count of 96 and the first ten
    // are all ties.
    const QList<MusicRequest> requests = benchRequests(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(requestsByVotes(requests, 10));
}
BENCHMARK(BM_TopTen)->Unit(benchmark::kMicrosecond);

void BM_QRCodeImage(benchmark::State &state)
{
    const QString link = QStringLiteral("https://api.jukora.app/4f6a2c1e-8d3b-4a57-9e0f-123456789abc");
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::makeQRCodeImage(link, 10));
}
BENCHMARK(BM_QRCodeImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
