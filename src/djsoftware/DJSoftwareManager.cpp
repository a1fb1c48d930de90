/*
 * Ties the active event to the DJ program chosen in its preferences: it locates the libraries,
 * keeps a status per program, samples what is playing, fills one playlist in vote order and loads
 * tracks to decks. configure() hands the bridges their paths and takes the playlist id from the
 * saved event, and the other operations build on both. Operations pick their bridge through
 * activeBridge() from the settings they are given. Coroutines that touch members after a
 * suspension hold a QPointer, since the manager may be gone by then, and an EventTicket keeps late
 * results of one event from showing up in another.
 */
#include "DJSoftwareManager.h"

#include "live/ActionGuard.h"
#include "live/SchedulerDelay.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/StoredPath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace jukora::djsoftware {

using namespace std::chrono_literals;

namespace {

// The longest a single sample may hold up the polling loop, see takeSample().
constexpr auto kSampleTimeout = 5s;

void managerLog(const QString &line)
{
    qInfo().noquote() << QStringLiteral("[DJManager] ") + line;
}

// A folder fails this test even when it is readable; isReadable() below accepts both kinds.
bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

bool isReadable(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isReadable();
}

// Cuts text only and does not touch the disk: "/a/b/master.db" gives "/a/b". A file directly under
// the root, or a text without any slash, gives "/".
QString folderOf(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

// The requests by votes, highest first; equal votes keep their order.
QList<MusicRequest> byVotes(QList<MusicRequest> requests)
{
    // The list is a copy, so the caller's order stays. Stability matters for ties: votes 3, 5, 3
    // become 5, then the two 3s in the order they had, so equal requests do not swap places
    // between two calls.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const MusicRequest &a, const MusicRequest &b) { return a.voteCount > b.voteCount; });
    return requests;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged. It
// is null when the request's track is not in the list.
const Track *trackOf(const MusicRequest &request, const QList<Track> &tracks)
{
    for (const Track &track : tracks) {
        if (track.id == request.trackId)
            return &track;
    }
    return nullptr;
}

// Counts files and folders, hidden ones too. Suffixes are matched case-sensitively, a name fitting
// several suffixes counts once, and a missing folder gives 0 because its entry list is empty.
qsizetype countEntries(const QString &folder, const QStringList &suffixes)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return std::count_if(names.cbegin(), names.cend(), [&suffixes](const QString &name) {
        return std::any_of(suffixes.cbegin(), suffixes.cend(), [&name](const QString &s) { return name.endsWith(s); });
    });
}

// Runs the bridge's sample and offers it to the race; a failure counts as nothing.
QCoro::Task<> offerBridgeSample(std::shared_ptr<Race<std::optional<DJNowPlaying>>> race, DJSoftwareBridge *bridge)
{
    // This coroutine shares ownership of the race, so an answer arriving after the time-out, when
    // takeSample() has long returned, still has a live object to be offered to.
    const DJResult<std::optional<DJNowPlaying>> answer = co_await bridge->getCurrentlyPlaying();
    race->offer(answer ? *answer : std::nullopt);
}

// A free function with its own copies of the texts: it does not touch the manager and so can
// outlive it, as long as the api object stays.
QCoro::Task<> uploadNowPlaying(live::EventServiceApi *api, QString eventId, QString title, QString artist)
{
    co_await api->updateNowPlaying(eventId, title, artist); // a failure is dropped: the next change is sent in full
}

} // namespace

DJSoftwareManager::DJSoftwareManager(DJSoftwareManagerParts parts, QObject *parent)
    : DJSoftwareManagerApi(parent)
    , m_parts(std::move(parts))
    , m_scheduler(m_parts.scheduler)
{
    // After this m_scheduler is set for good, and the code below uses it without a null check.
    if (!m_scheduler)
        m_scheduler = std::make_shared<live::QtScheduler>();
    if (m_parts.processHome.isEmpty())
        m_parts.processHome = QDir::homePath();
}

DJSoftwareManager::~DJSoftwareManager()
{
    // Wakes a sleeping poll loop so that its coroutine can end; with its timer gone it would
    // otherwise wait forever.
    stopPolling();
}

void DJSoftwareManager::setCurrentlyPlaying(std::optional<DJNowPlaying> playing)
{
    assign(m_currentlyPlaying, std::move(playing));
}

void DJSoftwareManager::setLastError(std::optional<QString> error)
{
    assign(m_lastError, std::move(error));
}

void DJSoftwareManager::setRekordboxStatus(BridgeStatus status)
{
    assign(m_rekordboxStatus, std::move(status));
}

void DJSoftwareManager::setSeratoStatus(BridgeStatus status)
{
    assign(m_seratoStatus, std::move(status));
}

void DJSoftwareManager::setVirtualDJStatus(BridgeStatus status)
{
    assign(m_virtualDJStatus, std::move(status));
}

// Sets the text and the found flag with at most one changed() for both, so listeners do not see
// one updated without the other. A found of nullopt leaves the flag as it is.
void DJSoftwareManager::setPlaylistStatus(std::optional<QString> status, std::optional<bool> found)
{
    bool different = m_playlistStatus != status;
    m_playlistStatus = std::move(status);
    if (found && *found != m_playlistFound) {
        m_playlistFound = *found;
        different = true;
    }
    if (different)
        Q_EMIT changed();
}

void DJSoftwareManager::setPolling(bool polling)
{
    assign(m_isPolling, polling);
}

// An id is saved even when it was already known. Clearing is different: nullopt changes only the
// manager's memory and leaves the id stored with the event.
void DJSoftwareManager::setPlaylistId(std::optional<QString> id)
{
    if (m_playlistId != id) {
        m_playlistId = id;
        Q_EMIT changed();
    }
    if (id)
        rememberPlaylistId(m_parts.settings.current().activeEventId, *id);
}

// Loads all saved events, changes the one with this id and stores the whole list again. An unknown
// event id changes nothing.
void DJSoftwareManager::rememberPlaylistId(const QString &eventId, const QString &id)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_parts.preferences);
    for (SavedEvent &event : events) {
        if (event.id != eventId)
            continue;
        EventPreferences preferences = event.preferences.value_or(EventPreferences::defaults());
        // The id goes under the event's program when one is chosen, and in any case into the
        // single field that configure() falls back to for events without ids per program.
        if (preferences.activeDjSoftware)
            preferences.djSoftwarePlaylistIds.insert(*preferences.activeDjSoftware, id);
        preferences.djSoftwarePlaylistId = id;
        event.preferences = preferences;
        SavedEvent::saveAll(events, m_parts.preferences);
        return;
    }
}

