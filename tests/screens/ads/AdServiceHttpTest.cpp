// The ad service through the real web-service client against a small HTTP
// server on a free loopback port: replies that fail, that are no list, that
// cannot be read, that never connect, and replies held back while the DJ
// changes the list.
#include "promotions/AdService.h"
#include "AdTestAds.h"
#include "ManualScheduler.h"
#include "Waits.h"

#include "webservice/APIClient.h"

#include "FakeHttpServer.h"
#include "HoldingRelay.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::ads;
using jukora::test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;
using jukora::ads::test::makeAd;
using jukora::ads::test::namesOf;

namespace {

// The web service's list of the ads, each in the form the client sends.
QByteArray listReply(const QList<EventAd> &ads)
{
    QJsonArray array;
    for (const EventAd &ad : ads)
        array.append(webservice::APIClient::adServerDictionary(ad));
    return QJsonDocument(QJsonObject {{QStringLiteral("ads"), array}}).toJson(QJsonDocument::Compact);
}

} // namespace

class AdServiceHttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tokens.bearer = QStringLiteral("tok");
        m_client.setTokenSource(&m_tokens);
        pointAt(m_server.baseUrl());
    }

    void pointAt(const QString &baseUrl) { jukora::test::pointSettingsAt(baseUrl, QStringLiteral("E1")); }

    // Ads stored before the service starts, as a restart finds them.
    void storeAds(const QList<EventAd> &ads)
    {
        QJsonArray array;
        for (const EventAd &ad : ads)
            array.append(ad.toJson());
        m_preferences.store().setBytes(QString::fromLatin1(AdService::kUserDefaultsKey),
                                       QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    QByteArray stored()
    {
        return m_preferences.store().bytes(QString::fromLatin1(AdService::kUserDefaultsKey)).value_or(QByteArray());
    }
    std::unique_ptr<AdService> makeService()
    {
        return std::make_unique<AdService>(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    }
    bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, jukora::test::kGiveUpMs); }

    jukora::test::TestPreferences m_preferences;
    FakeHttpServer m_server;
    jukora::test::FixedTokens m_tokens;
    webservice::APIClient m_client;
    APIClientAdsApi m_api {m_client};
    live::test::ManualScheduler m_clock;
};

// A refused showing reaches the editor as the status in the interface language, and changes nothing: not active, not counted, not repeated.
TEST_F(AdServiceHttpTest, RefusedActivationSaysWhyAndChangesNothing)
{
    const struct {
        const char *what;
        Reply reply;
        QString message;
    } cases[] = {
        {"error text", {409, R"({"error":"Event ist beendet"})"}, QStringLiteral("Der Server hat abgelehnt (Fehler 409).")},
        {"html page", {502, "<html>Bad Gateway</html>", "text/html"}, QStringLiteral("Der Server hat abgelehnt (Fehler 502).")},
        {"array body", {500, R"(["error"])"}, QStringLiteral("Der Server hat abgelehnt (Fehler 500).")},
        {"no event", {404, R"({"error":"nope"})"}, QStringLiteral("Auf dem Server nicht mehr vorhanden.")},
    };
    const EventAd ad = makeAd(QStringLiteral("Intervall"), AdScheduleMode::interval);
    storeAds({ad});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.reply("POST", "/api/events/E1/ads/active", c.reply);
        auto service = makeService();
        int shown = 0;
        service->setOnAdActivated([&](EventAd, QString) { ++shown; });
        const QByteArray before = stored();
        EXPECT_EQ(QCoro::waitFor(service->activateAd(ad, QStringLiteral("E1"))), AdsFailure(c.message));
        EXPECT_FALSE(service->isActivating());
        EXPECT_FALSE(service->activeAdId());
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(service->ads().at(0).showCount, 0);
        EXPECT_FALSE(service->scheduledAd());
        EXPECT_EQ(m_clock.pendingCount(), 0u);
        EXPECT_EQ(stored(), before);
    }
}

