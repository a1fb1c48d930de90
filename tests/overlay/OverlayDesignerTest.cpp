// The overlay designer's view logic against the overlay feed with the real
// overlay server, and its layouts loaded offscreen without a QML warning.
#include "LiveObjectsRig.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"
#include "FakeNeighbours.h"
#include "QmlTestHelper.h"

#include "live/OverlayFeed.h"

#include "overlay/OverlayPreviewPane.h"
#include "overlay/OverlayServer.h"
#include "overlay/OverlayView.h"
#include "model/LocalizedString.h"
#include "Waits.h"

#include <QFile>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace jukora::overlay;

// Drives the overlay designer as its screen would, through string keys and button actions, and
// checks where a change ends up: in the feed, the stored settings, the running server or the
// preview pane. DesignerRig connects a view to a feed and the feed to a real server, which stays
// stopped until a test enables it. The ad test uses the live rig's own overlay instead, since that
// records its broadcasts. The import pulls the statically linked QML module into the binary, so
// that the last test can load its layout from qrc.
Q_IMPORT_QML_PLUGIN(Jukora_OverlayPlugin)

namespace {

// The live objects on fakes, with an overlay feed on the real overlay server
// (on a free port).
struct DesignerRig {
    // The order of the members matters: the feed is built from references into rig and server, and
    // the view gets pointers to feed and ads. Destruction runs backwards, so the view goes first
    // and the rig last.
    LiveObjectsRig rig;
    FakeAds ads;
    OverlayServer server;
    std::unique_ptr<OverlayFeed> feed;
    OverlayView view;

    DesignerRig()
    {
        // Has to come first, as the next line dereferences the settings, session and message store
        // of the rig.
        rig.make();
        feed = std::make_unique<OverlayFeed>(OverlayFeedParts {server, *rig.settings, *rig.session, *rig.messageStore});
        view.setOverlayFeed(feed.get());
        view.setAdService(&ads);
        view.loadOnAppear();
    }
    void enableOnFreePort()
    {
        // Port 0 lets the system choose a free port. It is set before the switch, because enabling
        // starts the server and a later port would wait for the next start.
        view.set(QStringLiteral("port"), 0);
        view.set(QStringLiteral("enabled"), true);
    }
};

// Whether `bytes` hold the handshake's answer and the whole initial-state
// frame that follows it (a server frame: unmasked, its length in 7, 16 or 64
// bits).
bool holdsUpgradeAndInitialState(const QByteArray &bytes)
{
    // Without the blank line that ends the HTTP header, head is -1 and the answer is still
    // incomplete.
    const qsizetype head = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 101") || head < 0)
        return false;
    const QByteArray frame = bytes.mid(head + 4);
    if (frame.size() < 2)
        return false;
    // The low seven bits are the length itself up to 125; 126 and 127 announce a longer length in
    // the next 2 or 8 bytes.
    const int length = quint8(frame.at(1)) & 0x7F;
    const int lengthBytes = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (frame.size() < 2 + lengthBytes)
        return false;
    // The extended length is big-endian. With a length byte of 126 followed by 0x01 0x2C, the loop
    // gives 1 * 256 + 44 = 300, and the frame is whole from 2 + 2 + 300 = 304 bytes on.
    quint64 payload = lengthBytes == 0 ? quint64(length) : 0;
    for (int i = 0; i < lengthBytes; ++i)
        payload = payload << 8 | quint8(frame.at(2 + i));
    return quint64(frame.size()) >= 2 + lengthBytes + payload;
}

} // namespace

// Follows one setting through its stations: the view's set, the feed's configuration, the settings
// on disk and the server, which starts and stops with the enabled key.
TEST(OverlayDesigner, EveryChangeReachesTheCentralStateAndTheServer)
{
    DesignerRig d;
    EXPECT_FALSE(d.server.isRunning());
    EXPECT_EQ(d.view.statusText(), localizedString(QStringLiteral("overlay_stopped")));
    d.enableOnFreePort();
    ASSERT_TRUE(d.server.isRunning());
    EXPECT_TRUE(d.feed->overlayConfig().enabled);
    // Loaded afresh from the preferences, so this proves the change was saved and not just held in
    // memory.
    EXPECT_TRUE(AppSettings::load(d.rig.prefs()).overlayConfig().enabled);
    EXPECT_TRUE(d.view.statusText().endsWith(QStringLiteral(" \u00B7 0 Client(s)")));

    // A port changed while running takes effect only at the next start.
    const quint16 first = d.server.listeningPort();
    // The address shown follows the configuration at once, while the server keeps listening on the
    // port it was started with.
    d.view.set(QStringLiteral("port"), 9999);
    EXPECT_EQ(d.server.listeningPort(), first);
    EXPECT_TRUE(d.view.browserSourceURL().endsWith(QStringLiteral(":9999")));

    // Unlike the port, a change of content reaches the running server without a restart.
    d.view.set(QStringLiteral("sponsorName"), QStringLiteral("Club"));
    EXPECT_EQ(d.server.overlayConfig().sponsorName, QStringLiteral("Club"));
    d.view.set(QStringLiteral("enabled"), false);
    EXPECT_FALSE(d.server.isRunning());
}

