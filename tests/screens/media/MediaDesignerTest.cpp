// The poster and social designers on small live objects of fakes: the QR code and
// banner of the active event, the rules of the controls, export, print and
// share, and banner downloads whose replies wait while the DJ goes on.

#include "MediaTestSupport.h"
#include "Waits.h"

#include "ScreenRig.h"
#include "ManualScheduler.h"

#include "DesignerDrafts.h"
#include "QRPrintDesignerView.h"
#include "SharingService.h"
#include "SocialMediaGeneratorView.h"

#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "live/EventSession.h"
#include "ui/SaveFile.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::media::test;
using namespace jukora::live::test;

namespace {

// A web server whose replies wait until the test sends them.
class HeldReplyServer {
public:
    HeldReplyServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    const QByteArray path = head.split(' ').value(1);
                    m_waiting.insert(path, socket);
                    m_requests << path;
                });
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path));
    }
    bool waitFor(const char *path)
    {
        return QTest::qWaitFor([&] { return m_waiting.contains(path); }, jukora::test::kGiveUpMs);
    }
    // Sends the reply; `declaredLength` overrides the Content-Length header.
    void answer(const char *path, const QByteArray &body, qint64 declaredLength = -1)
    {
        QTcpSocket *socket = m_waiting.take(path);
        ASSERT_TRUE(socket) << path;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(declaredLength >= 0 ? declaredLength : body.size()) + "\r\n\r\n" + body);
        socket->flush();
        if (declaredLength < 0)
            socket->disconnectFromHost();
    }
    QList<QByteArray> requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QHash<QByteArray, QTcpSocket *> m_waiting;
    QList<QByteArray> m_requests;
};

QByteArray pngBytes(QColor color, QSize size = {40, 20})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct DesignerRig {
    jukora::test::ScreenRig app;
    live::test::ManualScheduler clock;

    void make(std::optional<QString> bannerUrl = {}, std::optional<QString> accent = {})
    {
        app.api.baseUrl = QStringLiteral("https://jukora.example");
        app.make();
        EventPreferences prefs = EventPreferences::defaults();
        prefs.bannerUrl = bannerUrl;
        prefs.accentColor = accent;
        prefs.startsAt = QStringLiteral("2025-06-14T20:00:00Z");
        SavedEvent saved = makeSavedEvent(QStringLiteral("evt1"), prefs);
        saved.eventName = QStringLiteral("Sommerfest");
        SavedEvent::saveAll({saved});
        loadEvent(QStringLiteral("evt1"));
    }
    void loadEvent(const QString &id)
    {
        DJEvent event;
        event.id = id;
        event.eventName = QStringLiteral("Server ") + id;
        app.session->setEvent(event);
    }
    void saveBanner(const QString &url)
    {
        QList<SavedEvent> events = SavedEvent::loadAll();
        events[0].preferences->bannerUrl = url;
        SavedEvent::saveAll(events);
    }
};

class SilentSharing : public SharingService {
public:
    bool emailAvailable() const override { return false; }
};

} // namespace

// A designer handed the drafts takes back what its name kept there and keeps
// its changes there; taken away from them, it keeps working on its own and
// writes nothing there any more.
TEST(PosterDesigner, KeepsItsDesignInTheDraftsWhileHandedThem)
{
    DesignerDrafts drafts;
    {
        QRPrintDesignerView first;
        first.setDrafts(&drafts);
        ASSERT_TRUE(first.set(QStringLiteral("venueText"), QStringLiteral("Halle 7")));
        first.setDrafts(nullptr);
        ASSERT_TRUE(first.set(QStringLiteral("venueText"), QStringLiteral("Halle 8")));
    }
    QRPrintDesignerView again;
    again.setDrafts(&drafts);
    EXPECT_EQ(again.config().venueText, QStringLiteral("Halle 7"));
    QRPrintDesignerView alone; // no drafts: the defaults
    EXPECT_EQ(alone.config().venueText, QRPrintDesignerView().config().venueText);
}

