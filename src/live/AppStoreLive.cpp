// AppStore: what the live channel brings.

#include "AppStore.h"

#include "live/AppStoreSupport.h"

#include "model/Json.h"
#include "model/LocalizedString.h"

#include <QPointer>

namespace jukora::live {

using detail::indexOfSavedEvent;
using webservice::ApiResult;

namespace {

QList<qint64> voteSequence(const QList<MusicRequest> &requests)
{
    QList<qint64> votes;
    votes.reserve(requests.size());
    for (const MusicRequest &request : requests)
        votes.append(request.voteCount);
    return votes;
}

template <typename Record>
QSet<qint64> idsOf(const QList<Record> &records)
{
    QSet<qint64> ids;
    ids.reserve(records.size());
    for (const Record &record : records)
        ids.insert(record.id);
    return ids;
}

} // namespace

QCoro::Task<std::optional<QString>> AppStore::liveJoinToken()
{
    // Only the token makes the console the event's owner on the channel, so a
    // token that ran out while the channel was away is renewed before the join.
    const std::optional<QString> token = m_services.tokens.bearerTokenForCurrentServer();
    if (!token || token->isEmpty())
        co_return token;
    co_return co_await m_services.api.liveChannelToken(*token);
}

void AppStore::setupWebSocketCallbacks()
{
    for (const QMetaObject::Connection &connection : m_liveConnections)
        QObject::disconnect(connection);
    m_liveConnections.clear();

    WebSocketManager *live = m_webSocket;
    live->setTokenProvider([this] { return liveJoinToken(); });
    m_liveConnections.push_back(connect(live, &WebSocketManager::requestsUpdated, this, &AppStore::onRequestsUpdated));
    m_liveConnections.push_back(connect(live, &WebSocketManager::newRequest, this, &AppStore::onNewRequest));
    m_liveConnections.push_back(connect(live, &WebSocketManager::newMessage, this, &AppStore::onNewMessage));
    m_liveConnections.push_back(connect(live, &WebSocketManager::guestCountChanged, this, &AppStore::onGuestCount));
    m_liveConnections.push_back(connect(live, &WebSocketManager::nowPlayingChanged, this, &AppStore::onNowPlaying));
    m_liveConnections.push_back(
        connect(live, &WebSocketManager::preferencesUpdated, this, &AppStore::onPreferencesUpdated));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestUpdated, this, [this](const QJsonObject &payload) {
        m_services.contestService.handleContestUpdated(payload);
    }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestEntry, this, [this](const QJsonObject &payload) {
        m_services.contestService.handleContestEntry(payload);
    }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestWinner, this, &AppStore::onContestWinner));
    m_liveConnections.push_back(
        connect(live, &WebSocketManager::adHide, this, [this] { m_services.adService.setActiveAdId(std::nullopt); }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::joined, this, [this] { reloadAfterJoin(); }));
    // "ad-show" from the service is left alone: ads reach the overlay only
    // through the ad service's own activation.

    QPointer<AppStore> self(this);
    m_services.adService.setOnAdActivated([self](EventAd ad, QString eventId) {
        // An ad shown for an event that is no longer the active one (a late
        // reply, or its interval task running on) is not this stream's.
        if (self && EventTicket(*self, eventId).stillActive())
            self->onAdActivated(ad);
    });
}

