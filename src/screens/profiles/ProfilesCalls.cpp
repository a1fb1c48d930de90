/*
 * Passes the screens' profile and statistics calls on to the web-service client and returns its
 * results as they are, failures included, so the screens depend only on the abstract interface.
 */
#include "ProfilesCalls.h"

#include "webservice/APIClient.h"

namespace jukora::profiles {

using webservice::ApiResult;
using webservice::ApiStatus;

// The client is kept by reference and not owned; it must outlive this object and the calls under
// way.
APIClientProfiles::APIClientProfiles(webservice::APIClient &client)
    : m_client(client)
{
}

QCoro::Task<ApiResult<QList<DJProfileEntry>>> APIClientProfiles::fetchProfiles()
{
    co_return co_await m_client.fetchProfiles();
}

QCoro::Task<ApiResult<DJProfileEntry>> APIClientProfiles::createProfile(DJProfileEntry profile)
{
    // The profile is this coroutine's own by-value parameter, so it can be moved on.
    co_return co_await m_client.createProfile(std::move(profile));
}

QCoro::Task<ApiResult<DJProfileEntry>> APIClientProfiles::updateProfile(DJProfileEntry profile)
{
    co_return co_await m_client.updateProfile(std::move(profile));
}

QCoro::Task<ApiStatus> APIClientProfiles::deleteProfile(qint64 profileId)
{
    co_return co_await m_client.deleteProfile(profileId);
}

QCoro::Task<ApiResult<QString>> APIClientProfiles::uploadProfileLogo(qint64 profileId, QByteArray png)
{
    co_return co_await m_client.uploadProfileLogo(profileId, std::move(png));
}

QCoro::Task<ApiResult<QList<SingleEventStats>>> APIClientProfiles::fetchDJStats()
{
    co_return co_await m_client.fetchDJStats();
}

} // namespace jukora::profiles

#include "moc_ProfilesCalls.cpp"