std::optional<SavedEvent> DJSoftwareManager::savedActiveEvent(const AppSettings &settings) const
{
    for (const SavedEvent &event : SavedEvent::loadAll(m_parts.preferences)) {
        if (event.id == settings.activeEventId)
            return event;
    }
    return std::nullopt;
}

// Empty when no event is saved under the active id or its preferences name no known program.
// Callers treat both alike, as having no bridge.
std::optional<DJSoftwareType> DJSoftwareManager::activeSoftware(const AppSettings &settings) const
{
    const std::optional<SavedEvent> event = savedActiveEvent(settings);
    if (!event)
        return std::nullopt;
    return djSoftwareTypeFromRaw(event->effectivePreferences().activeDjSoftware);
}

// Reads the saved events anew on each call, so a changed program choice takes effect with the next
// operation. Spotify and Apple Music go through the VirtualDJ bridge; code that then asks the
// bridge for softwareType() learns the bridge's program, not the one chosen in the event.
DJSoftwareBridge *DJSoftwareManager::activeBridge(const AppSettings &settings) const
{
    const std::optional<DJSoftwareType> software = activeSoftware(settings);
    if (!software)
        return nullptr;
    switch (*software) {
    case DJSoftwareType::rekordbox:
        return &m_parts.rekordbox;
    case DJSoftwareType::serato:
        return &m_parts.serato;
    case DJSoftwareType::virtualDJ:
    case DJSoftwareType::spotify:
    case DJSoftwareType::appleMusic:
        return &m_parts.virtualDJ;
    }
    return nullptr;
}

// Translates a track into the id its program's bridge expects; nullopt means the track cannot be
// put into that program's playlist. Callers also test for an empty id, because the VirtualDJ path
// is passed on unchecked.
std::optional<QString> DJSoftwareManager::bridgeTrackId(DJSoftwareType software, const Track &track)
{
    switch (software) {
    case DJSoftwareType::rekordbox:
        if (track.rekordboxId && !track.rekordboxId->isEmpty())
            return track.rekordboxId;
        // sourceId is an id in whatever catalogue source names, so it may stand in for a rekordbox
        // id only when the source is rekordbox or not given.
        if ((track.source.isEmpty() || track.source == QLatin1String("rekordbox")) && !track.sourceId.isEmpty())
            return track.sourceId;
        return std::nullopt;
    case DJSoftwareType::serato: {
        const std::optional<QString> path = track.localFilePath();
        if (!path || path->isEmpty())
            return std::nullopt;
        // The Serato id has no leading slash: "/Music/a.mp3" becomes "Music/a.mp3". Only one slash
        // is cut, and a path without one passes unchanged.
        return path->startsWith(QLatin1Char('/')) ? path->mid(1) : *path;
    }
    case DJSoftwareType::virtualDJ:
        return track.localFilePath();
    case DJSoftwareType::spotify:
    case DJSoftwareType::appleMusic:
        return std::nullopt;
    }
    return std::nullopt;
}

// The zero-based place of the request in the vote order. A request already in the list gets its
// own rank there, which counts the votes stored in the list and not those of the request passed
// in.
qsizetype DJSoftwareManager::playlistPosition(const MusicRequest &request, const QList<MusicRequest> &requests)
{
    const QList<MusicRequest> sorted = byVotes(requests);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i).id == request.id)
            return i;
    }
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // A request missing from the list goes before the first one with as many votes or fewer.
        // Against votes 9, 5, 5, 2, a request with 5 gets position 1, ahead of its equals, and one
        // with 1 gets position 4, the end.
        if (sorted.at(i).voteCount <= request.voteCount)
            return i;
    }
    return sorted.size();
}

// ---- configuration and statuses

