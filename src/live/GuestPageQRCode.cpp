/*
 * Tracks one event, either pinned or loaded in the session, and derives its page link and QR image
 * from it. Changes of session, settings or pin all lead to linksChanged, while eventIdChanged goes
 * out only when the id differs from the one last noted. The image does not follow by itself:
 * regenerate() must be called, and it encodes the link as it stands at that moment.
 */
#include "GuestPageQRCode.h"

#include "live/EventSession.h"
#include "model/EventLinks.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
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
    return !followedEventId().isEmpty();
}

QString GuestPageQRCode::followedEventId() const
{
    // Without a session even a pinned id does not count, as the link needs the session's server.
    // Other methods rely on this: once hasEvent() is true, m_session may be dereferenced.
    if (!m_session)
        return QString();
    if (!m_pinnedEventId.isEmpty())
        return m_pinnedEventId;
    return m_session->event() ? m_session->event()->id : QString();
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
    // The new session's id becomes the baseline without eventIdChanged, so whoever swaps sessions
    // cannot wait for that signal to renew the code.
    m_eventId.reset();
    if (m_session) {
        m_sessionConnection = connect(m_session, &EventSession::eventChanged, this, &GuestPageQRCode::onEventChanged);
        if (hasEvent())
            m_eventId = followedEventId();
    }
    Q_EMIT linksChanged();
}

void GuestPageQRCode::pinEvent(const QString &eventId)
{
    if (m_pinnedEventId == eventId)
        return;
    m_pinnedEventId = eventId;
    onEventChanged();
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
    // No event is nullopt here. From "a" to "a" only linksChanged goes out; from "a" to "b" or to
    // none, eventIdChanged follows it.
    const std::optional<QString> id = hasEvent() ? std::optional<QString>(followedEventId()) : std::nullopt;
    Q_EMIT linksChanged();
    if (id != m_eventId) {
        m_eventId = id;
        Q_EMIT eventIdChanged();
    }
}

QString GuestPageQRCode::eventName() const
{
    if (!hasEvent())
        return QString();
    if (m_pinnedEventId.isEmpty())
        return m_session->event()->eventName;
    // The saved list is read anew on each call; a pinned id not found in it gives an empty name
    // although hasEvent() stays true.
    const QList<SavedEvent> saved = SavedEvent::loadAll();
    const qsizetype index = indexOfSavedEvent(saved, m_pinnedEventId);
    return index < 0 ? QString() : saved.at(index).eventName;
}

QString GuestPageQRCode::eventLink(QStringView prefix) const
{
    if (!hasEvent())
        return QString();
    return eventPageLink(m_session->serverBaseUrl(), followedEventId(), prefix);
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
    // An image 600 pixels wide meant for 200 points gets a ratio of 3.
    if (m_displayPoints > 0)
        image.setDevicePixelRatio(double(image.width()) / m_displayPoints);
    m_image = image;
    Q_EMIT imageChanged();
    return true;
}

} // namespace jukora::live

#include "moc_GuestPageQRCode.cpp"
