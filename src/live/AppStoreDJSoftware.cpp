// AppStore: the hand-off to the DJ software manager and the now-playing votes.

#include "AppStore.h"

#include "live/AppStoreSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThread>

namespace jukora::live {

using detail::boolText;
using detail::indexOfSavedEvent;
using detail::logLine;

namespace {

// Links the store to the DJ software manager: it starts and stops polling, takes over the reported
// track and counts the guests' votes on it. runDJBackgroundSetup follows a successful connect, and
// polling starts only if the event is active, now playing is switched on and the program is not
// Serato. Reported tracks go through handleDJNowPlaying to applyDJNowPlaying, which updates the
// event, then the overlay, then the votes. Coroutines here remember the event they began with and
// drop their follow-up work once another is active.
const QString kThumbsUp = QStringLiteral("\U0001F44D");
const QString kThumbsDown = QStringLiteral("\U0001F44E");

// The first user-perceived character: an emoji with a skin-tone modifier or a
// joined sequence is one character, not its base emoji.
QStringView firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when it finds no boundary; the whole text is then taken. The result is
    // a view into text, which has to outlive it.
    return QStringView(text).left(end < 0 ? text.size() : end);
}

} // namespace

// Takes its setup by value, because completeConnect does not wait and its own locals are gone by
// the first resumption. The values in it date from the connect and serve only as a fallback for
// the final polling decision.
QCoro::Task<> AppStore::runDJBackgroundSetup(DJBackgroundSetup setup)
{
    QPointer<AppStore> self(this);
    const EventTicket ticket(*this, setup.eventId);
    const auto leftMeanwhile = [&self, &ticket, &setup] {
        // The pointer is tested first, so the ticket, which was made from the store, is not asked
        // after the store has gone.
        if (self && ticket.stillActive())
            return false;
        if (self)
            logLine(QStringLiteral("DJ background setup stopped — event %1 is no longer the active one").arg(setup.eventId));
        return true;
    };
    const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    logLine(QStringLiteral("DJ background setup starting… thread=") + (onMainThread ? QStringLiteral("MAIN") : QStringLiteral("bg")));
    co_await m_services.djManager.refreshBridgeStatuses(setup.settings);
    if (leftMeanwhile())
        co_return;
    logLine(QStringLiteral("DJ bridge statuses refreshed"));

    // Only a playlist the DJ software already knows is checked; none is created here.
    if (m_services.djManager.djSoftwarePlaylistId()) {
        co_await m_services.djManager.checkEventPlaylist(setup.eventName, setup.settings);
        if (leftMeanwhile())
            co_return;
        logLine(QStringLiteral("DJ playlist checked/created"));
    }

    // The state now decides, not the one at connect: the event may have gone
    // offline, or the DJ may have switched now playing off, while the DJ
    // program answered; each of those settled polling itself.
    bool active = setup.active;
    // The id is compared so that only this event's state overrides the value from the connect.
    if (m_event && m_event->id == setup.eventId)
        active = m_event->isActive;
    bool showNowPlaying = setup.showNowPlaying;
    std::optional<QString> software = setup.software;
    bool supported = setup.supported;
    if (const std::optional<SavedEvent> saved = activeSavedEvent()) {
        const EventPreferences effective = saved->effectivePreferences();
        showNowPlaying = effective.showNowPlaying;
        software = effective.activeDjSoftware;
        // Derived again from the current program, by the same rule as in completeConnect: an unset
        // program counts as supported.
        supported = software != std::optional<QString>(QStringLiteral("serato"));
    }
    if (active && showNowPlaying && supported) {
        logLine(QStringLiteral("starting polling (event active + showNowPlaying=true + software=%1)…")
                    .arg(software.value_or(QStringLiteral("nil"))));
        // Uses the current settings, not the copy in setup, so changes made during the waits above
        // take effect.
        m_services.djManager.startPolling(m_settings, m_settings.pollIntervalSecs);
        logLine(QStringLiteral("DJ background setup done, polling started"));
    } else {
        logLine(QStringLiteral("polling skipped — active=%1, showNowPlaying=%2, supported=%3")
                    .arg(boolText(active), boolText(showNowPlaying), boolText(supported)));
    }
}