void DJSoftwareManager::configure(AppSettings settings)
{
    RekordboxLibraryBridge &rekordbox = m_parts.rekordbox;

    // Three sources are tried in order: the stored bookmark, the saved path, the automatic search.
    // A saved path is used even when it cannot be read, so that the status can say access is
    // denied instead of silently switching to another library.
    QString location;
    bool denied = false;
    if (const std::optional<QString> folder = platform::openStoredPath(settings.lastRekordboxBookmark)) {
        const QString master = *folder + QStringLiteral("/master.db");
        // Without a master.db the folder itself is kept as the location, which lets
        // checkRekordboxStatus() name the folder that lacks the database.
        location = QFileInfo::exists(master) ? master : *folder;
    } else if (!settings.lastRekordboxPath.isEmpty()) {
        location = settings.lastRekordboxPath;
        denied = !isReadableFile(location);
    } else if (const std::optional<QString> found = rekordbox.findMasterDatabase()) {
        location = folderOf(*found);
    }

    QString appSupport;
    if (const std::optional<QString> folder = platform::openStoredPath(settings.lastRekordboxAppSupportBookmark)) {
        appSupport = *folder;
    } else if (!settings.lastRekordboxAppSupportPath.isEmpty()) {
        appSupport = settings.lastRekordboxAppSupportPath;
        // Keeps a denial already found for the database; a readable support folder must not cancel
        // it.
        denied = denied || !isReadable(appSupport);
    } else if (const std::optional<QString> found = rekordbox.findAppSupportPath()) {
        appSupport = *found;
    }

    if (!location.isEmpty()) {
        rekordbox.setDbPath(location);
        rekordbox.setAppSupportPath(appSupport);
        // Denied wins over the other kinds. The rest tells whether a setting names the library or
        // the search found it.
        if (denied)
            setRekordboxStatus({BridgeStatus::Kind::accessDenied, {}});
        else if (!settings.lastRekordboxBookmark.isEmpty() || !settings.lastRekordboxPath.isEmpty())
            setRekordboxStatus({BridgeStatus::Kind::configured, {}});
        else
            setRekordboxStatus({BridgeStatus::Kind::autoDetected, {}});
    } else {
        setRekordboxStatus({BridgeStatus::Kind::notConfigured, {}});
    }

    // The standard folder stands in only when it exists, so an unset path on a computer without
    // Serato ends as not configured.
    QString serato = settings.lastSeratoPath;
    if (serato.isEmpty()) {
        const QString standard = platform::seratoLibraryFolder(m_parts.processHome);
        if (QFileInfo::exists(standard))
            serato = standard;
    }
    if (!serato.isEmpty()) {
        m_parts.serato.setCustomBasePath(serato);
        // Decided by the saved setting, since the local variable is filled in both cases by now.
        setSeratoStatus({settings.lastSeratoPath.isEmpty() ? BridgeStatus::Kind::autoDetected : BridgeStatus::Kind::configured, {}});
    } else {
        setSeratoStatus({BridgeStatus::Kind::notConfigured, {}});
    }

    // VirtualDJ has no automatic search here: without an opened bookmark or a saved path it is not
    // configured.
    const std::optional<QString> vdjFolder = platform::openStoredPath(settings.lastVirtualDJBookmark);
    const QString virtualDJ = vdjFolder ? *vdjFolder : settings.lastVirtualDJPath;
    if (!virtualDJ.isEmpty()) {
        m_parts.virtualDJ.setCustomBasePath(virtualDJ);
        if (!settings.lastVirtualDJBookmark.isEmpty() || isReadable(virtualDJ))
            setVirtualDJStatus({BridgeStatus::Kind::configured, {}});
        else
            setVirtualDJStatus({BridgeStatus::Kind::accessDenied, {}});
    } else {
        setVirtualDJStatus({BridgeStatus::Kind::notConfigured, {}});
    }

    if (const std::optional<SavedEvent> event = savedActiveEvent(settings)) {
        const EventPreferences preferences = event->effectivePreferences();
        // With ids stored for Serato only and VirtualDJ active, no id is taken over. With no ids
        // per program at all, the single older id is used.
        if (preferences.activeDjSoftware && preferences.djSoftwarePlaylistIds.contains(*preferences.activeDjSoftware))
            setPlaylistId(preferences.djSoftwarePlaylistIds.value(*preferences.activeDjSoftware));
        else if (preferences.djSoftwarePlaylistIds.isEmpty())
            setPlaylistId(preferences.djSoftwarePlaylistId); // stored before ids were kept per program
        else
            setPlaylistId(std::nullopt); // the single id is another program's: its list must not be written as ours
    }
}