TEST(PosterDesigner, AppearingMakesTheCodeAndTakesTheEventsAccent)
{
    DesignerRig rig;
    rig.make(std::nullopt, QStringLiteral("#FF0000"));
    QRPrintDesignerView view;
    rig.app.handTo(view);
    EXPECT_FALSE(view.hasQRImage());
    view.appeared();
    ASSERT_TRUE(view.hasQRImage());
    EXPECT_EQ(view.config().accentColor, QStringLiteral("#FF0000"));
    QTemporaryDir dir;
    EXPECT_EQ(decodeQR(view.qrImage(), dir, QStringLiteral("a.png")), QStringLiteral("https://jukora.example/evt1"));

    // The DJ's colour holds until the designer appears again.
    view.setAccentColor(QColor(0, 128, 255));
    EXPECT_EQ(view.config().accentColor, QStringLiteral("#0080FF"));
    rig.loadEvent(QStringLiteral("evt2"));
    EXPECT_EQ(view.config().accentColor, QStringLiteral("#0080FF"));
    EXPECT_EQ(decodeQR(view.qrImage(), dir, QStringLiteral("b.png")), QStringLiteral("https://jukora.example/evt2"));
    view.appeared();
    EXPECT_EQ(view.config().accentColor, QStringLiteral("#FF0000"));

    // Without a loaded event the last code stays.
    rig.app.session->setEvent(std::nullopt);
    EXPECT_TRUE(view.hasQRImage());
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-Poster-Sommerfest-2025-06-14.png"));
}

TEST(PosterDesigner, ControlsWriteTheirFieldsAndTheWreathRule)
{
    DesignerRig rig;
    rig.make();
    QRPrintDesignerView view;
    rig.app.handTo(view);
    EXPECT_TRUE(view.set(QStringLiteral("wreathNumber"), QStringLiteral("10")));
    EXPECT_TRUE(view.set(QStringLiteral("showBanner"), true));
    EXPECT_FALSE(view.wreathBlocked());
    view.setSelectedLayoutText(QStringLiteral("A4 Quer"));
    EXPECT_TRUE(view.wreathBlocked());
    EXPECT_FALSE(view.posterPage().showsWreath());
    EXPECT_EQ(view.config().wreathNumber, QStringLiteral("10")); // kept while blocked
    view.setSelectedLayoutText(QStringLiteral("A4 quer"));       // no such format: unchanged
    EXPECT_EQ(view.selectedLayout(), QRPrintLayout::a4Landscape);
    EXPECT_TRUE(view.set(QStringLiteral("showBanner"), false));
    EXPECT_FALSE(view.wreathBlocked());

    EXPECT_TRUE(view.set(QStringLiteral("backgroundStyle"), QStringLiteral("Dunkel")));
    EXPECT_EQ(view.config().backgroundStyle, QRPrintBackground::dark);
    const std::pair<const char *, QVariant> refused[] = {{"backgroundStyle", QStringLiteral("Dark")},
                                                         {"qrSizeScale", -1.0},
                                                         {"qrSizeScale", QStringLiteral("big")},
                                                         {"showVenue", QStringLiteral("yes")},
                                                         {"noSuchField", true}};
    const QRPrintConfig before = view.config();
    for (const auto &[field, value] : refused)
        EXPECT_FALSE(view.set(QString::fromLatin1(field), value)) << field;
    EXPECT_EQ(view.config(), before);
}

