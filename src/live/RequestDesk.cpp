// RequestDesk: confirming, declining and playing requests, and their export
// to the DJ software.

#include "live/RequestDesk.h"

#include "live/ActionGuard.h"
#include "live/AppStoreLog.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/DemoRecords.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/OverlayFeed.h"
#include "live/RequestStore.h"

#include "model/LocalizedString.h"
#include "model/SettingsStore.h"
#include "model/StoredIds.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace jukora::live {

using detail::logLine;

namespace {

void logDemoRequest(qint64 id, const char *action)
{
    logLine(QStringLiteral("demo request %1 is not %2: it exists only on this computer").arg(id).arg(QLatin1String(action)));
}

} // namespace

RequestDesk::RequestDesk(RequestDeskParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_writes(parts.scheduler, [this](const QString &key) { actionSlow(key.toLongLong()); })
{
    // A new connect starts without the failures of the last one; a reload
    // after a reconnect answers the ones older than its lists.
    connect(&m_parts.session, &EventSession::connectStarted, this, &RequestDesk::clearActionErrors);
    connect(&m_parts.session, &EventSession::failuresAnswered, this, &RequestDesk::clearFailuresUpTo);
    connect(&m_parts.session, &EventSession::eventDataLoaded, this, &RequestDesk::loadExportedRequestIds);
    // A refusal spoke of the previous event's list: it goes once the active event's list shows.
    connect(&m_parts.requestStore, &RequestStore::requestsWritten, this, &RequestDesk::clearRefusalsOnceListed);
    // A list of the service settles what a call whose answer was lost did.
    connect(&m_parts.requestStore, &RequestStore::requestsWritten, this, &RequestDesk::settleUnsureOnceListed);
}

void RequestDesk::setKnownRequestIds(const QSet<qint64> &ids)
{
    if (m_knownRequestIds == ids)
        return;
    m_knownRequestIds = ids;
    Q_EMIT knownRequestIdsChanged();
}

void RequestDesk::setExportedRequestIds(const QSet<qint64> &ids)
{
    if (m_exportedRequestIds == ids)
        return;
    m_exportedRequestIds = ids;
    Q_EMIT exportedRequestIdsChanged();
}

QCoro::Task<> RequestDesk::confirmRequest(MusicRequest request)
{
    if (isDemoRequestId(request.id)) {
        logDemoRequest(request.id, "confirmed");
        co_return;
    }
    const std::optional<EventTicket> ticket = listTicket(request.id);
    if (!ticket)
        co_return;
    const quint64 listsBefore = m_listsWritten;
    // The request belongs to the event it was confirmed in; another event's
    // playlist, overlay and error lines are not its to change.
    const std::optional<webservice::ApiStatus> status
        = co_await sendStatus(*ticket, request.id, RequestAction::confirm);
    if (!status)
        co_return;
    if (reportRequestAction(request.id, *status, RequestAction::confirm, listsBefore, ticket->eventId()))
        co_await followTakenAction(std::move(request), RequestAction::confirm);
}

QCoro::Task<> RequestDesk::declineRequest(MusicRequest request)
{
    if (isDemoRequestId(request.id)) {
        logDemoRequest(request.id, "declined");
        co_return;
    }
    const std::optional<EventTicket> ticket = listTicket(request.id);
    if (!ticket)
        co_return;
    const quint64 listsBefore = m_listsWritten;
    const std::optional<webservice::ApiStatus> status
        = co_await sendStatus(*ticket, request.id, RequestAction::decline);
    if (!status)
        co_return;
    if (reportRequestAction(request.id, *status, RequestAction::decline, listsBefore, ticket->eventId()))
        co_await followTakenAction(std::move(request), RequestAction::decline);
}

QCoro::Task<> RequestDesk::followTakenAction(MusicRequest request, RequestAction action)
{
    if (action == RequestAction::decline) {
        m_handedOff.remove(request.id);
        co_await m_parts.djManager.removeTrackFromEventPlaylist(request, m_parts.session.cachedTracks(),
                                                                m_parts.settings.current());
        co_return;
    }
    // A confirm the list settled and then pressed again (or answered after
    // the list) is the same confirm: its track goes over once.
    if (action != RequestAction::confirm || m_handedOff.contains(request.id))
        co_return;
    m_handedOff.insert(request.id);
    if (m_parts.overlayFeed.overlayConfig().showRequestAccepted) {
        OverlayEvent event;
        event.type = OverlayEventType::requestAccepted;
        event.title = request.title;
        event.artist = request.artist;
        event.guestName = request.guestName;
        m_parts.overlayFeed.broadcast(event);
    }
    co_await m_parts.djManager.addTrackToEventPlaylist(request, confirmedRealRequests(), m_parts.session.cachedTracks(),
                                                       m_parts.settings.current());
}

QCoro::Task<> RequestDesk::markRequestPlayed(qint64 requestId)
{
    if (isDemoRequestId(requestId)) {
        logLine(QStringLiteral("demo request %1 is not marked played: it exists only on this computer").arg(requestId));
        co_return;
    }
    const std::optional<EventTicket> ticket = listTicket(requestId);
    if (!ticket)
        co_return;
    const quint64 listsBefore = m_listsWritten;
    // The request is the event's it was marked in: the error lines of the
    // event active now are not its to change.
    const std::optional<webservice::ApiStatus> status = co_await sendStatus(*ticket, requestId, RequestAction::played);
    if (status)
        reportRequestAction(requestId, *status, RequestAction::played, listsBefore, ticket->eventId());
}

QCoro::Task<std::optional<webservice::ApiStatus>> RequestDesk::sendStatus(EventTicket ticket, qint64 requestId,
                                                                          RequestAction action)
{
    const QString key = QString::number(requestId);
    if (m_writes.isOut(key)) {
        logLine(QStringLiteral("request %1: an action of it is on its way, nothing sent").arg(requestId));
        co_return std::nullopt;
    }
    RequestStatus status = RequestStatus::confirmed;
    switch (action) {
    case RequestAction::confirm:
        status = RequestStatus::confirmed;
        break;
    case RequestAction::decline:
        status = RequestStatus::declined;
        break;
    case RequestAction::played:
        status = RequestStatus::played;
        break;
    }
    QPointer<RequestDesk> self(this);
    m_actionsOut.insert(requestId, AwaitingList {action, ticket.eventId()});
    const WritesOut::Ticket write = m_writes.sent(key);
    const webservice::ApiStatus answer = co_await m_parts.api.updateRequestStatus(ticket.eventId(), requestId, status);
    if (!self)
        co_return std::nullopt;
    // Settled by a list meanwhile: that list said what it did.
    if (!m_writes.answered(write))
        co_return std::nullopt;
    m_actionsOut.remove(requestId);
    if (!ticket.stillActive())
        co_return std::nullopt;
    co_return answer;
}

void RequestDesk::actionSlow(qint64 requestId)
{
    const auto out = m_actionsOut.constFind(requestId);
    if (out == m_actionsOut.cend() || !isListOfActiveEvent(m_parts.settings, out->eventId))
        return;
    m_awaitingList.insert(requestId, *out);
    showUnsure(requestId);
    m_reread.ask();
}

void RequestDesk::showUnsure(qint64 requestId)
{
    m_requestActionErrorsAt.remove(requestId);
    m_requestActionErrors.insert(requestId, webservice::ApiFailure::unsureDescription(m_parts.settings.preferences()));
    m_unsureRequestIds.insert(requestId);
    Q_EMIT requestActionErrorsChanged();
}

QCoro::Task<> RequestDesk::readList()
{
    const EventTicket ticket(m_parts.settings);
    if (ticket.eventId().isEmpty())
        co_return;
    QPointer<RequestDesk> self(this);
    const ReplyGeneration::Value listsAt = m_parts.session.requestLists().current();
    const webservice::ApiResult<QList<MusicRequest>> listed = co_await m_parts.api.fetchRequests(ticket.eventId());
    if (!self)
        co_return;
    if (!listed) {
        logLine(QStringLiteral("requests: the list read for an unsure action failed: %1")
                    .arg(plainDescription(listed.failure())));
        co_return;
    }
    // A list pushed meanwhile is at least as new.
    if (m_parts.session.requestLists().isCurrent(listsAt))
        m_parts.session.storeRequestsOf(ticket.eventId(), *listed);
}

QCoro::Task<ExportOutcome> RequestDesk::exportConfirmedRequests()
{
    const QString eventId = m_parts.session.activeEventId();
    const std::optional<SavedEvent> saved = m_parts.session.activeSavedEvent();
    const EventPreferences preferences = saved ? saved->effectivePreferences() : EventPreferences::defaults();
    // rekordbox keeps its database locked while it runs; other programs read their lists live.
    if (preferences.activeDjSoftware == std::optional<QString>(QStringLiteral("rekordbox"))
        && m_parts.djManager.isRekordboxRunning())
        co_return ExportOutcome {ExportError::djSoftwareRunning(QStringLiteral("Rekordbox")), {}, {}};

    const QList<MusicRequest> confirmed = confirmedRealRequests();
    if (confirmed.isEmpty())
        co_return ExportOutcome {ExportError::noRequests(), {}, {}};

    QPointer<RequestDesk> self(this);
    const EventPlaylistSync sync = co_await m_parts.djManager.syncEventPlaylist(
        confirmed, m_parts.session.cachedTracks(), m_parts.settings.current());
    if (sync.error)
        co_return ExportOutcome {*sync.error, {}, sync.notInLibrary};
    const ExportOutcome outcome {std::nullopt, sync.exported, sync.notInLibrary};
    if (!self)
        co_return outcome;
    // Only the requests whose tracks went over are remembered: the others
    // stay among those not exported yet.
    if (m_parts.session.activeEventId() != eventId) {
        // Another event became active during the export: the requests are
        // remembered in the stored memory of the event they belong to; the
        // set in memory is the new event's and stays as it is.
        QSet<qint64> exported = storedExportedRequestIds(eventId);
        for (const qint64 id : sync.exported)
            exported.insert(id);
        storeExportedRequestIds(eventId, exported);
        co_return outcome;
    }
    QSet<qint64> exported = m_exportedRequestIds;
    for (const qint64 id : sync.exported)
        exported.insert(id);
    setExportedRequestIds(exported);
    saveExportedRequestIds();
    co_return outcome;
}

QList<MusicRequest> RequestDesk::unexportedConfirmedRequests() const
{
    QList<MusicRequest> out = m_parts.requestStore.confirmedRequests();
    out.removeIf([this](const MusicRequest &request) { return m_exportedRequestIds.contains(request.id); });
    return out;
}

QList<MusicRequest> RequestDesk::confirmedRealRequests() const
{
    QList<MusicRequest> out = m_parts.requestStore.confirmedRequests();
    out.removeIf([](const MusicRequest &request) { return isDemoRequestId(request.id); });
    return out;
}

void RequestDesk::loadExportedRequestIds()
{
    const QString eventId = m_parts.session.activeEventId();
    if (eventId.isEmpty())
        return;
    setExportedRequestIds(storedExportedRequestIds(eventId));
}

void RequestDesk::saveExportedRequestIds()
{
    storeExportedRequestIds(m_parts.session.activeEventId(), m_exportedRequestIds);
}

QSet<qint64> RequestDesk::storedExportedRequestIds(const QString &eventId) const
{
    if (eventId.isEmpty())
        return {};
    return readStoredIds(m_parts.settings.preferences(), QString::fromLatin1(kExportedRequestIdsKeyPrefix) + eventId);
}

void RequestDesk::storeExportedRequestIds(const QString &eventId, const QSet<qint64> &ids)
{
    if (eventId.isEmpty())
        return;
    const QList<qint64> list(ids.begin(), ids.end());
    writeStoredIds(m_parts.settings.preferences(), QString::fromLatin1(kExportedRequestIdsKeyPrefix) + eventId, list);
}

void RequestDesk::resetExportedRequestIds()
{
    setExportedRequestIds({});
    saveExportedRequestIds();
}

std::optional<QString> RequestDesk::requestActionError(qint64 requestId) const
{
    const auto found = m_requestActionErrors.constFind(requestId);
    if (found == m_requestActionErrors.cend())
        return std::nullopt;
    return *found;
}

bool RequestDesk::requestOutcomeUnsure(qint64 requestId) const
{
    return m_unsureRequestIds.contains(requestId);
}

bool RequestDesk::requestActionOut(qint64 requestId) const
{
    return m_writes.isOut(QString::number(requestId));
}

std::optional<EventTicket> RequestDesk::listTicket(qint64 requestId)
{
    const QString listEvent = listEventOf(m_parts.settings, m_parts.requestStore.eventId());
    EventTicket ticket(m_parts.settings, listEvent);
    // Without any event the call itself says so (no active event).
    if (listEvent.isEmpty() || ticket.stillActive())
        return ticket;
    logLine(QStringLiteral("request %1: refused, the list is of event %2, the active one is %3")
                .arg(requestId)
                .arg(listEvent, m_parts.settings.current().activeEventId));
    m_requestActionErrorsAt.remove(requestId);
    m_unsureRequestIds.remove(requestId);
    m_requestActionErrors.insert(requestId, listOfAnotherEventText(m_parts.settings.preferences()));
    m_refusedRequestIds.insert(requestId);
    Q_EMIT requestActionErrorsChanged();
    return std::nullopt;
}

void RequestDesk::clearRefusalsOnceListed()
{
    if (m_refusedRequestIds.isEmpty()
        || !isListOfActiveEvent(m_parts.settings, listEventOf(m_parts.settings, m_parts.requestStore.eventId())))
        return;
    for (const qint64 id : std::as_const(m_refusedRequestIds))
        m_requestActionErrors.remove(id);
    m_refusedRequestIds.clear();
    Q_EMIT requestActionErrorsChanged();
}

void RequestDesk::settleUnsureOnceListed()
{
    ++m_listsWritten;
    const QString listEvent = listEventOf(m_parts.settings, m_parts.requestStore.eventId());
    if (!isListOfActiveEvent(m_parts.settings, listEvent))
        return;
    // What this app sent and the list shows as asked, the service took: the
    // overlay and the playlist follow as for an answer, and an action still
    // on its way is done. Another device's confirm shows in the list too,
    // and is not this app's to hand over; a waiting action of another event
    // is no longer this one's. One still on its way that the list does not
    // show yet stays unsure: it may still act.
    QHash<qint64, AwaitingList> awaiting = std::exchange(m_awaitingList, {});
    for (auto it = awaiting.begin(); it != awaiting.end();) {
        const QString key = QString::number(it.key());
        if (it->eventId == listEvent && listedAs(it.key(), it->action)) {
            m_writes.settle(key);
            m_actionsOut.remove(it.key());
            ++it;
            continue;
        }
        if (it->eventId == listEvent && m_writes.isOut(key))
            m_awaitingList.insert(it.key(), *it);
        it = awaiting.erase(it);
    }
    bool cleared = false;
    for (auto it = m_unsureRequestIds.begin(); it != m_unsureRequestIds.end();) {
        if (m_awaitingList.contains(*it)) {
            ++it;
            continue;
        }
        m_requestActionErrors.remove(*it);
        it = m_unsureRequestIds.erase(it);
        cleared = true;
    }
    if (cleared)
        Q_EMIT requestActionErrorsChanged();
    for (auto it = awaiting.cbegin(); it != awaiting.cend(); ++it) {
        const QList<MusicRequest> &listed = m_parts.requestStore.requests();
        const auto request = std::find_if(listed.cbegin(), listed.cend(),
                                          [id = it.key()](const MusicRequest &r) { return r.id == id; });
        followTakenAction(*request, it->action);
    }
}

bool RequestDesk::listedAs(qint64 requestId, RequestAction action) const
{
    RequestStatus wanted = RequestStatus::confirmed;
    switch (action) {
    case RequestAction::confirm:
        wanted = RequestStatus::confirmed;
        break;
    case RequestAction::decline:
        wanted = RequestStatus::declined;
        break;
    case RequestAction::played:
        wanted = RequestStatus::played;
        break;
    }
    const QList<MusicRequest> &listed = m_parts.requestStore.requests();
    return std::any_of(listed.cbegin(), listed.cend(),
                       [&](const MusicRequest &r) { return r.id == requestId && r.status == wanted; });
}

bool RequestDesk::reportRequestAction(qint64 requestId, const webservice::ApiStatus &status, RequestAction action,
                                      quint64 listsBefore, const QString &eventId)
{
    m_refusedRequestIds.remove(requestId);
    m_unsureRequestIds.remove(requestId);
    m_awaitingList.remove(requestId);
    m_requestActionErrorsAt.remove(requestId);
    const bool wasShown = m_requestActionErrors.remove(requestId) > 0;
    if (status) {
        if (wasShown)
            Q_EMIT requestActionErrorsChanged();
        m_parts.session.clearActionFailure();
        return true;
    }
    platform::PreferencesStore &preferences = m_parts.settings.preferences();
    if (status.failure().mayHaveActed()) {
        // The call went out and its answer was lost: only the service's list
        // tells whether it acted. A list that came after the call went out
        // and has the request as asked already did; otherwise the request
        // stays where the lists put it, with a line saying so until the next.
        logLine(QStringLiteral("request %1: status change unanswered: %2")
                    .arg(requestId)
                    .arg(plainDescription(status.failure())));
        if (m_listsWritten == listsBefore || !listedAs(requestId, action)) {
            m_awaitingList.insert(requestId, AwaitingList {action, eventId});
            showUnsure(requestId);
            // Soon, once: the list tells what it did.
            m_reread.ask();
            return false;
        }
        if (wasShown)
            Q_EMIT requestActionErrorsChanged();
        return true;
    }
    QString format;
    switch (action) {
    case RequestAction::confirm:
        format = localizedString(QStringLiteral("request_confirm_failed"), preferences);
        break;
    case RequestAction::decline:
        format = localizedString(QStringLiteral("request_decline_failed"), preferences);
        break;
    case RequestAction::played:
        format = localizedString(QStringLiteral("request_played_failed"), preferences);
        break;
    }
    logLine(QStringLiteral("request %1: status change FAILED: %2").arg(requestId).arg(plainDescription(status.failure())));
    const QString text = format.arg(status.failure().localizedDescription(preferences));
    m_requestActionErrors.insert(requestId, text);
    Q_EMIT requestActionErrorsChanged();
    m_requestActionErrorsAt.insert(requestId, m_parts.session.showActionFailure(text));
    return false;
}

void RequestDesk::clearActionErrors()
{
    m_requestActionErrorsAt.clear();
    m_refusedRequestIds.clear();
    m_unsureRequestIds.clear();
    if (!m_requestActionErrors.isEmpty()) {
        m_requestActionErrors.clear();
        Q_EMIT requestActionErrorsChanged();
    }
}

void RequestDesk::clearFailuresUpTo(quint64 before)
{
    bool cleared = false;
    for (auto it = m_requestActionErrorsAt.begin(); it != m_requestActionErrorsAt.end();) {
        if (it.value() <= before) {
            m_requestActionErrors.remove(it.key());
            it = m_requestActionErrorsAt.erase(it);
            cleared = true;
        } else {
            ++it;
        }
    }
    if (cleared)
        Q_EMIT requestActionErrorsChanged();
}

std::optional<QString> RequestDesk::localFilePath(const MusicRequest &request) const
{
    for (const Track &track : m_parts.session.cachedTracks()) {
        if (track.id == request.trackId)
            return track.localFilePath();
    }
    return std::nullopt;
}

} // namespace jukora::live

#include "moc_RequestDesk.cpp"
