/*
 * Works out which page the main window shows and runs the start-up steps behind it. The page is
 * computed from the sign-in state, the splash minimum and the syncing flag, and updatePage()
 * announces it when it differs from the last one. appeared() begins the first run and
 * authStateChanged() each later one, as a chain of coroutines that fetch the role, sync the events
 * and connect. The view may be destroyed while a service answers, so these hold a QPointer and
 * test it after waiting.
 */
#include "ContentView.h"
#include "InterfaceLanguage.h"

#include "model/LocalizedString.h"
#include "model/Tr.h"
#include "webservice/ServerTarget.h"

#include <QGuiApplication>
#include <QPalette>

#include <QDateTime>
#include <QDebug>

namespace jukora::app {

ContentView::ContentView(ContentViewServices services, live::Scheduler &scheduler, SettingsStore &settings,
                         QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_scheduler(scheduler)
    , m_settings(settings)
    , m_startupStatus(systemLocalizedString(QStringLiteral("splash_status_start")))
{
    // Taken before anything is connected, so the first page is not announced as a change. page()
    // asks m_services for the sign-in state, which the initialisers have already filled.
    m_lastPage = page();
    connect(this, &ContentView::isSyncingServerEventsChanged, this, &ContentView::updatePage);
    connect(this, &ContentView::splashMinimumElapsedChanged, this, &ContentView::updatePage);
    connect(this, &ContentView::startupTaskFinished, this, &ContentView::updatePage);
    connect(&m_settings, &SettingsStore::changed, this, &ContentView::settingsChanged);
    // The store's signal reports later changes only; the language and appearance already stored
    // have to be fetched once by hand.
    settingsChanged();
}

bool ContentView::isDark(AppearanceMode mode, bool systemDark)
{
    switch (mode) {
    case AppearanceMode::light:
        return false;
    case AppearanceMode::dark:
        return true;
    case AppearanceMode::system:
        break;
    }
    return systemDark;
}

void ContentView::settingsChanged()
{
    const AppSettings &settings = m_settings.current();
    // Qt 6.4 has no colour-scheme hint; a dark window colour in the desktop's
    // palette stands for a dark system appearance.
    const bool systemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const bool dark = isDark(settings.appearanceMode, systemDark);
    // The store reports a change of any setting, so the signal is sent only when one of these two
    // differs. What counts is the resulting darkness, not the mode: going from dark to system on a
    // dark desktop emits nothing.
    if (settings.language != m_language || dark != m_dark) {
        m_language = settings.language;
        m_dark = dark;
        Q_EMIT appearanceChanged();
    }
    Tr::instance().refresh();
    applyInterfaceLanguage(Tr::instance().language());
}

ContentView::~ContentView()
{
    // Zero means that no timer is pending: none was started, or it has fired and cleared the id.
    if (m_splashTimer)
        m_scheduler.cancel(m_splashTimer);
}

QString ContentView::startupStatus() const
{
    // The slow notice only covers the step's text. m_startupStatus keeps its value underneath and
    // shows again once the flag goes off.
    return m_serverSlow.isOn() ? systemLocalizedString(QStringLiteral("dashboard_connecting_slow")) : m_startupStatus;
}

void ContentView::serverSlowChanged()
{
    // Called when the flag goes off as well as on: the log line belongs to the first case, the
    // signal to both.
    if (m_serverSlow.isOn())
        qInfo().noquote() << "[ContentView] the server has not answered for a while; still waiting";
    Q_EMIT startupStatusChanged();
}

QString ContentView::stateName(State state)
{
    switch (state) {
    case State::Loading:
        return QStringLiteral("loading");
    case State::Unauthenticated:
        return QStringLiteral("unauthenticated");
    case State::Authenticated:
        return QStringLiteral("authenticated");
    }
    // Reached only by a value outside the enumeration. With no default branch above, the compiler
    // can warn when a state is added.
    return QString();
}

bool ContentView::showSplash() const
{
    // The syncing flag counts only while signed in, so a sync still waiting after a sign-out does
    // not keep the login page back.
    const State state = m_services.authState();
    return state == State::Loading || !m_splashMinimumElapsed || (state == State::Authenticated && m_isSyncingServerEvents);
}

QString ContentView::page() const
{
    if (showSplash())
        return QStringLiteral("splash");
    return m_services.authState() == State::Authenticated ? QStringLiteral("main") : QStringLiteral("login");
}

void ContentView::appeared()
{
    QPointer<ContentView> self(this);
    m_splashTimer = m_scheduler.schedule(kSplashMinimum, [self] {
        if (self) {
            // Cleared first, so the destructor does not cancel a task that has already run.
            self->m_splashTimer = 0;
            self->setSplashMinimumElapsed(true);
        }
    });
    // Comes before the first run, which reads the active event when it chooses and connects.
    adoptSingleSavedEvent();
    authStateChanged();
}

void ContentView::authStateChanged()
{
    // A run still going carries on with its steps (the web service's answers
    // end it), but only the newest run may report the end of start-up.
    const quint64 run = ++m_run;
    // The restore of the stored sign-in waits for the service's token exchange.
    if (m_services.authState() == State::Loading)
        m_serverSlow.restart(m_scheduler);
    else
        m_serverSlow.follow(false, m_scheduler);
    // The page follows the new state at once, without waiting for the run's first answer.
    updatePage();
    // The returned task is dropped on purpose: a QCoro coroutine starts immediately and carries on
    // after its task object is gone.
    runStartup(QPointer<ContentView>(this), run);
}

void ContentView::updatePage()
{
    const QString now = page();
    if (now == m_lastPage)
        return;
    // Stored before the signal, so a nested call made by a receiver compares with the new page and
    // does not announce it twice.
    m_lastPage = now;
    Q_EMIT pageChanged();
    // The window's loader made the page while the signal was delivered.
    qInfo().noquote() << "[ContentView] page shown: " + now;
}

void ContentView::adoptSingleSavedEvent()
{
    // A stored choice is left alone, even if it is not among the saved events. With none or
    // several saved events nothing is picked here, and the sync decides.
    if (!m_settings.current().activeEventId.isEmpty())
        return;
    const QList<SavedEvent> saved = m_services.savedEvents();
    if (saved.size() != 1)
        return;
    const QString id = saved.first().id;
    m_settings.update([&id](AppSettings &s) { s.activeEventId = id; });
}

QCoro::Task<> ContentView::runStartup(QPointer<ContentView> self, quint64 run)
{
    co_await self->startupTask();
    // If the sign-in state changes while run 1 waits, m_run is 2 when run 1 gets here, and it
    // leaves both the slow notice and the finished signal to run 2.
    if (self && self->m_run == run) {
        // While the state is still Loading, the notice measures the restore of the sign-in, which
        // this run's end does not complete.
        if (self->m_services.authState() != State::Loading)
            self->m_serverSlow.follow(false, self->m_scheduler);
        Q_EMIT self->startupTaskFinished();
    }
}

QCoro::Task<> ContentView::startupTask()
{
    QPointer<ContentView> self(this);
    const State state = m_services.authState();
    // A server override for this run wins over the stored server choice.
    const webservice::ServerTarget target = webservice::ServerTarget::override()
        ? webservice::ServerTarget::current()
        : webservice::ServerTarget::fromSettings(m_settings.current());
    qInfo().noquote() << "[ContentView] .task triggered — auth.state=" + stateName(state)
            + ", devMode=" + (target.developerMode ? QStringLiteral("true") : QStringLiteral("false"))
            + ", serverMode=" + toWire(target.mode) + ", effectiveURL=" + target.baseUrl;

    // Without a sign-in the sync returns before asking the service anything, so this branch needs
    // neither a status text nor the slow notice.
    if (state != State::Authenticated) {
        qInfo().noquote() << "[ContentView] → syncServerEventsIfNeeded()...";
        co_await runSync(self);
    } else {
        setStartupStatus(systemLocalizedString(QStringLiteral("splash_status_account")));
        // Restarted for each step, so time spent on the role does not count towards the wait for
        // the events.
        m_serverSlow.restart(m_scheduler);
        qInfo().noquote() << "[ContentView] Authenticated → fetchRole()...";
        // A copy, because the function object is a member of the view and would be destroyed with
        // it while its coroutine is still waiting.
        const auto fetchRole = m_services.fetchRole;
        co_await fetchRole();
        if (!self)
            co_return;
        setStartupStatus(systemLocalizedString(QStringLiteral("splash_status_events")));
        m_serverSlow.restart(m_scheduler);
        qInfo().noquote() << "[ContentView] → syncServerEventsIfNeeded()...";
        co_await runSync(self);
    }
    if (self)
        qInfo().noquote() << "[ContentView] All startup tasks complete.";
}

QCoro::Task<> ContentView::runSync(QPointer<ContentView> self)
{
    // The view can be gone before the sync begins; the run then ends quietly.
    if (self)
        co_await self->syncServerEventsIfNeeded();
}

QCoro::Task<> ContentView::syncServerEventsIfNeeded()
{
    QPointer<ContentView> self(this);
    qInfo().noquote() << "[ContentView] syncServerEventsIfNeeded called";
    // Asked again rather than passed in, since the state may have changed during the role fetch.
    // Leaving here is before the flag is set, so there is nothing to reset.
    if (m_services.authState() != State::Authenticated) {
        qInfo().noquote() << "[ContentView] sync skipped — not authenticated";
        co_return;
    }
    // Keeps the splash up while signed in. Every way out below with the view still alive has to
    // clear it, or the splash would stay.
    setSyncing(true);
    // Copies: the view may go away while the service answers.
    const ContentViewServices services = m_services;
    // Bound while the view exists, so later uses do not go through the view. The store itself has
    // to outlive the coroutine.
    SettingsStore &settings = m_settings;

    const webservice::ApiResult<QList<DJOwnedEvent>> answer = co_await services.fetchEvents();
    if (!self)
        co_return;

    if (answer.ok() && !answer.value().isEmpty()) {
        services.mergeServiceList(answer.value());
        const QList<SavedEvent> saved = services.savedEvents();
        // Storing or reading back the list failed: handled like an empty answer.
        QStringList serverIds;
        // Keeps the service's order, because chooseEvent() falls back on the first id.
        for (const DJOwnedEvent &event : answer.value())
            serverIds << event.id;
        if (const auto chosen = chooseEvent(saved, serverIds, settings.current().activeEventId)) {
            // The name is compared too, so a DJ name changed on the service reaches the settings
            // even when the event stays the same.
            if (settings.current().activeEventId != chosen->id || settings.current().djName != chosen->djName) {
                qInfo().noquote() << "[ContentView] switching to event: " + chosen->id + " (" + chosen->eventName + ")";
                const SavedEvent event = *chosen;
                settings.update([&event](AppSettings &s) {
                    s.activeEventId = event.id;
                    s.djName = event.djName;
                });
            }
            // The syncing flag is still on, so the splash stays until the connection attempt
            // returns.
            co_await services.connectToEvent();
            if (self)
                setSyncing(false);
            co_return;
        }
    } else if (!answer.ok()) {
        qInfo().noquote() << "[ContentView] sync error: " + answer.failure().logText();
    }

    // Reached when the request failed, the list was empty or no saved event could be chosen. An
    // event stored earlier is still connected, so a failed request does not block it; without one
    // no connection is tried.
    if (!settings.current().activeEventId.isEmpty())
        co_await services.connectToEvent();
    if (self)
        setSyncing(false);
}

std::optional<SavedEvent> ContentView::chooseEvent(const QList<SavedEvent> &saved, const QStringList &serverIds,
                                                   const QString &activeId)
{
    if (saved.isEmpty())
        return std::nullopt;
    // The event in use until now, whatever the dates of use say: an event
    // created here without a switch carries its creation as its use, and one
    // chosen at a start carries none.
    if (!activeId.isEmpty() && serverIds.contains(activeId)) {
        // The active event has to be in the saved list as well as the service's; otherwise the
        // choice goes on below.
        const auto active
            = std::find_if(saved.begin(), saved.end(), [&](const SavedEvent &e) { return e.id == activeId; });
        if (active != saved.end())
            return *active;
    }
    // value(0) yields an empty string for an empty list, where first() would not be allowed.
    const QString firstServerId = serverIds.value(0);
    const bool anyUsed = std::any_of(saved.begin(), saved.end(), [](const SavedEvent &e) { return e.lastUsedAt.has_value(); });
    if (anyUsed) {
        // An event without a date counts as empty text and so loses to any dated one. With events
        // dated nothing, "05-02" and "05-01", the second wins. Text order matches time order only
        // while the dates share one sortable format.
        const SavedEvent *best = &saved.first();
        for (const SavedEvent &e : saved) {
            // Plain text comparison; the first of equal values wins.
            if (e.lastUsedAt.value_or(QString()) > best->lastUsedAt.value_or(QString()))
                best = &e;
        }
        return *best;
    }
    const auto first = std::find_if(saved.begin(), saved.end(), [&](const SavedEvent &e) { return e.id == firstServerId; });
    // first() is valid here because an empty list has returned at the top.
    return first != saved.end() ? *first : saved.first();
}

void ContentView::setStartupStatus(const QString &text)
{
    if (m_startupStatus == text)
        return;
    m_startupStatus = text;
    Q_EMIT startupStatusChanged();
}

void ContentView::setSyncing(bool value)
{
    if (m_isSyncingServerEvents == value)
        return;
    // Stored before the signal, since updatePage() runs during it and reads the flag through
    // showSplash().
    m_isSyncingServerEvents = value;
    Q_EMIT isSyncingServerEventsChanged();
}

void ContentView::setSplashMinimumElapsed(bool value)
{
    if (m_splashMinimumElapsed == value)
        return;
    m_splashMinimumElapsed = value;
    Q_EMIT splashMinimumElapsedChanged();
}

} // namespace jukora::app

#include "moc_ContentView.cpp"
