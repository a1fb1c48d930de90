/*
 * Records what the live objects ask of their collaborators and answers with values a test has
 * chosen. A fake call is noted as text on entry; where a delay is set, the coroutine then waits on
 * the manual clock, so time passes only when the test advances it. The event service gets its
 * answers from replaceable handlers, the DJ manager from plain members. LiveObjectsRig puts the
 * real stores, session and desks on top of these fakes, all on one scheduler, and takes them down
 * in reverse order of dependency. The make functions at the end build sample data whose fields
 * follow from the id.
 */
#include "LiveFakes.h"

#include "live/SchedulerDelay.h"

namespace jukora::live::test {

namespace {

QString statusText(RequestStatus status)
{
    return toWire(status);
}

// Keeps order and duplicates, so a test can check the exact sequence handed over. An empty list
// still gives an entry when a caller appends the result.
QList<qint64> idsOf(const QList<MusicRequest> &requests)
{
    QList<qint64> ids;
    for (const MusicRequest &request : requests)
        ids << request.id;
    return ids;
}

} // namespace

// With a 100 ms delay, calls at 0 and 30 are due at 100 and 200: the second takes max(30, 100) +
// 100 and waits 170. A call at 500 finds the queue idle and is due at 600.
QCoro::Task<> FakeEventService::reply()
{
    if (!clock || replyDelay.count() <= 0)
        co_return;
    const std::chrono::milliseconds due = std::max(clock->now(), m_lastReplyDue) + replyDelay;
    // Stored before the wait, so a call made while this one is suspended queues behind it.
    m_lastReplyDue = due;
    co_await SchedulerDelay(*clock, due - clock->now());
}

QCoro::Task<ApiResult<bool>> FakeEventService::checkHealth()
{
    calls << QStringLiteral("checkHealth");
    co_await reply();
    co_return health();
}

// The strings are taken by value because the coroutine uses them after the wait, when a caller's
// temporaries may be gone.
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
    // One arg() call fills all four places in a single pass, so a percent sign in a name is not
    // taken for a placeholder. A missing id is logged as "-", as in "createEvent DJ|Party|1234|-".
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

// Logged as "updatePreferences", without the "Of" of the method name, so tests must search for
// that text.
QCoro::Task<ApiStatus> FakeEventService::updatePreferencesOf(EventPreferences value, QString eventId)
{
    calls << QStringLiteral("updatePreferences ") + eventId;
    // Noted before the wait, so a test can inspect what was sent while the reply is still pending.
    sentPreferences << value;
    co_await reply();
    co_return status();
}

// The PIN comes before the event id in the logged text, the reverse of authenticateWithPin.
QCoro::Task<ApiStatus> FakeEventService::updateDJPin(QString pin, QString eventId)
{
    calls << QStringLiteral("updateDJPin %1 %2").arg(pin, eventId);
    co_await reply();
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::updateRequestStatus(QString eventId, qint64 requestId, RequestStatus value)
{
    calls << QStringLiteral("updateRequestStatus %1 %2").arg(requestId).arg(statusText(value));
    // The logged text holds only the request id and status, so the event is kept here for tests
    // that check which event was addressed.
    sentFor << eventId;
    co_await reply();
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::replyToMessage(QString eventId, qint64 messageId, QString content,
                                                        QString sessionId)
{
    sentFor << eventId;
    // The id is filled in first, then content and session together, so a placeholder typed in the
    // message is left as it is.
    calls << QStringLiteral("replyToMessage %1 %2 %3").arg(messageId).arg(content, sessionId);
    co_return status();
}

QCoro::Task<ApiStatus> FakeEventService::setEventActive(QString eventId, bool active)
{
    calls << QStringLiteral("setEventActive %1 %2").arg(eventId).arg(active);
    // A held call takes its own hold as it is made and bypasses reply(), leaving the queue
    // untouched. With holds of 300 and 100 ms, two calls made at 0 answer in reverse: the second
    // at 100, the first at 300.
    if (!switchHolds.isEmpty() && clock)
        co_await SchedulerDelay(*clock, switchHolds.takeFirst());
    else
        co_await reply();
    co_return status();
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

// Matches plain text, so "fetchEvent" also finds "fetchEventStats evt1"; add the trailing space to
// get only the former.
QStringList FakeEventService::callsStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            out << call;
    }
    return out;
}

QCoro::Task<> FakeDJManager::loadTrackToDeck(MusicRequest request, int deck, QList<Track>, AppSettings)
{
    calls << QStringLiteral("loadTrackToDeck %1 %2").arg(request.id).arg(deck);
    co_return;
}

// Overlapping calls do not queue as they do in reply(): with a checkDelay of 200 ms, two calls
// made at 0 both finish at 200.
QCoro::Task<> FakeDJManager::refreshBridgeStatuses(AppSettings)
{
    calls << QStringLiteral("refreshBridgeStatuses");
    if (clock && checkDelay.count() > 0)
        co_await SchedulerDelay(*clock, checkDelay);
}

QCoro::Task<EventPlaylistCheck> FakeDJManager::checkEventPlaylist(QString name, AppSettings)
{
    calls << QStringLiteral("checkEventPlaylist ") + name;
    // The result is read after this wait, so a test may still change checkResult while the check
    // is pending.
    if (clock && checkDelay.count() > 0)
        co_await SchedulerDelay(*clock, checkDelay);
    const EventPlaylistCheck answer = checkResult; // a member named in co_return would be moved out
    co_return answer;
}

QCoro::Task<> FakeDJManager::addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track>,
                                                     AppSettings)
{
    calls << QStringLiteral("addTrackToEventPlaylist %1").arg(request.id);
    confirmedHandedOver << idsOf(confirmed);
    co_return;
}

// No confirmed list is passed, so nothing goes into confirmedHandedOver; its entries therefore do
// not line up one to one with the calls.
QCoro::Task<> FakeDJManager::removeTrackFromEventPlaylist(MusicRequest request, QList<Track>, AppSettings)
{
    calls << QStringLiteral("removeTrackFromEventPlaylist %1").arg(request.id);
    co_return;
}

QCoro::Task<> FakeDJManager::reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track>, AppSettings)
{
    calls << QStringLiteral("reorderEventPlaylist");
    confirmedHandedOver << idsOf(confirmed);
    co_return;
}

