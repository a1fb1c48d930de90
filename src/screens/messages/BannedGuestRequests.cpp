/*
 * Finds a device's open requests at an event, declines requests one by one, and words the offer
 * and the confirmation for a given count. Both coroutines go through the API client: the first
 * hands back ids, the second takes ids together with their event.
 */
#include "BannedGuestRequests.h"

#include "messages/MessagesView.h"
#include "model/LocalizedString.h"

#include "webservice/APIClient.h"

namespace jukora::messages {

QCoro::Task<webservice::ApiResult<QList<qint64>>> openRequestsOfDevice(webservice::APIClient &client, QString eventId,
                                                                       QString deviceId)
{
    // Without an event there is no guest list to ask for: the answer is a success without ids, and
    // no call goes out.
    if (eventId.isEmpty())
        co_return QList<qint64>();
    const webservice::ApiResult<QList<GuestDevice>> devices = co_await client.fetchGuestDevices(eventId);
    if (!devices)
        co_return devices.failure();
    for (const GuestDevice &device : *devices) {
        if (device.deviceId == deviceId)
            co_return device.openRequestIds;
    }
    // A device missing from the list counts as having no open requests, not as a failure.
    co_return QList<qint64>();
}

QCoro::Task<QStringList> declineRequests(webservice::APIClient &client, QString eventId, QList<qint64> ids)
{
    QStringList failures;
    // A failure does not end the loop: of ids 4, 5 and 6 with 5 failing, 6 is still tried and one
    // text comes back.
    for (const qint64 id : ids) {
        const webservice::ApiStatus declined = co_await client.updateRequestStatusOf(eventId, id, RequestStatus::declined);
        if (!declined)
            failures.append(declined.failure().localizedDescription());
    }
    co_return failures;
}

QString declineOfferText(qsizetype count)
{
    if (count <= 0)
        return QString();
    if (count == 1)
        return screenText(QStringLiteral("moderation_decline_open_one"));
    return localizedCount(QStringLiteral("moderation_decline_open"), count);
}

QString declinedNoticeText(qsizetype count)
{
    if (count == 1)
        return screenText(QStringLiteral("moderation_declined_notice_one"));
    return localizedCount(QStringLiteral("moderation_declined_notice"), count);
}

} // namespace jukora::messages
