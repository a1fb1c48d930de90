// The profile, QR code, statistics and web console layouts load offscreen
// without a QML warning, with data in every part.

#include "ProfilesFakes.h"

#include "ProfilesApi.h"
#include "ProfilesView.h"
#include "QRView.h"
#include "StatsView.h"

#include "model/SavedEvent.h"

#include "QmlTestHelper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::profiles;
using namespace jukora::profiles::test;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_ProfilesPlugin)

namespace {
QUrl profilesQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Profiles/") + QString::fromLatin1(file));
}
} // namespace

TEST(ProfilesQml, ScreensLoadWithoutWarnings)
{
    AppStoreRig app;
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
    app.make();
    EventPreferences prefs = EventPreferences::defaults();
    prefs.djProfileId = 1;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Party <b>bold</b>");
    app.store->setEvent(event);
    QList<MusicRequest> requests;
    for (int i = 1; i <= 12; ++i) {
        MusicRequest r = makeRequest(i, i % 3 ? RequestStatus::pending : RequestStatus::played, i);
        r.title = QStringLiteral("Title %1").arg(i);
        requests << r;
    }
    app.store->requestStore()->setRequests(requests);

    FakeProfilesApi api;
    DJProfileEntry full = makeProfile(1, QStringLiteral("DJ One"));
    full.website = QStringLiteral("https://one.example");
    full.socials.instagram = QStringLiteral("@one");
    full.tipSettings.paypal = QStringLiteral("pp");
    full.logoUrl = QStringLiteral("file:///etc/passwd");
    api.profiles = [=] { return QList<DJProfileEntry> {full, makeProfile(2, QStringLiteral("DJ Two"))}; };
    api.stats = [] {
        SingleEventStats a;
        a.eventId = QStringLiteral("evt1");
        a.eventName = QStringLiteral("A");
        a.pendingCount = 3;
        a.declinedCount = 1;
        SingleEventStats b = a;
        b.eventId = QStringLiteral("evt2");
        return QList<SingleEventStats> {a, b};
    };

    // The screens load as they appear, before a test could hand them the fake.
    setApplicationProfilesApiForTesting(&api);
    QQuickWindow window;
    window.resize(1000, 800);
    const QVariantMap props {{QStringLiteral("store"), QVariant::fromValue(app.store.get())}};
    {
        jukora::test::QmlLoad load(profilesQmlUrl("ProfilesView.qml"), props);
        ASSERT_TRUE(load.object());
        qobject_cast<QQuickItem *>(load.object())->setParentItem(window.contentItem());
        auto *view = load.object()->property("model").value<ProfilesView *>();
        ASSERT_TRUE(view);
        view->setApi(&api);
        view->loadProfiles();
        load.settle();
        EXPECT_EQ(view->listCase(), QStringLiteral("list"));
        view->selectProfile(1);
        load.settle();
        view->startNewProfile();
        load.settle();
        view->requestDelete(2);
        load.settle();
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlLoad load(profilesQmlUrl("QRView.qml"), props);
        ASSERT_TRUE(load.object());
        qobject_cast<QQuickItem *>(load.object())->setParentItem(window.contentItem());
        auto *view = load.object()->property("model").value<QRView *>();
        view->setApi(&api);
        view->refreshQRScreen();
        load.settle();
        EXPECT_TRUE(view->hasQRImage());
        EXPECT_TRUE(view->showPinRow());
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlLoad load(profilesQmlUrl("StatsView.qml"), props);
        ASSERT_TRUE(load.object());
        qobject_cast<QQuickItem *>(load.object())->setParentItem(window.contentItem());
        auto *view = load.object()->property("model").value<StatsView *>();
        view->setApi(&api);
        view->reloadStats();
        load.settle();
        EXPECT_TRUE(view->showEventsTable());
        EXPECT_EQ(view->topRequests().size(), 10);
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlLoad load(profilesQmlUrl("WebConsoleView.qml"), props);
        ASSERT_TRUE(load.object());
        load.settle();
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
    setApplicationProfilesApiForTesting(nullptr);
}