QCoro::Task<std::optional<DJSoftwareError>> FakeDJManager::syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track>,
                                                                             AppSettings)
{
    calls << QStringLiteral("syncEventPlaylist");
    // Recorded before the delay, so the list handed over can be checked while the sync is still
    // running.
    confirmedHandedOver << idsOf(confirmed);
    if (clock && syncDelay.count() > 0)
        co_await SchedulerDelay(*clock, syncDelay);
    co_return syncResult;
}

// One entry per broadcast, in the order sent and with repeats, which lets a test compare the whole
// sequence at once.
QList<OverlayEventType> FakeOverlay::types() const
{
    QList<OverlayEventType> out;
    for (const OverlayEvent &event : broadcasts)
        out << event.type;
    return out;
}

// Nothing here suspends, so the call has finished by the time the caller gets the task.
QCoro::Task<> FakeContests::loadContests()
{
    calls << QStringLiteral("loadContests");
    co_return;
}

QCoro::Task<> FakeAds::fetchAds()
{
    calls << QStringLiteral("fetchAds");
    co_return;
}

// A starting point for tests: change what matters and pass the result to make().
AppSettings LiveObjectsRig::defaultSettings()
{
    AppSettings settings;
    settings.activeEventId = QStringLiteral("evt1");
    settings.djName = QStringLiteral("DJ Test");
    settings.djPin = QStringLiteral("4321");
    return settings;
}

