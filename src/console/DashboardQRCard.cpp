#include "DashboardQRCard.h"

#include "ConsoleSupport.h"
#include "platform/Clipboard.h"
#include "model/EventLinks.h"

#include "model/LocalizedString.h"
#include "platform/QRCodeImage.h"

#include <QDebug>
#include <QPainter>

namespace jukora::console {

DashboardQRCard::DashboardQRCard(QObject *parent)
    : QObject(parent)
{
}

DashboardQRCard::~DashboardQRCard() = default;

live::Scheduler &DashboardQRCard::scheduler()
{
    if (m_scheduler)
        return *m_scheduler;
    if (!m_ownScheduler)
        m_ownScheduler = std::make_unique<live::QtScheduler>();
    return *m_ownScheduler;
}

void DashboardQRCard::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_store = store;
    m_eventId.reset();
    if (m_store) {
        m_connections << connect(m_store, &live::AppStore::eventChanged, this, &DashboardQRCard::onEventChanged)
                      << connect(m_store, &live::AppStore::settingsChanged, this, &DashboardQRCard::linkChanged);
        if (m_store->event())
            m_eventId = m_store->event()->id;
    }
    emit storeChanged();
    emit linkChanged();
    generateQRCode();
}

void DashboardQRCard::onEventChanged()
{
    const std::optional<QString> id = m_store && m_store->event() ? std::optional<QString>(m_store->event()->id)
                                                                   : std::nullopt;
    emit linkChanged();
    // The image follows a change of the event's id, not every assignment of the event.
    if (id != m_eventId) {
        m_eventId = id;
        generateQRCode();
    }
}

bool DashboardQRCard::hasEvent() const
{
    return m_store && m_store->event();
}

QString DashboardQRCard::guestPageURL() const
{
    if (!hasEvent())
        return QString();
    return eventPageLink(m_store->serverBaseUrl(), m_store->event()->id);
}

bool DashboardQRCard::linkIsURL() const
{
    const QUrl url(guestPageURL(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

void DashboardQRCard::generateQRCode()
{
    const QString link = guestPageURL();
    if (link.isEmpty())
        return;
    const QImage image = platform::makeQRCodeImage(link, kPixelsPerModule);
    if (image.isNull())
        return;
    m_qrImage = image;
    emit qrImageChanged();
}

void DashboardQRCard::copyLink()
{
    platform::copyTextToClipboard(guestPageURL());
    setCopied(true);
    // Every press starts its own reset; the first one due ends the copied look.
    QPointer<DashboardQRCard> self(this);
    scheduler().schedule(kCopiedLifetime, [self] {
        if (self)
            self->setCopied(false);
    });
}

void DashboardQRCard::setCopied(bool value)
{
    if (m_copied == value)
        return;
    m_copied = value;
    emit copiedChanged();
}

QString DashboardQRCard::proposedFileName() const
{
    if (!hasEvent())
        return QString();
    return proposedFileName(m_store->event()->eventName, activeEventPreferences(m_store->settings()).startsAt);
}

QString DashboardQRCard::proposedFileName(const QString &eventName, const std::optional<QString> &startsAt)
{
    return qrCodeFileName(eventName, startsAt);
}

void DashboardQRCard::writeQRCodePNG(const QUrl &file)
{
    if (m_qrImage.isNull() || !file.isLocalFile())
        return;
    const QString path = file.toLocalFile();
    QString error;
    if (!platform::savePngAtomically(m_qrImage, path, &error)) {
        qWarning().noquote() << QStringLiteral("[DashboardQRCard] saving the QR code to %1 failed: %2").arg(path, error);
        setSaveMessage(localizedString(QStringLiteral("dashboard_qr_save_failed")).arg(error), true);
        return;
    }
    setSaveMessage(localizedString(QStringLiteral("dashboard_qr_saved")), false);
}

void DashboardQRCard::setSaveMessage(const QString &text, bool failed)
{
    m_saveMessage = text;
    m_saveFailed = failed;
    emit saveMessageChanged();
}

PixelImage::PixelImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void PixelImage::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void PixelImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, m_image);
}

} // namespace jukora::console
