#pragma once

#include "promotions/AdsApi.h"

#include "live/SchedulerDelay.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <deque>

namespace jukora::ads::test {

// Answers every call from plans made by the test, after `replyDelay` on the
// given clock (none: at once), and records each call as one line.
class FakeAdsApi final : public AdsApi {
public:
    explicit FakeAdsApi(live::Scheduler *clock = nullptr) : m_clock(clock) {}

    QStringList calls;
    QList<QJsonObject> bodies; // activation bodies, in order
    std::chrono::milliseconds replyDelay {0};
    // The ads each list request returns, in turn; the last one repeats.
    std::deque<AdsListReply> listReplies {AdsListReply {}};
    // Failures by call name ("create", "activate", …), used in turn; an
    // empty entry succeeds.
    QHash<QString, std::deque<AdsFailure>> failures;

    QCoro::Task<AdsListReply> fetchAds() override
    {
        calls << QStringLiteral("fetch");
        co_await wait();
        AdsListReply reply = listReplies.front();
        if (listReplies.size() > 1)
            listReplies.pop_front();
        co_return reply;
    }
    QCoro::Task<AdsFailure> createAd(EventAd ad) override { return answer(QStringLiteral("create ") + ad.name); }
    QCoro::Task<AdsFailure> updateAd(EventAd ad) override { return answer(QStringLiteral("update ") + ad.name); }
    QCoro::Task<AdsFailure> deleteAd(QUuid id) override { return answer(QStringLiteral("delete ") + adIdText(id)); }
    QCoro::Task<AdsFailure> duplicateAd(QUuid id) override
    {
        return answer(QStringLiteral("duplicate ") + adIdText(id));
    }
    QCoro::Task<AdsFailure> activateAd(QString eventId, QUuid adId, QString html, QString type,
                                       qint64 durationSeconds) override
    {
        bodies.append(QJsonObject {{QStringLiteral("adId"), adIdText(adId)},
                                   {QStringLiteral("html"), html},
                                   {QStringLiteral("type"), type},
                                   {QStringLiteral("durationSeconds"), durationSeconds}});
        return answer(QStringLiteral("activate ") + eventId);
    }
    QCoro::Task<AdsFailure> deactivateAd(QString eventId) override
    {
        return answer(QStringLiteral("deactivate ") + eventId);
    }
    // What each read of the shown ad answers; "shown" failures apply too.
    ShownAdReply shownAd;
    QCoro::Task<ShownAdReply> fetchShownAd(QString eventId) override
    {
        ShownAdReply reply = shownAd;
        reply.failure = co_await answer(QStringLiteral("shown ") + eventId);
        co_return reply;
    }
    QCoro::Task<AdsFailure> broadcastAd(QString eventId, QString content, QString adHtml) override
    {
        lastBroadcastHtml = adHtml;
        return answer(QStringLiteral("broadcast ") + eventId + QLatin1Char(' ') + content);
    }
    QString lastBroadcastHtml;

private:
    QCoro::Task<> wait()
    {
        if (m_clock && replyDelay.count() > 0)
            co_await live::SchedulerDelay(*m_clock, replyDelay);
    }
    QCoro::Task<AdsFailure> answer(QString call)
    {
        calls << call;
        const QString kind = call.section(QLatin1Char(' '), 0, 0);
        AdsFailure failure;
        if (auto it = failures.find(kind); it != failures.end() && !it->empty()) {
            failure = it->front();
            it->pop_front();
        }
        co_await wait();
        co_return failure;
    }

    live::Scheduler *m_clock = nullptr;
};

} // namespace jukora::ads::test