QCoro::Task<> AppStore::reloadAfterJoin()
{
    const EventTicket ticket(*this);
    const QString eventId = ticket.eventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<AppStore> self(this);
    const ReplyGeneration::Value reload = m_joinReloads.bump();
    // Pushes bump these; a reload does not, so the connect chain's own lists
    // still land (no empty lists while the reload is on its way).
    const ReplyGeneration::Value requestsAt = m_requestLists.current();
    const ReplyGeneration::Value messagesAt = m_messageLists.current();
    // What failed before this reload asked is answered by what it loads.
    const quint64 failuresBefore = m_failureCount;
    // Only the newest reload of the event still active writes; every list is
    // replaced whole, so nothing is doubled and nothing is emptied first.
    const auto current = [&self, &ticket, reload] {
        return self && ticket.stillActive() && self->m_joinReloads.isCurrent(reload);
    };
    EventServiceApi &api = m_services.api;
    qInfo().noquote() << "[Live] joined event" << eventId << "- reloading what the channel did not bring";

    const ApiResult<DJEvent> event = co_await api.fetchEvent(eventId);
    if (!current())
        co_return;
    if (event) {
        // As at connect, the playing track is the one the console knows (its
        // DJ programs and the channel bring it), not the service's older copy.
        DJEvent loaded = *event;
        loaded.nowPlaying = m_event && m_event->id == eventId ? m_event->nowPlaying : std::nullopt;
        setEvent(loaded);
        setGuestCount(loaded.guestCount);
    }

    const ApiResult<QList<MusicRequest>> requests = co_await api.fetchRequests(eventId);
    if (!current())
        co_return;
    // A list pushed meanwhile is at least as new as this answer.
    if (requests && m_requestLists.isCurrent(requestsAt))
        applyRequestList(*requests);
    // The service answered the event and its requests again: the errors of
    // actions and connects before the reconnect no longer hold.
    if (event && requests)
        clearFailuresUpTo(failuresBefore);

    const ApiResult<QList<GuestMessage>> messages = co_await api.fetchMessages(eventId);
    if (!current())
        co_return;
    if (messages && m_messageLists.isCurrent(messagesAt)) {
        m_messageStore->setMessagesOf(eventId, *messages);
        pushNowPlayingVotes();
    }

    const ApiResult<EventStats> stats = co_await api.fetchEventStats(eventId);
    if (!current())
        co_return;
    if (stats)
        setStats(*stats);

    const ApiResult<QList<Track>> tracks = co_await api.fetchTracks(eventId);
    if (!current())
        co_return;
    if (tracks)
        setCachedTracks(*tracks);

    const ApiResult<EventPreferences> preferences = co_await api.fetchPreferences(eventId);
    if (current() && preferences)
        storeServerPreferences(eventId, *preferences);
}

void AppStore::applyRequestList(const QList<MusicRequest> &requests)
{
    const QList<qint64> before = voteSequence(m_requestStore->confirmedRequests());
    m_requestStore->setRequests(requests);
    const QList<qint64> after = voteSequence(m_requestStore->confirmedRequests());
    if (before != after)
        m_services.djManager.reorderEventPlaylist(confirmedRealRequests(), m_cachedTracks, m_settings);
}

void AppStore::onRequestsUpdated(const QList<MusicRequest> &requests)
{
    m_requestLists.bump();
    applyRequestList(requests);
    refreshStats();
}