// Always goes through the event queue, so the update runs on the store's thread whichever thread
// reports the track. Capturing this is sound because Qt discards the queued call if its context
// object is destroyed first.
void AppStore::handleDJNowPlaying(std::optional<NowPlayingInfo> info)
{
    QMetaObject::invokeMethod(
        this, [this, info = std::move(info)] { applyDJNowPlaying(info); }, Qt::QueuedConnection);
}

void AppStore::applyDJNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    // An empty info is applied too and clears the track; the overlay is sent nothing in that case.
    modifyEvent([&info](DJEvent &event) { event.nowPlaying = info; });
    if (!info || !m_overlayConfig.showNowPlaying)
        return;
    if (m_event && !m_event->isActive)
        return;
    OverlayEvent event;
    event.type = OverlayEventType::nowPlaying;
    event.title = info->trackTitle;
    event.artist = info->trackArtist;
    m_services.overlayServer.broadcast(event, false);
    // Comes after modifyEvent, because the votes are counted against the title just stored.
    pushNowPlayingVotes();
}

AppStore::NowPlayingVotes AppStore::nowPlayingVotes() const
{
    return nowPlayingVotesOf(m_event, m_messageStore->messages());
}

// Counts from its arguments alone. A message counts if it is a track_vote, contains the title in
// the same case and starts with one of the two thumbs: for the title "Blue", a thumbs-up followed
// by " Blue" adds one to up.
AppStore::NowPlayingVotes AppStore::nowPlayingVotesOf(const std::optional<DJEvent> &event,
                                                      const QList<GuestMessage> &messages)
{
    NowPlayingVotes votes;
    // The empty title has to be ruled out, because contains() is true for an empty string and
    // votes for other tracks would be counted.
    if (!event || !event->nowPlaying || event->nowPlaying->trackTitle.isEmpty())
        return votes;
    const QString &title = event->nowPlaying->trackTitle;
    for (const GuestMessage &message : messages) {
        if (message.messageType != QLatin1String("track_vote") || !message.content.contains(title))
            continue;
        // A plain thumbs-up is 2 UTF-16 units. With a skin-tone modifier the first grapheme is 4
        // units, equals neither constant and is not counted.
        const QStringView first = firstGrapheme(message.content);
        if (first == kThumbsUp)
            ++votes.up;
        else if (first == kThumbsDown)
            ++votes.down;
    }
    return votes;
}

void AppStore::pushNowPlayingVotes()
{
    // Tested before counting, so the message list is not scanned when nobody would see the result.
    if (!m_overlayConfig.showNowPlaying || !m_overlayConfig.showNowPlayingVotes || !m_services.overlayServer.isRunning())
        return;
    const NowPlayingVotes votes = nowPlayingVotes();
    OverlayEvent event;
    event.type = OverlayEventType::nowPlayingVotes;
    event.upVotes = votes.up;
    event.downVotes = votes.down;
    m_services.overlayServer.broadcast(event, false);
}

void AppStore::disconnectFromEvent()
{
    // The channel and the polling are stopped before the event they feed is cleared.
    m_webSocket->close();
    m_services.djManager.stopPolling();
    setIsAuthenticated(false);
    setEvent(std::nullopt);
}

QCoro::Task<webservice::ApiStatus> AppStore::setEventOffline()
{
    QPointer<AppStore> self(this);
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return webservice::APIError::noActiveEvent();
    // The id was copied before the wait, so the reply can be matched against the event active
    // afterwards.
    const webservice::ApiStatus result = co_await m_services.api.setEventActive(eventId, false);
    // Once another event is active, neither its state nor its polling is this call's.
    if (!self || activeEventId() != eventId)
        co_return result;
    if (result) {
        modifyEvent([](DJEvent &event) { event.isActive = false; });
        logLine(QStringLiteral("setEventOffline OK for ") + eventId);
    } else {
        logLine(QStringLiteral("setEventOffline FAILED: ") + plainDescription(result.failure()));
        setConnectionError(result.failure().localizedDescription(m_services.preferences));
    }
    // Outside the branches on purpose: polling stops even if the service could not be told, in
    // which case the local event keeps its active flag.
    m_services.djManager.stopPolling();
    co_return result;
}