// Awaits nothing. What can be read from folders is set before it returns, while checks that need a
// bridge's answer are started as coroutines of their own and set their status later. The "DONE"
// log line therefore does not mean that those have finished.
QCoro::Task<> DJSoftwareManager::refreshBridgeStatuses(AppSettings settings)
{
    managerLog(QStringLiteral("refreshBridgeStatuses START"));
    RekordboxLibraryBridge &rekordbox = m_parts.rekordbox;

    // A path given by configure() wins; the search is only the fallback. With no location from
    // either, the rekordbox status stays as it was.
    QString location = rekordbox.dbPath();
    if (location.isEmpty()) {
        if (const std::optional<QString> found = rekordbox.findMasterDatabase())
            location = folderOf(*found);
    }
    QString appSupport = rekordbox.appSupportPath();
    if (appSupport.isEmpty())
        appSupport = rekordbox.findAppSupportPath().value_or(QString());
    if (!location.isEmpty())
        checkRekordboxStatus(location, appSupport); // runs on; writes the status when done

    // A missing folder is reported as unreachable only when the DJ chose a path. Otherwise the
    // status that configure() set remains.
    if (!QFileInfo::exists(m_parts.serato.basePath())) {
        if (!settings.lastSeratoPath.isEmpty())
            setSeratoStatus({BridgeStatus::Kind::unreachable, {}});
    } else {
        const QString folder = settings.lastSeratoPath.isEmpty()
            ? platform::seratoLibraryFolder(m_parts.processHome)
            : settings.lastSeratoPath;
        const qsizetype crates = countEntries(SeratoBridge::crateFolder(folder), {QStringLiteral(".crate")});
        // A library without crates still counts as connected, just without a number.
        setSeratoStatus({BridgeStatus::Kind::connected,
                         crates > 0 ? BridgeStatus::Found::ofCrates(crates) : BridgeStatus::Found()});
    }

    if (settings.lastVirtualDJBookmark.isEmpty()) {
        setVirtualDJStatus({BridgeStatus::Kind::notConfigured, {}});
    } else if (const std::optional<QString> home = platform::openStoredPath(settings.lastVirtualDJBookmark); !home) {
        setVirtualDJStatus({BridgeStatus::Kind::accessDenied, {}});
    } else {
        const qsizetype lists = countEntries(vdjfiles::listFolder(*home), {QStringLiteral(".vdjfolder"), QStringLiteral(".m3u")});
        // A reachable home without any list is shown as configured, not connected.
        if (lists == 0) {
            setVirtualDJStatus({BridgeStatus::Kind::configured, {}});
        } else {
            // Shown right away with the list count. checkVirtualDJNowPlaying() may later replace
            // it with the same count plus the sign that now playing works, which is why the count
            // is passed along.
            setVirtualDJStatus({BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(lists)});
            const std::optional<SavedEvent> event = savedActiveEvent(settings);
            if (event && event->effectivePreferences().activeDjSoftware == std::optional<QString>(QStringLiteral("virtualdj")))
                checkVirtualDJNowPlaying(lists); // runs on
        }
    }

    // With a bridge and a known id the program is asked. With a bridge alone the line says that no
    // playlist is assigned, and without a bridge it is cleared.
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (m_playlistId && bridge)
        checkPlaylistExists(bridge, *m_playlistId); // runs on
    else if (bridge)
        setPlaylistStatus(QStringLiteral("Keine Playlist zugewiesen"), false);
    else
        setPlaylistStatus(std::nullopt, false);

    managerLog(QStringLiteral("refreshBridgeStatuses DONE"));
    co_return;
}

// Goes from the cheapest test to the dearest and stops at the first that fails: bridge available,
// database file present, playlists listed. The strings are taken by value because the coroutine
// runs on after its caller has returned.
QCoro::Task<> DJSoftwareManager::checkRekordboxStatus(QString location, QString appSupport)
{
    // The manager can be destroyed while a bridge answers, so this pointer is tested after each
    // co_await before any member is touched.
    QPointer<DJSoftwareManager> self(this);
    RekordboxLibraryBridge *rekordbox = &m_parts.rekordbox;
    const bool available = co_await rekordbox->isAvailable();
    if (!self)
        co_return;
    if (!available) {
        setRekordboxStatus({BridgeStatus::Kind::unreachable, {}});
        co_return;
    }
    // A chosen folder without the database: the reader would only fail on it.
    if (QFileInfo(location).isDir() && !QFileInfo::exists(location + QStringLiteral("/master.db"))) {
        managerLog(QStringLiteral("rekordbox: no master.db in ") + location);
        BridgeStatus missing {BridgeStatus::Kind::dbAccessFailed, {}};
        missing.missingDatabaseIn = location;
        setRekordboxStatus(missing);
        co_return;
    }
    const DJResult<QList<RekordboxPlaylist>> playlists = co_await rekordbox->listPlaylists(location, appSupport);
    if (!self)
        co_return;
    if (!playlists) {
        managerLog(QStringLiteral("rekordbox listPlaylists error: ") + playlists.error().description());
        setRekordboxStatus({BridgeStatus::Kind::dbAccessFailed, {}});
        co_return;
    }
    // An empty list is still a successful read, so 0 playlists show as connected.
    setRekordboxStatus({BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(playlists->size())});
}

QCoro::Task<> DJSoftwareManager::checkVirtualDJNowPlaying(qsizetype lists)
{
    QPointer<DJSoftwareManager> self(this);
    // The query is a probe: only whether an answer comes counts, not the title in it. A failure
    // leaves the connected status without the now-playing sign.
    const DJResult<QString> answer = co_await m_parts.virtualDJ.queryVDJ(QStringLiteral("deck master get_title"));
    if (self && answer)
        setVirtualDJStatus({BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(lists, true)});
}

QCoro::Task<> DJSoftwareManager::checkPlaylistExists(DJSoftwareBridge *bridge, QString playlistId)
{
    QPointer<DJSoftwareManager> self(this);
    const DJResult<bool> answer = co_await bridge->playlistExists(playlistId);
    // The status tells of the list known now: a switch meanwhile brought another.
    if (!self || m_playlistId != std::optional<QString>(playlistId))
        co_return;
    // A failed query is shown like a playlist that is gone.
    const bool exists = answer && *answer;
    setPlaylistStatus(exists ? QStringLiteral("Playlist vorhanden (") + playlistId + QLatin1Char(')')
                             : QStringLiteral("Playlist nicht gefunden"),
                      exists);
}

bool DJSoftwareManager::isRekordboxRunning() const
{
    return m_parts.rekordbox.isRekordboxRunning();
}

// ---- now playing

