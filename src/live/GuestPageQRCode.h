#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventSession;

// The loaded event's guest page and its QR code, for the screens that hand the
// page to guests (the QR screen, the dashboard's QR card, the marketing
// designers; the poster designer of one of the DJ's events pins that one).
// It follows the central state: the links follow every change of the event
// or the settings; a new code is due only when the event's id changes, to or
// from no event included, not on every assignment of the event.
class GuestPageQRCode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the guest page QR code.")

public:
    // `displayPoints` > 0 gives the image the pixel ratio that shows it at
    // that many points whatever its pixel size.
    explicit GuestPageQRCode(int pixelsPerModule, int displayPoints = 0, QObject *parent = nullptr);
    ~GuestPageQRCode() override;

    // Follows the event of `session` (none: no event); the id it has now is
    // the starting point. The links also follow `settings` (the server).
    EventSession *session() const;
    void setSession(EventSession *session);
    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    // Both at once.
    void follow(EventSession *session, SettingsStore *settings);
    // Follows the DJ's saved event with this id instead of the session's
    // loaded event (a sheet of one of the DJ's events, active or not); empty:
    // the session's again. The links keep the session's server.
    void pinEvent(const QString &eventId);

    bool hasEvent() const;
    QString eventName() const;
    // The loaded event's page ("/" the guest page, "/dj/" the DJ page); empty without an event.
    QString eventLink(QStringView prefix = u"/") const;
    QString guestLink() const { return eventLink(u"/"); }

    // A link that reads as an address with a scheme.
    static bool isWebAddress(const QString &link);

    const QImage &image() const { return m_image; }
    // Makes the code of the guest link anew. Without a link, or when no code
    // comes out, the previous one stays and the answer is false.
    bool regenerate();

Q_SIGNALS:
    // The event or the settings changed: links and names may read differently.
    void linksChanged();
    // The followed event's id changed after setSession().
    void eventIdChanged();
    void imageChanged();

private:
    void onEventChanged();
    // The pinned event's id, else the loaded event's; empty without either.
    QString followedEventId() const;

    const int m_pixelsPerModule;
    const int m_displayPoints;
    QPointer<EventSession> m_session;
    QPointer<SettingsStore> m_settings;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_settingsConnection;
    std::optional<QString> m_eventId;
    QString m_pinnedEventId;
    QImage m_image;
};

} // namespace jukora::live
