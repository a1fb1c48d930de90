#include "promotions/AdService.h"
#include "AdTestAds.h"
#include "FakeAdsApi.h"
#include "ManualScheduler.h"

#include "common/TestPreferences.h"
#include "model/Json.h"
#include "model/StoredDocument.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::ads;
using namespace std::chrono_literals;
using jukora::ads::test::FakeAdsApi;
using jukora::ads::test::makeAd;
using jukora::ads::test::namesOf;
using jukora::live::test::ManualScheduler;


class AdServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<AdService> makeService()
    {
        return std::make_unique<AdService>(
            AdServiceParts {api, preferences.store(), clock, [this] { return demoIds; }});
    }
    QByteArray stored() const
    {
        return platform::PreferencesStore::standard().bytes(QString::fromLatin1(AdService::kUserDefaultsKey)).value_or(QByteArray());
    }
    QStringList storedNames() const
    {
        QStringList out;
        for (const QJsonValue &v : json::parseOrNull(stored()).array())
            out << v.toObject().value(QStringLiteral("name")).toString();
        return out;
    }

    jukora::test::TestPreferences preferences;
    ManualScheduler clock;
    FakeAdsApi api {&clock};
    QSet<QUuid> demoIds;
};


// One ad that no longer reads is left out, the others survive, and the value
// as it was is kept aside before the next save replaces it. Demo ads live in
// memory only.
TEST_F(AdServiceTest, StoredListSurvivesABadAdAndNeverHoldsDemoAds)
{
    const EventAd good = makeAd(QStringLiteral("Gut"));
    QJsonObject broken = makeAd(QStringLiteral("Kaputt")).toJson();
    broken.remove(QStringLiteral("showInOverlay"));
    const QByteArray raw = QJsonDocument(QJsonArray {broken, good.toJson()}).toJson(QJsonDocument::Compact);
    preferences.store().setBytes(QString::fromLatin1(AdService::kUserDefaultsKey), raw);

    auto service = makeService();
    EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Gut")});
    const QStringList copies = unreadableCopyKeys(preferences.store(), QString::fromLatin1(AdService::kUnreadableKey));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(preferences.store().bytes(copies.first()), raw);

    const EventAd demo = makeAd(QStringLiteral("Demo"));
    demoIds.insert(demo.id);
    service->modifyAds([&](QList<EventAd> &ads) { ads.prepend(demo); });
    service->addAd(makeAd(QStringLiteral("Neu")));
    EXPECT_EQ(namesOf(service->ads()), (QStringList {QStringLiteral("Neu"), QStringLiteral("Demo"), QStringLiteral("Gut")}));
    EXPECT_EQ(storedNames(), (QStringList {QStringLiteral("Neu"), QStringLiteral("Gut")}));
    // A demo ad is neither sent nor shown.
    service->updateAd(demo);
    service->deleteAd(demo.id, QStringLiteral("E1"));
    const AdsFailure failure = QCoro::waitFor(service->activateAd(demo, QStringLiteral("E1")));
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(api.calls, QStringList {QStringLiteral("create Neu")});
}

// The web service's list wins, but what only this machine knows of an ad
// survives the reload.
TEST_F(AdServiceTest, ReloadKeepsLocalSettingsOfKnownAds)
{
    EventAd local = makeAd(QStringLiteral("Lokal"), AdScheduleMode::interval, 45);
    local.schedule.durationSeconds = 20;
    local.schedule.startDelay = 3;
    local.isEnabled = true;
    local.showCount = 7;
    local.imageUrl = QStringLiteral("https://example.com/a.png");
    local.type = AdContentType::image;
    preferences.store().setBytes(QString::fromLatin1(AdService::kUserDefaultsKey),
                                 QJsonDocument(QJsonArray {local.toJson()}).toJson());
    auto service = makeService();

    EventAd fromServer = local;
    fromServer.name = QStringLiteral("Vom Server");
    fromServer.schedule = {AdScheduleMode::interval, 15, 8, 0};
    fromServer.isEnabled = false;
    fromServer.showCount = 2;
    fromServer.imageUrl.reset();
    fromServer.type = AdContentType::designed;
    const EventAd other = makeAd(QStringLiteral("Neu vom Server"));
    api.listReplies = {AdsListReply {{other, fromServer}, std::nullopt}};

    QCoro::waitFor(service->fetchAds());
    ASSERT_EQ(service->ads().size(), 2);
    const EventAd merged = service->ads().at(1);
    EXPECT_EQ(merged.name, QStringLiteral("Vom Server"));
    EXPECT_EQ(merged.schedule.intervalMinutes, 45);
    EXPECT_EQ(merged.schedule.durationSeconds, 20);
    EXPECT_EQ(merged.schedule.startDelay, 3);
    EXPECT_TRUE(merged.isEnabled);
    EXPECT_EQ(merged.showCount, 7);
    EXPECT_EQ(merged.imageUrl, local.imageUrl);
    EXPECT_EQ(merged.type, AdContentType::image);
    EXPECT_EQ(service->ads().at(0).schedule.intervalMinutes, 15);
    EXPECT_EQ(storedNames(), (QStringList {QStringLiteral("Neu vom Server"), QStringLiteral("Vom Server")}));
}

