#include "ImageDropZone.h"

#include "model/LocalizedString.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

#include <QCoroNetworkReply>

#include <cmath>
#include <memory>

namespace jukora::ui {

namespace {

QNetworkAccessManager *sharedNetwork()
{
    // Created on first use and shared by every zone that is given no manager.
    static QNetworkAccessManager *network = new QNetworkAccessManager();
    return network;
}

QImage readImageFile(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that a rotated photo is upright before it is
    // cropped.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage decodeBytes(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

ImageDropZone::ImageDropZone(QObject *parent)
    : ImageDropZone(nullptr, parent)
{
}

ImageDropZone::ImageDropZone(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : sharedNetwork())
{
}

ImageDropZone::~ImageDropZone()
{
    ++m_fetchGeneration; // the aborted fetch must not touch the zone being destroyed
    if (m_reply)
        m_reply->abort();
}

double ImageDropZone::displayWidth() const
{
    return m_targetWidth <= kMaxDisplayWidth ? m_targetWidth : kMaxDisplayWidth;
}

double ImageDropZone::displayHeight() const
{
    // A 1200 × 400 target is shown 280 wide and 280 * 400 / 1200, about 93, high. A width of 0
    // must not reach the division.
    return m_targetWidth > 0 ? displayWidth() * m_targetHeight / m_targetWidth : 0;
}

QString ImageDropZone::sizeText() const
{
    return QStringLiteral("%1 × %2 px").arg(qint64(m_targetWidth)).arg(qint64(m_targetHeight));
}

QString ImageDropZone::pickerTitle() const
{
    return localizedString(QStringLiteral("ui_image_picker_title")).arg(qint64(m_targetWidth)).arg(qint64(m_targetHeight));
}

void ImageDropZone::setLabel(const QString &value)
{
    if (m_label == value)
        return;
    m_label = value;
    Q_EMIT labelChanged();
}

void ImageDropZone::setTargetWidth(double value)
{
    if (m_targetWidth == value)
        return;
    m_targetWidth = value;
    Q_EMIT targetSizeChanged();
}

void ImageDropZone::setTargetHeight(double value)
{
    if (m_targetHeight == value)
        return;
    m_targetHeight = value;
    Q_EMIT targetSizeChanged();
}

void ImageDropZone::setImageData(const QByteArray &value)
{
    // Qt compares a null and an empty array as equal, so the null state is compared too.
    if (m_imageData == value && m_imageData.isNull() == value.isNull())
        return;
    m_imageData = value;
    Q_EMIT imageDataChanged();
}

void ImageDropZone::setExistingUrl(const QString &value)
{
    if (m_existingUrl == value)
        return;
    m_existingUrl = value;
    Q_EMIT existingUrlChanged();
    startRemotePreview();
}

void ImageDropZone::setTargeted(bool value)
{
    if (m_isTargeted == value)
        return;
    m_isTargeted = value;
    Q_EMIT isTargetedChanged();
}

void ImageDropZone::loadFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    const QImage image = readImageFile(url.toLocalFile());
    if (!image.isNull())
        process(image);
}

void ImageDropZone::dropUrls(const QList<QUrl> &urls)
{
    // One drop gives at most one image: the search ends at the first local file even if that file
    // cannot be read.
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            loadFile(url);
            return;
        }
    }
}

void ImageDropZone::dropImageData(const QByteArray &data)
{
    const QImage image = decodeBytes(data);
    if (!image.isNull())
        process(image);
}

// Clears both images and the data but keeps existingUrl, and starts no new fetch.
void ImageDropZone::remove()
{
    if (!m_preview.isNull()) {
        m_preview = QImage();
        Q_EMIT previewImageChanged();
    }
    if (!m_remote.isNull()) {
        m_remote = QImage();
        Q_EMIT loadedRemoteImageChanged();
    }
    setImageData(QByteArray());
}

// Compares the aspects and trims the side that is too long. A 1600 × 900 source for a 200 × 200
// target has t = 1 and s = 1.78, so it keeps the full height and a width of 900 starting at 350. A
// 1000 × 1000 source for 1200 × 400 keeps the full width and a height of about 333 starting at
// 333. The sizes must not be zero; render() checks that first.
QRectF ImageDropZone::cropRect(double w, double h, double targetWidth, double targetHeight)
{
    const double t = targetWidth / targetHeight;
    const double s = w / h;
    if (t < s)
        return QRectF((w - t * h) / 2.0, 0, t * h, h);
    return QRectF(0, (h - w / t) / 2.0, w, w / t);
}