// The ad test button sends the card of the first ad marked for the overlay,
// in the ad's own design or in the theme's, as the configuration says.
TEST(OverlayDesigner, AdTestSendsTheFirstOverlayAdsCard)
{
    // This rig's overlay keeps the broadcasts in a list, which lets the test read the card that
    // was sent.
    LiveObjectsRig rig;
    rig.make();
    FakeAds ads;
    OverlayView view;
    view.setOverlayFeed(rig.overlayFeed.get());
    view.setAdService(&ads);
    view.loadOnAppear();
    EXPECT_FALSE(view.hasOverlayAds());

    EventAd plain;
    plain.id = QUuid::createUuid();
    plain.name = QStringLiteral("Nur Gäste");
    plain.design = AdDesign {QStringLiteral("Bar"), QStringLiteral("offen"), QStringLiteral("🍹"), AdFontPreset::modern,
                             AdBackground::dark(), QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"), false};
    // Marked for the overlay but without a design, and placed before the complete ad in the list
    // below.
    EventAd noDesign = plain;
    noDesign.id = QUuid::createUuid();
    noDesign.showInOverlay = true;
    noDesign.design.reset();
    EventAd marked = plain;
    marked.id = QUuid::createUuid();
    marked.name = QStringLiteral("Overlay");
    marked.showInOverlay = true;

    // The flag follows the ad list, not only the service handed over.
    QSignalSpy adsFlag(&view, &OverlayView::hasOverlayAdsChanged);
    // The view already has its service, so the one signal has to come from the list itself. Three
    // ads arrive in one modification, and the flag changes once, from false to true.
    ads.modifyAds([&](QList<EventAd> &list) { list = {plain, noDesign, marked}; });
    EXPECT_EQ(adsFlag.size(), 1);
    EXPECT_TRUE(view.hasOverlayAds());

    // The first marked ad has no design: nothing is sent.
    rig.overlay.broadcasts.clear();
    // The search stops at noDesign, the first marked ad; it does not move on to the next one that
    // could be shown.
    view.sendTestAd();
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());

    // Without noDesign the complete ad is the first marked one, and plain, which is not marked, is
    // passed over.
    ads.list = {plain, marked};
    view.set(QStringLiteral("adWidgetUseOriginalDesign"), true);
    rig.overlay.broadcasts.clear();
    view.sendTestAd();
    ASSERT_EQ(rig.overlay.broadcasts.size(), 1);
    EXPECT_EQ(rig.overlay.broadcasts.at(0).type, OverlayEventType::adShow);
    // The original form is recognised by the ad's name, the themed form below by the emoji and
    // first text of its design.
    EXPECT_EQ(rig.overlay.broadcasts.at(0).adHtml, QStringLiteral("original:Overlay"));
    view.set(QStringLiteral("adWidgetUseOriginalDesign"), false);
    rig.overlay.broadcasts.clear();
    view.sendTestAd();
    ASSERT_EQ(rig.overlay.broadcasts.size(), 1);
    EXPECT_EQ(rig.overlay.broadcasts.at(0).adHtml, QStringLiteral("themed:🍹Bar"));
}

// A key with a dot reaches into the custom theme. A value has to match its member in type and
// exact spelling, and an unknown key is refused, at the top level as well as inside the theme.
TEST(OverlayDesigner, SetReadsStrictlyAndReachesThemeMembers)
{
    DesignerRig d;
    const struct {
        const char *key;
        QVariant value;
        bool ok;
    } cases[] = {
        {"showSponsor", true, true},
        {"showSponsor", QStringLiteral("yes"), false},
        {"animationStyle", QStringLiteral("Glitch"), true},
        {"animationStyle", QStringLiteral("glitch"), false},
        {"customTheme.primaryColor", QStringLiteral("#112233"), true},
        {"customTheme.fontTitle", QStringLiteral("Comic Sans"), false},
        {"customTheme.nope", 1, false},
        {"nope", 1, false},
        {"sponsorScale", 1.35, true},
    };
    // The rows share one view and run in order, so the checks after the loop also show that a
    // refused value leaves the accepted one before it in place: "glitch" does not undo "Glitch".
    for (const auto &c : cases)
        EXPECT_EQ(d.view.set(QString::fromLatin1(c.key), c.value), c.ok) << c.key;
    EXPECT_EQ(d.view.config().animationStyle, OverlayAnimation::glitch);
    EXPECT_EQ(d.view.config().customTheme.primaryColor, QStringLiteral("#112233"));
    EXPECT_DOUBLE_EQ(d.feed->overlayConfig().sponsorScale, 1.35);
}

