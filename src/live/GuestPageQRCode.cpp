#include "GuestPageQRCode.h"

#include "live/EventSession.h"
#include "model/SettingsStore.h"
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

bool GuestPageQRCode::hasEvent() const
{
    return m_session && m_session->event();
}

EventSession *GuestPageQRCode::session() const
{
    return m_session;
}

SettingsStore *GuestPageQRCode::settings() const
{
    return m_settings;
}

void GuestPageQRCode::follow(EventSession *session, SettingsStore *settings)
{
    setSettings(settings);
    setSession(session);
}

void GuestPageQRCode::setSession(EventSession *session)
{
    if (m_session == session)
        return;
    disconnect(m_sessionConnection);
    m_session = session;
    m_eventId.reset();
    if (m_session) {
        m_sessionConnection = connect(m_session, &EventSession::eventChanged, this, &GuestPageQRCode::onEventChanged);
        if (m_session->event())
            m_eventId = m_session->event()->id;
    }
    Q_EMIT linksChanged();
}

void GuestPageQRCode::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    disconnect(m_settingsConnection);
    m_settings = settings;
    if (m_settings)
        m_settingsConnection = connect(m_settings, &SettingsStore::changed, this, &GuestPageQRCode::linksChanged);
    Q_EMIT linksChanged();
}

void GuestPageQRCode::onEventChanged()
{
    const std::optional<QString> id = hasEvent() ? std::optional<QString>(m_session->event()->id) : std::nullopt;
    Q_EMIT linksChanged();
    if (id != m_eventId) {
        m_eventId = id;
        Q_EMIT eventIdChanged();
    }
}

QString GuestPageQRCode::eventName() const
{
    return hasEvent() ? m_session->event()->eventName : QString();
}

QString GuestPageQRCode::eventLink(QStringView prefix) const
{
    if (!hasEvent())
        return QString();
    return eventPageLink(m_session->serverBaseUrl(), m_session->event()->id, prefix);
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