void DJSoftwareManager::startPolling(AppSettings settings, qint64 intervalSecs)
{
    // Ends any earlier loop first, so that only one loop carries the current generation. Clearing
    // the known track then makes the first track sampled count as a change, which is uploaded and
    // reported even if it played before.
    stopPolling();
    setCurrentlyPlaying(std::nullopt);
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (!bridge) {
        managerLog(QStringLiteral("polling skipped — no active bridge"));
        return;
    }
    if (bridge->softwareType() == DJSoftwareType::serato) {
        managerLog(QStringLiteral("polling skipped — Serato does not support Now Playing"));
        return;
    }
    // Back-to-back samples would flood the DJ program: at least one second.
    const qint64 interval = std::max<qint64>(intervalSecs, 1);
    managerLog(QStringLiteral("polling starting for %1, interval=%2s").arg(rawValue(bridge->softwareType())).arg(interval));
    // Kept so that loadRequestToDeck() can resume polling at the same pace.
    m_pollInterval = interval;
    setPolling(true);
    // A loop runs only while its number is the current one. If a loop with number 3 is running,
    // the stop above makes it 4 and this start 5; the old loop sees the difference and ends.
    pollLoop(++m_pollGeneration, bridge, interval); // runs until stopped
}

void DJSoftwareManager::stopPolling()
{
    // Raising the number reaches a loop that is waiting for a sample: it compares after the answer
    // and drops it. A loop that is sleeping has to be woken below.
    ++m_pollGeneration;
    setPolling(false);
    // The member is emptied before the loop is woken, so a new loop's sleep cannot be confused
    // with this one.
    if (std::shared_ptr<Race<bool>> sleep = std::exchange(m_pollSleep, {})) {
        m_scheduler->cancel(m_pollSleepTimer);
        sleep->offer(false); // the loop wakes, sees it was stopped and ends
    }
}

// Samples first and sleeps afterwards, so the interval is the gap between samples, not their
// period: with an interval of 10 s and an answer taking 2 s, a new sample starts every 12 s. The
// next sample starts only after the previous one was answered or timed out.
QCoro::Task<> DJSoftwareManager::pollLoop(quint64 generation, DJSoftwareBridge *bridge, qint64 intervalSecs)
{
    QPointer<DJSoftwareManager> self(this);
    while (self && m_pollGeneration == generation) {
        const Sample sample = co_await takeSample(bridge);
        // A stop or restart during the sample makes it stale; applying it could bring back a track
        // that startPolling() has just cleared.
        if (!self || m_pollGeneration != generation)
            co_return;
        applySample(sample);

        // The loop, the member and the timer callback share this object. The loop needs its own
        // reference because stopPolling() empties the member during the wait.
        std::shared_ptr<Race<bool>> sleep = Race<bool>::make();
        m_pollSleep = sleep;
        m_pollSleepTimer = m_scheduler->schedule(std::chrono::seconds(intervalSecs), [sleep] { sleep->offer(true); });
        // True comes from the timer, false from stopPolling(). On false the loop leaves without
        // looking at the manager, which may be in its destructor.
        const bool slept = co_await sleep->wait();
        if (!slept || !self)
            co_return;
        // Clears the member only if it still holds this sleep, not one that another loop has put
        // there.
        if (m_pollSleep == sleep)
            m_pollSleep.reset();
    }
}

QCoro::Task<DJSoftwareManager::Sample> DJSoftwareManager::takeSample(DJSoftwareBridge *bridge)
{
    // A bridge that takes longer than the time-out counts as playing nothing.
    std::shared_ptr<Race<Sample>> race = Race<Sample>::make();
    // A reference of its own, because the time-out must be cancelled after the wait, when the
    // manager and its member may be gone.
    std::shared_ptr<live::Scheduler> scheduler = m_scheduler;
    // Whichever offers first settles the race, this empty sample or the bridge's answer.
    const live::Scheduler::TaskId timeout = scheduler->schedule(kSampleTimeout, [race] { race->offer(Sample()); });
    offerBridgeSample(race, bridge); // runs on; a late answer is dropped
    Sample sample = co_await race->wait();
    // Needed when the bridge was faster; otherwise the timer would run on for nothing.
    scheduler->cancel(timeout);
    co_return sample;
}

// Lets a sample through only when title or artist changed, so polling the same song does not
// upload it again and again. Wrapping the texts in optionals keeps "nothing plays" apart from a
// track whose title is empty.
void DJSoftwareManager::applySample(const Sample &sample)
{
    const std::optional<QString> title = sample ? std::optional<QString>(sample->title) : std::nullopt;
    const std::optional<QString> artist = sample ? std::optional<QString>(sample->artist) : std::nullopt;
    const std::optional<QString> knownTitle = m_currentlyPlaying ? std::optional<QString>(m_currentlyPlaying->title) : std::nullopt;
    const std::optional<QString> knownArtist = m_currentlyPlaying ? std::optional<QString>(m_currentlyPlaying->artist) : std::nullopt;
    if (title == knownTitle && artist == knownArtist)
        return;
    storeNowPlaying(sample);
}

void DJSoftwareManager::storeNowPlaying(Sample sample)
{
    setCurrentlyPlaying(sample);
    // Only a playing track is uploaded; when the music stops, just the property and the callback
    // below say so.
    if (sample)
        uploadNowPlaying(&m_parts.api, m_parts.settings.current().activeEventId, sample->title, sample->artist); // runs on
    if (!m_onNowPlayingUpdated)
        return;
    if (!sample) {
        m_onNowPlayingUpdated(std::nullopt);
        return;
    }
    m_onNowPlayingUpdated(NowPlayingInfo {sample->title, sample->artist, isoDateTimeText(QDateTime::currentDateTimeUtc())});
}

// Waits on the manager's scheduler, the same one that times the polling, and not on a timer of its
// own.
QCoro::Task<> DJSoftwareManager::pause(std::chrono::milliseconds delay)
{
    co_await live::SchedulerDelay(*m_scheduler, delay);
}

