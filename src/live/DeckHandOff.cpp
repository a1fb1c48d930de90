// DeckHandOff: the hand-off to the DJ software and to the CDJ players.

#include "live/DeckHandOff.h"

#include "live/ActionGuard.h"
#include "live/AppStoreLog.h"
#include "live/DemoRecords.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"

#include "model/Json.h"
#include "model/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace jukora::live {

using detail::boolText;
using detail::logLine;

namespace {

// Compared as an optional wherever support is decided, so an event with no DJ program chosen
// differs from it and counts as supported; the now-playing choice must then decide alone.
const QString kSeratoName = QStringLiteral("serato");

// Blank after removing spaces and tabs; a line break is content.
bool isBlankOnOneLine(const QString &text)
{
    // Tab needs its own test because Unicode files it under control characters, not space
    // separators. An empty text passes too, since all_of is true on an empty range: "" and " \t"
    // are blank, " \n" is not.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    });
}

// Turns a stored time into the hour and minute shown beside a message on the players. A text
// ending in T18:30:00Z reads 20:30 on a machine two hours ahead of UTC; one that neither format
// can parse gives an empty string, so the message still goes out without a time.
QString localClockTime(const QString &createdAt)
{
    QDateTime time = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(createdAt, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

// A free coroutine taking the pointer by value, so its frame holds its own copy and does not lean
// on the captures of the callback that started it. A deck already gone yields no playlist.
QCoro::Task<std::optional<CDJEventPlaylist>> loadEventPlaylistOf(QPointer<DeckHandOff> deck)
{
    if (!deck)
        co_return std::nullopt;
    co_return co_await deck->loadCDJEventPlaylist();
}

} // namespace

// m_settings is bound to the store's own record, not a copy, so later reads see later changes.
// m_polledFor is initialised from it and must therefore stay declared after it in the class.
DeckHandOff::DeckHandOff(DeckHandOffParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_settings(parts.settings.current())
    , m_polledFor(m_settings.activeEventId)
{
    EventSession *session = &m_parts.session;
    connect(session, &EventSession::connectRequested, this, &DeckHandOff::onConnectRequested);
    connect(session, &EventSession::connected, this, &DeckHandOff::onConnected);
    connect(session, &EventSession::wentOnline, this, &DeckHandOff::onWentOnline);
    connect(session, &EventSession::wentOffline, this, [this] { m_parts.djManager.stopPolling(); });
    connect(session, &EventSession::disconnected, this, [this] { m_parts.djManager.stopPolling(); });
    connect(session, &EventSession::cachedTracksAssigned, this, &DeckHandOff::syncCDJLibrary);
    // With no event loaded the players' library is told the event is offline, the same as for a
    // loaded one that is not active.
    connect(session, &EventSession::eventChanged, this, [this] {
        const std::optional<DJEvent> &event = m_parts.session.event();
        m_parts.cdjLibrary.setEventOnline(event ? event->isActive : false);
    });
    // Polling belongs to the event active when it started: whoever switches
    // the event (the events screen, the start-up, a new event taking over),
    // the old program's titles must not reach the new event.
    connect(&m_parts.settings, &SettingsStore::changed, this, &DeckHandOff::followActiveEvent);
}

void DeckHandOff::followActiveEvent()
{
    // The store's signal comes for other settings as well; without this comparison, changing any
    // of them would stop the polling of an event that is still active.
    if (m_settings.activeEventId == m_polledFor)
        return;
    m_polledFor = m_settings.activeEventId;
    logLine(QStringLiteral("active event switched — polling of the event left stops"));
    m_parts.djManager.stopPolling();
}

// ---- Following the session ---------------------------------------------------------

void DeckHandOff::onConnectRequested()
{
    // Runs once in this object's life. A second pass would connect the store signals again, and
    // each written request or message would then be handed to the players twice.
    if (m_cdjLibrarySetupDone)
        return;
    m_cdjLibrarySetupDone = true;
    Q_EMIT cdjLibrarySetupDoneChanged();
    setupCDJLibraryCallbacks();
}

// Prepares the manager and its callback before starting the background set-up, so the first sample
// that polling brings already has a receiver. What the set-up needs is gathered here by value,
// because it goes on after this call has returned and the event reference may no longer hold.
void DeckHandOff::onConnected(const DJEvent &event, const QString &eventId)
{
    logLine(QStringLiteral("about to configureBridges…"));
    m_parts.djManager.configure(m_settings);
    logLine(QStringLiteral("configureBridges done"));

    // The manager lives at least as long as this object and keeps the callback, so the callback
    // must be able to find the deck gone.
    QPointer<DeckHandOff> self(this);
    m_parts.djManager.setOnNowPlayingUpdated([self](std::optional<NowPlayingInfo> info) {
        if (self)
            self->handleDJNowPlaying(std::move(info));
    });

    // Looked up by the id this connect was made for, not by whichever event is active now.
    std::optional<SavedEvent> saved;
    for (const SavedEvent &candidate : SavedEvent::loadAll(m_parts.settings.preferences())) {
        if (candidate.id == eventId) {
            saved = candidate;
            break;
        }
    }
    DJBackgroundSetup setup;
    setup.eventId = eventId;
    setup.settings = m_settings;
    setup.eventName = event.eventName;
    setup.active = event.isActive;
    // Without a saved record the defaults stand: no program and now playing off. The set-up then
    // polls only if a saved record of the active event turns up by the time it decides.
    if (saved) {
        const EventPreferences effective = saved->effectivePreferences();
        setup.software = effective.activeDjSoftware;
        setup.showNowPlaying = effective.showNowPlaying;
    }
    setup.supported = setup.software != std::optional<QString>(kSeratoName);
    runDJBackgroundSetup(std::move(setup)); // runs on; nobody waits for it
}

void DeckHandOff::onWentOnline(const QString &)
{
    m_parts.djManager.configure(m_settings);

    // An event without a saved record keeps these defaults: it counts as supported, but now
    // playing is off, so polling is skipped.
    bool showNowPlaying = false;
    std::optional<QString> software;
    if (const std::optional<SavedEvent> saved = m_parts.session.activeSavedEvent()) {
        const EventPreferences effective = saved->effectivePreferences();
        showNowPlaying = effective.showNowPlaying;
        software = effective.activeDjSoftware;
    }
    const bool supported = software != std::optional<QString>(kSeratoName);
    if (!supported || !showNowPlaying) {
        logLine(QStringLiteral("setEventOnline: polling skipped — showNowPlaying=%1, supported=%2")
                    .arg(boolText(showNowPlaying), boolText(supported)));
        return;
    }
    m_parts.djManager.startPolling(m_settings, m_settings.pollIntervalSecs);
}

// ---- DJ software ----------------------------------------------------------------------

QCoro::Task<> DeckHandOff::runDJBackgroundSetup(DJBackgroundSetup setup)
{
    // The frame outlives the call that started it, so after every co_await the deck may be gone or
    // the DJ may be on another event. Each wait is followed by leftMeanwhile() before any member
    // is touched.
    QPointer<DeckHandOff> self(this);
    const EventTicket ticket(m_parts.settings, setup.eventId);
    // The deck is tested first because the log line is written only while it still exists. The
    // captures are references to locals of this coroutine, so the lambda must not be kept beyond
    // it.
    const std::function<bool()> leftMeanwhile = [&self, &ticket, &setup] {
        if (self && ticket.stillActive())
            return false;
        if (self)
            logLine(QStringLiteral("DJ background setup stopped — event %1 is no longer the active one").arg(setup.eventId));
        return true;
    };
    DJSoftwareManagerApi &djManager = m_parts.djManager;
    const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    logLine(QStringLiteral("DJ background setup starting… thread=") + (onMainThread ? QStringLiteral("MAIN") : QStringLiteral("bg")));
    // Works from the settings copied at connect, while the start of polling below reads the live
    // record and so takes an interval changed in between.
    co_await djManager.refreshBridgeStatuses(setup.settings);
    if (leftMeanwhile())
        co_return;
    logLine(QStringLiteral("DJ bridge statuses refreshed"));

    // Only a playlist the DJ software already knows is checked; none is created here.
    if (djManager.djSoftwarePlaylistId()) {
        co_await djManager.checkEventPlaylist(setup.eventName, setup.settings);
        if (leftMeanwhile())
            co_return;
        logLine(QStringLiteral("DJ playlist checked/created"));
    }

    // The state now decides, not the one at connect: the event may have gone
    // offline, or the DJ may have switched now playing off, while the DJ
    // program answered; each of those settled polling itself.
    bool active = setup.active;
    // The session's record counts only if it is this event's; otherwise the value from the connect
    // stands.
    const std::optional<DJEvent> &event = m_parts.session.event();
    if (event && event->id == setup.eventId)
        active = event->isActive;
    bool showNowPlaying = setup.showNowPlaying;
    std::optional<QString> software = setup.software;
    bool supported = setup.supported;
    // The saved choice replaces all three connect-time values together, so that supported always
    // matches the program it was worked out from.
    if (const std::optional<SavedEvent> saved = m_parts.session.activeSavedEvent()) {
        const EventPreferences effective = saved->effectivePreferences();
        showNowPlaying = effective.showNowPlaying;
        software = effective.activeDjSoftware;
        supported = software != std::optional<QString>(kSeratoName);
    }
    // Example: connected with active=true, the event goes offline during the refresh and
    // wentOffline stops polling. The record now says false, so polling is not started again behind
    // that stop.
    if (active && showNowPlaying && supported) {
        logLine(QStringLiteral("starting polling (event active + showNowPlaying=true + software=%1)…")
                    .arg(software.value_or(QStringLiteral("nil"))));
        djManager.startPolling(m_settings, m_settings.pollIntervalSecs);
        logLine(QStringLiteral("DJ background setup done, polling started"));
    } else {
        logLine(QStringLiteral("polling skipped — active=%1, showNowPlaying=%2, supported=%3")
                    .arg(boolText(active), boolText(showNowPlaying), boolText(supported)));
    }
}

void DeckHandOff::handleDJNowPlaying(std::optional<NowPlayingInfo> info)
{
    // Queued even when called on the main thread, so the caller returns before the event record
    // changes. With this as the context, a call still waiting when the deck is destroyed is
    // dropped. The sample is moved into the lambda, which leaves nothing shared with the calling
    // thread.
    QMetaObject::invokeMethod(
        this, [this, info = std::move(info)] { applyDJNowPlaying(info); }, Qt::QueuedConnection);
}

// Always writes the sample to the event record, an empty one included, which clears the title
// there. The overlay hears of it only when there is a title, its now-playing option is on and the
// event is not offline.
void DeckHandOff::applyDJNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    m_parts.session.modifyEvent([&info](DJEvent &event) { event.nowPlaying = info; });
    if (!info || !m_parts.overlayFeed.overlayConfig().showNowPlaying)
        return;
    // Only a loaded, inactive event holds the broadcast back; with no event loaded it still goes
    // out.
    const std::optional<DJEvent> &current = m_parts.session.event();
    if (current && !current->isActive)
        return;
    OverlayEvent event;
    event.type = OverlayEventType::nowPlaying;
    event.title = info->trackTitle;
    event.artist = info->trackArtist;
    m_parts.overlayFeed.broadcast(event);
    // Follows the broadcast, so the overlay has the new title before the votes that belong to it.
    pushNowPlayingVotes();
}

NowPlayingVotes DeckHandOff::nowPlayingVotes() const
{
    return m_parts.overlayFeed.nowPlayingVotes();
}

void DeckHandOff::pushNowPlayingVotes()
{
    m_parts.overlayFeed.pushNowPlayingVotes();
}

void DeckHandOff::setManualNowPlaying()
{
    // Edits the record directly instead of going through applyDJNowPlaying, so nothing is
    // broadcast. Polling is not stopped either: a later sample can fill the title in again.
    m_parts.session.modifyEvent([](DJEvent &event) { event.nowPlaying.reset(); });
    m_parts.djManager.setCurrentlyPlaying(std::nullopt);
    m_parts.api.updateNowPlaying(m_settings.activeEventId, QString(), QString()); // a failure changes nothing here
}

// Checks the event's playlist in the DJ program and saves the id found with the event. The name is
// taken by value because the coroutine still needs it after the caller's string may be gone.
QCoro::Task<> DeckHandOff::refreshDJSoftware(QString playlistName)
{
    QPointer<DeckHandOff> self(this);
    const EventTicket ticket(m_parts.settings);
    const QString &eventId = ticket.eventId();
    m_parts.djManager.configure(m_settings);
    const EventPlaylistCheck check = co_await m_parts.djManager.checkEventPlaylist(playlistName, m_settings);
    // The check was made for the event active when it began: its failure and
    // the playlist it found are that event's, not the one active now.
    if (!self || !ticket.stillActive())
        co_return;
    // An error wins over a playlist id. With neither, the saved event stays as it was.
    if (check.error) {
        m_parts.djManager.setLastError(check.error->description);
    } else if (check.playlistId) {
        platform::PreferencesStore &preferencesStore = m_parts.settings.preferences();
        // Loaded after the wait, not before it, so that saving the whole list does not write back
        // an older state over changes made meanwhile.
        QList<SavedEvent> events = SavedEvent::loadAll(preferencesStore);
        const qsizetype index = indexOfSavedEvent(events, eventId);
        // The event may have been removed from the saved list during the check; the id found is
        // then dropped.
        if (index >= 0) {
            // An event without preferences of its own starts from the defaults. This is a copy, so
            // it has to be put back into the list before saving.
            EventPreferences preferences = events.at(index).preferences.value_or(EventPreferences::defaults());
            preferences.djSoftwarePlaylistId = check.playlistId;
            // The id is also filed under the program it was found in, which needs a program to be
            // chosen; without one only the single id is set.
            if (preferences.activeDjSoftware)
                preferences.djSoftwarePlaylistIds.insert(*preferences.activeDjSoftware, *check.playlistId);
            events[index].preferences = preferences;
            SavedEvent::saveAll(events, preferencesStore);
        }
    }
    // Reached after a failed check too; only a deck that is gone or an event that was left skips
    // it.
    co_await m_parts.djManager.refreshBridgeStatuses(m_settings);
}

// ---- Players ----------------------------------------------------------------------

void DeckHandOff::setupCDJLibraryCallbacks()
{
    // These signals tell of later writes only. What the stores already hold is handed over by the
    // direct calls in this method.
    connect(&m_parts.requestStore, &RequestStore::requestsWritten, this, &DeckHandOff::syncCDJLibrary);
    connect(&m_parts.messageStore, &MessageStore::messagesWritten, this, &DeckHandOff::pushMessagesToCDJLibrary);
    pushMessagesToCDJLibrary();

    QPointer<DeckHandOff> self(this);
    CDJLibraryCallbacks callbacks;
    callbacks.onNowPlaying = [self](QString title, QString artist) {
        if (self)
            self->handleCDJNowPlaying(title, artist);
    };
    callbacks.onTrackPlayed = [self](QString rekordboxId) {
        if (self)
            self->handleCDJTrackPlayed(rekordboxId);
    };
    callbacks.onTagAdded = [self](QString rekordboxId) {
        if (self)
            self->handleCDJTagAdded(rekordboxId);
    };
    // A plain lambda that calls a coroutine, not one itself: a coroutine lambda would read self
    // from the closure, which could be destroyed while it waits.
    callbacks.eventPlaylistLoader = [self] { return loadEventPlaylistOf(self); };
    // The callbacks go in before the settings and the first sync, so anything those two set off
    // finds its handlers in place.
    m_parts.cdjLibrary.setCallbacks(std::move(callbacks));
    m_parts.cdjLibrary.applySettings(m_settings);
    syncCDJLibrary();
}

void DeckHandOff::syncCDJLibrary()
{
    // Only skips the hand-over; lists given to the players earlier are not cleared here.
    if (!m_settings.cdjLibraryEnabled)
        return;
    // A copy, because the next step removes entries and the store must keep its demo requests.
    QList<MusicRequest> requests = m_parts.requestStore.requests();
    requests.removeIf([](const MusicRequest &request) { return isDemoRequestId(request.id); }); // shown here only
    m_parts.cdjLibrary.scheduleSync(std::move(requests), m_parts.session.cachedTracks());
}

// Rebuilds the whole list on each written message: guests' own texts only, without demo records,
// DJ replies, track votes and blank lines. An empty result is passed on as well, so messages that
// are gone from the store leave the players too.
void DeckHandOff::pushMessagesToCDJLibrary()
{
    if (!m_settings.cdjLibraryEnabled)
        return;
    QList<GuestMessage> messages;
    for (const GuestMessage &message : m_parts.messageStore.messages()) {
        if (!isDemoMessageId(message.id) && !message.isDjReply && message.messageType != QLatin1String("track_vote")
            && !isBlankOnOneLine(message.content))
            messages.append(message);
    }
    // Newest first, by comparing the time texts: one ending T18:31:00Z comes before T18:30:00Z.
    // This follows real time as long as the texts share one format and offset. Equal times keep
    // the store's order.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const GuestMessage &a, const GuestMessage &b) { return a.createdAt > b.createdAt; });
    QList<CDJMessageEntry> entries;
    entries.reserve(messages.size());
    for (const GuestMessage &message : messages)
        entries.append({message.id, message.content, message.guestName, localClockTime(message.createdAt)});
    m_parts.cdjLibrary.updateMessages(entries);
}

// A title reported by a player takes the same way as one from the DJ program: through the
// manager's callback to handleDJNowPlaying, which queues the change of the record and the overlay.
void DeckHandOff::handleCDJNowPlaying(const QString &title, const QString &artist)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_parts.djManager.setCurrentlyPlaying(DJNowPlaying {title, artist, now});
    // The callback is set in onConnected; until then it may be empty, and calling an empty
    // std::function would throw.
    if (const DJSoftwareManagerApi::NowPlayingCallback callback = m_parts.djManager.onNowPlayingUpdated())
        callback(NowPlayingInfo {title, artist, json::nowIso8601()});
    m_parts.api.updateNowPlaying(m_settings.activeEventId, title, artist); // a failure changes nothing here
}

// Marks every open request for the played track, not just the first: if one guest's request is
// pending and another's is confirmed, both become played. Requests in other states are left alone.
void DeckHandOff::handleCDJTrackPlayed(const QString &rekordboxId)
{
    const QList<Track> &tracks = m_parts.session.cachedTracks();
    for (const MusicRequest &request : m_parts.requestStore.requests()) {
        if (request.status != RequestStatus::pending && request.status != RequestStatus::confirmed)
            continue;
        // The player sends the id as text, so the request's track id is translated to the same
        // form with the help of the cached tracks.
        if (isDemoRequestId(request.id) || m_parts.cdjLibrary.rekordboxIdText(request.trackId, tracks) != rekordboxId)
            continue;
        m_parts.requests.markRequestPlayed(request.id);
    }
}

// Tagging a track on a player confirms its pending requests. Unlike a played track, a request
// already confirmed is not touched again.
void DeckHandOff::handleCDJTagAdded(const QString &rekordboxId)
{
    const QList<Track> &tracks = m_parts.session.cachedTracks();
    // Collected before anything is confirmed, since the log line needs the count first and the
    // confirmations then work on copies of the requests.
    QList<MusicRequest> matches;
    for (const MusicRequest &request : m_parts.requestStore.requests()) {
        if (request.status == RequestStatus::pending && !isDemoRequestId(request.id)
            && m_parts.cdjLibrary.rekordboxIdText(request.trackId, tracks) == rekordboxId)
            matches.append(request);
    }
    // Written even without a match, with a count of 0, so a tag that confirmed nothing still shows
    // in the log.
    m_parts.cdjLog.log(QStringLiteral("TAG"), QStringLiteral("Tag am CDJ auf rekordbox-ID %1 → %2 offene(r) Wunsch/Wünsche bestätigen")
                                                 .arg(rekordboxId)
                                                 .arg(matches.size()));
    for (const MusicRequest &request : matches)
        m_parts.requests.confirmRequest(request);
}

// Fetches the active event's chosen playlist for the players. After the wait it uses only its own
// locals, so it needs no guard on the deck itself.
QCoro::Task<std::optional<CDJEventPlaylist>> DeckHandOff::loadCDJEventPlaylist()
{
    const std::optional<SavedEvent> saved = m_parts.session.activeSavedEvent();
    if (!saved)
        co_return std::nullopt;
    const std::optional<qint64> playlistId = saved->effectivePreferences().activePlaylistId;
    if (!playlistId)
        co_return std::nullopt;
    // Taken with no wait since the saved event was read, so the ticket and the playlist id belong
    // to the same event.
    const EventTicket ticket(m_parts.settings);
    const webservice::ApiResult<QList<ServerPlaylist>> playlists = co_await m_parts.api.fetchPlaylists(true);
    // The players keep what this returns for a while: never the list of an
    // event the DJ has left meanwhile.
    if (!playlists || !ticket.stillActive())
        co_return std::nullopt;
    // A playlist found without tracks is returned with an empty list, which differs from the empty
    // result for an id the service does not list.
    for (const ServerPlaylist &playlist : *playlists) {
        if (playlist.id == *playlistId)
            co_return CDJEventPlaylist {playlist.name, playlist.tracks.value_or(QList<Track>())};
    }
    co_return std::nullopt;
}

} // namespace jukora::live

#include "moc_DeckHandOff.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_NavigationItem.cpp"
#include "moc_NavigationState.cpp"