// A copy made on the web service comes in with the list that follows it; the
// original keeps what only this machine knows of it, and an edit the DJ
// made while the copy and the list were on their way survives as well.
TEST_F(AdServiceTest, ReloadAfterDuplicateKeepsLocalSettings)
{
    EventAd original = makeAd(QStringLiteral("Original"), AdScheduleMode::interval, 45);
    original.schedule.durationSeconds = 20;
    original.isEnabled = true;
    original.showCount = 7;
    const EventAd other = makeAd(QStringLiteral("Andere"));
    preferences.store().setBytes(QString::fromLatin1(AdService::kUserDefaultsKey),
                                 QJsonDocument(QJsonArray {original.toJson(), other.toJson()}).toJson());
    auto service = makeService();

    // The web service knows neither the interval nor the showings.
    EventAd serverOriginal = original;
    serverOriginal.schedule = {AdScheduleMode::interval, 15, 8, 0};
    serverOriginal.isEnabled = false;
    serverOriginal.showCount = 0;
    EventAd copy = serverOriginal;
    copy.id = QUuid::createUuid();
    EventAd serverOther = other;
    serverOther.name = QStringLiteral("Andere (alt)");
    api.listReplies = {AdsListReply {{copy, serverOriginal, serverOther}, std::nullopt}};
    api.replyDelay = 1s;

    bool done = false;
    auto duplicating = [&]() -> QCoro::Task<> {
        co_await service->duplicateAd(original.id);
        done = true;
    };
    duplicating();
    EventAd edited = other;
    edited.name = QStringLiteral("Andere (neu)");
    service->updateAd(edited); // while the copy is made
    clock.advance(1s);
    EXPECT_FALSE(done);
    clock.advance(1s); // the list
    ASSERT_TRUE(done);

    EXPECT_EQ(api.calls.mid(0, 3), (QStringList {QStringLiteral("duplicate ") + adIdText(original.id),
                                                QStringLiteral("update Andere (neu)"), QStringLiteral("fetch")}));
    EXPECT_EQ(namesOf(service->ads()),
              (QStringList {QStringLiteral("Original"), QStringLiteral("Original"), QStringLiteral("Andere (neu)")}));
    const EventAd &newCopy = service->ads().at(0);
    const EventAd &kept = service->ads().at(1);
    EXPECT_EQ(newCopy.id, copy.id);
    EXPECT_EQ(newCopy.schedule.intervalMinutes, 15);
    EXPECT_EQ(newCopy.showCount, 0);
    EXPECT_EQ(kept.id, original.id);
    EXPECT_EQ(kept.schedule.intervalMinutes, 45);
    EXPECT_EQ(kept.schedule.durationSeconds, 20);
    EXPECT_TRUE(kept.isEnabled);
    EXPECT_EQ(kept.showCount, 7);
    EXPECT_EQ(storedNames(),
              (QStringList {QStringLiteral("Original"), QStringLiteral("Original"), QStringLiteral("Andere (neu)")}));
}