// ---- the event playlist

QCoro::Task<std::optional<DJBridgeError>> DJSoftwareManager::checkOrCreatePlaylist(QString playlistName,
                                                                                  AppSettings settings,
                                                                                  std::optional<QString> *playlistId)
{
    // The returned error covers only a failed creation. Without a bridge, with the program
    // unreachable or with the manager gone, the result is nullopt and *playlistId stays untouched,
    // so callers must look at the id too. The pointer is written after suspensions: its target has
    // to live until the task is done.
    QPointer<DJSoftwareManager> self(this);
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (!bridge) {
        // Clears the text but leaves the found flag alone.
        setPlaylistStatus(std::nullopt, std::nullopt);
        co_return std::nullopt;
    }
    // The check is the event's it began for: the list known for it now, and
    // statuses only while it is still the active one (after a switch the
    // manager knows the new event's list, which is not this check's).
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    // Copied before the first suspension, because a switch of events can replace the member while
    // the bridge answers.
    const std::optional<QString> known = m_playlistId;
    const bool available = co_await bridge->isAvailable();
    if (!self)
        co_return std::nullopt;
    if (!available) {
        if (ticket.stillActive())
            setPlaylistStatus(QStringLiteral("DJ-Software nicht erreichbar"), false);
        co_return std::nullopt;
    }
    if (known) {
        const DJResult<bool> exists = co_await bridge->playlistExists(*known);
        if (!self)
            co_return std::nullopt;
        // Only a clear yes ends the check here. A no, like a failed query, goes on to create a new
        // playlist.
        if (exists && *exists) {
            if (ticket.stillActive())
                setPlaylistStatus(QStringLiteral("Playlist vorhanden"), true);
            *playlistId = known;
            co_return std::nullopt;
        }
    }
    const DJResult<QString> created = co_await bridge->createPlaylist(playlistName);
    if (!self)
        co_return std::nullopt;
    if (!created)
        co_return created.error();
    // The list belongs to the event it was made for, also when the DJ switched
    // meanwhile: the active event keeps the list it has.
    rememberPlaylistId(settings.activeEventId, *created);
    *playlistId = *created;
    if (!ticket.stillActive())
        co_return std::nullopt;
    // Not setPlaylistId(): the id has just been stored with the event it belongs to, and that
    // function would store it again under whichever event is active now.
    assign(m_playlistId, std::optional<QString>(*created));
    setPlaylistStatus(QStringLiteral("Playlist erstellt"), true);
    co_return std::nullopt;
}

QCoro::Task<live::EventPlaylistCheck> DJSoftwareManager::checkEventPlaylist(QString playlistName, AppSettings settings)
{
    // Lives in this coroutine's frame across the co_await, which keeps the pointer passed on
    // valid. It can be empty without an error, for example when the program cannot be reached.
    std::optional<QString> playlistId;
    const std::optional<DJBridgeError> error = co_await checkOrCreatePlaylist(playlistName, settings, &playlistId);
    live::EventPlaylistCheck check;
    if (error)
        check.error = live::DJSoftwareError {error->description()};
    else
        check.playlistId = playlistId;
    co_return check;
}

void DJSoftwareManager::resetEventPlaylist()
{
    // Forgets the playlist in memory only; the id saved with the event stays, and configure() can
    // pick it up again.
    if (m_playlistId) {
        m_playlistId.reset();
        Q_EMIT changed();
    }
    setPlaylistStatus(std::nullopt, false);
}

QCoro::Task<> DJSoftwareManager::addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed,
                                                         QList<Track> tracks, AppSettings settings)
{
    QPointer<DJSoftwareManager> self(this);
    DJSoftwareBridge *bridge = activeBridge(settings);
    // Points into the tracks parameter, which this coroutine owns as a copy, so it stays valid
    // across the suspension.
    const Track *track = trackOf(request, tracks);
    // Without a bridge, a playlist or the track there is nothing to add; the call ends quietly and
    // leaves the last error as it was.
    if (!bridge || !m_playlistId || !track)
        co_return;
    const std::optional<QString> trackId = bridgeTrackId(bridge->softwareType(), *track);
    if (!trackId || trackId->isEmpty())
        co_return;
    // The id is copied so that the change goes to the playlist known at the start, even if the
    // member changes while the bridge works.
    const QString playlistId = *m_playlistId;
    const qsizetype position = playlistPosition(request, confirmed);
    // The outcome belongs to the event the request was confirmed in: once
    // another event is active, it is no error line of that one.
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    const DJStatus added = co_await bridge->addTrack(*trackId, playlistId, position);
    // Success clears an older error, so the line shows the outcome of the latest operation.
    if (self && ticket.stillActive())
        setLastError(added ? std::nullopt : std::optional<QString>(added.error().description()));
}

QCoro::Task<> DJSoftwareManager::removeTrackFromEventPlaylist(MusicRequest request, QList<Track> tracks,
                                                              AppSettings settings)
{
    QPointer<DJSoftwareManager> self(this);
    DJSoftwareBridge *bridge = activeBridge(settings);
    const Track *track = trackOf(request, tracks);
    if (!bridge || !m_playlistId || !track)
        co_return;
    // The track must still be in the given list, as its id for the program comes from there; the
    // request alone is not enough to remove anything.
    const std::optional<QString> trackId = bridgeTrackId(bridge->softwareType(), *track);
    if (!trackId || trackId->isEmpty())
        co_return;
    const QString playlistId = *m_playlistId;
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    const DJStatus removed = co_await bridge->removeTrack(*trackId, playlistId);
    if (self && ticket.stillActive())
        setLastError(removed ? std::nullopt : std::optional<QString>(removed.error().description()));
}

