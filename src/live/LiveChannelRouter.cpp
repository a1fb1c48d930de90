#include "LiveChannelRouter.h"

#include "live/AdServiceApi.h"
#include "live/AppStoreLog.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/LocalNotifier.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"

#include "webservice/TokenSource.h"

#include "model/EventAd.h"
#include "model/Json.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

namespace jukora::live {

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
QList<qint64> idsInOrder(const QList<Record> &records)
{
    QList<qint64> ids;
    ids.reserve(records.size());
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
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

LiveChannelRouter::LiveChannelRouter(LiveChannelRouterParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_seenRequests(parts.preferences, m_seenWriter, parts.scheduler, QString::fromLatin1(kSeenRequestIdsKeyPrefix))
    , m_seenMessages(parts.preferences, m_seenWriter, parts.scheduler, QString::fromLatin1(kSeenMessageIdsKeyPrefix))
{
    // The live channel is wired for each connect, before it opens.
    connect(&m_parts.session, &EventSession::liveChannelOpening, this, &LiveChannelRouter::setupWebSocketCallbacks);
    connect(&m_parts.session, &EventSession::eventDataLoaded, this, &LiveChannelRouter::onEventDataLoaded);
}

LiveChannelRouter::~LiveChannelRouter()
{
    for (const std::optional<Scheduler::TaskId> &window : {m_requestRun.window, m_messageRun.window}) {
        if (window)
            m_parts.scheduler.cancel(*window);
    }
}

QCoro::Task<std::optional<QString>> LiveChannelRouter::liveJoinToken()
{
    // Only the token makes the console the event's owner on the channel, so a
    // token that ran out while the channel was away is renewed before the join.
    const std::optional<QString> token = m_parts.tokens.bearerTokenForCurrentServer();
    if (!token || token->isEmpty())
        co_return token;
    co_return co_await m_parts.api.liveChannelToken(*token);
}

void LiveChannelRouter::setupWebSocketCallbacks()
{
    for (const QMetaObject::Connection &connection : m_liveConnections)
        QObject::disconnect(connection);
    m_liveConnections.clear();
    m_joinsThisConnect = 0;

    WebSocketManager *live = &m_parts.webSocket;
    live->setTokenProvider([this] { return liveJoinToken(); });
    m_liveConnections.push_back(connect(live, &WebSocketManager::requestsUpdated, this, &LiveChannelRouter::onRequestsUpdated));
    m_liveConnections.push_back(connect(live, &WebSocketManager::newRequest, this, &LiveChannelRouter::onNewRequest));
    m_liveConnections.push_back(connect(live, &WebSocketManager::newMessage, this, &LiveChannelRouter::onNewMessage));
    m_liveConnections.push_back(connect(live, &WebSocketManager::guestCountChanged, this, &LiveChannelRouter::onGuestCount));
    m_liveConnections.push_back(connect(live, &WebSocketManager::nowPlayingChanged, this, &LiveChannelRouter::onNowPlaying));
    m_liveConnections.push_back(
        connect(live, &WebSocketManager::preferencesUpdated, this, &LiveChannelRouter::onPreferencesUpdated));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestUpdated, this, [this](const QJsonObject &payload) {
        m_parts.contestService.handleContestUpdated(payload);
    }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestEntry, this, [this](const QJsonObject &payload) {
        m_parts.contestService.handleContestEntry(payload);
    }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::contestWinner, this, &LiveChannelRouter::onContestWinner));
    m_liveConnections.push_back(
        connect(live, &WebSocketManager::adHide, this, [this] { m_parts.adService.setActiveAdId(std::nullopt); }));
    m_liveConnections.push_back(connect(live, &WebSocketManager::joined, this, [this] {
        // The connect itself loaded the lists; a join after the first
        // follows a time the channel was away.
        reloadAfterJoin(m_joinsThisConnect++ > 0);
    }));
    // "ad-show" from the service is left alone: ads reach the overlay only
    // through the ad service's own activation.

    QPointer<LiveChannelRouter> self(this);
    m_parts.adService.setOnAdActivated([self](EventAd ad, QString eventId) {
        // An ad shown for an event that is no longer the active one (a late
        // reply, or its interval task running on) is not this stream's.
        if (self && EventTicket(self->m_parts.settings, eventId).stillActive())
            self->onAdActivated(ad);
    });
}

QCoro::Task<> LiveChannelRouter::reloadAfterJoin(bool announceNews)
{
    const EventTicket ticket(m_parts.settings);
    const QString eventId = ticket.eventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<LiveChannelRouter> self(this);
    EventSession *session = &m_parts.session;
    const ReplyGeneration::Value reload = m_joinReloads.bump();
    // Pushes bump these; a reload does not, so the connect chain's own lists
    // still land (no empty lists while the reload is on its way).
    ReplyGeneration &requestLists = session->requestLists();
    ReplyGeneration &messageLists = session->messageLists();
    const ReplyGeneration::Value requestsAt = requestLists.current();
    const ReplyGeneration::Value messagesAt = messageLists.current();
    const ReplyGeneration::Value guestCountAt = session->guestCounts().current();
    // What failed before this reload asked is answered by what it loads.
    const quint64 failuresBefore = session->failureCount();
    // Only the newest reload of the event still active writes; every list is
    // replaced whole, so nothing is doubled and nothing is emptied first.
    const std::function<bool()> current = [&self, &ticket, reload] {
        return self && ticket.stillActive() && self->m_joinReloads.isCurrent(reload);
    };
    EventServiceApi &api = m_parts.api;
    qInfo().noquote() << "[Live] joined event" << eventId << "- reloading what the channel did not bring";

    const ApiResult<DJEvent> event = co_await api.fetchEvent(eventId);
    if (!current())
        co_return;
    if (event) {
        // As at connect, the playing track is the one the console knows (its
        // DJ programs and the channel bring it), not the service's older copy.
        DJEvent loaded = *event;
        const std::optional<DJEvent> &known = session->event();
        loaded.nowPlaying = known && known->id == eventId ? known->nowPlaying : std::nullopt;
        session->setEvent(loaded);
        // A count pushed while the record was on its way is the newer one.
        if (session->guestCounts().isCurrent(guestCountAt))
            session->setGuestCount(loaded.guestCount);
    }

    const ApiResult<QList<MusicRequest>> requests = co_await api.fetchRequests(eventId);
    if (!current())
        co_return;
    // A list pushed meanwhile is at least as new as this answer.
    if (requests && requestLists.isCurrent(requestsAt) && applyRequestList(eventId, *requests) && announceNews)
        noteNewRequests(eventId, *requests);
    // The service answered the event and its requests again: the errors of
    // actions and connects before the reconnect no longer hold.
    if (event && requests)
        session->clearFailuresUpTo(failuresBefore);

    const ApiResult<QList<GuestMessage>> messages = co_await api.fetchMessages(eventId);
    if (!current())
        co_return;
    if (messages && messageLists.isCurrent(messagesAt) && session->storeMessagesOf(eventId, *messages)) {
        m_parts.overlayFeed.pushNowPlayingVotes();
        if (announceNews)
            noteNewMessages(eventId, *messages);
    }

    const ApiResult<EventStats> stats = co_await api.fetchEventStats(eventId);
    if (!current())
        co_return;
    if (stats)
        session->setStats(*stats);

    const ApiResult<QList<Track>> tracks = co_await api.fetchTracks(eventId);
    if (!current())
        co_return;
    if (tracks)
        session->setCachedTracks(*tracks);

    const ApiResult<EventPreferences> preferences = co_await api.fetchPreferences(eventId);
    if (current() && preferences)
        session->storeServerPreferences(eventId, *preferences);
}

bool LiveChannelRouter::applyRequestList(const QString &eventId, const QList<MusicRequest> &requests)
{
    const QList<qint64> before = voteSequence(m_parts.requestStore.confirmedRequests());
    if (!m_parts.session.storeRequestsOf(eventId, requests))
        return false;
    const QList<qint64> after = voteSequence(m_parts.requestStore.confirmedRequests());
    if (before != after)
        m_parts.djManager.reorderEventPlaylist(m_parts.requests.confirmedRealRequests(), m_parts.session.cachedTracks(),
                                               m_parts.settings.current());
    return true;
}

bool LiveChannelRouter::takesPushOf(const QString &eventId, const char *what) const
{
    if (isListOfActiveEvent(m_parts.settings, eventId))
        return true;
    // The previous event's channel stays joined until the switch's connect
    // opens the new one: its lists are neither stored nor taken as seen.
    qInfo().noquote() << QStringLiteral("[Live] %1 of event %2 dropped: %3 is the active event")
                             .arg(QLatin1String(what), eventId, m_parts.session.activeEventId());
    return false;
}

void LiveChannelRouter::onRequestsUpdated(const QString &eventId, const QList<MusicRequest> &requests)
{
    if (!takesPushOf(eventId, "requests-updated"))
        return;
    m_parts.session.requestLists().bump();
    applyRequestList(eventId, requests);
    m_parts.session.refreshStats();
}

void LiveChannelRouter::onNewRequest(const QString &eventId, const QList<MusicRequest> &requests)
{
    if (!takesPushOf(eventId, "new-request"))
        return;
    m_parts.session.requestLists().bump();
    m_parts.session.storeRequestsOf(eventId, requests);
    noteNewRequests(eventId, requests);
    m_parts.session.refreshStats();
}

void LiveChannelRouter::noteNewRequests(const QString &eventId, const QList<MusicRequest> &requests)
{
    const QSet<qint64> news = m_seenRequests.see(eventId, idsInOrder(requests));
    QList<MusicRequest> fresh;
    for (const MusicRequest &request : requests) {
        if (news.contains(request.id))
            fresh.append(request);
    }
    m_parts.requests.setKnownRequestIds(idsOf(requests));
    announce(m_requestRun, eventId, fresh, &AppSettings::notifyOnNewRequest);
}

void LiveChannelRouter::onNewMessage(const QString &eventId, const QList<GuestMessage> &messages)
{
    if (!takesPushOf(eventId, "new-message"))
        return;
    m_parts.session.messageLists().bump();
    m_parts.session.storeMessagesOf(eventId, messages);
    noteNewMessages(eventId, messages);
    // Guests vote on the playing track by message.
    m_parts.overlayFeed.pushNowPlayingVotes();
}

void LiveChannelRouter::noteNewMessages(const QString &eventId, const QList<GuestMessage> &messages)
{
    const QSet<qint64> news = m_seenMessages.see(eventId, idsInOrder(messages));
    // Only a guest's words notify: the DJ's own replies and broadcasts come
    // back in the same list.
    QList<GuestMessage> fresh;
    for (const GuestMessage &message : messages) {
        if (!message.isDjReply && news.contains(message.id))
            fresh.append(message);
    }
    m_parts.messages.setKnownMessageIds(idsOf(messages));
    announce(m_messageRun, eventId, fresh, &AppSettings::notifyOnMessage);
}

void LiveChannelRouter::onEventDataLoaded(const QString &eventId)
{
    if (m_parts.requestStore.eventId() == eventId)
        m_seenRequests.start(eventId, idsInOrder(m_parts.requestStore.requests()));
    if (m_parts.messageStore.eventId() == eventId)
        m_seenMessages.start(eventId, idsInOrder(m_parts.messageStore.messages()));
}

template <typename Record>
void LiveChannelRouter::announce(NoticeRun<Record> &run, const QString &eventId, const QList<Record> &fresh,
                                 bool AppSettings::*enabled)
{
    if (!(m_parts.settings.current().*enabled) || fresh.isEmpty())
        return;
    if (run.window && run.event == eventId) {
        run.held.append(fresh);
        return;
    }
    // A quiet moment (or another event): what this push brought notifies at
    // once, as one; what follows waits for the window's end.
    notify(fresh);
    run.held.clear();
    run.event = eventId;
    if (run.window)
        m_parts.scheduler.cancel(*run.window);
    run.window = m_parts.scheduler.schedule(kMessageWindow, [this, &run, enabled] { endWindow(run, enabled); });
}

template <typename Record>
void LiveChannelRouter::endWindow(NoticeRun<Record> &run, bool AppSettings::*enabled)
{
    run.window.reset();
    const QList<Record> held = std::exchange(run.held, {});
    // What was held for an event no longer active, or while notifications
    // were switched off, is not news to the DJ now.
    if (held.isEmpty() || run.event != m_parts.session.activeEventId() || !(m_parts.settings.current().*enabled))
        return;
    notify(held);
    // The flood may go on: the next ones again wait for a window.
    run.window = m_parts.scheduler.schedule(kMessageWindow, [this, &run, enabled] { endWindow(run, enabled); });
}

void LiveChannelRouter::announceOtherEvent(const QString &eventId, const QString &eventName,
                                           const QList<MusicRequest> &requests, const QList<GuestMessage> &messages)
{
    if (eventId.isEmpty() || isListOfActiveEvent(m_parts.settings, eventId))
        return;
    // An event never seen here takes its first lists as seen, as a connect does.
    const QList<qint64> requestIds = idsInOrder(requests);
    m_seenRequests.start(eventId, requestIds);
    const QSet<qint64> newRequests = m_seenRequests.see(eventId, requestIds);
    const QList<qint64> messageIds = idsInOrder(messages);
    m_seenMessages.start(eventId, messageIds);
    const QSet<qint64> newMessages = m_seenMessages.see(eventId, messageIds);
    QList<MusicRequest> freshRequests;
    for (const MusicRequest &request : requests) {
        if (newRequests.contains(request.id))
            freshRequests.append(request);
    }
    QList<GuestMessage> freshMessages;
    for (const GuestMessage &message : messages) {
        if (!message.isDjReply && newMessages.contains(message.id))
            freshMessages.append(message);
    }
    const AppSettings &settings = m_parts.settings.current();
    if (settings.notifyOnNewRequest && !freshRequests.isEmpty())
        notify(freshRequests, eventName);
    if (settings.notifyOnMessage && !freshMessages.isEmpty())
        notify(freshMessages, eventName);
}

namespace {

// Whether the text shows anything: a character other than white space,
// control and format characters (zero-width spaces, direction marks) and
// marks that only combine with another.
bool showsSomething(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            if (!QChar::isSpace(c))
                return true;
        }
    }
    return false;
}

