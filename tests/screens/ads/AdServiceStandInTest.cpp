// The ad service and editor against the stand-in web service on a free
// loopback port, with the service's request journal read back.
#include "AdEditorView.h"
#include "AdManagerView.h"
#include "promotions/AdService.h"
#include "ManualScheduler.h"

#include "StandInLiveObjectsTest.h"
#include "common/QmlTestHelper.h"
#include "model/AdHtml.h"
#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QQuickItem>
#include <QTest>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The screens' QML plugin is imported once per executable, in AdManagerViewTest.cpp.

using namespace jukora;
using namespace jukora::ads;

class AdStandInTest : public live::test::StandInLiveObjectsTest {
protected:
    // The order counts: the event is created by the signed-in DJ. A failed ASSERT here also keeps
    // the test body from running, so no test works against a half-prepared service.
    void SetUp() override
    {
        ASSERT_TRUE(startService(true));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, QStringLiteral("ads-event"), QStringLiteral("DJ"), QStringLiteral("Party")));
        // Drops the requests of the sign-in and the event's creation, so that tests count only
        // their own.
        m_service.service().journal().clear();
    }

    // Picks the requests by exact method and path, oldest first, so a POST to an ad's "/duplicate"
    // path does not count as a creation. A body that is no JSON object still adds an empty object,
    // which keeps the size equal to the number of requests.
    QList<QJsonObject> bodies(const QByteArray &method, const QString &path) const
    {
        QList<QJsonObject> out;
        for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
            if (e.method == method && e.path == path)
                out.append(QJsonDocument::fromJson(e.body).object());
        }
        return out;
    }
    // Keeps the event loop running while it waits, which the replies need to be handled; false
    // once the time limit has passed.
    bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, jukora::test::kGiveUpMs); }

    // Wraps the base fixture's client, which exists by then because base members are constructed
    // first.
    APIClientAdsApi m_api {m_client};
    // Passed to the services as their clock; no test here moves it on, so an interval of 45
    // minutes does not come due by waiting.
    live::test::ManualScheduler m_clock;
};

// Every operation, as the web service receives it: the ad's server form, the
// activation body, and a reload that keeps what only this machine knows.
// Each face an ad's design names is one the service serves to the guests'
// phones itself (its copy of the list must not fall behind the app's).
TEST_F(AdStandInTest, TheFontsAnAdNamesAreServedByTheService)
{
    // Captures the path without its quotes: url('/fonts/a') gives /fonts/a. Addresses outside
    // /fonts/ do not match.
    static const QRegularExpression fontUrl(QStringLiteral("url\\('(/fonts/[^']+)'\\)"));
    // A set, so a face that several presets name is fetched once.
    QSet<QString> named;
    EventAd ad;
    ad.displayMode = AdDisplayMode::banner;
    for (const AdFontPreset preset : kAllAdFontPresets) {
        AdDesign design = AdEditorView::defaultDesign();
        design.fontPreset = preset;
        for (auto it = fontUrl.globalMatch(adSnippetHTML(ad, design)); it.hasNext();)
            named.insert(it.next().captured(1));
    }
    // Without this, a snippet that names no font would leave the loop below empty and the test
    // would pass unchecked.
    ASSERT_FALSE(named.isEmpty());
    QNetworkAccessManager network;
    for (const QString &path : std::as_const(named)) {
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(m_service.base() + path)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, jukora::test::kGiveUpMs)) << path.toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << path.toStdString();
        EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QStringLiteral("font/")))
            << path.toStdString();
        // The size rules out an empty or tiny body that came with the right status and type.
        EXPECT_GT(reply->readAll().size(), 10'000) << path.toStdString();
        reply->deleteLater();
    }
}

