#pragma once

// The lines the events screen shows after taking an event online or
// offline: only what the service confirmed, pure functions over the answers.

#include "live/EventSession.h"

#include "webservice/ApiResult.h"

#include <QString>

#include <optional>

namespace jukora::events {

// The success and the error line of an action, and whether Try again is offered.
struct EventLines {
    QString success;
    QString error;
    bool offersRetry = false;
    bool operator==(const EventLines &) const = default;
};

// "“<event>” could not be taken offline and may still be live: <why>"
QString stillLiveLine(const QString &eventName, const webservice::ApiFailure &failure);

// What taking `eventName` online ended with, for a switch, a create that
// switched and the active event's go online alike: `done` leads the success
// line, `previousName` names the event active before, and a connect's error
// (`connectError`, given only when the action connected anew) tells instead
// of the success. Nothing says online before the service did, and nothing
// says that no event is live while the previous one may still be.
EventLines switchLines(const QString &eventName, const live::EventSwitchOutcome &outcome, const QString &previousName,
                       const QString &done, const std::optional<QString> &connectError);

// An online (or offline) call of `eventName` whose answer was lost, once the
// service's list told whether the event is `live`: done, or the call's failure.
EventLines unsureCallLines(const QString &eventName, bool online, bool live, const QString &failureText);

} // namespace jukora::events