// An empty list on the web service uploads the local ads one by one.
TEST_F(AdServiceTest, EmptyServiceListUploadsLocalAds)
{
    struct Case {
        const char *name;
        int localAds;
        std::deque<AdsFailure> createFailures;
        QStringList wantCalls;
        bool listReplaced;
    };
    const AdsFailure fail = QStringLiteral("Server error (500)");
    const Case cases[] = {
        {"both empty", 0, {}, {QStringLiteral("fetch")}, true},
        {"second create fails", 3, {std::nullopt, fail, std::nullopt},
         {QStringLiteral("fetch"), QStringLiteral("create A0"), QStringLiteral("create A1"), QStringLiteral("create A2"),
          QStringLiteral("fetch")},
         true},
        {"every create fails", 2, {fail, fail},
         {QStringLiteral("fetch"), QStringLiteral("create A0"), QStringLiteral("create A1")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.store().remove(QString::fromLatin1(AdService::kUserDefaultsKey));
        auto service = makeService();
        QList<EventAd> local;
        for (int i = 0; i < c.localAds; ++i)
            local.append(makeAd(QStringLiteral("A%1").arg(i)));
        service->modifyAds([&](QList<EventAd> &ads) { ads = local; });
        const EventAd reloaded = makeAd(QStringLiteral("Neu geladen"));
        api.calls.clear();
        api.failures[QStringLiteral("create")] = c.createFailures;
        api.listReplies = {AdsListReply {}, AdsListReply {{reloaded}, std::nullopt}};

        QCoro::waitFor(service->fetchAds());
        EXPECT_EQ(api.calls, c.wantCalls);
        if (c.localAds == 0) {
            EXPECT_TRUE(service->ads().isEmpty());
            EXPECT_EQ(stored(), QByteArray("[]"));
        } else if (c.listReplaced) {
            EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Neu geladen")});
        } else {
            EXPECT_EQ(namesOf(service->ads()), namesOf(local));
            EXPECT_TRUE(stored().isEmpty());
        }
    }
}

// A refused new ad leaves the list again and says so; until the reply it
// stands at the front.
TEST_F(AdServiceTest, RefusedNewAdIsRemovedAndReported)
{
    auto service = makeService();
    service->addAd(makeAd(QStringLiteral("Alt")));
    api.replyDelay = 1s;
    api.failures[QStringLiteral("create")] = {QStringLiteral("Keine Verbindung")};
    QSignalSpy failed(service.get(), &AdService::adCreateFailed);
    service->addAd(makeAd(QStringLiteral("Neu")));
    EXPECT_EQ(namesOf(service->ads()), (QStringList {QStringLiteral("Neu"), QStringLiteral("Alt")}));
    // Those who know only the interface (the overlay designer) hear of the removal.
    QSignalSpy changed(static_cast<live::AdServiceApi *>(service.get()), &live::AdServiceApi::adsChanged);
    clock.advance(1s);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Alt")});
    EXPECT_EQ(storedNames(), QStringList {QStringLiteral("Alt")});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Keine Verbindung"));
}

TEST_F(AdServiceTest, ActivationSendsTheSnippetAndCountsTheShowing)
{
    auto service = makeService();
    EventAd noDesign = makeAd(QStringLiteral("Leer"));
    noDesign.design.reset();
    EXPECT_EQ(QCoro::waitFor(service->activateAd(noDesign, QStringLiteral("E1"))),
              AdsFailure(QStringLiteral("Kein Design definiert")));
    EXPECT_TRUE(api.calls.isEmpty());
    EXPECT_FALSE(service->isActivating());

    EventAd ad = makeAd(QStringLiteral("Banner"));
    ad.displayMode = AdDisplayMode::interstitial;
    ad.schedule.durationSeconds = 12;
    service->addAd(ad);
    QList<EventAd> shown;
    service->setOnAdActivated([&](EventAd a, QString) { shown.append(a); });
    api.replyDelay = 1s;
    auto task = service->activateAd(ad, QStringLiteral("E1"));
    EXPECT_TRUE(service->isActivating());
    clock.advance(1s);
    EXPECT_FALSE(service->isActivating());
    EXPECT_EQ(service->activeAdId(), ad.id);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).showCount, 0); // as passed in, before counting
    EXPECT_EQ(service->ads().at(0).showCount, 1);
    ASSERT_EQ(api.bodies.size(), 1);
    EXPECT_EQ(api.bodies.at(0).value(QStringLiteral("type")).toString(), QStringLiteral("interstitial"));
    EXPECT_EQ(api.bodies.at(0).value(QStringLiteral("durationSeconds")).toInt(), 12);
    EXPECT_TRUE(api.bodies.at(0).value(QStringLiteral("html")).toString().contains(QStringLiteral("Happy Hour")));
    EXPECT_EQ(clock.pendingCount(), 0u); // a manual ad starts no timer
}

