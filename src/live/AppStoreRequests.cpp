// AppStore: confirming and declining requests, and their export to the DJ software.

#include "AppStore.h"

#include "live/ActionGuard.h"
#include "live/AppStoreSupport.h"
#include "live/DemoRecords.h"

#include "model/Json.h"
#include "model/LocalizedString.h"
#include "model/StoredIds.h"

#include <QPointer>

namespace jukora::live {

using detail::logLine;

namespace {

// The action is put in after "is not", so it has to be a participle such as "confirmed".
void logDemoRequest(qint64 id, const char *action)
{
    logLine(QStringLiteral("demo request %1 is not %2: it exists only on this computer").arg(id).arg(QLatin1String(action)));
}

} // namespace

// The service is asked first, and overlay and playlist follow only on its yes, so neither shows a
// request it refused. The request is taken by value because it is still needed after the waits.
QCoro::Task<> AppStore::confirmRequest(MusicRequest request)
{
    if (isDemoRequestId(request.id)) {
        logDemoRequest(request.id, "confirmed");
        co_return;
    }
    const EventTicket ticket(*this);
    const webservice::ApiStatus status = co_await m_services.api.updateRequestStatus(request.id, RequestStatus::confirmed);
    // The request belongs to the event it was confirmed in; another event's
    // playlist, overlay and error lines are not its to change.
    if (!ticket.stillActive())
        co_return;
    reportRequestAction(request.id, status, RequestAction::confirm);
    if (!status)
        co_return;
    // Sent before the playlist is touched, so the notice on the overlay does not wait for the DJ
    // software.
    if (m_overlayConfig.showRequestAccepted) {
        OverlayEvent event;
        event.type = OverlayEventType::requestAccepted;
        event.title = request.title;
        event.artist = request.artist;
        event.guestName = request.guestName;
        m_services.overlayServer.broadcast(event, false);
    }
    // This method does not change the store, so the confirmed list may not hold the request yet;
    // that is why it is passed on its own beside the list.
    co_await m_services.djManager.addTrackToEventPlaylist(request, confirmedRealRequests(), m_cachedTracks, m_settings);
}

// Follows confirmRequest without the overlay notice: a failed call is reported and leaves the
// playlist as it is.
QCoro::Task<> AppStore::declineRequest(MusicRequest request)
{
    if (isDemoRequestId(request.id)) {
        logDemoRequest(request.id, "declined");
        co_return;
    }
    const EventTicket ticket(*this);
    const webservice::ApiStatus status = co_await m_services.api.updateRequestStatus(request.id, RequestStatus::declined);
    if (!ticket.stillActive())
        co_return;
    reportRequestAction(request.id, status, RequestAction::decline);
    if (!status)
        co_return;
    co_await m_services.djManager.removeTrackFromEventPlaylist(request, m_cachedTracks, m_settings);
}

// Sends all confirmed requests, including those exported before, and remembers their ids once the
// sync has succeeded. No value in the result means that no error occurred.
QCoro::Task<std::optional<ExportFailure>> AppStore::exportConfirmedRequests()
{
    // Kept from before the sync, to tell afterwards whether the same event is still active.
    const QString eventId = activeEventId();
    const std::optional<SavedEvent> saved = activeSavedEvent();
    const EventPreferences preferences = saved ? saved->effectivePreferences() : EventPreferences::defaults();
    // rekordbox keeps its database locked while it runs; other programs read their lists live.
    if (preferences.activeDjSoftware == std::optional<QString>(QStringLiteral("rekordbox"))
        && m_services.djManager.isRekordboxRunning())
        co_return ExportError::djSoftwareRunning(QStringLiteral("Rekordbox"));

    // Taken once, so the ids remembered below are exactly those handed to the sync, even if more
    // requests are confirmed while it runs.
    const QList<MusicRequest> confirmed = confirmedRealRequests();
    if (confirmed.isEmpty())
        co_return ExportError::noRequests();

    QPointer<AppStore> self(this);
    const std::optional<DJSoftwareError> failure
        = co_await m_services.djManager.syncEventPlaylist(confirmed, m_cachedTracks, m_settings);
    // Returns before any id is remembered, so after a failure the requests still count as not
    // exported.
    if (failure)
        co_return *failure;
    if (!self)
        co_return std::nullopt;
    if (activeEventId() != eventId) {
        // Another event became active during the export: the requests are
        // remembered in the stored memory of the event they belong to; the
        // set in memory is the new event's and stays as it is.
        QSet<qint64> exported = storedExportedRequestIds(eventId);
        for (const MusicRequest &request : confirmed)
            exported.insert(request.id);
        storeExportedRequestIds(eventId, exported);
        co_return std::nullopt;
    }
    // The new ids join the old ones: with 3 and 5 remembered and 5 and 8 exported, the set becomes
    // 3, 5 and 8.
    QSet<qint64> exported = m_exportedRequestIds;
    for (const MusicRequest &request : confirmed)
        exported.insert(request.id);
    // The set in memory goes first, because saveExportedRequestIds writes what it finds there.
    // Nothing is awaited since the check of the event above, so both still belong to the same one.
    setExportedRequestIds(exported);
    saveExportedRequestIds();
    co_return std::nullopt;
}

// Goes by id alone: with 3, 5 and 8 confirmed and 3 and 5 exported, only 8 is left. An exported
// request stays out until its id is removed from the set.
QList<MusicRequest> AppStore::unexportedConfirmedRequests() const
{
    QList<MusicRequest> out = m_requestStore->confirmedRequests();
    out.removeIf([this](const MusicRequest &request) { return m_exportedRequestIds.contains(request.id); });
    return out;
}

// Without an active event the set in memory stays as it is. With one, it is replaced by the stored
// ids, not merged with them.
void AppStore::loadExportedRequestIds()
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        return;
    setExportedRequestIds(storedExportedRequestIds(eventId));
}