TEST(OverlayDesigner, PresetsAndSavedThemes)
{
    DesignerRig d;
    d.view.set(QStringLiteral("useCustomTheme"), true);
    d.view.set(QStringLiteral("customTheme.accentColor"), QStringLiteral("#010203"));
    // While a custom theme is in use no preset counts as selected, which is reported as -1.
    EXPECT_EQ(d.view.selectedPresetIndex(), -1);
    // An empty name is replaced by a numbered one, but a name of blanks is not empty and is kept
    // as typed.
    d.view.saveCurrentTheme(QString());
    d.view.saveCurrentTheme(QStringLiteral("  "));
    ASSERT_EQ(d.view.config().savedThemes.size(), 2);
    EXPECT_EQ(d.view.config().savedThemes.at(0).name, QStringLiteral("Custom 1"));
    EXPECT_EQ(d.view.config().savedThemes.at(1).name, QStringLiteral("  "));
    // Both rows carry the look in force.
    EXPECT_TRUE(d.view.savedThemeRows().at(0).toMap().value(QStringLiteral("active")).toBool());
    EXPECT_TRUE(d.view.savedThemeRows().at(1).toMap().value(QStringLiteral("active")).toBool());

    // Choosing a preset ends the custom theme and also copies the preset's values into it, so the
    // accent color set above survives just in the saved themes.
    d.view.choosePreset(int(OverlayThemePreset::sunset));
    EXPECT_FALSE(d.view.config().useCustomTheme);
    EXPECT_EQ(d.view.config().customTheme, presetTheme(OverlayThemePreset::sunset));
    EXPECT_EQ(d.view.selectedPresetIndex(), int(OverlayThemePreset::sunset));
    EXPECT_FALSE(d.view.savedThemeRows().at(0).toMap().value(QStringLiteral("active")).toBool());

    // Editing brings the saved look back: it is copied into the custom theme, which is switched
    // on, and the advanced part opens.
    d.view.editSavedTheme(0);
    EXPECT_TRUE(d.view.showAdvanced());
    EXPECT_TRUE(d.view.config().useCustomTheme);
    EXPECT_EQ(d.view.config().customTheme.accentColor, QStringLiteral("#010203"));
    d.view.deleteSavedTheme(0);
    ASSERT_EQ(d.view.config().savedThemes.size(), 1);
    EXPECT_EQ(d.view.config().customTheme.accentColor, QStringLiteral("#010203"));  // the look stays
    // One saved theme is left, so the new one is the second in the list and is named Custom 2.
    d.view.saveCurrentTheme(QString());
    EXPECT_EQ(d.view.config().savedThemes.last().name, QStringLiteral("Custom 2"));
}