TEST(PosterDesigner, ExportWritesTheRenderedPageAndReportsWriteErrors)
{
    DesignerRig rig;
    rig.make();
    QRPrintDesignerView view;
    view.setScheduler(&rig.clock);
    rig.app.handTo(view);
    view.appeared();
    QTemporaryDir dir;

    ASSERT_TRUE(view.exportPosterPNG());
    EXPECT_TRUE(view.isExporting());
    // Changes while the dialog is open do not reach the file.
    view.setSelectedLayoutText(QStringLiteral("Etikett"));
    const QString target = dir.filePath(QStringLiteral("poster.png"));
    EXPECT_TRUE(view.writePosterPNG(QUrl::fromLocalFile(target)));
    EXPECT_FALSE(view.isExporting());
    EXPECT_EQ(QImage(target).size(), QSize(1190, 1684));
    EXPECT_EQ(decodeQR(target), QStringLiteral("https://jukora.example/evt1"));

    // A dialog closed without a file (cancel, Escape, a press beside it)
    // writes nothing, frees the button and keeps the page for a later save;
    // only the DJ's discard drops it.
    ASSERT_TRUE(view.exportPosterPNG());
    view.saveDialogClosed();
    EXPECT_FALSE(view.isExporting());
    EXPECT_TRUE(view.hasPendingSave());
    ASSERT_TRUE(view.resumePendingSave());
    view.saveDialogClosed();
    EXPECT_TRUE(view.hasPendingSave());
    QSignalSpy pending(&view, &MediaDesigner::pendingSaveChanged);
    view.discardPendingSave();
    EXPECT_FALSE(view.hasPendingSave());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_FALSE(view.resumePendingSave());

    // A file where a folder should be: nothing written, one status line in the
    // interface language, the old file untouched, the rendered page kept.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    ASSERT_TRUE(view.exportPosterPNG()); // the label, 512 × 740
    EXPECT_FALSE(view.hasPendingSave()); // the dialog is open
    EXPECT_FALSE(view.writePosterPNG(QUrl::fromLocalFile(blocker + QStringLiteral("/poster.png"))));
    EXPECT_FALSE(view.isExporting());
    EXPECT_EQ(view.statusText(),
              localizedString(QStringLiteral("media_save_failed"))
                  .arg(localizedString(QStringLiteral("save_error_folder"))
                           .arg(blocker, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(blocker))));
    EXPECT_EQ(QFileInfo(blocker).size(), 0);
    EXPECT_EQ(QImage(target).size(), QSize(1190, 1684));
    EXPECT_EQ(view.confirmationText(), QString());
    // "Save again" writes the page rendered at the press, under a typed name
    // without extension (as Qt's dialog hands it over), into a folder that is made on the way.
    EXPECT_TRUE(view.hasPendingSave());
    view.setSelectedLayoutText(QStringLiteral("A4 Quer"));
    ASSERT_TRUE(view.resumePendingSave());
    EXPECT_TRUE(view.isExporting());
    EXPECT_TRUE(view.writePosterPNG(QUrl(dir.filePath(QStringLiteral("Neu/Insta-Post")))));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("Neu/Insta-Post.png"))).size(), QSize(512, 740));
    EXPECT_FALSE(view.hasPendingSave());
    EXPECT_FALSE(view.resumePendingSave());
    // The next good save clears the line and confirms for a few seconds.
    EXPECT_EQ(view.statusText(), QString());
    EXPECT_EQ(view.confirmationText(), ui::savedWhereText(dir.filePath(QStringLiteral("Neu/Insta-Post.png"))));
    rig.clock.advance(MediaDesigner::kConfirmationLifetime - std::chrono::milliseconds(1));
    EXPECT_FALSE(view.confirmationText().isEmpty());
    rig.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(view.confirmationText(), QString());
}