// The web socket, the stores, the scheduler and the fakes are left to member destruction, which
// runs after this body and so after the objects that use them.
LiveObjectsRig::~LiveObjectsRig()
{
    // The objects go before what they refer to, the newest first.
    navigation.reset();
    deck.reset();
    messages.reset();
    requests.reset();
    overlayFeed.reset();
    session.reset();
}

// May be called again on the same rig: the objects are rebuilt while the preferences store and the
// fakes, with their recorded calls, stay.
void LiveObjectsRig::make(AppSettings settings)
{
    // The fakes share the scheduler given to the socket and session, so advancing it moves them
    // all together.
    api.clock = scheduler.get();
    dj.clock = scheduler.get();
    settings.save(prefs());
    // Users go before what they use, because the socket and stores are replaced below. On the
    // first call these pointers are null and the resets do nothing.
    navigation.reset();
    deck.reset();
    messages.reset();
    requests.reset();
    overlayFeed.reset();
    session.reset();
    webSocket = std::make_unique<WebSocketManager>(scheduler);
    messageStore.reset();
    requestStore.reset();
    // The parameter hides the member of the same name, so this-> is needed here and below.
    this->settings = std::make_unique<SettingsStore>(prefs());
    requestStore = std::make_unique<RequestStore>();
    messageStore = std::make_unique<MessageStore>(prefs());
    // From here on the order follows the dependencies: each object dereferences pointers set above
    // it, and deck needs nearly all of them.
    session = std::make_unique<EventSession>(
        EventSessionParts {api, tokens, *this->settings, *requestStore, *messageStore, *webSocket, *scheduler});
    overlayFeed = std::make_unique<OverlayFeed>(OverlayFeedParts {overlay, *this->settings, *session, *messageStore});
    requests = std::make_unique<RequestDesk>(
        RequestDeskParts {api, dj, *this->settings, *requestStore, *session, *overlayFeed});
    messages = std::make_unique<MessageDesk>(api, *this->settings, *messageStore);
    deck = std::make_unique<DeckHandOff>(DeckHandOffParts {api, dj, cdj, cdjLog, *this->settings, *session, *overlayFeed,
                                                           *requests, *requestStore, *messageStore});
    navigation = std::make_unique<NavigationState>();
}

// Id 3 gives track 30, "Song 3", "Artist 3" and "Guest 3". The confirmation time is not derived
// from the status, so a confirmed request has none unless the test passes one.
MusicRequest makeRequest(qint64 id, RequestStatus status, qint64 votes, std::optional<QString> confirmedAt)
{
    MusicRequest r;
    r.id = id;
    r.trackId = id * 10;
    r.title = QStringLiteral("Song %1").arg(id);
    r.artist = QStringLiteral("Artist %1").arg(id);
    r.status = status;
    r.voteCount = votes;
    r.confirmedAt = std::move(confirmedAt);
    r.guestName = QStringLiteral("Guest %1").arg(id);
    return r;
}

GuestMessage makeMessage(qint64 id, QString content, QString type)
{
    GuestMessage m;
    m.id = id;
    m.content = std::move(content);
    m.messageType = std::move(type);
    // Later ids get later times: id 5 gives 21:15. The minute is 10 plus the id, so ids must stay
    // at 49 or below for a valid time.
    m.createdAt = QStringLiteral("2024-05-01T21:%1:00Z").arg(10 + id, 2, 10, QLatin1Char('0'));
    m.guestName = QStringLiteral("Guest %1").arg(id);
    return m;
}

SavedEvent makeSavedEvent(QString id, std::optional<EventPreferences> preferences)
{
    SavedEvent e;
    e.id = std::move(id);
    // Reads e.id because the parameter was moved from on the line before; "evt2" gives "Saved
    // evt2".
    e.eventName = QStringLiteral("Saved ") + e.id;
    e.djName = QStringLiteral("Saved DJ");
    e.createdAt = QStringLiteral("2024-05-01T20:00:00Z");
    e.preferences = std::move(preferences);
    return e;
}

} // namespace jukora::live::test