QCoro::Task<> DJSoftwareManager::reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                                      AppSettings settings)
{
    QPointer<DJSoftwareManager> self(this);
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (!bridge || !m_playlistId)
        co_return;
    // The ids in vote order, with requests the program cannot address left out. reorderPlaylist()
    // makes these ids the playlist's whole content, so an entry left out here is not part of the
    // result.
    QStringList ids;
    for (const MusicRequest &request : byVotes(confirmed)) {
        const Track *track = trackOf(request, tracks);
        const std::optional<QString> id = track ? bridgeTrackId(bridge->softwareType(), *track) : std::nullopt;
        if (id && !id->isEmpty())
            ids.append(*id);
    }
    // Handing over an empty list would ask the bridge to empty the playlist.
    if (ids.isEmpty())
        co_return;
    const QString playlistId = *m_playlistId;
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    const DJStatus reordered = co_await bridge->reorderPlaylist(ids, playlistId);
    if (self && ticket.stillActive())
        setLastError(reordered ? std::nullopt : std::optional<QString>(reordered.error().description()));
}

QCoro::Task<live::EventPlaylistSync> DJSoftwareManager::syncEventPlaylist(QList<MusicRequest> confirmed,
                                                                          QList<Track> tracks, AppSettings settings)
{
    return fillEventPlaylist(std::move(confirmed), std::move(tracks), std::move(settings));
}

QCoro::Task<live::EventPlaylistSync> DJSoftwareManager::fillEventPlaylist(QList<MusicRequest> confirmed,
                                                                          QList<Track> tracks, AppSettings settings)
{
    using live::DJSoftwareError;
    using live::EventPlaylistSync;
    // A failure carries empty lists, so no request is reported as exported even when some tracks
    // were added before the error.
    const auto failed = [](QString description) {
        return EventPlaylistSync {DJSoftwareError {std::move(description)}, {}, {}};
    };
    QPointer<DJSoftwareManager> self(this);
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (!bridge) {
        // With no program chosen, rekordbox only serves to word the error.
        const DJSoftwareType software = activeSoftware(settings).value_or(DJSoftwareType::rekordbox);
        co_return failed(DJBridgeError::softwareNotAvailable(software).description());
    }
    // The known playlist is used without asking whether it still exists; only a missing id leads
    // to the check that creates one.
    std::optional<QString> playlistId = m_playlistId;
    if (!playlistId) {
        const std::optional<SavedEvent> event = savedActiveEvent(settings);
        const QString name = event ? event->eventName : QStringLiteral("Jukora Event");
        const std::optional<DJBridgeError> error = co_await checkOrCreatePlaylist(name, settings, &playlistId);
        if (!self)
            co_return EventPlaylistSync {};
        if (error)
            co_return failed(error->description());
        // No error and no id: checkOrCreatePlaylist() ends this way when the program is not
        // available. It has to become an error here, since there is nothing to fill.
        if (!playlistId) {
            const DJBridgeError missing = DJBridgeError::playlistCreationFailed(localizedString(QStringLiteral("dj_error_playlist_id_missing")));
            co_return failed(missing.description());
        }
    }
    // ids and sync.exported grow together, and each confirmed request ends in exactly one of
    // exported and notInLibrary. Of three requests with one lacking a file path in VirtualDJ, two
    // are exported and one is listed as missing.
    QStringList ids;
    EventPlaylistSync sync;
    for (const MusicRequest &request : byVotes(confirmed)) {
        const Track *track = trackOf(request, tracks);
        const std::optional<QString> id = track ? bridgeTrackId(bridge->softwareType(), *track) : std::nullopt;
        if (id && !id->isEmpty()) {
            ids.append(*id);
            sync.exported.append(request.id);
        } else {
            sync.notInLibrary.append(request);
        }
    }
    if (ids.isEmpty()) {
        // Nothing was filled in: the caller must not report the export as done.
        const QString nothingMatched = localizedString(QStringLiteral("dj_fill_nothing_matched"));
        if (self && ticket.stillActive())
            setLastError(nothingMatched);
        co_return EventPlaylistSync {DJSoftwareError {nothingMatched}, {}, sync.notInLibrary};
    }
    const QString target = *playlistId;
    for (const QString &id : ids) {
        // The position does not matter yet: A, B and C each put at 0 would stand as C, B, A, and
        // the reorder below then sets A, B, C.
        const DJStatus added = co_await bridge->addTrack(id, target, 0);
        // The first failure ends the run. Tracks added before it are not taken out again, and the
        // error goes to the caller, not into the last error.
        if (!added)
            co_return failed(added.error().description());
    }
    const DJStatus reordered = co_await bridge->reorderPlaylist(ids, target);
    if (!reordered)
        co_return failed(reordered.error().description());
    if (self && ticket.stillActive())
        setLastError(std::nullopt);
    co_return sync;
}

// ---- deck loading

QCoro::Task<> DJSoftwareManager::loadTrackToDeck(MusicRequest request, int deck, QList<Track> tracks,
                                                 AppSettings settings)
{
    // Drops the yes or no; the outcome still shows in the last error.
    co_await loadRequestToDeck(std::move(request), deck, std::move(tracks), std::move(settings));
}