TEST(OverlayDesigner, SponsorLogoFilesWithinTheLimit)
{
    DesignerRig d;
    QTemporaryDir dir;
    // The file is closed, and so written out, when the lambda returns. Its content is one repeated
    // byte and no image: the same bytes are labelled PNG or JPEG below, so the label follows the
    // file's name, whatever the case of its extension.
    const auto write = [&dir](const char *name, qint64 size) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, '\x89'));
        return QUrl::fromLocalFile(f.fileName());
    };
    EXPECT_TRUE(d.view.setLogoFromFile(write("logo.PNG", 100)));
    EXPECT_TRUE(d.view.config().sponsorLogoURL.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_TRUE(d.view.setLogoFromFile(write("photo.heic", 100)));
    EXPECT_TRUE(d.view.config().sponsorLogoURL.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    EXPECT_TRUE(d.view.logoHint().isEmpty());

    const QString before = d.view.config().sponsorLogoURL;
    // One byte over the limit is enough to be refused. The hint then gives the reason, and the
    // logo set before stays.
    EXPECT_FALSE(d.view.setLogoFromFile(write("huge.png", OverlayView::kMaxLogoBytes + 1)));
    EXPECT_EQ(d.view.logoHint(), localizedString(QStringLiteral("overlay_logo_too_large")));
    EXPECT_EQ(d.view.config().sponsorLogoURL, before);
    EXPECT_FALSE(d.view.setLogoFromFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png")))));
    EXPECT_EQ(d.view.config().sponsorLogoURL, before);
}

TEST(OverlayDesigner, ColorsAreStoredAsUpperCaseHexWithoutAlpha)
{
    DesignerRig d;
    // The alpha of 128 is dropped, not blended into the color.
    EXPECT_TRUE(d.view.setColor(QStringLiteral("sponsorTextColor"), QColor(255, 0, 0, 128)));
    EXPECT_EQ(d.view.config().sponsorTextColor, QStringLiteral("#FF0000"));
    // 0x0A keeps its leading zero, so the text has six digits; the key with a dot works here as it
    // does in set.
    EXPECT_TRUE(d.view.setColor(QStringLiteral("customTheme.textColor"), QColor(0x0a, 0xbc, 0xde)));
    EXPECT_EQ(d.view.config().customTheme.textColor, QStringLiteral("#0ABCDE"));
}

TEST(OverlayPreview, MovesDoNotReloadOtherChangesDo)
{
    DesignerRig d;
    OverlayPreviewPane pane;
    pane.setDesigner(&d.view);
    pane.appear();
    // The later counts are relative to this one, so the test does not depend on how often the pane
    // renders when it appears.
    const int rendered = pane.renderCount();
    EXPECT_TRUE(QFile::exists(pane.pageUrl().toLocalFile()));

    // The way a dragged widget reports its place. The page already shows the widget there, so the
    // position is stored without rendering again.
    pane.positionUpdate({{QStringLiteral("widget"), QStringLiteral("w-nowplaying")},
                         {QStringLiteral("x"), 0.0},
                         {QStringLiteral("y"), 37.5}});
    EXPECT_DOUBLE_EQ(d.view.config().nowPlayingCustomX, 0.0);  // x 0 is a move
    EXPECT_DOUBLE_EQ(d.view.config().nowPlayingCustomY, 37.5);
    EXPECT_EQ(pane.renderCount(), rendered);

    // A new scale is more than a move, so the page is rendered once more.
    pane.positionUpdate({{QStringLiteral("widget"), QStringLiteral("w-sponsor")},
                         {QStringLiteral("x"), -1},
                         {QStringLiteral("y"), -1},
                         {QStringLiteral("scale"), 1.45}});
    EXPECT_DOUBLE_EQ(d.view.config().sponsorScale, 1.45);
    EXPECT_EQ(pane.renderCount(), rendered + 1);

    // The whole configuration is compared, so a refused update may not leave even one coordinate
    // behind. Refused are the widget w-ad, a missing widget name and an x given as text.
    const OverlayConfig before = d.view.config();
    for (const QVariantMap &bad : {QVariantMap {{QStringLiteral("widget"), QStringLiteral("w-ad")}, {QStringLiteral("x"), 5}, {QStringLiteral("y"), 5}},
                                   QVariantMap {{QStringLiteral("x"), 5}, {QStringLiteral("y"), 5}},
                                   QVariantMap {{QStringLiteral("widget"), QStringLiteral("w-request")}, {QStringLiteral("x"), QStringLiteral("5")}, {QStringLiteral("y"), 5}}})
        pane.positionUpdate(bad);
    EXPECT_EQ(d.view.config(), before);

    // The resolution belongs to the pane and not to the configuration, yet it needs a new page as
    // well.
    pane.setResolution(int(OverlayPreviewResolution::uhd4k));
    EXPECT_EQ(pane.renderCount(), rendered + 2);
    EXPECT_EQ(pane.sizeCaption(), QStringLiteral("3840 \u00D7 2160px"));
    // A new page again after a move followed by a look change.
    pane.positionUpdate({{QStringLiteral("widget"), QStringLiteral("w-request")}, {QStringLiteral("x"), 20}, {QStringLiteral("y"), 30}});
    // Skipping the render for a move must not swallow the change after it. The three renders since
    // the start are the scale, the resolution and this switch.
    d.view.set(QStringLiteral("showBroadcast"), false);
    EXPECT_EQ(pane.renderCount(), rendered + 3);
}

// Listens at both ends: the spy catches the scripts meant for the pane's own preview, and a raw
// socket plays a browser source connected to the server.
TEST(OverlayPreview, TestButtonsReachThePreviewOnlyAutoPreviewAlsoThePages)
{
    DesignerRig d;
    d.enableOnFreePort();
    OverlayPreviewPane pane;
    pane.setDesigner(&d.view);
    QSignalSpy scripts(&pane, &OverlayPreviewPane::scriptRequested);
    QTcpSocket page;
    page.connectToHost(QStringLiteral("127.0.0.1"), d.server.listeningPort());
    ASSERT_TRUE(page.waitForConnected(jukora::test::kGiveUpMs));
    page.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: abc==\r\n\r\n");
    // The page's handshake answer and its initial state, read whole: what
    // comes after them is what the buttons send.
    QByteArray upgrade;
    // Each poll appends what has arrived, since the answer may come in pieces. If part of the
    // initial state were left unread, it would be taken for output of the test button below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holdsUpgradeAndInitialState(upgrade += page.readAll()); },
                                jukora::test::kGiveUpMs))
        << upgrade.left(300).toStdString();
    ASSERT_EQ(d.server.connectedClients(), 1);

    pane.sendTestNowPlaying();
    // One press gives two scripts, the title first and then its votes.
    ASSERT_EQ(scripts.count(), 2);
    EXPECT_TRUE(scripts.at(0).at(0).toString().contains(QStringLiteral("window.__jkHandleEvent({")));
    EXPECT_TRUE(scripts.at(1).at(0).toString().contains(QStringLiteral("\"upVotes\":24")));
    QTest::qWait(100); // a short look: nothing reaches the page
    EXPECT_TRUE(page.readAll().isEmpty());

    // All widgets off: the switch turns itself off at once.
    d.view.set(QStringLiteral("showNowPlaying"), false);
    d.view.set(QStringLiteral("showRequestAccepted"), false);
    d.view.set(QStringLiteral("showBroadcast"), false);
    d.view.set(QStringLiteral("showGuestCount"), true);
    // Drops the scripts of the test button, so that the count below starts at zero.
    scripts.clear();
    page.readAll();
    // The guest count is sent once, and as the other three widgets are off there is nothing to
    // cycle through.
    pane.setAutoPreview(true);
    EXPECT_FALSE(pane.autoPreview());
    ASSERT_EQ(scripts.count(), 1);
    EXPECT_TRUE(scripts.at(0).at(0).toString().contains(QStringLiteral("\"guestCount\":42")));
    // Here the event goes through the server too, so it arrives over the socket with the same
    // number as in the preview's script.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.bytesAvailable() > 0; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(page.readAll().contains("\"guestCount\":42"));

    // With broadcasts on, the first cycle's message goes out (in the interface
    // language, German here) and the cycle waits.
    d.view.set(QStringLiteral("showGuestCount"), false);
    d.view.set(QStringLiteral("showBroadcast"), true);
    scripts.clear();
    pane.setAutoPreview(true);
    EXPECT_TRUE(pane.autoPreview());
    ASSERT_EQ(scripts.count(), 1);
    EXPECT_TRUE(scripts.at(0).at(0).toString().contains(QStringLiteral("Letzte Runde f")));
    // Ends the waiting cycle before the pane and the rig are torn down.
    pane.setAutoPreview(false);
}

