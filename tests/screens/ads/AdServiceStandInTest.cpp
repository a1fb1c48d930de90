// The ad service and editor against the stand-in web service on a free
// loopback port, with the service's request journal read back.
#include "AdEditorView.h"
#include "AdService.h"
#include "ManualScheduler.h"

#include "StandInAppStoreTest.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::ads;

class AdStandInTest : public live::test::StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(true));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, QStringLiteral("ads-event"), QStringLiteral("DJ"), QStringLiteral("Party")));
        m_service.service().journal().clear();
    }

    QList<QJsonObject> bodies(const QByteArray &method, const QString &path) const
    {
        QList<QJsonObject> out;
        for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
            if (e.method == method && e.path == path)
                out.append(QJsonDocument::fromJson(e.body).object());
        }
        return out;
    }
    bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

    APIClientAdsApi m_api {m_client};
    live::test::ManualScheduler m_clock;
};

// Every operation, as the web service receives it: the ad's server form, the
// activation body, and a reload that keeps what only this machine knows.
TEST_F(AdStandInTest, EveryOperationReachesTheService)
{
    AdService service(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Cocktails");
    ad.design = AdEditorView::defaultDesign();
    ad.displayMode = AdDisplayMode::interstitial;
    ad.schedule = {AdScheduleMode::interval, 45, 12, 0};
    ad.createdAt = QDateTime::currentDateTimeUtc();
    ad.showInOverlay = true;
    const QString id = adIdText(ad.id);

    service.addAd(ad);
    ASSERT_TRUE(settle([&] { return bodies("POST", QStringLiteral("/api/dj/ads")).size() == 1; }));
    const QJsonObject created = bodies("POST", QStringLiteral("/api/dj/ads")).first();
    EXPECT_EQ(created.value("id").toString(), id);
    EXPECT_EQ(created.value("displayMode").toString(), QStringLiteral("interstitial"));
    EXPECT_EQ(created.value("scheduleMode").toString(), QStringLiteral("interval"));
    EXPECT_EQ(created.value("design").toObject().value("gradientPreset").toString(), QStringLiteral("purple"));
    EXPECT_TRUE(created.value("showInOverlay").toBool());
    EXPECT_FALSE(created.contains("intervalMinutes"));

    ad.name = QStringLiteral("Shots");
    service.updateAd(ad);
    ASSERT_TRUE(settle([&] { return bodies("PATCH", QStringLiteral("/api/dj/ads/") + id).size() == 1; }));
    EXPECT_EQ(bodies("PATCH", QStringLiteral("/api/dj/ads/") + id).first().value("name").toString(), QStringLiteral("Shots"));

    EXPECT_FALSE(QCoro::waitFor(service.activateAd(ad, QStringLiteral("ads-event"))).has_value());
    const QJsonObject shown = bodies("POST", QStringLiteral("/api/events/ads-event/ads/active")).first();
    EXPECT_EQ(shown.value("type").toString(), QStringLiteral("interstitial"));
    EXPECT_EQ(shown.value("durationSeconds").toInt(), 12);
    EXPECT_TRUE(shown.value("html").toString().contains(QStringLiteral("Jetzt Cocktail Hour!")));
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/guest/events/ads-event/ad")).status, 200);

    // The reload after a contest winner keeps the interval, duration and count.
    QCoro::waitFor(service.fetchAds());
    ASSERT_EQ(service.ads().size(), 1);
    EXPECT_EQ(service.ads().first().name, QStringLiteral("Shots"));
    EXPECT_EQ(service.ads().first().schedule.intervalMinutes, 45);
    EXPECT_EQ(service.ads().first().schedule.durationSeconds, 12);
    EXPECT_EQ(service.ads().first().showCount, 1);

    QCoro::waitFor(service.duplicateAd(ad.id));
    EXPECT_EQ(bodies("POST", QStringLiteral("/api/dj/ads/") + id + QStringLiteral("/duplicate")).size(), 1);
    ASSERT_EQ(service.ads().size(), 2);

    EXPECT_FALSE(QCoro::waitFor(service.deactivateAd(QStringLiteral("ads-event"))).has_value());
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/guest/events/ads-event/ad")).status, 404);

    service.deleteAd(ad.id);
    ASSERT_TRUE(settle([&] {
        return m_service.call("GET", QStringLiteral("/api/dj/ads"), {}, m_auth.accessToken().value_or(QString()))
                   .json.value("ads").toArray().size() == 1;
    }));
}

// A broadcast carries the ad of the stored display mode; a refused one shows.
TEST_F(AdStandInTest, BroadcastCarriesTheStoredSnippet)
{
    AdService service(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Banner");
    ad.createdAt = QDateTime::currentDateTimeUtc();
    AdEditorView editor(ad, QStringLiteral("ads-event"), {}, service, m_api);
    editor.appeared();
    editor.setDisplayMode(1);
    QCoro::waitFor(editor.broadcast());
    const auto sent = bodies("POST", QStringLiteral("/api/events/ads-event/broadcast"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("content").toString(),
              QStringLiteral("🍹 Jetzt Cocktail Hour! \u2013 2 Drinks zum Preis von einem \u2013 nur bis 23 Uhr"));
    EXPECT_TRUE(sent.first().value("ad_html").toString().contains(QStringLiteral("height:48px")));
    EXPECT_TRUE(editor.errorMessage().isEmpty());

    AdEditorView elsewhere(ad, QStringLiteral("no-such-event"), {}, service, m_api);
    QCoro::waitFor(elsewhere.broadcast());
    EXPECT_FALSE(elsewhere.errorMessage().isEmpty());
}
