// Decoding of the two largest replies: an event's track list and its
// request list. Run by hand: ./bench/bench_model_decode
// With --write-tracks-json=FILE it writes the 50,000-track reply and exits, so
// bench/json-compare can time other JSON readers on the same document.

#include "model/Envelopes.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>

#include <cstdio>

using namespace jukora;

namespace {

// A track as a library upload from rekordbox leaves it on the service.
QByteArray tracksReply(int count)
{
    // Each value depends only on i, so repeated runs decode the same bytes. The moduli make
    // artists recur, as in a real library, while titles and ids stay distinct.
    QJsonArray tracks;
    for (int i = 0; i < count; ++i) {
        // The fields mix JSON types on purpose worth keeping: hidden is the number 0 or 1,
        // is_hotlist is a boolean, and bpm runs from 120.0 to 139.5 in half steps. The isrc number
        // is padded to seven digits, so i = 42 gives DEA120000042.
        QJsonObject t {
            {"id", 100000 + i},
            {"title", QStringLiteral("Track Title Number %1 (Extended Mix)").arg(i)},
            {"artist", QStringLiteral("Artist %1 feat. Someone Else").arg(i % 997)},
            {"genre", QStringLiteral("Tech House")},
            {"bpm", 120.0 + (i % 40) * 0.5},
            {"key_notation", QStringLiteral("8A")},
            {"duration_seconds", 180 + i % 240},
            {"source", QStringLiteral("rekordbox")},
            {"source_id", QString::number(50000 + i)},
            {"request_count", i % 7},
            {"vote_count", i % 13},
            {"hidden", i % 50 == 0 ? 1 : 0},
            {"is_hotlist", i % 20 == 0},
            {"folder_path", QStringLiteral("/Users/dj/Music/rekordbox/Artist %1/Track %2.mp3").arg(i % 997).arg(i)},
            {"isrc", QStringLiteral("DEA12%1").arg(i, 7, 10, QLatin1Char('0'))},
            {"rekordbox_id", QString::number(50000 + i)},
        };
        // An absent key is a case the decoder has to handle too: only tracks 0, 10, 20 and so on
        // carry a position (track 30 gets 3), which makes 5,000 of 50,000.
        if (i % 10 == 0)
            t.insert(QStringLiteral("position"), i / 10);
        if (i % 3 == 0)
            t.insert(QStringLiteral("streaming_service"), QStringLiteral("spotify"));
        tracks.append(t);
    }
    // Compact output has no indentation, so the byte rates reported below count content and not
    // white space.
    return QJsonDocument(QJsonObject {{"tracks", tracks}, {"library_id", 7}}).toJson(QJsonDocument::Compact);
}

QByteArray requestsReply(int count)
{
    // The order matters: i % 4 picks the status, and the confirmed_at test below relies on
    // "confirmed" standing at index 1.
    static const char *const kStatuses[] = {"pending", "confirmed", "declined", "played"};
    QJsonArray requests;
    for (int i = 0; i < count; ++i) {
        QJsonObject r {
            {"id", 900000 + i},
            {"track_id", 100000 + i},
            {"title", QStringLiteral("Requested Title %1").arg(i)},
            {"artist", QStringLiteral("Artist %1").arg(i % 311)},
            {"bpm", 124},
            {"key_notation", QStringLiteral("5A")},
            {"vote_count", i % 25},
            {"status", QString::fromLatin1(kStatuses[i % 4])},
            {"created_at", QStringLiteral("2024-05-01 21:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {"guest_name", QStringLiteral("Gast %1").arg(i % 150)},
        };
        // Matches index 1 of kStatuses, so exactly the confirmed requests carry a confirmation
        // time and the others lack the key.
        if (i % 4 == 1)
            r.insert(QStringLiteral("confirmed_at"), QStringLiteral("2024-05-01 22:00:00"));
        requests.append(r);
    }
    return QJsonDocument(QJsonObject {{"requests", requests}}).toJson(QJsonDocument::Compact);
}

void BM_DecodeTracksResponse(benchmark::State &state)
{
    // Built once outside the loop, so the cost of generating the reply is not part of the measured
    // time.
    const QByteArray bytes = tracksReply(int(state.range(0)));
    for (auto _ : state) {
        auto result = json::decode<TracksResponse>(bytes);
        // ok() comes first because the records are read only from a successful result. The count
        // check catches a decoder that drops entries. SkipWithError marks the run as failed but
        // does not leave the current iteration by itself.
        if (!result.ok() || result->tracks.size() != state.range(0))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeTracksResponse)->Arg(50000)->Unit(benchmark::kMillisecond);

// The two halves of the above: JSON parsing, and records from parsed JSON.
void BM_ParseTracksJson(benchmark::State &state)
{
    // The same generator and count as in the full decode, so the two times can be compared
    // directly.
    const QByteArray bytes = tracksReply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::Document::parse(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseTracksJson)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_TracksFromParsedJson(benchmark::State &state)
{
    // Parsed before the loop and kept alive through it, so each iteration measures only the
    // building of records from the same document.
    const auto parsed = json::Document::parse(tracksReply(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decodeValue<TracksResponse>(parsed->root()));
}
BENCHMARK(BM_TracksFromParsedJson)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_DecodeRequestsResponse(benchmark::State &state)
{
    // Same scheme as the track benchmark with the smaller request records; 5,000 of them come from
    // the Arg below.
    const QByteArray bytes = requestsReply(int(state.range(0)));
    for (auto _ : state) {
        auto result = json::decode<RequestsResponse>(bytes);
        if (!result.ok() || result->requests.size() != state.range(0))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeRequestsResponse)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Looked for before the benchmark library sees the arguments, so writing the file runs no
    // benchmark.
    const QByteArray writeOption = "--write-tracks-json=";
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith(writeOption)) {
            // Everything after the equals sign is the path: "--write-tracks-json=/tmp/a.json"
            // gives "/tmp/a.json". An argument without the equals sign does not match and goes on
            // to the benchmark library.
            QFile file(QString::fromLocal8Bit(arg.mid(writeOption.size())));
            // The reply is generated only if the file opened. Either failure ends with exit code
            // 1, so a calling script can notice it.
            if (!file.open(QIODevice::WriteOnly) || file.write(tracksReply(50000)) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
