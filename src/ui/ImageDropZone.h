#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace jukora::ui {

// A form field for one image of a fixed pixel size (an event banner, a logo).
// The DJ drops or picks an image; the zone crops it to the target aspect
// around its centre, redraws it at exactly the target size and hands it to
// its owner as PNG data. An image the owner already has on the web service is
// fetched and shown until a new one replaces it. Uploads nothing itself.
class ImageDropZone : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ImageDropZoneModel)
    /// Caption above the zone, shown as written.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    /// Size of the produced image in pixels.
    Q_PROPERTY(double targetWidth READ targetWidth WRITE setTargetWidth NOTIFY targetSizeChanged)
    Q_PROPERTY(double targetHeight READ targetHeight WRITE setTargetHeight NOTIFY targetSizeChanged)
    /// PNG of the processed image; empty after remove. The owner binds to it.
    Q_PROPERTY(QByteArray imageData READ imageData WRITE setImageData NOTIFY imageDataChanged)
    /// Address of the image the owner already has on the web service.
    Q_PROPERTY(QString existingUrl READ existingUrl WRITE setExistingUrl NOTIFY existingUrlChanged)
    /// The image of the last successful processing.
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewImageChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewImageChanged)
    /// The image fetched from existingUrl.
    Q_PROPERTY(QImage loadedRemoteImage READ loadedRemoteImage NOTIFY loadedRemoteImageChanged)
    Q_PROPERTY(bool hasRemoteImage READ hasRemoteImage NOTIFY loadedRemoteImageChanged)
    /// A drag with acceptable content hovers over the zone.
    Q_PROPERTY(bool isTargeted READ isTargeted WRITE setTargeted NOTIFY isTargetedChanged)
    /// Size of the zone on screen: the target size, at most 280 pt wide.
    Q_PROPERTY(double displayWidth READ displayWidth NOTIFY targetSizeChanged)
    Q_PROPERTY(double displayHeight READ displayHeight NOTIFY targetSizeChanged)
    /// "1200 × 400 px"
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY targetSizeChanged)
    /// Title of the file dialog.
    Q_PROPERTY(QString pickerTitle READ pickerTitle NOTIFY targetSizeChanged)

public:
    static constexpr double kMaxDisplayWidth = 280.0;
    // Limits for the server's image: it is fetched from an address the web
    // service hands out, so it must not be able to exhaust memory.
    static constexpr qint64 kMaxRemoteBytes = 20 * 1024 * 1024;
    static constexpr int kMaxRemoteSide = 8192;
    static constexpr qint64 kMaxRemotePixels = 40'000'000;

    explicit ImageDropZone(QObject *parent = nullptr);
    // network: where the remote preview is fetched; must outlive the zone's
    // fetches (the process-wide manager when none is given).
    explicit ImageDropZone(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~ImageDropZone() override;

    QString label() const { return m_label; }
    double targetWidth() const { return m_targetWidth; }
    double targetHeight() const { return m_targetHeight; }
    QByteArray imageData() const { return m_imageData; }
    QString existingUrl() const { return m_existingUrl; }
    QImage previewImage() const { return m_preview; }
    bool hasPreview() const { return !m_preview.isNull(); }
    QImage loadedRemoteImage() const { return m_remote; }
    bool hasRemoteImage() const { return !m_remote.isNull(); }
    bool isTargeted() const { return m_isTargeted; }
    double displayWidth() const;
    double displayHeight() const;
    QString sizeText() const;
    QString pickerTitle() const;

    void setLabel(const QString &value);
    void setTargetWidth(double value);
    void setTargetHeight(double value);
    void setImageData(const QByteArray &value);
    void setExistingUrl(const QString &value);
    void setTargeted(bool value);

    // A file the DJ picked or dropped; an unreadable file changes nothing.
    Q_INVOKABLE void loadFile(const QUrl &url);
    // The drop's URLs: the first local file among them is used.
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);
    // Image bytes from a drop.
    Q_INVOKABLE void dropImageData(const QByteArray &data);
    Q_INVOKABLE void remove();
    // Crops, scales and encodes; false (and nothing changed but maybe the
    // preview) when a step fails.
    bool process(const QImage &image);

    // The crop rectangle of a w×h source for the target aspect, centred.
    static QRectF cropRect(double w, double h, double targetWidth, double targetHeight);
    // The source cropped and redrawn at the target size (fractions dropped).
    static QImage render(const QImage &source, double targetWidth, double targetHeight);
    // Only http and https addresses are fetched.
    static bool isFetchableAddress(const QUrl &url);
    // Decodes a fetched image within the limits above; null when it is too large or no image.
    static QImage decodeRemote(const QByteArray &data);

Q_SIGNALS:
    void labelChanged();
    void targetSizeChanged();
    void imageDataChanged();
    void existingUrlChanged();
    void previewImageChanged();
    void loadedRemoteImageChanged();
    void isTargetedChanged();
    // A remote preview fetch ended (tests wait for it).
    void remoteFetchFinished();

private:
    void startRemotePreview();
    static QCoro::Task<> fetchRemote(QPointer<ImageDropZone> self, QNetworkAccessManager *network, QUrl url,
                                     quint64 generation);

    QNetworkAccessManager *m_network = nullptr;
    QString m_label;
    double m_targetWidth = 200;
    double m_targetHeight = 200;
    QByteArray m_imageData;
    QString m_existingUrl;
    QImage m_preview;
    QImage m_remote;
    bool m_isTargeted = false;
    quint64 m_fetchGeneration = 0;
    QPointer<QNetworkReply> m_reply;
};

} // namespace jukora::ui