// The first of the bodies that shows something, else the first.
QString firstReadable(const QStringList &bodies)
{
    const auto readable = std::find_if(bodies.cbegin(), bodies.cend(), showsSomething);
    return readable != bodies.cend() ? *readable : bodies.value(0);
}

} // namespace

QString LiveChannelRouter::titleOf(const QString &title, const QString &otherEvent) const
{
    if (otherEvent.isEmpty())
        return title;
    return localizedString(QStringLiteral("notification_other_event_title"), m_parts.preferences)
        .arg(otherEvent, title);
}

void LiveChannelRouter::notify(const QList<MusicRequest> &requests, const QString &otherEvent)
{
    const QString title = requests.size() == 1
        ? localizedString(QStringLiteral("notification_new_request_title"), m_parts.preferences)
        : localizedCount(QStringLiteral("notification_new_requests_title"), requests.size(), m_parts.preferences);
    // The first new request as the body: its artist and title, each only when given.
    QStringList bodies;
    for (const MusicRequest &request : requests) {
        QStringList parts;
        for (const QString &part : {request.artist, request.title}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        bodies.append(parts.join(QStringLiteral(" \u2013 ")));
    }
    sendLocalNotification(titleOf(title, otherEvent), firstReadable(bodies));
}

void LiveChannelRouter::notify(const QList<GuestMessage> &messages, const QString &otherEvent)
{
    const QString name = messages.first().guestName.trimmed();
    const bool oneSender = std::all_of(messages.cbegin(), messages.cend(), [&](const GuestMessage &m) {
        return m.guestName.trimmed() == name;
    });
    QString title;
    if (messages.size() == 1) {
        title = name.isEmpty()
            ? localizedString(QStringLiteral("notification_new_message_title"), m_parts.preferences)
            : localizedString(QStringLiteral("notification_new_message_from_title"), m_parts.preferences).arg(name);
    } else if (oneSender && !name.isEmpty()) {
        title = localizedCount(QStringLiteral("notification_new_messages_from_title"), messages.size(), m_parts.preferences)
                    .arg(name);
    } else {
        title = localizedCount(QStringLiteral("notification_new_messages_title"), messages.size(), m_parts.preferences);
    }
    // The first new words as the body.
    QStringList bodies;
    for (const GuestMessage &message : messages)
        bodies.append(message.content);
    sendLocalNotification(titleOf(title, otherEvent), firstReadable(bodies));
}

void LiveChannelRouter::onGuestCount(const QString &eventId, qint64 count)
{
    if (!takesPushOf(eventId, "guest-count"))
        return;
    m_parts.session.guestCounts().bump();
    m_parts.session.setGuestCount(count);
    if (!m_parts.overlayFeed.overlayConfig().showGuestCount)
        return;
    OverlayEvent event;
    event.type = OverlayEventType::guestCount;
    event.guestCount = count;
    m_parts.overlayFeed.broadcast(event);
}

void LiveChannelRouter::onNowPlaying(const QString &eventId, const NowPlayingInfo &info)
{
    if (!takesPushOf(eventId, "now-playing"))
        return;
    EventSession &session = m_parts.session;
    session.modifyEvent([&info](DJEvent &event) { event.nowPlaying = info; });
    if (!m_parts.overlayFeed.overlayConfig().showNowPlaying || (session.event() && !session.event()->isActive))
        return;
    OverlayEvent shown;
    shown.type = OverlayEventType::nowPlaying;
    shown.title = info.trackTitle;
    shown.artist = info.trackArtist;
    m_parts.overlayFeed.broadcast(shown);
    m_parts.overlayFeed.pushNowPlayingVotes();
}

void LiveChannelRouter::onPreferencesUpdated(const QString &eventId, const QJsonObject &payload)
{
    // The channel's own event: the previous one's preferences never reach
    // the event that became active in a switch.
    if (eventId.isEmpty() || !takesPushOf(eventId, "preferences-updated"))
        return;
    QList<SavedEvent> events = SavedEvent::loadAll(m_parts.preferences);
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
    SavedEvent::saveAll(events, m_parts.preferences);
}

void LiveChannelRouter::onContestWinner()
{
    if (m_parts.session.activeEventId().isEmpty())
        return;
    [](QPointer<LiveChannelRouter> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->m_parts.contestService.loadContests();
        if (!self)
            co_return;
        co_await self->m_parts.adService.fetchAds();
    }(QPointer<LiveChannelRouter>(this));
}

void LiveChannelRouter::onAdActivated(const EventAd &ad)
{
    const OverlayConfig &config = m_parts.overlayFeed.overlayConfig();
    if (!ad.showInOverlay || !config.showAdWidget || !ad.design)
        return;
    const AdDesign &design = *ad.design;
    OverlayEvent event;
    event.type = OverlayEventType::adShow;
    event.adHtml = config.adWidgetUseOriginalDesign
        ? m_parts.adService.overlayAdCardOriginalHTML(ad, design)
        : m_parts.adService.overlayAdCardThemedHTML(design.emoji, design.headline, design.subtext);
    m_parts.overlayFeed.broadcast(event);
}

void LiveChannelRouter::sendLocalNotification(const QString &title, const QString &body)
{
    m_parts.notifier.post(title, body, m_parts.settings.current().soundEnabled);
}

} // namespace jukora::live

#include "moc_LiveChannelRouter.cpp"

