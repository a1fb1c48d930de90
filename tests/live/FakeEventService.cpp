/*
 * Each service call notes itself first, then waits for its turn on the test clock, then answers
 * with what a handler returns. Because the note comes before the wait, a test can see a call that
 * is still unanswered. Ordinary replies share one queue through m_lastReplyDue, while held ones
 * wait on their own and can overtake or fall behind the queue. A handler replaced during the wait
 * is the one that answers.
 */
#include "FakeEventService.h"

#include "ManualScheduler.h"

#include "live/SchedulerDelay.h"

namespace jukora::live::test {

namespace {

// Notes carry the status in its wire form, so tests match on that text and not on an enum's
// number.
QString statusText(RequestStatus status)
{
    return toWire(status);
}

} // namespace

// Queues replies one behind the other. With a delay of 100 ms, calls at 0 and 30 ms are due at 100
// and 200 ms; a call at 500 ms finds the queue idle and is due at 600 ms.
QCoro::Task<> FakeEventService::reply()
{
    if (!clock || replyDelay.count() <= 0)
        co_return;
    const std::chrono::milliseconds due = std::max(clock->now(), m_lastReplyDue) + replyDelay;
    // Stored before suspending, so a call made while this one waits lines up behind it and not
    // beside it.
    m_lastReplyDue = due;
    co_await SchedulerDelay(*clock, due - clock->now());
}

QCoro::Task<ApiResult<bool>> FakeEventService::checkHealth()
{
    calls << QStringLiteral("checkHealth");
    co_await reply();
    co_return health();
}

QCoro::Task<ApiResult<DJAuthResponse>> FakeEventService::authenticateWithPin(QString eventId, QString pin)
{
    calls << QStringLiteral("authenticateWithPin %1 %2").arg(eventId, pin);
    co_await reply();
    co_return pinAuth(eventId, pin);
}

QCoro::Task<ApiResult<DJEvent>> FakeEventService::fetchEvent(QString eventId)
{
    calls << QStringLiteral("fetchEvent ") + eventId;
    co_await reply();
    co_return event(eventId);
}

QCoro::Task<ApiResult<CreateEventResponse>> FakeEventService::createEvent(QString djName, QString eventName, QString djPin,
                                                                          std::optional<QString> existingId)
{
    // A "-" stands for no existing id, which keeps that case apart from an empty id in the note.
    calls << QStringLiteral("createEvent %1|%2|%3|%4").arg(djName, eventName, djPin, existingId.value_or(QStringLiteral("-")));
    co_await reply();
    co_return create(djName, eventName, djPin, existingId);
}

QCoro::Task<ApiResult<QList<MusicRequest>>> FakeEventService::fetchRequests(QString eventId)
{
    calls << QStringLiteral("fetchRequests ") + eventId;
    co_await reply();
    co_return requests(eventId);
}

QCoro::Task<ApiResult<QList<GuestMessage>>> FakeEventService::fetchMessages(QString eventId)
{
    calls << QStringLiteral("fetchMessages ") + eventId;
    co_await reply();
    co_return messages(eventId);
}

QCoro::Task<ApiResult<EventStats>> FakeEventService::fetchEventStats(QString eventId)
{
    calls << QStringLiteral("fetchEventStats ") + eventId;
    co_await reply();
    co_return stats(eventId);
}

QCoro::Task<ApiResult<QList<Track>>> FakeEventService::fetchTracks(QString eventId)
{
    calls << QStringLiteral("fetchTracks ") + eventId;
    co_await reply();
    co_return tracks(eventId);
}

QCoro::Task<ApiResult<EventPreferences>> FakeEventService::fetchPreferences(QString eventId)
{
    calls << QStringLiteral("fetchPreferences ") + eventId;
    co_await reply();
    co_return preferences(eventId);
}

QCoro::Task<ApiStatus> FakeEventService::updatePreferencesOf(EventPreferences value, QString eventId)
{
    calls << QStringLiteral("updatePreferences ") + eventId;
    // Recorded before the reply, so the values sent are there even when status answers with an
    // error.
    sentPreferences << value;
    co_await reply();
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::updateDJPin(QString pin, QString eventId)
{
    calls << QStringLiteral("updateDJPin %1 %2").arg(pin, eventId);
    co_await reply();
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::updateRequestStatus(QString eventId, qint64 requestId, RequestStatus value)
{
    calls << QStringLiteral("updateRequestStatus %1 %2").arg(requestId).arg(statusText(value));
    // The note above leaves the event out, so it is kept here, where a test can check that a
    // change went to the right event.
    sentFor << eventId;
    // A hold replaces the queue and leaves m_lastReplyDue alone. With a hold of 50 ms, changes
    // made at 0 and 10 ms answer at 50 and 60 ms, whatever replyDelay says.
    if (statusHold.count() > 0 && clock)
        co_await SchedulerDelay(*clock, statusHold);
    else
        co_await reply();
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::replyToMessage(QString eventId, qint64 messageId, QString content,
                                                        QString sessionId)
{
    sentFor << eventId;
    calls << QStringLiteral("replyToMessage %1 %2 %3").arg(messageId).arg(content, sessionId);
    // There is no fallback to reply() here: without a hold the answer comes at once, even when
    // replyDelay is set.
    if (replyToMessageHold.count() > 0 && clock)
        co_await SchedulerDelay(*clock, replyToMessageHold);
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::setEventActive(QString eventId, bool active)
{
    calls << QStringLiteral("setEventActive %1 %2").arg(eventId).arg(active);
    // The hold is taken from the list before the call suspends, so overlapping calls each get
    // their own. With {100ms, 10ms} and two calls at 0 ms, the second answers at 10 ms and the
    // first at 100 ms. Once the list is empty, later calls go through the ordinary queue.
    if (!switchHolds.isEmpty() && clock)
        co_await SchedulerDelay(*clock, switchHolds.takeFirst());
    else
        co_await reply();
    co_return switchAnswer ? switchAnswer(eventId, active) : status();
}

QCoro::Task<ApiStatus> FakeEventService::updateNowPlaying(QString eventId, QString title, QString artist)
{
    sentFor << eventId;
    calls << QStringLiteral("updateNowPlaying %1|%2").arg(title, artist);
    co_await reply();
    co_return status();
}

QCoro::Task<ApiResult<QList<ServerPlaylist>>> FakeEventService::fetchPlaylists(bool includeTracks)
{
    calls << QStringLiteral("fetchPlaylists %1").arg(includeTracks);
    co_await reply();
    co_return playlists();
}

QCoro::Task<ApiResult<QList<DJOwnedEvent>>> FakeEventService::fetchEvents()
{
    // Returns before the note and the queue, so a list fetched this way leaves no "fetchEvents"
    // line in calls and eventList is not asked.
    if (eventListCall)
        co_return co_await eventListCall();
    calls << QStringLiteral("fetchEvents");
    co_await reply();
    co_return eventList();
}

// A plain prefix match, in call order: "fetchEvent" also finds "fetchEvents" and "fetchEventStats
// evt1", and "fetchEvent evt1" also finds evt10. End the prefix with a space to pin down the
// method.
QStringList FakeEventService::callsStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            out << call;
    }
    return out;
}

} // namespace jukora::live::test