TEST(PosterDesigner, PrintsOneSheetOfThePageSize)
{
    DesignerRig rig;
    rig.make();
    QRPrintDesignerView view;
    rig.app.handTo(view);
    view.appeared();
    view.setSelectedLayout(QRPrintLayout::a4Landscape);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("poster.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(view.printTo(printer));

    const auto info = runMediaTool(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info) << "pdfinfo is not installed";
    EXPECT_TRUE(info->output.contains(QStringLiteral("842 x 595 pts"))) << info->output.toStdString();
    EXPECT_TRUE(info->output.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info->output.toStdString();
    const auto raster = runMediaTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"),
                                                                 QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster) << "pdftoppm is not installed";
    EXPECT_EQ(decodeQR(dir.filePath(QStringLiteral("page-1.png"))), QStringLiteral("https://jukora.example/evt1"));

    // The sheet holds the whole poster as the PNG export draws it, edge to
    // edge: the sheet rasterised at the export's pixel size matches the export.
    // Both are compared at a quarter of that size, where the two renderers'
    // glyph and module edges fall together (about half a percent of the
    // pixels differ), while a poster printed smaller or moved differs in
    // several percent.
    ASSERT_TRUE(view.exportPosterPNG());
    const QString exported = dir.filePath(QStringLiteral("export.png"));
    ASSERT_TRUE(view.writePosterPNG(QUrl::fromLocalFile(exported)));
    const QSize exportSize = QImage(exported).size();
    ASSERT_EQ(exportSize, QSize(1684, 1190));
    const QString sheet = dir.filePath(QStringLiteral("sheet"));
    const auto rasterised = runMediaTool(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-scale-to-x"), QString::number(exportSize.width()),
                                          QStringLiteral("-scale-to-y"), QString::number(exportSize.height()),
                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, sheet});
    ASSERT_TRUE(rasterised && rasterised->exitCode == 0);
    const auto compared = runMediaTool(QStringLiteral("convert"),
                                       {exported, sheet + QStringLiteral(".png"), QStringLiteral("-resize"),
                                        QStringLiteral("25%"), QStringLiteral("-metric"), QStringLiteral("AE"),
                                        QStringLiteral("-fuzz"), QStringLiteral("20%"), QStringLiteral("-compare"),
                                        QStringLiteral("-format"), QStringLiteral("%[distortion]"), QStringLiteral("info:")});
    ASSERT_TRUE(compared) << "convert (imagemagick) is not installed";
    bool ok = false;
    const double differing = compared->output.toDouble(&ok);
    ASSERT_TRUE(ok) << compared->output.toStdString() << compared->errors.toStdString();
    const double compareArea = (exportSize.width() / 4) * (exportSize.height() / 4);
    EXPECT_LE(differing, 0.02 * compareArea) << differing << " of " << compareArea << " pixels differ";
}

TEST(SocialDesigner, NamesSizesAndSharing)
{
    DesignerRig rig;
    rig.make();
    SocialMediaGeneratorView view;
    view.setScheduler(&rig.clock);
    rig.app.handTo(view);
    view.appeared();
    const struct {
        int preset;
        const char *format;
        const char *name;
        QSize size;
    } cases[] = {
        {3, "1:1", "Jukora-Social-Sommerfest-Minimal-1_1.png", {1080, 1080}},
        {13, "1.91:1", "Jukora-Social-Sommerfest-80er Party-1.91_1.png", {1200, 628}},
        {1, "9:16", "Jukora-Social-Sommerfest-Dark Stage-9_16.png", {1080, 1920}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        view.selectPreset(c.preset);
        ASSERT_TRUE(view.set(QStringLiteral("format"), QString::fromLatin1(c.format)));
        EXPECT_EQ(view.proposedFileName(), QString::fromUtf8(c.name));
        ASSERT_TRUE(view.exportSocialPNG());
        const QString path = dir.filePath(QStringLiteral("s.png"));
        ASSERT_TRUE(view.writeSocialPNG(QUrl::fromLocalFile(path)));
        EXPECT_EQ(QImage(path).size(), c.size);
    }
    EXPECT_EQ(view.sizeText(), localizedString(QStringLiteral("media_pixel_size")).arg(1080).arg(1920));

    // Banner on: the wreath stands only on the story format.
    view.set(QStringLiteral("showBanner"), true);
    view.set(QStringLiteral("wreathNumber"), QStringLiteral(" "));
    EXPECT_FALSE(view.wreathBlocked());
    view.set(QStringLiteral("format"), QStringLiteral("1:1"));
    EXPECT_TRUE(view.wreathBlocked());
    EXPECT_FALSE(view.canvas().showsWreath());

    // Sharing: copying puts the picture on the clipboard; e-mail without a portal says so.
    SilentSharing sharing;
    view.setSharingService(&sharing);
    rig.clock.advance(MediaDesigner::kConfirmationLifetime);
    EXPECT_EQ(view.confirmationText(), QString());
    EXPECT_TRUE(view.shareByCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1080, 1080));
    EXPECT_EQ(view.confirmationText(), localizedString(QStringLiteral("media_picture_copied")));
    EXPECT_FALSE(view.canEmail());
    EXPECT_FALSE(view.shareByEmail());
    // In the interface language (German by default), as every line of the screen.
    EXPECT_EQ(view.statusText(), QStringLiteral("E-Mail ist hier nicht verfügbar: Kein Desktop-Portal bietet sie an."));
    EXPECT_FALSE(view.isExporting());
    QString error;
    EXPECT_FALSE(sharing.copyImage(QImage(), &error));
    EXPECT_EQ(error, localizedString(QStringLiteral("share_error_no_picture")));
}