QImage ImageDropZone::render(const QImage &source, double targetWidth, double targetHeight)
{
    // Written as negated comparisons so that NaN is refused as well; at least 1 also keeps the
    // truncated sizes below from becoming 0.
    if (source.isNull() || !(targetWidth >= 1) || !(targetHeight >= 1))
        return {};
    const QRectF crop = cropRect(source.width(), source.height(), targetWidth, targetHeight);
    if (crop.isEmpty())
        return {};
    const int width = int(targetWidth);   // fractions dropped
    const int height = int(targetHeight);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    // A new QImage holds undefined pixels, which would show through the transparent parts of the
    // source.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(0, 0, width, height), source, crop);
    painter.end();
    return out;
}

bool ImageDropZone::process(const QImage &image)
{
    // Nothing has changed yet if this fails, so an unusable image leaves the earlier preview and
    // data in place.
    const QImage rendered = render(image, m_targetWidth, m_targetHeight);
    if (rendered.isNull())
        return false;
    m_preview = rendered;
    Q_EMIT previewImageChanged();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!rendered.save(&buffer, "PNG") || png.isEmpty())
        return false; // the preview stays; imageData keeps its old value
    setImageData(png);
    return true;
}

bool ImageDropZone::isFetchableAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QImage ImageDropZone::decodeRemote(const QByteArray &data)
{
    if (data.size() > kMaxRemoteBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size without decoding the pixels. Both sides can be within the limit and the
    // image still too large: 8192 × 8192 is 67,108,864 pixels, over the 40,000,000 allowed. The
    // products are computed in 64 bits so that they cannot overflow an int.
    const QSize size = reader.size();
    // Refuse before decoding when the header already says it is too large,
    // and after decoding when the format has no size in its header.
    if (size.isValid()
        && (size.width() > kMaxRemoteSide || size.height() > kMaxRemoteSide
            || qint64(size.width()) * size.height() > kMaxRemotePixels))
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxRemoteSide || image.height() > kMaxRemoteSide
        || qint64(image.width()) * image.height() > kMaxRemotePixels)
        return {};
    return image;
}

void ImageDropZone::startRemotePreview()
{
    ++m_fetchGeneration; // a fetch still running for an older address is dropped
    // The generation must be raised before this call: aborting finishes the reply and can resume
    // the old coroutine, which then has to see that it is outdated.
    if (m_reply)
        m_reply->abort();
    if (m_existingUrl.isEmpty() || hasPreview() || hasRemoteImage())
        return;
    // Strict parsing makes a malformed address invalid instead of repairing it, so the check below
    // refuses it.
    const QUrl url(m_existingUrl, QUrl::StrictMode);
    if (!isFetchableAddress(url)) {
        qInfo().noquote() << "[ImageDropZone] not fetching an address that is not http or https";
        return;
    }
    fetchRemote(QPointer<ImageDropZone>(this), m_network, url, m_fetchGeneration);
}

// Static, with its parameters taken by value, because the coroutine must not rely on the zone once
// it has been suspended. Up to the first co_await it runs inside the caller's call, so self can be
// used there without a check.
QCoro::Task<> ImageDropZone::fetchRemote(QPointer<ImageDropZone> self, QNetworkAccessManager *network, QUrl url,
                                         quint64 generation)
{
    QNetworkRequest request(url);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    // Deletion is deferred because the coroutine can resume, and end, while the reply is still
    // emitting its signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    self->m_reply = raw;
    // Stop as soon as the announced length or the data received passes the cap.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw] {
        if (raw->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxRemoteBytes)
            raw->abort();
    });
    // Covers replies that announce no length. Nothing is read until the end, so bytesAvailable()
    // is all the data waiting so far.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw] {
        if (raw->bytesAvailable() > kMaxRemoteBytes)
            raw->abort();
    });
    co_await raw;

    // The zone may be gone, or its address changed, while the fetch ran.
    if (!self || self->m_fetchGeneration != generation)
        co_return;
    self->m_reply = nullptr;
    // A redirect could lead elsewhere; only http and https are read.
    if (raw->error() == QNetworkReply::NoError && isFetchableAddress(raw->url())) {
        const QImage image = decodeRemote(raw->readAll());
        // The DJ may have supplied an image during the fetch, and that one takes precedence.
        if (!image.isNull() && !self->hasPreview() && !self->hasRemoteImage()) {
            self->m_remote = image;
            Q_EMIT self->loadedRemoteImageChanged();
        }
    }
    // Sent after a failed or refused fetch too, but not for an outdated one, which has already
    // returned above.
    Q_EMIT self->remoteFetchFinished();
}

} // namespace jukora::ui

#include "moc_ImageDropZone.cpp"
