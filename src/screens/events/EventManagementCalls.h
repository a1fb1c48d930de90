#pragma once

#include "webservice/ApiResult.h"

#include "model/DJEvent.h"
#include "model/DJLibrary.h"
#include "model/DJProfile.h"
#include "model/EventPreferences.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::events {

// The web-service calls of the event management screen. Every call that
// concerns one event names it: the screen works on saved events other than
// the active one as often as on the active one. The application builds one
// over its client and hands it to the screen (`api`).
class EventManagementCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the event calls once.")

public:
    using QObject::QObject;

    // The base address the client sends requests to; guest links start with it.
    virtual QString serverBaseUrl() const = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> fetchEvents() = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<DJProfileEntry>>> fetchProfiles() = 0;
    // Without their tracks.
    virtual QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists() = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() = 0;
    // A PNG image of type "banner" or "logo" for the event; the stored image's address.
    virtual QCoro::Task<webservice::ApiResult<QString>> uploadImage(QByteArray image, QString type, QString eventId) = 0;
    // A new event of one of the DJ's profiles, with the bearer token.
    virtual QCoro::Task<webservice::ApiResult<CreateEventResponse>> createEventForProfile(QString eventName, QString djPin,
                                                                                        qint64 profileId,
                                                                                        std::optional<QString> startsAt) = 0;
    virtual QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) = 0;
    // The whole preference body (with the DJ's templates) for the event.
    virtual QCoro::Task<webservice::ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> setEventActive(QString eventId, bool active) = 0;
};

// The calls above on a web-service client.
class APIClientEventManagement final : public EventManagementCalls {
public:
    explicit APIClientEventManagement(webservice::APIClient &client);

    QString serverBaseUrl() const override;
    QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> fetchEvents() override;
    QCoro::Task<webservice::ApiResult<QList<DJProfileEntry>>> fetchProfiles() override;
    QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists() override;
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() override;
    QCoro::Task<webservice::ApiResult<QString>> uploadImage(QByteArray image, QString type, QString eventId) override;
    QCoro::Task<webservice::ApiResult<CreateEventResponse>> createEventForProfile(QString eventName, QString djPin,
                                                                                qint64 profileId,
                                                                                std::optional<QString> startsAt) override;
    QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) override;
    QCoro::Task<webservice::ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) override;
    QCoro::Task<webservice::ApiStatus> setEventActive(QString eventId, bool active) override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::events
