// The request console at a busy event.
//  - 1,500 pending requests: a vote changes, the list is sorted again and every
//    row's derived fields (duplicate, BPM, HOT, library, deck) are built and
//    handed to the list model. Goal: under 2 ms.
//  - The compact messages tab with 5,000 messages: sorted newest first, each
//    time made readable, handed to the list model. Goal: under 10 ms.
#include "console/MessageRowsModel.h"
#include "console/RequestRows.h"
#include "live/RequestStore.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::console;

namespace {

QList<MusicRequest> pendingRequests(int count)
{
    QList<MusicRequest> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        MusicRequest r;
        r.id = i + 1;
        r.trackId = 10000 + i % (count - 50); // some tracks are asked for twice
        r.title = QStringLiteral("Track title number %1 (Extended Mix)").arg(i);
        r.artist = QStringLiteral("Artist %1").arg(i % 97);
        r.bpm = 120.0 + (i % 12) + 0.4;
        r.keyNotation = QStringLiteral("%1A").arg(i % 12 + 1);
        r.voteCount = (i * 37) % 50;
        r.createdAt = QStringLiteral("2024-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        r.guestName = QStringLiteral("Guest %1").arg(i % 300);
        out.append(r);
    }
    return out;
}

QList<Track> libraryTracks(int count)
{
    QList<Track> out;
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = 10000 + i;
        if (i % 3 == 0)
            t.folderPath = QStringLiteral("/music/set/track-%1.mp3").arg(i);
        out.append(t);
    }
    return out;
}

void BM_PendingRowsAfterVoteChange(benchmark::State &state)
{
    const int count = int(state.range(0));
    live::RequestStore store;
    store.setRequests(pendingRequests(count));
    const TrackPathIndex paths(libraryTracks(count));
    RequestRowsModel model;
    model.setRows(buildRequestRows(store.pendingRequests(), store.requests(), paths, true));
    qint64 round = 0;
    for (auto _ : state) {
        // One guest votes: the request moves up.
        store.modifyRequests([&](QList<MusicRequest> &list) { list[(round * 131) % count].voteCount += 3; });
        ++round;
        model.setRows(buildRequestRows(store.pendingRequests(), store.requests(), paths, true));
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_PendingRowsAfterVoteChange)->Arg(1500)->Unit(benchmark::kMicrosecond);

void BM_MessagesTab(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<GuestMessage> messages;
    for (int i = 0; i < count; ++i) {
        GuestMessage m;
        m.id = i + 1;
        m.content = QStringLiteral("Kannst du bitte Titel %1 spielen?").arg(i);
        m.guestName = QStringLiteral("Guest %1").arg(i % 300);
        m.sessionId = QStringLiteral("s%1").arg(i % 300);
        m.createdAt = QStringLiteral("2024-05-01T%1:%2:%3Z")
                          .arg(18 + i / 3600, 2, 10, QLatin1Char('0'))
                          .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'));
        messages.append(m);
    }
    MessageRowsModel model;
    QHash<QString, QString> times; // as the tab keeps them
    model.setRows(MessageRowsModel::buildRows(messages, &times));
    for (auto _ : state) {
        // A message changes: the whole list is derived and sorted again.
        messages[count - 1].content += QLatin1Char('!');
        model.setRows(MessageRowsModel::buildRows(messages, &times));
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_MessagesTab)->Arg(5000)->Unit(benchmark::kMillisecond);

// The tab opened afresh: every time is converted once.
void BM_MessagesTabFirstShown(benchmark::State &state)
{
    QList<GuestMessage> messages;
    for (int i = 0; i < int(state.range(0)); ++i) {
        GuestMessage m;
        m.id = i + 1;
        m.content = QStringLiteral("Nachricht %1").arg(i);
        m.createdAt = QStringLiteral("2024-05-01T%1:%2:%3Z")
                          .arg(18 + i / 3600, 2, 10, QLatin1Char('0'))
                          .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'));
        messages.append(m);
    }
    for (auto _ : state) {
        QHash<QString, QString> times;
        MessageRowsModel model;
        model.setRows(MessageRowsModel::buildRows(messages, &times));
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_MessagesTabFirstShown)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
