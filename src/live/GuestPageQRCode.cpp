#include "GuestPageQRCode.h"

#include "live/AppStore.h"
#include "model/EventLinks.h"
#include "platform/QRCodeImage.h"

#include <QUrl>

namespace jukora::live {

GuestPageQRCode::GuestPageQRCode(int pixelsPerModule, int displayPoints, QObject *parent)
    : QObject(parent)
    , m_pixelsPerModule(pixelsPerModule)
    , m_displayPoints(displayPoints)
{
}

GuestPageQRCode::~GuestPageQRCode() = default;

AppStore *GuestPageQRCode::store() const
{
    return m_store;
}

bool GuestPageQRCode::hasEvent() const
{
    return m_store && m_store->event();
}

void GuestPageQRCode::setStore(AppStore *store)
{
    if (m_store == store)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_store = store;
    m_eventId.reset();
    if (m_store) {
        m_connections << connect(m_store, &AppStore::eventChanged, this, &GuestPageQRCode::onEventChanged)
                      << connect(m_store, &AppStore::settingsChanged, this, &GuestPageQRCode::linksChanged);
        if (m_store->event())
            m_eventId = m_store->event()->id;
    }
    Q_EMIT linksChanged();
}

void GuestPageQRCode::onEventChanged()
{
    const std::optional<QString> id = hasEvent() ? std::optional<QString>(m_store->event()->id) : std::nullopt;
    Q_EMIT linksChanged();
    if (id != m_eventId) {
        m_eventId = id;
        Q_EMIT eventIdChanged();
    }
}

QString GuestPageQRCode::eventName() const
{
    return hasEvent() ? m_store->event()->eventName : QString();
}

QString GuestPageQRCode::eventLink(QStringView prefix) const
{
    if (!hasEvent())
        return QString();
    return eventPageLink(m_store->serverBaseUrl(), m_store->event()->id, prefix);
}

bool GuestPageQRCode::isWebAddress(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return !link.isEmpty() && url.isValid() && !url.scheme().isEmpty();
}

bool GuestPageQRCode::regenerate()
{
    const QString link = guestLink();
    if (link.isEmpty())
        return false;
    QImage image = platform::makeQRCodeImage(link, m_pixelsPerModule);
    if (image.isNull())
        return false;
    if (m_displayPoints > 0)
        image.setDevicePixelRatio(double(image.width()) / m_displayPoints);
    m_image = image;
    Q_EMIT imageChanged();
    return true;
}

} // namespace jukora::live

#include "moc_GuestPageQRCode.cpp"
