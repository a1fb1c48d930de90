// The hub against the stand-in web service: the event's banner, uploaded to
// the service, comes back from its /uploads into every designer, and the QR
// tab shows the event's code. With JUKORA_SCREENSHOT_DIR set (a run under
// Xvfb), each tab is saved there as a picture to look at.

#include "MediaView.h"
#include "MediaDesigner.h"

#include "DesignerDrafts.h"
#include "ProfilesCalls.h"
#include "QmlTestHelper.h"
#include "SharingService.h"
#include "StandInLiveObjectsTest.h"
#include "StoryExport.h"

#include "live/EventSession.h"
#include "model/SavedEvent.h"
#include "Waits.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::live::test;

namespace {

// Encodes a 1200 by 400 picture as PNG whose colour runs from #ff2d95 at the left edge to #2de2ff
// at the right. PNG loses no pixel data, so the test can recognise the banner later by its size
// and by the colour of its leftmost column.
QByteArray bannerPng()
{
    QImage banner(1200, 400, QImage::Format_RGB32);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, 1200, 0);
    gradient.setColorAt(0, QColor(QStringLiteral("#ff2d95")));
    gradient.setColorAt(1, QColor(QStringLiteral("#2de2ff")));
    painter.fillRect(banner.rect(), gradient);
    painter.end();
    QByteArray png;
    // The buffer writes into png through its pointer, so png has to be declared first and outlive
    // it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    banner.save(&buffer, "PNG");
    return png;
}

// Does nothing unless the screenshot folder is set, so an ordinary run skips the wait as well. The
// result of save is not checked: a picture that cannot be written does not fail the test.
void saveHubShot(QQuickWindow &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // qWait keeps the event loop running, so the window can go on drawing before it is grabbed.
    QTest::qWait(300);
    window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class MediaHubServiceTest : public StandInLiveObjectsTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so each step may rely on the
        // ones before it: the upload names the event that createEvent has just made.
        ASSERT_TRUE(startService(true));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, m_eventId, QStringLiteral("Lena"), QStringLiteral("Neon Nights")));
        // uploadImage is a coroutine; waitFor runs the event loop until it has finished. The
        // result is checked before it is dereferenced.
        const auto uploaded = QCoro::waitFor(m_client.uploadImage(bannerPng(), QStringLiteral("banner"), m_eventId));
        ASSERT_TRUE(uploaded);
        m_bannerUrl = *uploaded;
        ASSERT_TRUE(m_bannerUrl.startsWith(m_base + QStringLiteral("/uploads/"))) << m_bannerUrl.toStdString();
        EventPreferences prefs = EventPreferences::defaults();
        prefs.bannerUrl = m_bannerUrl;
        // The banner's address reaches the designers only through this saved event; the DJEvent
        // set on the session below carries no banner.
        SavedEvent saved = makeSavedEvent(m_eventId, prefs);
        saved.eventName = QStringLiteral("Neon Nights");
        saved.djName = QStringLiteral("Lena");
        SavedEvent::saveAll({saved});
        m_settings.update([this](AppSettings &s) {
            s.activeEventId = m_eventId;
            s.djName = QStringLiteral("Lena");
        });
        makeObjects();
        DJEvent event;
        event.id = m_eventId;
        event.eventName = QStringLiteral("Neon Nights");
        event.djName = QStringLiteral("Lena");
        m_rig.session->setEvent(event);
    }

    const QString m_eventId = QStringLiteral("media-hub-event");
    QString m_bannerUrl;
    // Built on the base fixture's client, which is constructed before this member and destroyed
    // after it.
    profiles::APIClientProfiles m_profiles {m_client};
    SharingService m_sharing;
    StoryExports m_exports;
    DesignerDrafts m_drafts;
};

TEST_F(MediaHubServiceTest, EveryDesignerShowsTheBannerFromTheService)
{
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Media/MediaView.qml")),
        m_rig.layoutObjects({"settings", "roster", "session"},
                            {{QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&m_profiles)},
                             {QStringLiteral("sharing"), QVariant::fromValue<QObject *>(&m_sharing)},
                             {QStringLiteral("storyExports"), QVariant::fromValue<QObject *>(&m_exports)},
                             {QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&m_drafts)}}),
        QSize(1280, 860), jukora::test::SaveDialog::handedIn);
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    ASSERT_TRUE(screen.waitExposed());
    auto *hub = screen.model<MediaView>();
    ASSERT_TRUE(hub);
    screen.settle();
    EXPECT_EQ(root->property("screen").value<QQuickItem *>()->objectName(), QStringLiteral("qrView"));
    saveHubShot(screen.window(), QStringLiteral("media-hub-qr"));

    const std::pair<const char *, const char *> tabs[] = {
        {"QR Drucken", "media-hub-poster"}, {"Social Media", "media-hub-social"}, {"Animiert", "media-hub-story"}};
    for (const auto &[tab, shot] : tabs) {
        SCOPED_TRACE(tab);
        hub->setSelectedTabText(QString::fromUtf8(tab));
        screen.settle();
        auto *tabScreen = root->property("screen").value<QQuickItem *>();
        ASSERT_TRUE(tabScreen);
        // The three designers are handled through their common base, so one loop body checks them
        // all.
        auto *designer = tabScreen->property("model").value<MediaDesigner *>();
        ASSERT_TRUE(designer);
        EXPECT_TRUE(designer->eventHasBanner());
        // The picture arrives asynchronously, so the test polls with the event loop running and
        // prints the designer's status if it never comes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return designer->hasBannerImage(); }, jukora::test::kGiveUpMs)) << designer->statusText().toStdString();
        EXPECT_EQ(designer->bannerImage().size(), QSize(1200, 400));
        // Column 0 lies at the start of the gradient, so it must have the first stop's colour.
        EXPECT_EQ(designer->bannerImage().pixelColor(0, 200).name(), QStringLiteral("#ff2d95"));
        EXPECT_TRUE(designer->hasQRImage());
        // Called by name through the meta-object; the result is false if no matching method
        // exists, which the ASSERT catches.
        ASSERT_TRUE(QMetaObject::invokeMethod(designer, "set", Q_ARG(QString, QStringLiteral("showBanner")),
                                              Q_ARG(QVariant, true)));
        screen.settle();
        saveHubShot(screen.window(), QString::fromLatin1(shot));
    }
    // One download for each of the three designers; more are accepted.
    EXPECT_GE(m_service.journalOf("GET", QStringLiteral("/uploads/")).size(), 3);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
