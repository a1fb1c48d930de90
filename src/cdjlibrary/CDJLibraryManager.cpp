// CDJLibraryManager: construction, the readiness modes and the rekordbox watch.

#include "CDJLibraryManager.h"

#include "cdjlink/CDJLog.h"
#include "model/LocalizedString.h"

#include <QMetaObject>
#include <QPointer>

namespace jukora::cdjlibrary {

namespace {

// The "10 s" in this text repeats kRetryDelay, so change the two together.
const QString kRekordboxBlocksText = QStringLiteral("Bereitschaft – rekordbox läuft (belegt die Link-Ports), prüfe erneut in 10 s");

void managerLog(const char *tag, const QString &message)
{
    cdjlink::CDJLog::log(QString::fromLatin1(tag), message);
}

QString modeName(CDJLibraryManager::Mode mode)
{
    switch (mode) {
    case CDJLibraryManager::Mode::off:
        return QStringLiteral("off");
    case CDJLibraryManager::Mode::standby:
        return QStringLiteral("standby");
    case CDJLibraryManager::Mode::active:
        return QStringLiteral("active");
    }
    return {};
}

QList<CDJPeer> peersOfKind(const QList<CDJPeer> &peers, const QString &kind)
{
    QList<CDJPeer> out;
    for (const CDJPeer &peer : peers) {
        if (peer.kind == kind)
            out.append(peer);
    }
    return out;
}

} // namespace

// Link callbacks may come from other threads, so the work is handed to the thread this object
// lives in. On that thread it runs at once, inside the caller; otherwise it is queued. The guarded
// pointer is tested when the work runs, because the manager may be gone by then.
template <typename F>
void CDJLibraryManager::onMainThread(F work)
{
    QPointer<CDJLibraryManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)]() mutable {
            if (self)
                work(*self);
        },
        Qt::AutoConnection);
}

// Starts in mode off with the stored tracks and id map already loaded, so lookups can use them
// before a sync has run. No listener, server or timer starts until settings are applied.
CDJLibraryManager::CDJLibraryManager(CDJLibraryManagerParts parts, QObject *parent)
    : CDJSourceState(parent)
    , m_scheduler(parts.scheduler)
    , m_rekordbox(parts.rekordbox)
    , m_link(std::move(parts.link))
    , m_files(parts.cacheFolder)
    , m_clock(std::move(parts.clock))
    , m_clearAnalysisCache(std::move(parts.clearAnalysisCache))
{
    setStatus(QStringLiteral("cdj_status_off"));
    setLogCapacity(kLogLines);
    m_cache = m_files.loadTracks();
    setCacheCount(m_cache.size());
    m_idMap = m_files.loadIdMap();

    QPointer<CDJLibraryManager> self(this);
    // The queued connection holds on the main thread too: a line logged in the middle of a method
    // joins the list only once control is back in the event loop.
    cdjlink::CDJLog::shared().setOnEntry([self](const cdjlink::CDJLogEntry &entry) {
        // Any thread: the line joins the list on the main thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, entry] {
                if (self)
                    self->appendLogEntry(entry);
            },
            Qt::QueuedConnection);
    });
}

CDJLibraryManager::~CDJLibraryManager()
{
    // The shared log outlives this manager, so its hook is taken out before the rest is torn down.
    cdjlink::CDJLog::shared().setOnEntry({});
    for (live::Scheduler::TaskId *task : {&m_retryTask, &m_idleTask, &m_watchTask, &m_playTask, &m_syncTask})
        cancel(*task);
    // The link callbacks capture this manager, so the objects holding them are destroyed here,
    // while the other members still exist.
    m_server.reset();
    m_discovery.reset();
}

// Zero means that no task is pending. Taking the slot by reference lets it be reset here, so
// cancelling twice does nothing the second time.
void CDJLibraryManager::cancel(live::Scheduler::TaskId &task)
{
    if (task != 0)
        m_scheduler.cancel(task);
    task = 0;
}

// Each timer has a member that holds its task id, passed as a pointer to member. Scheduling into
// an occupied slot replaces the pending task, so one slot has at most one task waiting.
void CDJLibraryManager::after(std::chrono::milliseconds delay, live::Scheduler::TaskId CDJLibraryManager::*slot,
                              void (CDJLibraryManager::*action)())
{
    cancel(this->*slot);
    QPointer<CDJLibraryManager> self(this);
    this->*slot = m_scheduler.schedule(delay, [self, slot, action] {
        if (!self)
            return;
        // The slot is cleared before the action runs because the action may schedule into it
        // again, as pollRekordbox does. Clearing it afterwards would lose the new id and leave a
        // task that can't be cancelled.
        self.data()->*slot = 0;
        (self.data()->*action)();
    });
}