TEST(OverlayDesignerQml, ScreenLoadsWithoutWarnings)
{
    DesignerRig d;
    // The live objects the layout declares.
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Overlay/OverlayView.qml")),
        {{QStringLiteral("overlayFeed"), QVariant::fromValue(d.feed.get())},
         {QStringLiteral("adService"), QVariant::fromValue(static_cast<AdServiceApi *>(&d.ads))}},
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    // The layout's own view, not d.view; both work on the same feed. The settings below go through
    // this one, so that the bindings on the screen react.
    auto *view = screen.model<OverlayView>();
    ASSERT_TRUE(view);
    screen.settle();
    // Every conditional part shown once.
    view->set(QStringLiteral("port"), 0);
    view->set(QStringLiteral("enabled"), true);
    view->set(QStringLiteral("showNowPlayingVotes"), true);
    view->set(QStringLiteral("showSponsor"), true);
    view->set(QStringLiteral("useCustomTheme"), true);
    view->saveCurrentTheme(QStringLiteral("Mine"));
    view->setShowAdvanced(true);
    screen.settle();
    // The logo parts depend on this mode, so it is set before the two logo values are tried.
    view->set(QStringLiteral("sponsorMode"), QStringLiteral("Logo"));
    // Bytes that are no image show the drop hint; a real image shows.
    view->set(QStringLiteral("sponsorLogoURL"), QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
    screen.settle();
    EXPECT_TRUE(view->logoPreviewURL().isEmpty());
    view->set(QStringLiteral("sponsorLogoURL"),
              QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=="));
    screen.settle();
    EXPECT_FALSE(view->logoPreviewURL().isEmpty());
    // Checked last, so it covers the warnings of loading and of each state shown above.
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(QLatin1Char('\n')).toStdString();
}