// Showings at 0, 15 and 30 minutes (each period counts from the last showing's
// reply); the failure at 45 ends the run.
TEST_F(AdServiceTest, IntervalAdIsShownAgainUntilAShowingFails)
{
    auto service = makeService();
    const EventAd ad = makeAd(QStringLiteral("Intervall"), AdScheduleMode::interval, 15);
    service->addAd(ad);
    int showings = 0;
    service->setOnAdActivated([&](EventAd, QString) { ++showings; });
    api.replyDelay = 2s; // each showing's reply takes a while
    api.failures[QStringLiteral("activate")] = {std::nullopt, std::nullopt, std::nullopt,
                                                QStringLiteral("Server error (500)")};
    service->activateAd(ad, QStringLiteral("E1"));
    clock.advance(2s);
    EXPECT_EQ(showings, 1);
    ASSERT_TRUE(service->scheduledAd());
    clock.advance(15min + 1s);
    EXPECT_EQ(showings, 1); // asked, the reply is on its way
    EXPECT_TRUE(service->isActivating());
    clock.advance(1s);
    EXPECT_EQ(showings, 2);
    clock.advance(15min + 2s);
    EXPECT_EQ(showings, 3);
    EXPECT_EQ(service->ads().at(0).showCount, 3);
    clock.advance(15min + 2s);
    EXPECT_EQ(showings, 3);
    EXPECT_FALSE(service->scheduledAd());
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(service->activeAdId(), ad.id);
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 4);
}

// Deleting the ad an interval task shows ends the task, also while a showing
// is on its way; a stored interval of 0 repeats once a minute, not at once.
TEST_F(AdServiceTest, DeletingStopsTheIntervalTaskAndIntervalsAreClamped)
{
    auto service = makeService();
    const EventAd ad = makeAd(QStringLiteral("Weg"), AdScheduleMode::interval, 0);
    service->addAd(ad);
    int showings = 0;
    service->setOnAdActivated([&](EventAd, QString) { ++showings; });
    QCoro::waitFor(service->activateAd(ad, QStringLiteral("E1")));
    EXPECT_EQ(clock.pendingDelays(), std::vector<std::chrono::milliseconds> {1min});

    api.replyDelay = 5s;
    clock.advance(1min); // the second showing is on its way
    service->deleteAd(ad.id, QStringLiteral("E1"));
    clock.advance(5s);
    EXPECT_EQ(showings, 2);
    EXPECT_FALSE(service->scheduledAd());
    EXPECT_FALSE(service->activeAdId());
    clock.advance(10min);
    EXPECT_EQ(showings, 2);
    // The ad was on the guest page: stopped there before it went.
    const qsizetype stop = api.calls.indexOf(QStringLiteral("deactivate E1"));
    const qsizetype gone = api.calls.indexOf(QStringLiteral("delete ") + adIdText(ad.id));
    EXPECT_GE(stop, 0);
    EXPECT_GT(gone, stop);
}

// Deleting the ad the guests see stops it first and deletes only after the
// stop succeeded; a failed stop keeps the ad, active, and says why. Replies
// are held, so a second delete meanwhile sends nothing more.
TEST_F(AdServiceTest, DeletingTheShownAdStopsItFirst)
{
    auto service = makeService();
    const EventAd ad = makeAd(QStringLiteral("Live"));
    service->addAd(ad);
    QCoro::waitFor(service->activateAd(ad, QStringLiteral("E1")));
    api.calls.clear();

    api.replyDelay = 1s;
    api.failures[QStringLiteral("deactivate")] = {QStringLiteral("Keine Verbindung")};
    auto refused = service->deleteAd(ad.id, QStringLiteral("E1"));
    EXPECT_TRUE(service->isDeleting(ad.id));
    clock.advance(1s);
    const AdsFailure failure = QCoro::waitFor(std::move(refused));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("Keine Verbindung")));
    EXPECT_FALSE(service->isDeleting(ad.id));
    EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Live")});
    EXPECT_EQ(service->activeAdId(), ad.id);
    EXPECT_EQ(api.calls, QStringList {QStringLiteral("deactivate E1")});

    api.calls.clear();
    auto deletion = service->deleteAd(ad.id, QStringLiteral("E1"));
    service->deleteAd(ad.id, QStringLiteral("E1"));
    EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Live")});
    EXPECT_EQ(api.calls, QStringList {QStringLiteral("deactivate E1")});
    clock.advance(1s);
    EXPECT_EQ(QCoro::waitFor(std::move(deletion)), AdsFailure());
    EXPECT_TRUE(service->ads().isEmpty());
    EXPECT_FALSE(service->activeAdId());
    EXPECT_EQ(api.calls, (QStringList {QStringLiteral("deactivate E1"), QStringLiteral("delete ") + adIdText(ad.id)}));
}

