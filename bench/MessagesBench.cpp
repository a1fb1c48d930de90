// The messages screen at a busy event.
//  - Grouping 5,000 messages of 500 guests into ordered conversations (done
//    on every change of the list). Goal: under 2 ms.
//  - Opening a 500-message conversation in a store of 10,000 messages: the
//    read marks in one change, the conversations again, the chat built.
//    Goal: under 50 ms.
//  - Building the chat of a 2,000-message conversation. Goal: under 5 ms.
#include "messages/Conversations.h"

#include "live/MessageStore.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::messages;

namespace {

QList<GuestMessage> busyEvent(int count, int sessions)
{
    QList<GuestMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        GuestMessage m;
        m.id = i + 1;
        m.content = QStringLiteral("Nachricht %1").arg(i);
        m.sessionId = QStringLiteral("session-%1").arg(i % sessions);
        m.deviceId = QStringLiteral("device-%1").arg(i % sessions);
        m.guestName = QStringLiteral("Gast %1").arg(i % sessions);
        m.isDjReply = i % 7 == 0;
        m.createdAt = QStringLiteral("2026-05-01T%1:%2:%3Z")
                          .arg(18 + i / 3600 % 6, 2, 10, QLatin1Char('0'))
                          .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'));
        out.append(m);
    }
    return out;
}

void BM_GroupConversations(benchmark::State &state)
{
    const QList<GuestMessage> messages = busyEvent(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(groupConversations(messages));
}
BENCHMARK(BM_GroupConversations)->Args({5000, 500})->Unit(benchmark::kMillisecond);

void BM_OpenConversation(benchmark::State &state)
{
    // 20 sessions of 500 messages each.
    const QList<GuestMessage> messages = busyEvent(int(state.range(0)), int(state.range(0)) / 500);
    for (auto _ : state) {
        state.PauseTiming();
        live::MessageStore store;
        store.setMessagesOf(QStringLiteral("evt"), messages);
        const Conversation open = groupConversations(store.messages()).first();
        QSet<qint64> ids;
        for (const GuestMessage &m : open.messages)
            ids.insert(m.id);
        state.ResumeTiming();
        store.markRead(ids);
        const QList<Conversation> again = groupConversations(store.messages());
        benchmark::DoNotOptimize(displayMessages(again.first(), {}));
    }
}
BENCHMARK(BM_OpenConversation)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildChat(benchmark::State &state)
{
    const Conversation conversation = groupConversations(busyEvent(int(state.range(0)), 1)).first();
    live::DJReply reply;
    reply.id = QUuid::createUuid();
    reply.content = QStringLiteral("Danke!");
    reply.sentAt = QDateTime::currentDateTimeUtc();
    const QList<live::DJReply> local {reply};
    for (auto _ : state)
        benchmark::DoNotOptimize(displayMessages(conversation, local));
}
BENCHMARK(BM_BuildChat)->Arg(2000)->Unit(benchmark::kMillisecond);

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