TEST(BannerDownloads, OnlyWebAddressesAreFetched)
{
    const std::pair<const char *, bool> addresses[] = {
        {"https://cdn.example/b.png", true}, {"http://127.0.0.1:8080/uploads/b.png", true},
        {"HTTP://cdn.example/b.png", true},  {"file:///etc/passwd", false},
        {"ftp://cdn.example/b.png", false},  {"/uploads/b.png", false},
        {"", false},                         {"data:image/png;base64,AAAA", false},
    };
    for (const auto &[address, accepted] : addresses)
        EXPECT_EQ(BannerDownload::acceptedAddress(QString::fromLatin1(address)).has_value(), accepted) << address;
}

// Three downloads overlap: the newest one decides, the replaced ones neither
// report a failure nor show when their replies arrive late.
TEST(BannerDownloads, TheNewestDownloadWinsWhateverArrivesLast)
{
    HeldReplyServer server;
    DesignerRig rig;
    rig.make(server.url("/first.png"));
    SocialMediaGeneratorView view;
    rig.app.handTo(view);
    QSignalSpy failed(&view.bannerDownload(), &BannerDownload::failed);
    QSignalSpy arrived(&view.bannerDownload(), &BannerDownload::arrived);
    view.appeared();
    ASSERT_TRUE(server.waitFor("/first.png"));
    EXPECT_TRUE(view.eventHasBanner());

    // The event changes twice while the first replies wait.
    rig.saveBanner(server.url("/second.png"));
    rig.loadEvent(QStringLiteral("evt2"));
    ASSERT_TRUE(server.waitFor("/second.png"));
    rig.saveBanner(server.url("/third.png"));
    rig.loadEvent(QStringLiteral("evt3"));
    ASSERT_TRUE(server.waitFor("/third.png"));
    server.answer("/third.png", pngBytes(Qt::green));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasBannerImage(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.bannerImage().pixelColor(0, 0), QColor(Qt::green));
    server.answer("/second.png", pngBytes(Qt::red));
    server.answer("/first.png", pngBytes(Qt::red));
    QTest::qWait(200); // a short look: the older downloads' late answers change nothing
    EXPECT_EQ(view.bannerImage().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(arrived.size(), 1);
    EXPECT_EQ(failed.size(), 0);

    // An address that may not be fetched clears the banner without a request.
    rig.saveBanner(QStringLiteral("file:///etc/hostname"));
    rig.loadEvent(QStringLiteral("evt4"));
    EXPECT_FALSE(view.hasBannerImage());
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(BannerDownloads, OversizedRepliesFailAndLateRepliesFindNoScreen)
{
    HeldReplyServer server;
    DesignerRig rig;
    rig.make(server.url("/huge.png"));
    {
        QRPrintDesignerView view;
        rig.app.handTo(view);
        QSignalSpy failed(&view.bannerDownload(), &BannerDownload::failed);
        view.appeared();
        ASSERT_TRUE(server.waitFor("/huge.png"));
        server.answer("/huge.png", QByteArray(1024, 'x'), BannerDownload::kMaxBytes + 1);
        ASSERT_TRUE(failed.wait(jukora::test::kGiveUpMs));
        EXPECT_FALSE(view.hasBannerImage());

        // A screen that goes away while its download waits.
        rig.saveBanner(server.url("/late.png"));
        view.appeared();
        ASSERT_TRUE(server.waitFor("/late.png"));
    }
    server.answer("/late.png", pngBytes(Qt::blue));
    QTest::qWait(200); // the reply went with the screen: nothing to write into
}