// List replies: one that cannot be read changes nothing; one that holds no
// list (a bare array, "ads" as a text) counts as empty and uploads the local
// ads, after which the reloaded list keeps what only this machine knows.
TEST_F(AdServiceHttpTest, ListRepliesThatAreNoListEitherChangeNothingOrUpload)
{
    EventAd first = makeAd(QStringLiteral("Erste"));
    first.schedule.intervalMinutes = 45;
    const EventAd second = makeAd(QStringLiteral("Zweite"));
    const struct {
        const char *what;
        Reply reply;
        bool uploads;
    } cases[] = {
        {"cut off", {200, R"({"ads":[)"}, false},
        {"server error", {500, R"({"error":"Datenbank weg"})"}, false},
        {"bare array", {200, listReply({first, second}).mid(7).chopped(1)}, true},
        {"ads as text", {200, R"({"ads":"keine"})"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpServer server;
        pointAt(server.baseUrl());
        storeAds({first, second});
        const QByteArray before = stored();
        server.reply("GET", "/api/dj/ads", c.reply);
        server.reply("GET", "/api/dj/ads", {200, listReply({second, first})});
        server.reply("POST", "/api/dj/ads", {201, R"({"ad":{"id":"x"}})"});
        auto service = makeService();
        QCoro::waitFor(service->fetchAds());
        if (!c.uploads) {
            EXPECT_EQ(server.requestLines(), QStringList {QStringLiteral("GET /api/dj/ads")});
            EXPECT_EQ(namesOf(service->ads()), (QStringList {QStringLiteral("Erste"), QStringLiteral("Zweite")}));
            EXPECT_EQ(stored(), before);
            continue;
        }
        EXPECT_EQ(server.requestLines().count(QStringLiteral("POST /api/dj/ads")), 2);
        EXPECT_EQ(server.requestLines().count(QStringLiteral("GET /api/dj/ads")), 2);
        EXPECT_EQ(namesOf(service->ads()), (QStringList {QStringLiteral("Zweite"), QStringLiteral("Erste")}));
        EXPECT_EQ(service->ads().at(1).schedule.intervalMinutes, 45);
    }
}

// A new ad the web service refuses, or cannot take because nothing answers,
// leaves the list and the store again and the reason is told; the ads that
// were there stay.
TEST_F(AdServiceHttpTest, RefusedOrUnreachableCreateUndoesOnlyTheNewAd)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const struct {
        const char *what;
        std::optional<Reply> reply; // none: nothing listens
        QString message;
    } cases[] = {
        {"limit", Reply {403, R"({"error":"Limit erreicht"})"}, QStringLiteral("Der Server hat abgelehnt (Fehler 403).")},
        {"unreadable", Reply {200, "created"}, QString()},
        {"refused connection", std::nullopt, QStringLiteral("Keine Verbindung zum Server.")},
    };
    const EventAd kept = makeAd(QStringLiteral("Alt"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        storeAds({kept});
        if (c.reply) {
            pointAt(m_server.baseUrl());
            m_server.reply("POST", "/api/dj/ads", *c.reply);
        } else {
            pointAt(unreachable);
        }
        auto service = makeService();
        QSignalSpy failed(service.get(), &AdService::adCreateFailed);
        service->addAd(makeAd(QStringLiteral("Neu")));
        EXPECT_EQ(namesOf(service->ads()), (QStringList {QStringLiteral("Neu"), QStringLiteral("Alt")}));
        ASSERT_TRUE(settle([&] { return failed.size() == 1; }));
        EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Neu"));
        if (c.message.isEmpty())
            EXPECT_TRUE(failed.at(0).at(1).toString().startsWith(QStringLiteral("Die Antwort des Servers war unverständlich.")));
        else
            EXPECT_EQ(failed.at(0).at(1).toString(), c.message);
        EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Alt")});
        EXPECT_EQ(namesOf(makeService()->ads()), QStringList {QStringLiteral("Alt")});
    }

    // Nothing listening: a reload and a stop fail without touching the list.
    pointAt(unreachable);
    auto service = makeService();
    QCoro::waitFor(service->fetchAds());
    EXPECT_EQ(namesOf(service->ads()), QStringList {QStringLiteral("Alt")});
    EXPECT_EQ(QCoro::waitFor(service->deactivateAd(QStringLiteral("E1"))), AdsFailure(QStringLiteral("Keine Verbindung zum Server.")));
}

// A reload that was asked for before the DJ's latest changes answers with the
// list as it was: the changes made meanwhile stand (a new ad, a rename, a
// deletion), and what the reply has anew comes in.
TEST_F(AdServiceHttpTest, HeldReloadDoesNotUndoChangesMadeMeanwhile)
{
    jukora::test::HoldingRelay relay(QUrl(m_server.baseUrl()).port());
    pointAt(relay.baseUrl());
    const EventAd renamed = makeAd(QStringLiteral("Alt"));
    const EventAd deleted = makeAd(QStringLiteral("Weg"));
    const EventAd fromElsewhere = makeAd(QStringLiteral("Vom Handy"));
    storeAds({renamed, deleted});
    m_server.reply("GET", "/api/dj/ads", {200, listReply({fromElsewhere, renamed, deleted})});
    m_server.reply("POST", "/api/dj/ads", {201, "{}"});
    auto service = makeService();

    relay.hold();
    auto reload = service->fetchAds();
    ASSERT_TRUE(settle([&] { return relay.heldBytes() > 0; }));
    service->addAd(makeAd(QStringLiteral("Neu")));
    EventAd edit = renamed;
    edit.name = QStringLiteral("Umbenannt");
    service->updateAd(edit);
    service->deleteAd(deleted.id, QStringLiteral("E1"));
    ASSERT_TRUE(settle([&] { return m_server.requests().size() == 4; }));
    relay.release();
    QCoro::waitFor(std::move(reload));

    const QStringList expected {QStringLiteral("Neu"), QStringLiteral("Vom Handy"), QStringLiteral("Umbenannt")};
    EXPECT_EQ(namesOf(service->ads()), expected);
    EXPECT_EQ(namesOf(makeService()->ads()), expected);
}

// The DJ deletes an interval ad while its showing is on its way: the showing
// happened, but the deleted ad is neither marked active nor shown again.
TEST_F(AdServiceHttpTest, AdDeletedWhileItsShowingIsHeldIsNotRepeated)
{
    jukora::test::HoldingRelay relay(QUrl(m_server.baseUrl()).port());
    pointAt(relay.baseUrl());
    const EventAd ad = makeAd(QStringLiteral("Intervall"), AdScheduleMode::interval);
    storeAds({ad});
    m_server.reply("POST", "/api/events/E1/ads/active", {200, "{}"});
    auto service = makeService();

    relay.hold();
    auto showing = service->activateAd(ad, QStringLiteral("E1"));
    ASSERT_TRUE(settle([&] { return relay.heldBytes() > 0; }));
    EXPECT_TRUE(service->isActivating());
    service->deleteAd(ad.id, QStringLiteral("E1"));
    relay.release();
    EXPECT_EQ(QCoro::waitFor(std::move(showing)), AdsFailure());
    EXPECT_FALSE(service->isActivating());
    EXPECT_FALSE(service->activeAdId());
    EXPECT_FALSE(service->scheduledAd());
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    EXPECT_TRUE(service->ads().isEmpty());
}