void CDJLibraryManager::setCallbacks(live::CDJLibraryCallbacks callbacks)
{
    m_callbacks = std::move(callbacks);
}

// The id map wins over the track's own id, as in ContentIdLookup. The track's text is returned as
// it is, without being parsed as a number.
std::optional<QString> CDJLibraryManager::rekordboxIdText(qint64 trackId, const QList<Track> &tracks) const
{
    const auto mapped = m_idMap.constFind(trackId);
    if (mapped != m_idMap.cend())
        return QString::number(*mapped);
    return live::rekordboxIdOfTrack(trackId, tracks);
}

void CDJLibraryManager::setMode(Mode mode)
{
    // modeChanged goes out for real changes only, so callers may set the current mode again, as a
    // standby retry does.
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void CDJLibraryManager::apply(const AppSettings &settings)
{
    // Stored before a branch is taken, since a server started later from standby reads its
    // settings from here. In standby this is all that a settings change does.
    m_currentSettings = settings;
    managerLog("INFO", QStringLiteral("applySettings: enabled=%1 mode=%2")
                        .arg(settings.cdjLibraryEnabled ? QStringLiteral("true") : QStringLiteral("false"),
                             modeName(m_mode)));
    if (!settings.cdjLibraryEnabled) {
        disable();
        return;
    }
    if (m_mode == Mode::active && m_server) {
        const CDJLinkSettings running = m_server->settings();
        const CDJLinkSettings &wanted = settings.cdjLinkSettings;
        // Some changes can't be made on a running server. It is stopped and the manager goes back
        // to standby, where the next device report with a player starts a server with the new
        // settings.
        if (running.requiresRestart(wanted)) {
            stopServer();
            enterStandby();
            return;
        }
        // Other changes go to the running server directly, and a sync is scheduled with the last
        // known requests and tracks.
        if (running != wanted) {
            m_server->update(wanted);
            scheduleSync();
        }
    }
    // Standby has to come before the watch: pollRekordbox does not schedule its next round while
    // the mode is still off.
    if (m_mode == Mode::off) {
        enterStandby();
        startRekordboxWatch();
    }
}

// Cancels the timers first so that no retry or poll brings the source back. The remembered devices
// are dropped as well, so that a later start does not act on an old list.
void CDJLibraryManager::disable()
{
    cancel(m_retryTask);
    cancel(m_idleTask);
    cancel(m_watchTask);
    stopServer();
    if (m_discovery)
        m_discovery->stop();
    m_discovery.reset();
    setMode(Mode::off);
    setStatus(QStringLiteral("cdj_status_off"));
    m_standbyPeers.clear();
}

// Starts standby afresh, whatever came before: a pending retry and an old listener go first. There
// are three outcomes: rekordbox is running here, the listener fails to start, or it waits for
// players. The first two try again after kRetryDelay.
void CDJLibraryManager::enterStandby()
{
    cancel(m_retryTask);
    if (m_discovery)
        m_discovery->stop();
    m_discovery.reset();
    setMode(Mode::standby);
    setPeers({});
    setDecks({});

    if (m_rekordbox.isRekordboxRunning()) {
        setStatus(QStringLiteral("cdj_status_standby_rekordbox"));
        managerLog("WARN", kRekordboxBlocksText);
        scheduleStandbyRetry();
        return;
    }
    std::unique_ptr<CDJStandbyControl> listener = m_link.standby();
    // Set before start, so that a device report made during the start is not missed.
    listener->onDevicesChanged = [this](const QList<CDJPeer> &devices) {
        onMainThread([devices](CDJLibraryManager &manager) { manager.evaluateStandbyPeers(devices); });
    };
    if (const std::optional<QString> error = listener->start()) {
        setLastError(*error);
        setStatus(QStringLiteral("cdj_status_standby_port"));
        managerLog("WARN", QStringLiteral("Bereitschaft: ") + *error);
        scheduleStandbyRetry();
        return;
    }
    // Kept only after a successful start; on failure the local pointer destroys the listener on
    // return, and m_discovery stays empty.
    m_discovery = std::move(listener);
    setLastError(std::nullopt);
    setStatus(QStringLiteral("cdj_status_standby_waiting"));
}

void CDJLibraryManager::scheduleStandbyRetry()
{
    after(kRetryDelay, &CDJLibraryManager::m_retryTask, &CDJLibraryManager::retryStandby);
}

void CDJLibraryManager::retryStandby()
{
    // The mode can change while a retry waits. After a failed server start, for example, the event
    // going offline and online again within 10 s may start the server from the remembered devices;
    // the retry must then leave it alone.
    if (m_mode == Mode::standby)
        enterStandby();
}

// Decides whether to leave standby: the server starts once the event is online, settings are known
// and at least one CDJ is seen. Otherwise just the status is updated.
void CDJLibraryManager::evaluateStandbyPeers(const QList<CDJPeer> &devices)
{
    // Remembered before the checks, because setEventOnline passes the list in again when the event
    // goes online.
    m_standbyPeers = devices;
    if (m_mode != Mode::standby)
        return;
    const QList<CDJPeer> players = peersOfKind(devices, QStringLiteral("CDJ"));
    // The flag keeps the warning from being repeated with every device report.
    if (!m_warnedNetworkRekordbox && !peersOfKind(devices, QStringLiteral("rekordbox")).isEmpty()) {
        m_warnedNetworkRekordbox = true;
        managerLog("WARN", QStringLiteral("Ein rekordbox auf einem anderen Rechner ist im Netz – Betrieb parallel möglich, "
                                       "CDJs zeigen beide Quellen"));
    }
    if (!m_eventOnline) {
        setStatus(QStringLiteral("cdj_status_standby_offline"), {QString::number(players.size())});
        return;
    }
    if (players.isEmpty() || !m_currentSettings) {
        setStatus(QStringLiteral("cdj_status_standby_waiting"));
        return;
    }
    QStringList names;
    for (const CDJPeer &player : players)
        names.append(player.name + QStringLiteral(" @ ") + player.address);
    managerLog("INFO", QStringLiteral("CDJ im Netz erkannt (%1) → Library wird aktiviert").arg(names.join(QStringLiteral(", "))));
    // The listener is stopped and released before the server starts, so the two do not run side by
    // side.
    if (m_discovery)
        m_discovery->stop();
    m_discovery.reset();
    startServer(*m_currentSettings);
}

void CDJLibraryManager::startServer(const AppSettings &settings)
{
    // A second call while a server runs changes nothing, so new settings do not reach it this way;
    // apply handles those.
    if (m_server)
        return;
    setLastError(std::nullopt);
    std::unique_ptr<CDJLinkControl> server = m_link.server(settings.cdjLinkSettings);
    // The callbacks are in place before start and go through onMainThread, since the link may
    // report from its own threads.
    server->onDeckChanged = [this](const CDJDeckState &deck) {
        onMainThread([deck](CDJLibraryManager &manager) { manager.handleDeckChange(deck); });
    };
    server->onPeersChanged = [this](const QList<CDJPeer> &peers) {
        onMainThread([peers](CDJLibraryManager &manager) { manager.handlePeersChanged(peers); });
    };
    server->onTagListChanged = [this](const QList<quint32> &ids) {
        onMainThread([ids](CDJLibraryManager &manager) { manager.handleTagListChanged(ids); });
    };
    // After a failed start the retry goes through enterStandby, not straight back here. A new
    // listener has to report a player before the server is tried again.
    if (const std::optional<QString> error = server->start()) {
        server.reset();
        setLastError(*error);
        setStatus(QStringLiteral("cdj_status_retry"));
        setMode(Mode::standby);
        scheduleStandbyRetry();
        return;
    }
    // The member must be set before publishLibrary below, which hands its result to the running
    // server.
    m_server = std::move(server);
    setRunning(true);
    setMode(Mode::active);
    m_playSeconds.clear();
    startPlayTimer();
    const std::optional<CDJInterface> iface = m_server->chosenInterface();
    // Without a chosen interface the status shows "?" as its name and an empty address.
    setStatus(QStringLiteral("cdj_status_active_as"),
              {settings.cdjLinkSettings.deviceName, iface ? iface->name : QStringLiteral("?"),
               iface ? iface->address : QString()});
    publishLibrary();
    // The players that woke the source may be gone before they link: without
    // this the source would stay active until a device list arrives.
    armIdleCheck();
}

// Ends the server and clears what it reported: peers, decks and announced tracks. The mode stays
// as it was, so the caller has to follow with enterStandby or switch to off.
void CDJLibraryManager::stopServer()
{
    cancel(m_idleTask);
    cancel(m_playTask);
    if (m_server)
        m_server->stop();
    m_server.reset();
    setRunning(false);
    setPeers({});
    setDecks({});
    m_announcedPlaying.clear();
}

bool CDJLibraryManager::hasPeerOfKind(const QString &kind) const
{
    const QList<CDJPeer> all = peers();
    return std::any_of(all.cbegin(), all.cend(), [&kind](const CDJPeer &peer) { return peer.kind == kind; });
}

void CDJLibraryManager::handlePeersChanged(const QList<CDJPeer> &peers)
{
    if (!m_server)
        return;  // a report that crossed the stop
    // The new list must be stored first, because hasPeerOfKind reads the stored peers and not the
    // argument.
    setPeers(peers);
    if (hasPeerOfKind(QStringLiteral("CDJ"))) {
        cancel(m_idleTask);
        return;
    }
    armIdleCheck();
}

// A countdown that is already running is left alone. With reports free of players at 0 s and 20 s,
// the check fires at 30 s, not at 50 s. A CDJ in the list cancels it in handlePeersChanged.
void CDJLibraryManager::armIdleCheck()
{
    if (m_idleTask != 0 || m_mode != Mode::active || hasPeerOfKind(QStringLiteral("CDJ")))
        return;
    after(kIdleDelay, &CDJLibraryManager::m_idleTask, &CDJLibraryManager::idleCheckFired);
}

void CDJLibraryManager::idleCheckFired()
{
    if (m_mode != Mode::active || hasPeerOfKind(QStringLiteral("CDJ")))
        return;
    // The "30 s" in the text repeats kIdleDelay; keep them the same.
    managerLog("INFO", QStringLiteral("Seit 30 s kein CDJ mehr im Netz → zurück in Bereitschaft"));
    stopServer();
    enterStandby();
}

void CDJLibraryManager::setEventOnline(bool online)
{
    if (online == m_eventOnline)
        return;
    m_eventOnline = online;
    managerLog("INFO", online ? QStringLiteral("Event online → Library wird bei sichtbaren CDJs aktiviert")
                           : QStringLiteral("Event offline → Library geht in Bereitschaft"));
    // Going offline takes an active source back to standby. It returns before publishLibrary, as
    // there is no server left to publish to.
    if (!online && m_mode == Mode::active) {
        stopServer();
        enterStandby();
        return;
    }
    // Players seen while the event was offline are judged again now, without waiting for the
    // listener to report another change.
    if (online && m_mode == Mode::standby)
        evaluateStandbyPeers(m_standbyPeers);
    publishLibrary();
}

// The first poll runs at once, not after the first interval, so the local state is known from the
// start.
void CDJLibraryManager::startRekordboxWatch()
{
    cancel(m_watchTask);
    pollRekordbox();
}

// Compares the current state with the last one, so messages and mode steps come with a change and
// not with each poll.
void CDJLibraryManager::pollRekordbox()
{
    m_watchTask = 0;
    const bool running = m_rekordbox.isRekordboxRunning();
    if (running != rekordboxLocalRunning()) {
        setRekordboxLocalRunning(running);
        // An active server keeps running when rekordbox starts on this computer; the user is
        // merely told about the conflict.
        if (running && m_mode == Mode::active) {
            managerLog("WARN", QStringLiteral("rekordbox wurde auf diesem Rechner gestartet – Pro DJ Link erlaubt nur eine "
                                           "Instanz pro Computer (gleiche Ports). Jukora hält die Ports; rekordbox kann "
                                           "keine LINK-Verbindung aufbauen. Für rekordbox-LINK die CDJ-Library "
                                           "ausschalten."));
        } else if (running) {
            managerLog("WARN", QStringLiteral("rekordbox läuft auf diesem Rechner – CDJ-Library kann erst starten, wenn "
                                           "rekordbox beendet ist (gleiche Ports)."));
        } else {
            managerLog("INFO", QStringLiteral("rekordbox wurde beendet"));
            // Standby is entered again at once instead of waiting for the pending retry, which
            // enterStandby cancels.
            if (m_mode == Mode::standby)
                enterStandby();
        }
    }
    if (m_mode == Mode::off)
        return;  // switched off meanwhile
    // Each poll schedules the next one, so the interval counts from the end of a poll and two
    // polls can't overlap.
    after(kWatchInterval, &CDJLibraryManager::m_watchTask, &CDJLibraryManager::pollRekordbox);
}

} // namespace jukora::cdjlibrary

#include "moc_CDJLibraryManager.cpp"