// After a restart the service names the ad the guests see: a listed ad
// becomes the active one, another (or one without an id) still offers a
// stop; a reply that crossed a live "ad-hide" or a failed read changes nothing.
TEST_F(AdServiceTest, ShownAdComesFromTheService)
{
    const EventAd listed = makeAd(QStringLiteral("Bekannt"));
    struct Case {
        const char *name;
        ShownAdReply reply;
        bool hideMeanwhile;
        std::optional<QUuid> active;
        bool unlisted;
    };
    const Case cases[] = {
        {"listed ad", {true, listed.id, std::nullopt}, false, listed.id, false},
        {"unknown ad", {true, QUuid::createUuid(), std::nullopt}, false, std::nullopt, true},
        {"ad without id", {true, std::nullopt, std::nullopt}, false, std::nullopt, true},
        {"nothing shown", {}, false, std::nullopt, false},
        {"failed read", {true, listed.id, QStringLiteral("Keine Verbindung")}, false, std::nullopt, false},
        {"hidden while asking", {true, listed.id, std::nullopt}, true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.store().remove(QString::fromLatin1(AdService::kUserDefaultsKey));
        auto service = makeService();
        service->addAd(listed);
        api.shownAd = c.reply;
        api.failures[QStringLiteral("shown")] = {c.reply.failure};
        api.replyDelay = 1s;
        auto refresh = service->refreshShownAd(QStringLiteral("E1"));
        if (c.hideMeanwhile)
            service->setActiveAdId(std::nullopt);
        clock.advance(1s);
        QCoro::waitFor(std::move(refresh));
        EXPECT_EQ(service->activeAdId(), c.active);
        EXPECT_EQ(service->showsUnlistedAd(), c.unlisted);
        api.replyDelay = 0s;
    }
}

TEST_F(AdServiceTest, StopKeepsEverythingWhenItFails)
{
    auto service = makeService();
    const EventAd ad = makeAd(QStringLiteral("Stop"), AdScheduleMode::interval, 15);
    service->addAd(ad);
    QCoro::waitFor(service->activateAd(ad, QStringLiteral("E1")));
    api.failures[QStringLiteral("deactivate")] = {QStringLiteral("Keine Verbindung")};
    EXPECT_EQ(QCoro::waitFor(service->deactivateAd(QStringLiteral("E1"))), AdsFailure(QStringLiteral("Keine Verbindung")));
    EXPECT_EQ(service->activeAdId(), ad.id);
    EXPECT_TRUE(service->scheduledAd());
    EXPECT_EQ(QCoro::waitFor(service->deactivateAd(QStringLiteral("E1"))), AdsFailure());
    EXPECT_FALSE(service->activeAdId());
    EXPECT_FALSE(service->scheduledAd());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The DJ stops the ad while the interval task's next showing is on its way and
// the stop is answered first: the late showing neither restarts the task nor
// marks the ad active again nor reaches the stream overlay; on the guest page
// it was ended by the stop.
TEST_F(AdServiceTest, StopWhileAShowingIsOnItsWayEndsTheIntervalTask)
{
    auto service = makeService();
    const EventAd ad = makeAd(QStringLiteral("Pause"), AdScheduleMode::interval, 15);
    service->addAd(ad);
    QStringList shownFor; // what reached the stream overlay, by event
    service->setOnAdActivated([&](EventAd, QString eventId) { shownFor << eventId; });
    QCoro::waitFor(service->activateAd(ad, QStringLiteral("E1")));
    ASSERT_TRUE(service->scheduledAd());

    api.replyDelay = 5s;
    clock.advance(15min); // the second showing is on its way
    ASSERT_TRUE(service->isActivating());
    api.replyDelay = 1s;
    bool stopped = false;
    AdsFailure stopFailure = QStringLiteral("no answer");
    auto stopping = [&]() -> QCoro::Task<> {
        stopFailure = co_await service->deactivateAd(QStringLiteral("E1"));
        stopped = true;
    };
    stopping();
    clock.advance(1s);
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopFailure, AdsFailure());
    EXPECT_FALSE(service->activeAdId());
    EXPECT_FALSE(service->scheduledAd());

    clock.advance(4s); // the showing's reply
    EXPECT_EQ(shownFor, QStringList {QStringLiteral("E1")}); // the first showing only, not the stopped one
    EXPECT_FALSE(service->isActivating());
    EXPECT_FALSE(service->scheduledAd());
    EXPECT_FALSE(service->activeAdId());
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(30min);
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 2);
}
