/*
 * Turns the outcome of taking an event online or offline into localized lines, keeping no state of
 * its own. When the previous event could not be taken offline, that text is built first, and
 * whether it is empty then steers both the retry offer and the line it lands in. A call whose
 * answer was lost goes by the reported live state instead.
 */
#include "EventSwitchLines.h"

#include "model/LocalizedString.h"

namespace jukora::events {

QString stillLiveLine(const QString &eventName, const webservice::ApiFailure &failure)
{
    // Both texts go in through one arg call, so a marker such as %2 inside an event name is not
    // replaced by the failure text.
    return localizedString(QStringLiteral("event_previous_still_live")).arg(eventName, failure.localizedDescription());
}

EventLines switchLines(const QString &eventName, const live::EventSwitchOutcome &outcome, const QString &previousName,
                       const QString &done, const std::optional<QString> &connectError)
{
    // The failure is read only when the offline call failed; from here on, an empty text means the
    // previous event is no obstacle.
    const QString previousLive
        = outcome.previousOffline ? QString() : stillLiveLine(previousName, outcome.previousOffline.failure());
    EventLines lines;
    // Retry is offered also when the new event is online but the previous one may still be live.
    lines.offersRetry = !outcome.online || !previousLive.isEmpty();
    if (!outcome.online) {
        lines.success = done;
        lines.error = localizedString(QStringLiteral("event_online_failed"))
                          .arg(eventName, outcome.online.failure().localizedDescription())
                      + QLatin1Char(' ')
                      + (previousLive.isEmpty() ? localizedString(QStringLiteral("event_none_live")) : previousLive);
    } else if (connectError) {
        lines.success = done;
        lines.error = *connectError;
    } else {
        const QString online = localizedString(QStringLiteral("event_now_online")).arg(eventName);
        lines.success = done.isEmpty() ? online : done + QLatin1Char('\n') + online;
        lines.error = previousLive;
    }
    return lines;
}

EventLines unsureCallLines(const QString &eventName, bool online, bool live, const QString &failureText)
{
    if (live == online)
        return {localizedString(online ? QStringLiteral("event_now_online") : QStringLiteral("event_now_offline"))
                    .arg(eventName),
                QString(), false};
    // The event is still live here, so the text must not add that no event is live.
    if (!online)
        return {QString(), failureText, false};
    return {QString(),
            localizedString(QStringLiteral("event_online_failed")).arg(eventName, failureText) + QLatin1Char(' ')
                + localizedString(QStringLiteral("event_none_live")),
            true};
}

} // namespace jukora::events