void AppStore::onNewRequest(const QList<MusicRequest> &requests)
{
    QList<MusicRequest> fresh;
    for (const MusicRequest &request : requests) {
        if (!m_knownRequestIds.contains(request.id))
            fresh.append(request);
    }
    m_requestLists.bump();
    m_requestStore->setRequests(requests);
    setKnownRequestIds(idsOf(requests));
    refreshStats();
    if (!m_settings.notifyOnNewRequest)
        return;
    // One push may carry several new requests (the service sends a burst as
    // one list): each of them is news to the DJ.
    for (const MusicRequest &request : std::as_const(fresh)) {
        QStringList parts;
        for (const QString &part : {request.artist, request.title}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        sendLocalNotification(localizedString(QStringLiteral("notification_new_request_title"), m_services.preferences),
                              parts.join(QStringLiteral(" \u2013 ")));
    }
}

void AppStore::onNewMessage(const QList<GuestMessage> &messages)
{
    // Only a guest's words notify: the DJ's own replies and broadcasts come
    // back in the same list.
    std::optional<GuestMessage> firstFresh;
    for (const GuestMessage &message : messages) {
        if (!message.isDjReply && !m_knownMessageIds.contains(message.id)) {
            firstFresh = message;
            break;
        }
    }
    m_messageLists.bump();
    m_messageStore->setMessagesOf(activeEventId(), messages);
    setKnownMessageIds(idsOf(messages));
    // Guests vote on the playing track by message.
    pushNowPlayingVotes();
    if (m_settings.notifyOnMessage && firstFresh) {
        const QString name = firstFresh->guestName.trimmed();
        const QString title = name.isEmpty()
            ? localizedString(QStringLiteral("notification_new_message_title"), m_services.preferences)
            : localizedString(QStringLiteral("notification_new_message_from_title"), m_services.preferences).arg(name);
        sendLocalNotification(title, firstFresh->content);
    }
}

void AppStore::onGuestCount(qint64 count)
{
    setGuestCount(count);
    if (!m_overlayConfig.showGuestCount)
        return;
    OverlayEvent event;
    event.type = OverlayEventType::guestCount;
    event.guestCount = count;
    m_services.overlayServer.broadcast(event, false);
}

void AppStore::onNowPlaying(const NowPlayingInfo &info)
{
    modifyEvent([&info](DJEvent &event) { event.nowPlaying = info; });
    if (!m_overlayConfig.showNowPlaying || (m_event && !m_event->isActive))
        return;
    OverlayEvent event;
    event.type = OverlayEventType::nowPlaying;
    event.title = info.trackTitle;
    event.artist = info.trackArtist;
    m_services.overlayServer.broadcast(event, false);
    pushNowPlayingVotes();
}

void AppStore::onPreferencesUpdated(const QJsonObject &payload)
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        return;
    QList<SavedEvent> events = SavedEvent::loadAll(m_services.preferences);
    const qsizetype index = indexOfSavedEvent(events, eventId);
    if (index < 0)
        return;
    EventPreferences preferences = events.at(index).effectivePreferences();
    const QJsonValue voteOnly = payload.value(QStringLiteral("voteOnlyMode"));
    if (voteOnly.isBool())
        preferences.voteOnlyMode = voteOnly.toBool();
    else if (voteOnly.isDouble())
        preferences.voteOnlyMode = voteOnly.toDouble() != 0;
    if (const std::optional<qint64> threshold = json::exactInteger(payload.value(QStringLiteral("voteOnlyThreshold"))))
        preferences.voteOnlyThreshold = *threshold;
    events[index].preferences = preferences;
    SavedEvent::saveAll(events, m_services.preferences);
}

void AppStore::onContestWinner()
{
    if (activeEventId().isEmpty())
        return;
    [](QPointer<AppStore> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->m_services.contestService.loadContests();
        if (!self)
            co_return;
        co_await self->m_services.adService.fetchAds();
    }(QPointer<AppStore>(this));
}

void AppStore::onAdActivated(const EventAd &ad)
{
    if (!ad.showInOverlay || !m_overlayConfig.showAdWidget || !ad.design)
        return;
    const AdDesign &design = *ad.design;
    OverlayEvent event;
    event.type = OverlayEventType::adShow;
    event.adHtml = m_overlayConfig.adWidgetUseOriginalDesign
        ? m_services.adService.overlayAdCardOriginalHTML(ad, design)
        : m_services.adService.overlayAdCardThemedHTML(design.emoji, design.headline, design.subtext);
    m_services.overlayServer.broadcast(event, false);
}

QCoro::Task<> AppStore::refreshStats()
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<AppStore> self(this);
    const webservice::ApiResult<EventStats> stats = co_await m_services.api.fetchEventStats(eventId);
    // The counters of an event that is no longer active are dropped.
    if (self && activeEventId() == eventId && stats)
        setStats(*stats);
}

void AppStore::sendLocalNotification(const QString &title, const QString &body)
{
    m_services.notifier.post(title, body, m_settings.soundEnabled);
}

} // namespace jukora::live
