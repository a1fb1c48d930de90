/*
 * Checks how an image gets into an ImageDropZone: cropped and scaled from a local picture or drop,
 * or fetched as a preview from a server address. The fetch tests run a small HTTP server on the
 * loopback interface in the same thread as the zone, so both sides advance only while the event
 * loop runs, which is why they wait on a signal spy or qWaitFor. The spy is set up before
 * setExistingUrl starts the fetch, so the end cannot be missed. Network manager and server are
 * declared before a zone on the stack and so outlive it.
 */
#include "ui/ImageDropZone.h"
#include "Waits.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace jukora::ui;

namespace {

// Encodes in memory. The format is named because a buffer has no file suffix to take it from.
QByteArray png(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Data that is not a PNG gives a null image, whose size is 0 × 0, so a size check on the result
// also proves the encoding.
QImage decode(const QByteArray &data) { return QImage::fromData(data, "PNG"); }

// Answers every request with one fixed HTTP response.
class OneShotHttp : public QTcpServer {
public:
    explicit OneShotHttp(QByteArray body) : m_body(std::move(body))
    {
        // The answer goes out on the first bytes received, whatever they ask for; the request is
        // read but not parsed.
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                // Closes only after the written bytes have been sent, so the body is not cut off.
                socket->disconnectFromHost();
            });
        });
        // Port 0 lets the system pick a free port; url() reads the real one back, so it is valid
        // only after this call.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/logo.png").arg(serverPort()); }

private:
    QByteArray m_body;
};

// An HTTP server whose answers the test writes itself: the handler gets the
// socket and the request path once the request head has arrived. Counts the
// connections the client closed.
class ScriptedHttp : public QTcpServer {
public:
    using Handler = std::function<void(QTcpSocket *, const QByteArray &path)>;
    explicit ScriptedHttp(Handler handler) : m_handler(std::move(handler))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // One buffer per connection, shared with the lambda because a request head may arrive
            // in several pieces.
            auto head = std::make_shared<QByteArray>();
            // Counts every disconnect. It stands for the client's closes only as long as no
            // handler closes the socket itself.
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient; });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                *head += socket->readAll();
                // The blank line ends the head. The requests here carry no body, so nothing
                // follows it.
                if (!head->endsWith("\r\n\r\n"))
                    return;
                // "GET /moved.png HTTP/1.1" split at the spaces has the path at index 1; value()
                // gives an empty path instead of failing when there is none.
                const QByteArray path = head->split(' ').value(1);
                // The client may send its next request on the same connection, for instance after
                // a redirect, and that head must start empty.
                head->clear();
                ++requests;
                m_handler(socket, path);
            });
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }

    int requests = 0;
    int closedByClient = 0;

private:
    Handler m_handler;
};

// Each header passed in must end with its own line break; the one added last is the blank line
// that closes the head.
QByteArray head(const QByteArray &statusLine, const QByteArray &headers)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "\r\n";
}

} // namespace