QCoro::Task<bool> DJSoftwareManager::loadRequestToDeck(MusicRequest request, int deck, QList<Track> tracks,
                                                       AppSettings settings)
{
    QPointer<DJSoftwareManager> self(this);
    managerLog(QStringLiteral("loadTrackToDeck called: deck=%1, trackId=%2, title=%3").arg(deck).arg(request.trackId).arg(request.title));
    DJSoftwareBridge *bridge = activeBridge(settings);
    if (!bridge || bridge->softwareType() != DJSoftwareType::virtualDJ) {
        managerLog(QStringLiteral("FAIL: activeBridge=%1, activeEventId=%2")
                       .arg(bridge ? caseName(bridge->softwareType()) : QStringLiteral("nil"), settings.activeEventId));
        setLastError(localizedString(QStringLiteral("dj_deck_load_virtualdj_only")));
        co_return false;
    }
    const Track *track = trackOf(request, tracks);
    const std::optional<QString> path = track ? track->localFilePath() : std::nullopt;
    // Both refusals come before polling is touched, so a request that cannot be loaded does not
    // interrupt it.
    if (!path || path->isEmpty()) {
        managerLog(QStringLiteral("FAIL: track=%1, resolvedFilePath=%2, trackId=%3, tracks.count=%4")
                       .arg(track ? track->title : QStringLiteral("not found"), path.value_or(QStringLiteral("nil")))
                       .arg(request.trackId)
                       .arg(tracks.size()));
        setLastError(localizedString(QStringLiteral("dj_deck_load_no_file_path")));
        co_return false;
    }
    const QString file = *path;
    managerLog(QStringLiteral("Loading '%1' to deck %2").arg(file).arg(deck));

    // Polling and the load must not talk to VirtualDJ at the same time. It
    // goes on afterwards only as it was: not after a disconnect or a start
    // of its own meanwhile, nor once another event is active.
    const bool wasPolling = m_isPolling;
    const qint64 interval = m_pollInterval;
    const live::EventTicket ticket(m_parts.settings, settings.activeEventId);
    // The generation right after our own stop. If it is unchanged at the end, nobody else started
    // or stopped polling: from 7 our stop makes 8, while a start by the DJ meanwhile makes 10, and
    // polling is then left alone.
    quint64 ourStop = 0;
    if (wasPolling) {
        stopPolling();
        ourStop = m_pollGeneration;
        // stopPolling() does not cancel a query already sent to VirtualDJ; the pause gives it time
        // to finish before the load.
        co_await pause(300ms);
        if (!self)
            co_return false;
    }

    VirtualDJBridge *virtualDJ = &m_parts.virtualDJ;
    // Should the manager vanish during the load, the result is still returned to the caller,
    // without touching the last error or polling.
    bool loaded = co_await virtualDJ->loadTrack(file, deck);
    if (!self)
        co_return loaded;
    if (!loaded) {
        managerLog(QStringLiteral("First attempt failed, retrying after 500ms…"));
        // One retry after half a second. The last error is set only when the second attempt fails
        // too, so a passing hiccup stays invisible to the DJ.
        co_await pause(500ms);
        if (!self)
            co_return false;
        loaded = co_await virtualDJ->loadTrack(file, deck);
        if (!self)
            co_return loaded;
        if (!loaded) {
            setLastError(localizedString(QStringLiteral("dj_deck_load_failed")));
            managerLog(QStringLiteral("FAIL: VDJ returned false for '%1' to deck %2").arg(file).arg(deck));
        }
    }
    if (loaded) {
        setLastError(std::nullopt);
        managerLog(QStringLiteral("SUCCESS: loaded '%1' to deck %2").arg(file).arg(deck));
    }
    // Polling goes on as it ran before, with its own interval.
    if (wasPolling && m_pollGeneration == ourStop && ticket.stillActive())
        startPolling(m_parts.settings.current(), interval);
    co_return loaded;
}

QCoro::Task<live::RekordboxAccessOutcome> DJSoftwareManager::validateRekordboxAccess(QString masterDbPath,
                                                                                  QString appSupportPath)
{
    const auto result = co_await m_parts.rekordbox.validateAccess(masterDbPath, appSupportPath);
    // The outcome keeps two kinds of failure apart: an error when the check could not be made, and
    // a check whose ok may be false when it was made and the database was found wanting.
    if (!result)
        co_return live::RekordboxAccessOutcome {std::nullopt, live::DJSoftwareError {result.error().description()}};
    const RekordboxAccessValidation &v = result.value();
    co_return live::RekordboxAccessOutcome {live::RekordboxAccessCheck {v.ok, v.error, v.type, v.trackCount},
                                            std::nullopt};
}

QCoro::Task<live::RekordboxAccessOutcome> DJSoftwareManager::checkRekordboxKey(QString masterDbPath, QString key)
{
    const auto result = co_await m_parts.rekordbox.checkDatabaseKey(masterDbPath, key);
    if (!result)
        co_return live::RekordboxAccessOutcome {std::nullopt, live::DJSoftwareError {result.error().description()}};
    const RekordboxAccessValidation &v = result.value();
    // Unlike validateRekordboxAccess(), this passes wrongKey on, so the caller can tell a mistyped
    // key from other failures.
    co_return live::RekordboxAccessOutcome {live::RekordboxAccessCheck {v.ok, v.error, v.type, v.trackCount, v.wrongKey},
                                            std::nullopt};
}

} // namespace jukora::djsoftware

#include "moc_DJSoftwareManager.cpp"
