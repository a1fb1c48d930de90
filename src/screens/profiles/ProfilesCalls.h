#pragma once

#include "webservice/ApiResult.h"

#include "model/DJEvent.h"
#include "model/DJProfile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::profiles {

// The web-service calls of the profile, QR code and statistics screens; the
// application builds one over its client and hands it to each screen (`api`).
class ProfilesCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the profile calls once.")

public:
    using QObject::QObject;

    virtual QCoro::Task<webservice::ApiResult<QList<DJProfileEntry>>> fetchProfiles() = 0;
    // Sends everything but id, logoUrl and the times; the stored record.
    virtual QCoro::Task<webservice::ApiResult<DJProfileEntry>> createProfile(DJProfileEntry profile) = 0;
    // Sends the fields of a create and the logoUrl; the stored record.
    virtual QCoro::Task<webservice::ApiResult<DJProfileEntry>> updateProfile(DJProfileEntry profile) = 0;
    virtual QCoro::Task<webservice::ApiStatus> deleteProfile(qint64 profileId) = 0;
    // The PNG as the part "image" named "logo.png"; the stored logo's address.
    virtual QCoro::Task<webservice::ApiResult<QString>> uploadProfileLogo(qint64 profileId, QByteArray png) = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<SingleEventStats>>> fetchDJStats() = 0;
};

// The calls above on a web-service client.
class APIClientProfiles final : public ProfilesCalls {
public:
    explicit APIClientProfiles(webservice::APIClient &client);

    QCoro::Task<webservice::ApiResult<QList<DJProfileEntry>>> fetchProfiles() override;
    QCoro::Task<webservice::ApiResult<DJProfileEntry>> createProfile(DJProfileEntry profile) override;
    QCoro::Task<webservice::ApiResult<DJProfileEntry>> updateProfile(DJProfileEntry profile) override;
    QCoro::Task<webservice::ApiStatus> deleteProfile(qint64 profileId) override;
    QCoro::Task<webservice::ApiResult<QString>> uploadProfileLogo(qint64 profileId, QByteArray png) override;
    QCoro::Task<webservice::ApiResult<QList<SingleEventStats>>> fetchDJStats() override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::profiles