// Takes one ad through its whole life: created, renamed, shown, reloaded, duplicated, stopped and
// deleted. Each step builds on the state the one before it left, so the steps cannot be reordered
// freely.
TEST_F(AdStandInTest, EveryOperationReachesTheService)
{
    AdService service(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Cocktails");
    ad.design = AdEditorView::defaultDesign();
    ad.displayMode = AdDisplayMode::interstitial;
    // The 45 and the 12 come back below as the interval in minutes and the duration in seconds.
    ad.schedule = {AdScheduleMode::interval, 45, 12, 0};
    ad.createdAt = QDateTime::currentDateTimeUtc();
    ad.showInOverlay = true;
    const QString id = adIdText(ad.id);

    service.addAd(ad);
    // addAd hands back no result to wait on, so the request's arrival in the journal is the sign
    // that it was sent.
    ASSERT_TRUE(settle([&] { return bodies("POST", QStringLiteral("/api/dj/ads")).size() == 1; }));
    const QJsonObject created = bodies("POST", QStringLiteral("/api/dj/ads")).first();
    EXPECT_EQ(created.value("id").toString(), id);
    EXPECT_EQ(created.value("displayMode").toString(), QStringLiteral("interstitial"));
    EXPECT_EQ(created.value("scheduleMode").toString(), QStringLiteral("interval"));
    EXPECT_EQ(created.value("design").toObject().value("gradientPreset").toString(), QStringLiteral("purple"));
    EXPECT_TRUE(created.value("showInOverlay").toBool());
    // The interval stays on this machine. The reload further down relies on that: its 45 can only
    // come from the local copy.
    EXPECT_FALSE(created.contains("intervalMinutes"));

    ad.name = QStringLiteral("Shots");
    service.updateAd(ad);
    ASSERT_TRUE(settle([&] { return bodies("PATCH", QStringLiteral("/api/dj/ads/") + id).size() == 1; }));
    EXPECT_EQ(bodies("PATCH", QStringLiteral("/api/dj/ads/") + id).first().value("name").toString(), QStringLiteral("Shots"));

    // The result holds a value only on failure, so an empty one means the ad is showing.
    EXPECT_FALSE(QCoro::waitFor(service.activateAd(ad, QStringLiteral("ads-event"))).has_value());
    const QJsonObject shown = bodies("POST", QStringLiteral("/api/events/ads-event/ads/active")).first();
    EXPECT_EQ(shown.value("type").toString(), QStringLiteral("interstitial"));
    EXPECT_EQ(shown.value("durationSeconds").toInt(), 12);
    EXPECT_TRUE(shown.value("html").toString().contains(QStringLiteral("Jetzt Cocktail Hour!")));
    // The guests' address tells whether an ad is on the page: 200 while one shows, 404 once it is
    // stopped.
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/guest/events/ads-event/ad")).status, 200);

    // The reload after a contest winner keeps the interval, duration and count.
    QCoro::waitFor(service.fetchAds());
    ASSERT_EQ(service.ads().size(), 1);
    EXPECT_EQ(service.ads().first().name, QStringLiteral("Shots"));
    EXPECT_EQ(service.ads().first().schedule.intervalMinutes, 45);
    EXPECT_EQ(service.ads().first().schedule.durationSeconds, 12);
    // One activation so far, hence a count of 1; the reload must not set it back.
    EXPECT_EQ(service.ads().first().showCount, 1);

    QCoro::waitFor(service.duplicateAd(ad.id));
    EXPECT_EQ(bodies("POST", QStringLiteral("/api/dj/ads/") + id + QStringLiteral("/duplicate")).size(), 1);
    ASSERT_EQ(service.ads().size(), 2);

    EXPECT_FALSE(QCoro::waitFor(service.deactivateAd(QStringLiteral("ads-event"))).has_value());
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/guest/events/ads-event/ad")).status, 404);

    service.deleteAd(ad.id, QStringLiteral("ads-event"));
    // Asks for the DJ's list instead of looking in the journal, so the deletion must have taken
    // effect and not merely been sent. Of the original and its copy, one is left.
    ASSERT_TRUE(settle([&] {
        return m_service.call("GET", QStringLiteral("/api/dj/ads"), {}, m_auth.accessToken().value_or(QString()))
                   .json.value("ads").toArray().size() == 1;
    }));
}

// The app restarts while an ad is on the guest page: a fresh service and
// manager learn it from the web service and offer its stop, and deleting it
// stops it on the page before the ad itself is deleted.
TEST_F(AdStandInTest, LiveAdIsFoundAfterARestartAndStoppedBeforeItsDeletion)
{
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Banner");
    ad.design = AdEditorView::defaultDesign();
    ad.createdAt = QDateTime::currentDateTimeUtc();
    const QString id = adIdText(ad.id);
    {
        // The inner scope ends this service before the next one starts, as quitting the app would;
        // the preferences store and the web service live on.
        AdService before(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
        before.addAd(ad);
        ASSERT_TRUE(settle([&] { return bodies("POST", QStringLiteral("/api/dj/ads")).size() == 1; }));
        ASSERT_FALSE(QCoro::waitFor(before.activateAd(ad, QStringLiteral("ads-event"))).has_value());
    }
    const QString guestAd = QStringLiteral("/api/guest/events/ads-event/ad");
    ASSERT_EQ(m_service.call("GET", guestAd).status, 200);

    AdService after(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    // The stored ads alone do not say which one is showing, so the new service starts without an
    // active ad.
    EXPECT_FALSE(after.activeAdId());
    AdManagerView view(after, [] { return QStringLiteral("ads-event"); });
    // Nothing here asks for the active ad; creating the service and the view is enough, and the
    // answer arrives while settle runs the event loop.
    ASSERT_TRUE(settle([&] { return view.showActiveBar(); }));
    EXPECT_EQ(after.activeAdId(), ad.id);
    EXPECT_TRUE(view.rows().first().toMap().value(QStringLiteral("isActive")).toBool());

    // Leaves only the requests that the removal causes, so the order below is the removal's own.
    m_service.service().journal().clear();
    view.remove(id);
    const QString adPath = QStringLiteral("/api/dj/ads/") + id;
    // The ad's own DELETE is expected last, so once it is in the journal the stop before it is
    // there too.
    ASSERT_TRUE(settle([&] { return !bodies("DELETE", adPath).isEmpty(); }));
    QStringList order;
    for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
        if (e.method == "DELETE")
            order << e.path;
    }
    EXPECT_EQ(order, (QStringList {QStringLiteral("/api/events/ads-event/ads/active"), adPath}));
    EXPECT_EQ(m_service.call("GET", guestAd).status, 404);
    EXPECT_FALSE(view.showActiveBar());
    EXPECT_TRUE(view.rows().isEmpty());
}

// A broadcast carries the ad of the stored display mode; a refused one shows.
TEST_F(AdStandInTest, BroadcastCarriesTheStoredSnippet)
{
    AdService service(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Banner");
    ad.createdAt = QDateTime::currentDateTimeUtc();
    // The ad has no design and was never added to the service; the text expected below is the
    // default design's.
    AdEditorView editor(ad, QStringLiteral("ads-event"), {}, service, m_api);
    editor.appeared();
    // Index 1 is the banner, which the 48-pixel height in the sent HTML confirms.
    editor.setDisplayMode(1);
    QCoro::waitFor(editor.broadcast());
    const auto sent = bodies("POST", QStringLiteral("/api/events/ads-event/broadcast"));
    ASSERT_EQ(sent.size(), 1);
    // The guests' message is plain text: emoji and headline, then the further texts, joined by en
    // dashes.
    EXPECT_EQ(sent.first().value("content").toString(),
              QStringLiteral("🍹 Jetzt Cocktail Hour! \u2013 2 Drinks zum Preis von einem \u2013 nur bis 23 Uhr"));
    EXPECT_TRUE(sent.first().value("ad_html").toString().contains(QStringLiteral("height:48px")));
    EXPECT_TRUE(editor.errorMessage().isEmpty());

    // Only "ads-event" was created, so the service refuses this one. The failure is read from
    // errorMessage, which stayed empty after the broadcast that went through.
    AdEditorView elsewhere(ad, QStringLiteral("no-such-event"), {}, service, m_api);
    QCoro::waitFor(elsewhere.broadcast());
    EXPECT_FALSE(elsewhere.errorMessage().isEmpty());
}

// The manager and the editor over the ads the service holds, as a person
// sees them: drawn without a QML warning, and with JUKORA_SCREENSHOT_DIR set
// (a run under Xvfb, for a look at the layouts) saved there as PNG files.
TEST_F(AdStandInTest, ManagerAndEditorAsAPersonSeesThem)
{
    // Set before the screen is built, which receives these settings and takes the event from them.
    m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("ads-event"); });
    AdService service(AdServiceParts {m_api, m_preferences.store(), m_clock, [] { return QSet<QUuid>(); }});
    EventAd banner;
    banner.id = QUuid::createUuid();
    banner.name = QStringLiteral("Happy Hour an der Bar – nur heute bis Mitternacht");
    banner.design = AdEditorView::defaultDesign();
    // Quotes, an ampersand and angle brackets, so that a headline which breaks the markup would
    // show in the preview.
    banner.design->headline = QStringLiteral("Tom & Jerry's \"Bar\" <Happy Hour>");
    banner.design->emoji = QStringLiteral("🍺");
    banner.displayMode = AdDisplayMode::banner;
    banner.schedule = {AdScheduleMode::interval, 30, 10, 0};
    banner.createdAt = QDateTime::currentDateTimeUtc();
    // Copied from the banner, so the id must be replaced to make it a second ad, and the design
    // reset to drop the banner's special headline.
    EventAd card = banner;
    card.id = QUuid::createUuid();
    card.name = QStringLiteral("Cocktails");
    card.design = AdEditorView::defaultDesign();
    card.displayMode = AdDisplayMode::interstitial;
    card.schedule = {AdScheduleMode::manual, 15, 8, 0};
    service.addAd(banner);
    service.addAd(card);
    ASSERT_TRUE(settle([&] { return bodies("POST", QStringLiteral("/api/dj/ads")).size() == 2; }));
    QCoro::waitFor(service.fetchAds());
    ASSERT_EQ(service.ads().size(), 2);
    // Puts an ad on the page first, so that the manager is drawn with its bar for the active ad.
    ASSERT_FALSE(QCoro::waitFor(service.activateAd(card, QStringLiteral("ads-event"))).has_value());

    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    // Declared after the service, so the screen is destroyed first and its QML never outlives the
    // objects it was given.
    jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdManagerView.qml")),
                                   {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(&m_settings)},
                                    {QStringLiteral("adService"), QVariant::fromValue<QObject *>(&service)}},
                                   QSize(1100, 760));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<AdManagerView>();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_TRUE(view->showActiveBar());
    // Settles the layout even when no folder is set, so QML warnings still come up in an ordinary
    // run. A failed ASSERT in here leaves only the lambda; the test goes on with the next view.
    const auto shoot = [&](const QString &name) {
        screen.settle(300);
        if (dir.isEmpty())
            return;
        const QImage shot = screen.window().grabWindow();
        ASSERT_FALSE(shot.isNull()) << "this platform cannot draw the window";
        EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    shoot(QStringLiteral("ad-manager"));
    for (const EventAd &ad : {banner, card}) {
        view->setSelectedAdId(adIdText(ad.id));
        ASSERT_TRUE(view->editor());
        // The preview is filled some time after the selection; a picture taken at once could show
        // an empty phone.
        ASSERT_TRUE(settle([&] { return !view->editor()->previewHTML().isEmpty(); }));
        shoot(QStringLiteral("ad-editor-") + (ad.displayMode == AdDisplayMode::banner ? QStringLiteral("banner")
                                                                                       : QStringLiteral("interstitial")));
    }
    view->setShowCreate(true);
    shoot(QStringLiteral("ad-create-sheet"));
    // Closed again before the rename starts, so that the sheet does not cover the dialog in the
    // next picture.
    view->setShowCreate(false);
    view->beginRename(adIdText(banner.id));
    shoot(QStringLiteral("ad-rename-dialog"));
    view->cancelRename();
    // Checked last, to take in the warnings from each state drawn above.
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
