#pragma once

#include "webservice/ApiResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::messages {

// What follows a ban, shared by the messages and moderation screens: the
// banned guest's open requests at the event, to be declined in one step.

// The ids of the device's pending requests at the event, as the web
// service's guest list names them.
QCoro::Task<webservice::ApiResult<QList<qint64>>> openRequestsOfDevice(webservice::APIClient &client, QString eventId,
                                                                       QString deviceId);
// Declines the requests of the event (the one they were found at, whichever
// is active now) one after the other; the texts of the failures come back
// (empty: every one was declined).
QCoro::Task<QStringList> declineRequests(webservice::APIClient &client, QString eventId, QList<qint64> ids);

// "Decline 3 open requests" for a count above 0, else empty.
QString declineOfferText(qsizetype count);
// "3 requests declined." (one: "Request declined.").
QString declinedNoticeText(qsizetype count);

} // namespace jukora::messages