// Writes under the event active now, so the set in memory must already be that event's; otherwise
// one event's ids would end up in another's memory.
void AppStore::saveExportedRequestIds()
{
    storeExportedRequestIds(activeEventId(), m_exportedRequestIds);
}

// Each event has its own key, the prefix followed by its id. An empty id is turned away here and
// in storeExportedRequestIds, as it would lead to the bare prefix, which belongs to no event.
QSet<qint64> AppStore::storedExportedRequestIds(const QString &eventId) const
{
    if (eventId.isEmpty())
        return {};
    return readStoredIds(m_services.preferences, QString::fromLatin1(kExportedRequestIdsKeyPrefix) + eventId);
}

// Replaces what was stored for the event, so callers pass the complete set. The order of the
// stored ids has no meaning, since it comes from a hash set.
void AppStore::storeExportedRequestIds(const QString &eventId, const QSet<qint64> &ids)
{
    if (eventId.isEmpty())
        return;
    const QList<qint64> list(ids.begin(), ids.end());
    writeStoredIds(m_services.preferences, QString::fromLatin1(kExportedRequestIdsKeyPrefix) + eventId, list);
}

// Clears memory and storage together; if only memory were emptied, the next loadExportedRequestIds
// would bring the old ids back.
void AppStore::resetExportedRequestIds()
{
    setExportedRequestIds({});
    saveExportedRequestIds();
}

std::optional<QString> AppStore::requestActionError(qint64 requestId) const
{
    const auto found = m_requestActionErrors.constFind(requestId);
    if (found == m_requestActionErrors.cend())
        return std::nullopt;
    return *found;
}

// Keeps two places in step: the error text of the single request and the shared connection error
// line. A failure writes to both; a success removes the request's own text and may clear the
// shared line.
void AppStore::reportRequestAction(qint64 requestId, const webservice::ApiStatus &status, RequestAction action)
{
    if (status) {
        m_requestActionErrorsAt.remove(requestId);
        if (m_requestActionErrors.remove(requestId) > 0)
            emit requestActionErrorsChanged();
        // The shared line goes only if a request action wrote it, be it for this request or
        // another. An error from connecting stays.
        if (m_connectionErrorFromAction)
            setConnectionError(std::nullopt);
        return;
    }
    QString format;
    switch (action) {
    case RequestAction::confirm:
        format = localizedString(QStringLiteral("request_confirm_failed"), m_services.preferences);
        break;
    case RequestAction::decline:
        format = localizedString(QStringLiteral("request_decline_failed"), m_services.preferences);
        break;
    case RequestAction::played:
        format = localizedString(QStringLiteral("request_played_failed"), m_services.preferences);
        break;
    }
    // The log gets the plain description, the DJ the one in the chosen language.
    logLine(QStringLiteral("request %1: status change FAILED: %2").arg(requestId).arg(plainDescription(status.failure())));
    const QString text = format.arg(status.failure().localizedDescription(m_services.preferences));
    m_requestActionErrors.insert(requestId, text);
    emit requestActionErrorsChanged();
    // Has to come before the next two steps: the flag marks the text just set as an action's, and
    // m_connectionErrorAt is read as the number of this very failure.
    setConnectionError(text);
    m_connectionErrorFromAction = true;
    m_requestActionErrorsAt.insert(requestId, m_connectionErrorAt);
}

// Drops the errors numbered up to the given count and keeps later ones: with 4, errors 3 and 4 go
// and 5 stays. reloadAfterJoin passes the count from before its first call, so a failure during
// the reload is not wiped by it.
void AppStore::clearFailuresUpTo(quint64 before)
{
    bool cleared = false;
    for (auto it = m_requestActionErrorsAt.begin(); it != m_requestActionErrorsAt.end();) {
        if (it.value() <= before) {
            // The text is removed while the iterator still gives the key; erase() then returns the
            // next entry, which is why only the other branch steps forward.
            m_requestActionErrors.remove(it.key());
            it = m_requestActionErrorsAt.erase(it);
            cleared = true;
        } else {
            ++it;
        }
    }
    if (cleared)
        emit requestActionErrorsChanged();
    // Checked by its own number, so an error from connecting is cleared here too, even when no
    // request had one.
    if (m_connectionError && m_connectionErrorAt <= before)
        setConnectionError(std::nullopt);
}

// Looks only in the cached tracks, so a request whose track is not among them has no path.
std::optional<QString> AppStore::localFilePath(const MusicRequest &request) const
{
    for (const Track &track : m_cachedTracks) {
        if (track.id == request.trackId)
            return track.localFilePath();
    }
    return std::nullopt;
}

} // namespace jukora::live