QCoro::Task<webservice::ApiStatus> AppStore::setEventOnline()
{
    QPointer<AppStore> self(this);
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return webservice::APIError::noActiveEvent();
    const webservice::ApiStatus result = co_await m_services.api.setEventActive(eventId, true);
    if (!self || activeEventId() != eventId)
        co_return result;
    if (result) {
        modifyEvent([](DJEvent &event) { event.isActive = true; });
        logLine(QStringLiteral("setEventOnline OK for ") + eventId);
    } else {
        logLine(QStringLiteral("setEventOnline FAILED: ") + plainDescription(result.failure()));
        setConnectionError(result.failure().localizedDescription(m_services.preferences));
    }
    m_services.djManager.configure(m_settings);

    // Without a saved event this stays false and polling is skipped, unlike in
    // runDJBackgroundSetup, which falls back to the values from the connect.
    bool showNowPlaying = false;
    std::optional<QString> software;
    // Read after the reply, so a preference changed during the wait counts.
    if (const std::optional<SavedEvent> saved = activeSavedEvent()) {
        const EventPreferences effective = saved->effectivePreferences();
        showNowPlaying = effective.showNowPlaying;
        software = effective.activeDjSoftware;
    }
    const bool supported = software != std::optional<QString>(QStringLiteral("serato"));
    if (!supported || !showNowPlaying) {
        logLine(QStringLiteral("setEventOnline: polling skipped — showNowPlaying=%1, supported=%2")
                    .arg(boolText(showNowPlaying), boolText(supported)));
        co_return result;
    }
    m_services.djManager.startPolling(m_settings, m_settings.pollIntervalSecs);
    co_return result;
}

// Clears the current track in three places: the local event, the manager and, by sending two empty
// strings, the service. The last call is not awaited.
void AppStore::setManualNowPlaying()
{
    modifyEvent([](DJEvent &event) { event.nowPlaying.reset(); });
    m_services.djManager.setCurrentlyPlaying(std::nullopt);
    m_services.api.updateNowPlaying(QString(), QString()); // a failure changes nothing here
}

QCoro::Task<> AppStore::refreshDJSoftware(QString playlistName)
{
    QPointer<AppStore> self(this);
    const EventTicket ticket(*this);
    // Refers to the id held by the ticket, which lives in this coroutine's frame and so stays
    // valid across the waits.
    const QString &eventId = ticket.eventId();
    m_services.djManager.configure(m_settings);
    const EventPlaylistCheck check = co_await m_services.djManager.checkEventPlaylist(playlistName, m_settings);
    // The check was made for the event active when it began: its failure and
    // the playlist it found are that event's, not the one active now.
    if (!self || !ticket.stillActive())
        co_return;
    // An error takes precedence over a playlist id; with neither, nothing is stored.
    if (check.error) {
        m_services.djManager.setLastError(check.error->description);
    } else if (check.playlistId) {
        QList<SavedEvent> events = SavedEvent::loadAll(m_services.preferences);
        const qsizetype index = indexOfSavedEvent(events, eventId);
        if (index >= 0) {
            EventPreferences preferences = events.at(index).preferences.value_or(EventPreferences::defaults());
            // The id is stored twice: as the current one and, if a program is chosen, under that
            // program's name. With "rekordbox" active, the "rekordbox" entry is replaced and the
            // entries of other programs stay.
            preferences.djSoftwarePlaylistId = check.playlistId;
            if (preferences.activeDjSoftware)
                preferences.djSoftwarePlaylistIds.insert(*preferences.activeDjSoftware, *check.playlistId);
            events[index].preferences = preferences;
            SavedEvent::saveAll(events, m_services.preferences);
        }
    }
    // Runs after a failed check too. Nothing touches the store after this wait, so no further test
    // of self is needed.
    co_await m_services.djManager.refreshBridgeStatuses(m_settings);
}

} // namespace jukora::live