TEST(ImageDropZone, CropAroundTheCentreForTheTargetAspect)
{
    struct Case {
        const char *name;
        double w, h, tw, th;
        QRectF crop;
    };
    // The crop is the largest centred part with the target's aspect. For 4000 × 3000 into 1200 ×
    // 400 (3:1) the full width stays, the height becomes 4000 / 3 = 1333.3, and the top lies at
    // (3000 - 1333.3) / 2 = 833.3.
    const Case cases[] = {
        {"landscape photo into a banner", 4000, 3000, 1200, 400, QRectF(0, (3000 - 4000.0 / 3) / 2, 4000, 4000.0 / 3)},
        {"portrait into a square", 1000, 2000, 200, 200, QRectF(0, 500, 1000, 1000)},
        {"wide into a square", 3000, 1000, 200, 200, QRectF(1000, 0, 1000, 1000)},
        {"same aspect", 600, 200, 1200, 400, QRectF(0, 0, 600, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF crop = ImageDropZone::cropRect(c.w, c.h, c.tw, c.th);
        EXPECT_NEAR(crop.x(), c.crop.x(), 1e-9);
        EXPECT_NEAR(crop.y(), c.crop.y(), 1e-9);
        EXPECT_NEAR(crop.width(), c.crop.width(), 1e-9);
        EXPECT_NEAR(crop.height(), c.crop.height(), 1e-9);
    }
}

TEST(ImageDropZone, ProcessProducesAPngOfTheTargetSize)
{
    ImageDropZone zone;
    // Fractions are cut off, not rounded: 199.6 must give 199 pixels, where rounding would give
    // 200.
    zone.setTargetWidth(199.6);
    zone.setTargetHeight(100.2);
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(Qt::red);
    // Set up after the target size, so the single signal expected below comes from process()
    // alone.
    QSignalSpy data(&zone, &ImageDropZone::imageDataChanged);
    ASSERT_TRUE(zone.process(source));
    EXPECT_EQ(zone.previewImage().size(), QSize(199, 100));
    EXPECT_EQ(decode(zone.imageData()).size(), QSize(199, 100));
    EXPECT_EQ(data.count(), 1);

    // The display size keeps the target's aspect: 280 wide gives 280 × 400 / 1200 = 93.333 high.
    // The size text still names the real pixels.
    zone.setTargetWidth(1200);
    zone.setTargetHeight(400);
    EXPECT_DOUBLE_EQ(zone.displayWidth(), 280);
    EXPECT_NEAR(zone.displayHeight(), 93.333, 1e-3);
    EXPECT_EQ(zone.sizeText(), QStringLiteral("1200 × 400 px"));

    zone.remove();
    EXPECT_FALSE(zone.hasPreview());
    EXPECT_TRUE(zone.imageData().isEmpty());
}

TEST(ImageDropZone, DropsUseTheFirstLocalFileAndIgnoreJunk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage source(300, 300, QImage::Format_RGB32);
    source.fill(Qt::blue);
    ASSERT_TRUE(source.save(path));

    ImageDropZone zone;
    // Neither undecodable bytes, a remote address nor a missing file may leave a preview behind.
    zone.dropImageData(QByteArrayLiteral("not an image"));
    zone.dropUrls({QUrl(QStringLiteral("https://example.invalid/x.png")), QUrl::fromLocalFile(dir.filePath("missing.png"))});
    EXPECT_FALSE(zone.hasPreview());
    // No target size was set here, so the 300 × 300 picture comes out at the zone's default of 200
    // × 200.
    zone.dropUrls({QUrl::fromLocalFile(path)});
    EXPECT_EQ(zone.previewImage().size(), QSize(200, 200));
}

TEST(ImageDropZone, RemotePreviewOnlyOverHttpAndWithinLimits)
{
    EXPECT_TRUE(ImageDropZone::isFetchableAddress(QUrl(QStringLiteral("https://cdn.example.org/a.png"))));
    EXPECT_TRUE(ImageDropZone::isFetchableAddress(QUrl(QStringLiteral("http://10.0.0.2/a.png"))));
    // The first four have a scheme other than http or https; the last has the right scheme but an
    // empty host.
    for (const char *refused : {"file:///etc/passwd", "ftp://host/a.png", "qrc:/jukora/images/JukoraIcon.png",
                                "data:image/png;base64,AAAA", "https:///nohost"})
        EXPECT_FALSE(ImageDropZone::isFetchableAddress(QUrl(QString::fromLatin1(refused)))) << refused;

    // An image wider than the limit is refused (its header tells before decoding).
    QImage wide(9000, 4, QImage::Format_RGB32);
    wide.fill(Qt::black);
    EXPECT_TRUE(ImageDropZone::decodeRemote(png(wide)).isNull());
    EXPECT_EQ(ImageDropZone::decodeRemote(png(QImage(40, 30, QImage::Format_RGB32))).size(), QSize(40, 30));

    // A file address is never fetched: nothing is shown.
    ImageDropZone local;
    local.setExistingUrl(QStringLiteral("file:///etc/hostname"));
    // Gives anything the zone may have queued a chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(local.hasRemoteImage());
}

TEST(ImageDropZone, FetchesTheServerImage)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    OneShotHttp server(png(image));
    QNetworkAccessManager network;

    ImageDropZone zone(&network);
    QSignalSpy finished(&zone, &ImageDropZone::remoteFetchFinished);
    zone.setExistingUrl(server.url());
    ASSERT_TRUE(finished.wait(jukora::test::kGiveUpMs));
    EXPECT_EQ(zone.loadedRemoteImage().size(), QSize(64, 32));
    EXPECT_TRUE(zone.imageData().isEmpty()); // the server's image is not handed to the owner
}

// The server's image is capped at 20 MB: a larger announced length or a
// longer body stops the fetch at once, without waiting for the rest.
TEST(ImageDropZone, RemotePreviewStopsPastTwentyMegabytes)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QByteArray picture = png(image);
    const qint64 cap = ImageDropZone::kMaxRemoteBytes;
    struct Case {
        const char *name;
        std::function<void(QTcpSocket *)> answer;
        bool shown;
    };
    const Case cases[] = {
        {"exactly the cap",
         [&](QTcpSocket *socket) {
             // The padding after the picture brings the body to exactly the cap. The decoder stops
             // at the PNG's end and ignores the zeros, so the image still shows.
             const QByteArray body = picture + QByteArray(cap - picture.size(), '\0');
             socket->write(head("200 OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body);
         },
         true},
        {"announced past the cap, the rest never comes",
         [&](QTcpSocket *socket) {
             // One byte too many is announced but only the small picture is sent, so the fetch can
             // end in time only by judging the header.
             socket->write(head("200 OK", "Content-Length: " + QByteArray::number(cap + 1) + "\r\n") + picture);
         },
         false},
        {"no length, the body runs past the cap and never ends",
         [&](QTcpSocket *socket) {
             // Without a length the client has to count what arrives: the picture plus a full cap
             // of zeros is past the limit, and the server leaves the connection open.
             socket->write(head("200 OK", "Content-Type: image/png\r\n") + picture + QByteArray(cap, '\0'));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttp server([&](QTcpSocket *socket, const QByteArray &) { c.answer(socket); });
        QNetworkAccessManager network;
        ImageDropZone zone(&network);
        QSignalSpy finished(&zone, &ImageDropZone::remoteFetchFinished);
        zone.setExistingUrl(server.url("/banner.png"));
        // Far below the fetch's own 30 s time-out: the cap ends it.
        ASSERT_TRUE(finished.wait(jukora::test::kGiveUpMs));
        EXPECT_EQ(zone.hasRemoteImage(), c.shown);
        // The server notices the close later than the zone reports the end, so this waits. A
        // completed fetch may keep its connection, so the shown case is not checked.
        if (!c.shown) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, jukora::test::kGiveUpMs));
        }
    }
}

// A redirect is followed to another http(s) address only; one to a local file
// or inline data shows nothing.
TEST(ImageDropZone, RemotePreviewFollowsRedirectsOnlyOverHttp)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QTemporaryDir dir;
    const QString localFile = dir.filePath(QStringLiteral("secret.png"));
    // The file exists and holds a good image, so an empty preview comes from the refused redirect
    // and not from a failed read.
    ASSERT_TRUE(image.save(localFile));

    struct Case {
        const char *name;
        QByteArray location;
        bool shown;
    };
    const QByteArray inline64 = "data:image/png;base64," + png(image).toBase64();
    const Case cases[] = {
        {"to another path of the service", "/moved.png", true},
        {"to a local file", QUrl::fromLocalFile(localFile).toEncoded(), false},
        {"to inline data", inline64, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Any path but /moved.png is redirected: /logo.png gets the 302, and only the first case
        // comes back for /moved.png and the picture.
        ScriptedHttp server([&](QTcpSocket *socket, const QByteArray &path) {
            if (path == "/moved.png") {
                const QByteArray body = png(image);
                socket->write(head("200 OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body);
            } else {
                socket->write(head("302 Found", "Location: " + c.location + "\r\nContent-Length: 0\r\n"));
            }
        });
        QNetworkAccessManager network;
        ImageDropZone zone(&network);
        QSignalSpy finished(&zone, &ImageDropZone::remoteFetchFinished);
        zone.setExistingUrl(server.url("/logo.png"));
        ASSERT_TRUE(finished.wait(jukora::test::kGiveUpMs));
        EXPECT_EQ(zone.hasRemoteImage(), c.shown);
        if (c.shown) {
            EXPECT_EQ(zone.loadedRemoteImage().size(), QSize(40, 20));
        }
    }
}

// The screen goes away while its fetch runs: the request is aborted and the
// zone hears nothing more from it.
TEST(ImageDropZone, DestroyedMidFetchAbortsTheRequestAndWritesNothing)
{
    ScriptedHttp server([](QTcpSocket *, const QByteArray &) {}); // never answers
    QNetworkAccessManager network;
    // Stays empty until the manager reports a finished reply, so a request that never ended
    // differs from one that ended without error.
    std::optional<QNetworkReply::NetworkError> outcome;
    QObject::connect(&network, &QNetworkAccessManager::finished, &network,
                     [&](QNetworkReply *reply) { outcome = reply->error(); });

    auto *zone = new ImageDropZone(&network);
    // Counting starts before the address is set, so a signal sent while the fetch starts would
    // fail the test too.
    int heardFromZone = 0;
    QObject listener;
    for (auto signal : {&ImageDropZone::remoteFetchFinished, &ImageDropZone::loadedRemoteImageChanged,
                        &ImageDropZone::imageDataChanged, &ImageDropZone::previewImageChanged})
        QObject::connect(zone, signal, &listener, [&] { ++heardFromZone; });
    zone->setExistingUrl(server.url("/logo.png"));
    // The request must have reached the server first; otherwise the deletion would not hit a fetch
    // in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 1; }, jukora::test::kGiveUpMs));

    delete zone;
    // No event loop runs between the deletion and this check, so the abort has to happen inside
    // the destructor.
    EXPECT_EQ(outcome, QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, jukora::test::kGiveUpMs));
    QTest::qWait(50); // a short look: nothing is heard from the deleted zone
    // Carries out deferred deletions still pending, since a reply stays a child of its manager
    // until it is really deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(heardFromZone, 0);
    EXPECT_TRUE(network.findChildren<QNetworkReply *>().isEmpty()); // the reply is released too
}
