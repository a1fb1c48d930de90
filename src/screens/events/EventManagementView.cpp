#include "EventManagementView.h"
#include "ui/HandedIn.h"

#include "events/EventActions.h"

#include "live/RequestStore.h"
#include "model/DateTimeText.h"
#include "model/EventLinks.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "model/Tr.h"
#include "webservice/APIClient.h"

#include <QMetaMethod>

#include <algorithm>
#include <utility>

namespace jukora::events {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// "“<event>” could not be taken offline and may still be live: <why>"
QString stillLiveLine(const QString &eventName, const webservice::ApiFailure &failure)
{
    return localizedString(QStringLiteral("event_previous_still_live")).arg(eventName, failure.localizedDescription());
}

} // namespace

EventManagementView::EventManagementView(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_rowModel(new EventRowsModel(this))
    , m_newForm(new EventForm(EventForm::Kind::create, this))
    , m_editForm(new EventForm(EventForm::Kind::edit, this))
    , m_copyForm(new EventCopyForm(this))
    , m_qrCode(new EventQRCode([this](const SavedEvent &event) { return guestLink(event); }, this))
    , m_takeOver(new EventTakeOver(this))
    , m_alerts(new EventAlerts(this))
{
    for (EventForm *form : {m_newForm, m_editForm})
        connect(form, &EventForm::changed, this, &EventManagementView::derivedChanged);
    // Every change of a state field may change what the layout derives from it.
    const QMetaObject &meta = staticMetaObject;
    const QMetaMethod derived = meta.method(meta.indexOfSignal("derivedChanged()"));
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal && method != derived && method.name() != "rowsChanged"
            && method.name().endsWith("Changed"))
            connect(this, method, this, derived);
    }
    for (auto signal : {&EventManagementView::savedEventsChanged, &EventManagementView::selectedEventChanged})
        connect(this, signal, this, &EventManagementView::rowsChanged);
    connect(this, &EventManagementView::rowsChanged, this, [this] { m_rowModel->setRows(rowEntries()); });
    connect(&Tr::instance(), &Tr::languageChanged, this, &EventManagementView::derivedChanged);
}

EventManagementView::~EventManagementView() = default;

void EventManagementView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    // What the rows and the form show of the connected event.
    for (auto signal : {&live::EventSession::isAuthenticatedChanged, &live::EventSession::eventChanged,
                        &live::EventSession::cachedTracksChanged})
        m_session.connect(signal, &EventManagementView::storeStateChanged);
    // Every switch's answer, whoever switched and whether or not it was superseded.
    m_session.connect(&live::EventSession::liveConfirmed, &EventManagementView::noteLive);
    Q_EMIT sessionChanged();
    storeStateChanged();
}

void EventManagementView::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this,
                                &EventManagementView::storeStateChanged));
    m_requests.connect(&live::RequestDesk::exportedRequestIdsChanged, &EventManagementView::storeStateChanged);
    Q_EMIT requestsChanged();
    storeStateChanged();
}

void EventManagementView::setDeck(live::DeckHandOff *deck)
{
    if (!m_deck.reset(deck))
        return;
    // The editor's bridge row follows the manager's statuses.
    if (deck)
        m_deck.keep(deck->djManager().connectChanged(this, [this] { Q_EMIT derivedChanged(); }));
    Q_EMIT deckChanged();
    storeStateChanged();
}

void EventManagementView::setNavigation(live::NavigationState *navigation)
{
    if (m_navigation.reset(navigation))
        Q_EMIT navigationChanged();
}

void EventManagementView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &EventManagementView::storeStateChanged);
    Q_EMIT settingsChanged();
    storeStateChanged();
}

void EventManagementView::lost(void (EventManagementView::*changed)())
{
    Q_EMIT(this->*changed)();
    storeStateChanged();
}

void EventManagementView::setActions(EventActions *actions)
{
    if (!m_actions.reset(actions))
        return;
    // A create or save runs in the session's actions, also one another
    // showing of this screen started: busy meanwhile, the list anew after.
    m_actions.connect(&EventActions::runningChanged, &EventManagementView::actionsRunningChanged);
    m_actions.connect(&EventActions::finished, &EventManagementView::reloadSavedEvents);
    m_actions.connect(&EventActions::savedEventsChanged, &EventManagementView::reloadSavedEvents);
    Q_EMIT actionsChanged();
    actionsRunningChanged();
}

EventActions *EventManagementView::handedActions()
{
    return ui::handedIn(m_actions.get(), this, "eventActions", [this](const QString &text) { setErrorMessage(text); });
}

void EventManagementView::storeStateChanged()
{
    Q_EMIT rowsChanged();
    Q_EMIT derivedChanged();
}

void EventManagementView::setApi(EventManagementCalls *api)
{
    m_api = api;
}

void EventManagementView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    m_newForm->setClock(m_clock);
    m_editForm->setClock(m_clock);
}

EventManagementCalls *EventManagementView::api() const
{
    return ui::handedIn(m_api, this, "eventCalls");
}

EventManagementCalls *EventManagementView::callsForAction()
{
    return ui::handedIn(m_api, this, "eventCalls", [this](const QString &text) { setErrorMessage(text); });
}

QString EventManagementView::activeEventId() const
{
    return ready() ? m_settings->current().activeEventId : QString();
}

std::optional<SavedEvent> EventManagementView::savedEventWithId(const QString &id) const
{
    const QList<SavedEvent> events = SavedEvent::loadAll();
    const auto it = std::find_if(events.begin(), events.end(), [&](const SavedEvent &e) { return e.id == id; });
    if (it == events.end())
        return std::nullopt;
    return *it;
}

void EventManagementView::reloadSavedEvents()
{
    setSavedEvents(SavedEvent::loadAll());
}

void EventManagementView::startLoadEvents()
{
    loadEvents();
}

// ---- The list -------------------------------------------------------------------------

void EventManagementView::appeared()
{
    reloadSavedEvents();
    startLoadEvents();
}

QCoro::Task<> EventManagementView::loadEvents()
{
    QPointer<EventManagementView> self(this);
    EventManagementCalls *calls = api();
    if (!calls)
        co_return; // the saved events stay as they are (logged)
    const live::ReplyGeneration::Value asked = m_liveAnswers.bump();
    const ApiResult<QList<DJOwnedEvent>> events = co_await calls->fetchEvents();
    if (!self || !events)
        co_return;
    // What is live at the service: from the newest list, unless an answer
    // to a switch came after it was asked for.
    if (m_liveAnswers.isCurrent(asked)) {
        for (const DJOwnedEvent &event : *events)
            m_liveAtService.insert(event.id, event.isActive);
    }
    setSavedEvents(SavedEvent::mergeServerEvents(*events, isoDateTimeText(QDateTime::currentDateTimeUtc())));
}

void EventManagementView::noteLive(const QString &id, bool live)
{
    if (id.isEmpty())
        return;
    m_liveAnswers.bump();
    m_liveAtService.insert(id, live);
    Q_EMIT rowsChanged();
    Q_EMIT derivedChanged();
}

EventManagementView::RowFlags EventManagementView::rowFlags(const SavedEvent &event) const
{
    RowFlags flags;
    flags.isVoteOnly = event.effectivePreferences().voteOnlyMode;
    flags.isActive = m_selectedEvent && m_selectedEvent->id == event.id;
    flags.isOnline = shownLive(event.id);
    if (!ready() || event.id != activeEventId())
        return flags;
    flags.hasConfirmedRequests = !m_requests->requestStore()->confirmedRequests().isEmpty();
    flags.hasNewRequests = !m_requests->unexportedConfirmedRequests().isEmpty();
    return flags;
}

bool EventManagementView::shownLive(const QString &id) const
{
    // The connected event's record, once it is loaded. Until a switch's
    // connect reads the new event's record, the record is the previous
    // event's: it says nothing of this one.
    if (ready() && id == activeEventId() && m_session->isAuthenticated()) {
        const std::optional<DJEvent> &record = m_session->event();
        if (record && record->id == id)
            return record->isActive;
    }
    // Otherwise what the service last said of the event, never what a call
    // that failed was meant to do.
    return m_liveAtService.value(id, false);
}

std::optional<EventManagementView::StartLabel> EventManagementView::startLabel(const std::optional<QString> &startsAt,
                                                                               const QDateTime &now, const QLocale &locale)
{
    if (!startsAt)
        return std::nullopt;
    const std::optional<QDateTime> moment = parseIsoDateTime(*startsAt);
    if (!moment)
        return std::nullopt;
    return StartLabel {shortDateTimeText(*moment, locale), *moment > now};
}

// ---- Online and offline --------------------------------------------------------------------

void EventManagementView::startGoOnline(const SavedEvent &event)
{
    if (m_takeOver->shown())
        return;
    // Only one event is live at a time: another one going online would take
    // the live one offline mid-evening, so the DJ decides first.
    if (ready() && event.id != activeEventId()) {
        if (const auto live = liveEvent()) {
            m_takeOver->askOnline(event, live->first, live->second);
            return;
        }
    }
    beginGoOnline(event);
}

void EventManagementView::goOnlineAnyway()
{
    if (const std::optional<SavedEvent> event = m_takeOver->takeOnline())
        beginGoOnline(*event);
}

void EventManagementView::beginAction()
{
    setIsConnecting(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
}

void EventManagementView::retryOnline()
{
    if (!m_retry || isConnecting())
        return;
    // A copy: the new outcome replaces the error line and the record with it.
    const SwitchLeftUndone undone = *m_retry;
    beginAction();
    retrySwitch(undone);
}

QCoro::Task<> EventManagementView::retrySwitch(SwitchLeftUndone undone)
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventSession> session = m_session.get();
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    // A switch begun after this one, here or elsewhere, has the last word
    // and tells its own end: the retry stops at its next answer.
    const live::ReplyGeneration::Value switches = session->switchesBegun();
    const auto overtaken = [&session, switches] { return !session || session->switchesBegun() != switches; };
    // The calls that failed, in the switch's order: the event live before
    // goes offline first, then the new one online.
    live::EventSwitchOutcome outcome;
    outcome.previousEventId = undone.previousEventId;
    if (!undone.previousEventId.isEmpty()) {
        outcome.previousOffline = co_await session->takeEventOffline(undone.previousEventId);
        if (!self)
            co_return;
    }
    bool superseded = overtaken();
    bool connected = false;
    if (!superseded && undone.online && ready()) {
        if (undone.event.id == m_settings->current().activeEventId && session->isAuthenticated()) {
            outcome.online = co_await session->setEventOnline();
            if (!self)
                co_return;
            superseded = overtaken();
        } else {
            const live::EventSwitchOutcome again = co_await session->setEventActive(undone.event);
            if (!self)
                co_return;
            superseded = again.superseded;
            outcome.online = again.online;
            // The event active until now went offline in the switch: when the
            // retry's own offline call went well, that one is what may be live.
            if (outcome.previousOffline && !again.previousOffline) {
                outcome.previousEventId = again.previousEventId;
                outcome.previousOffline = again.previousOffline;
            }
            connected = true;
        }
    }
    if (!superseded) {
        showSwitchOutcome(undone.event, outcome, QString(), connected);
        reloadSavedEvents();
        startLoadEvents();
    }
    setIsConnecting(false);
}

void EventManagementView::beginGoOnline(const SavedEvent &event)
{
    beginAction();
    goOnline(event);
}

void EventManagementView::startGoOffline(const SavedEvent &event)
{
    if (!ready())
        return;
    if (event.id != activeEventId() || !m_session->isAuthenticated()) {
        takeOfflineAt(event.id);
        return;
    }
    beginAction();
    goOffline(event);
}

void EventManagementView::takeOfflineAt(const QString &id)
{
    const std::optional<SavedEvent> event = shownEventWithId(id);
    // Only an event shown live, and not while another action runs.
    if (!event || !ready() || isConnecting() || !rowFlags(*event).isOnline)
        return;
    beginAction();
    takeOffline(*event);
}

QCoro::Task<> EventManagementView::takeOffline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventSession> session = m_session.get();
    const ApiStatus result = co_await session->takeEventOffline(event.id);
    if (!self)
        co_return;
    if (result) {
        setSuccessMessage(localizedString(QStringLiteral("event_now_offline")).arg(event.eventName));
    } else {
        // The line says which event may still be live, as after a switch.
        setErrorMessage(stillLiveLine(event.eventName, result.failure()));
    }
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

QCoro::Task<> EventManagementView::goOnline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventSession> session = m_session.get();
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    notePreviousLive(event.id);
    if (event.id == m_settings->current().activeEventId && session->isAuthenticated()) {
        // The connected event: only its online call, no connect.
        live::EventSwitchOutcome outcome;
        outcome.online = co_await session->setEventOnline();
        if (!self)
            co_return;
        showSwitchOutcome(event, outcome, QString(), false);
    } else {
        const live::EventSwitchOutcome outcome = co_await session->setEventActive(event);
        if (!self)
            co_return;
        // Overtaken by another switch, which tells its own end.
        if (!outcome.superseded)
            showSwitchOutcome(event, outcome);
    }
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

void EventManagementView::notePreviousLive(const QString &nextId)
{
    // The row of the event live so far shows what its record says now; once
    // the switch made another one active, the same holds until the service
    // confirms it offline.
    const QString active = activeEventId();
    if (!active.isEmpty() && active != nextId)
        noteLive(active, shownLive(active));
}

void EventManagementView::showSwitchOutcome(const SavedEvent &event, const live::EventSwitchOutcome &outcome,
                                            const QString &done, bool connected)
{
    // A create's offline call of the event live before goes by the screen's calls.
    if (!outcome.previousEventId.isEmpty() && outcome.previousOffline)
        noteLive(outcome.previousEventId, false);
    // Nothing says online before the service did, and nothing says that no
    // event is live while the previous one may still be.
    QString previousLive;
    if (!outcome.previousOffline) {
        const std::optional<SavedEvent> previous = savedEventWithId(outcome.previousEventId);
        previousLive = stillLiveLine(previous ? previous->eventName : outcome.previousEventId,
                                     outcome.previousOffline.failure());
    }
    if (!outcome.online) {
        setSuccessMessage(done);
        const QString failed = localizedString(QStringLiteral("event_online_failed"))
                                   .arg(event.eventName, outcome.online.failure().localizedDescription());
        setErrorMessage(failed + QLatin1Char(' ')
                        + (previousLive.isEmpty() ? localizedString(QStringLiteral("event_none_live")) : previousLive));
    } else if (connected && m_session && m_session->connectionError()) {
        setSuccessMessage(done);
        setErrorMessage(*m_session->connectionError());
    } else {
        const QString online = localizedString(QStringLiteral("event_now_online")).arg(event.eventName);
        setSuccessMessage(done.isEmpty() ? online : done + QLatin1Char('\n') + online);
        setErrorMessage(previousLive);
    }
    // Try again makes every call that failed once more.
    if (!outcome.online || !previousLive.isEmpty()) {
        m_retry
            = SwitchLeftUndone {event, !outcome.online, previousLive.isEmpty() ? QString() : outcome.previousEventId};
        Q_EMIT errorMessageChanged();
    }
}

QCoro::Task<> EventManagementView::goOffline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventSession> session = m_session.get();
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    const ApiStatus result = co_await session->setEventOffline();
    if (!self)
        co_return;
    if (result)
        setSuccessMessage(localizedString(QStringLiteral("event_now_offline")).arg(event.eventName));
    else
        setErrorMessage(result.failure().localizedDescription());
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

// ---- Export -------------------------------------------------------------------------------------

void EventManagementView::startExport(const SavedEvent &event)
{
    if (!ready() || event.id != activeEventId())
        return;
    setIsExporting(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
    exportRequests();
}

QCoro::Task<> EventManagementView::exportRequests()
{
    QPointer<EventManagementView> self(this);
    QPointer<live::RequestDesk> requests = m_requests.get();
    if (!ready()) {
        setIsExporting(false);
        co_return;
    }
    const qsizetype newCount = requests->unexportedConfirmedRequests().size();
    const QList<MusicRequest> confirmed = requests->requestStore()->confirmedRequests();
    QList<qint64> ids;
    for (const MusicRequest &request : confirmed)
        ids.append(request.id);

    const std::optional<live::ExportFailure> failure = co_await requests->exportConfirmedRequests();
    if (!self)
        co_return;
    if (!failure) {
        if (newCount == 0)
            setSuccessMessage(localizedCount(QStringLiteral("event_playlist_updated"), confirmed.size()));
        else
            setSuccessMessage(localizedString(QStringLiteral("event_exported_new")).arg(newCount).arg(confirmed.size()));
        m_alerts->askExportReset(ids);
    } else if (const auto *refusal = std::get_if<live::ExportError>(&*failure)) {
        if (refusal->kind() == live::ExportError::Kind::djSoftwareRunning)
            m_alerts->setDjSoftwareRunning(true);
        else
            setErrorMessage(localizedString(QStringLiteral("event_no_requests_to_export")));
    } else {
        setErrorMessage(live::describe(*failure));
    }
    setIsExporting(false);
}

void EventManagementView::confirmExportReset()
{
    markExportedRequestsPlayed(m_alerts->takeExportedIds());
}

QCoro::Task<> EventManagementView::markExportedRequestsPlayed(QList<qint64> ids)
{
    QPointer<live::RequestDesk> desk = m_requests.get();
    for (const qint64 id : ids) {
        if (!desk)
            co_return;
        // The list current at this moment: the live channel may have replaced it meanwhile.
        const QList<MusicRequest> requests = desk->requestStore()->requests();
        const auto it = std::find_if(requests.begin(), requests.end(), [id](const MusicRequest &r) { return r.id == id; });
        if (it == requests.end() || it->status != RequestStatus::confirmed)
            continue;
        co_await desk->markRequestPlayed(id);
    }
}

// ---- Vote-only ------------------------------------------------------------------------------------

QCoro::Task<> EventManagementView::setVoteOnly(SavedEvent event, bool on)
{
    QPointer<EventManagementView> self(this);
    if (!ready())
        co_return;
    // The switch runs to its end in the store's actions: a refusal is undone
    // there also when the DJ has left this screen meanwhile; the list follows
    // their savedEventsChanged.
    EventActions *actions = handedActions();
    if (!actions)
        co_return;
    const EventActionOutcome outcome = co_await actions->setVoteOnly(event.id, on, api());
    if (!self)
        co_return;
    if (outcome.done)
        startLoadEvents();
    else if (!outcome.error.isEmpty())
        setErrorMessage(outcome.error);
}

// ---- New event -------------------------------------------------------------------------------------

void EventManagementView::openNewEvent()
{
    prepareNewEvent();
}

QCoro::Task<> EventManagementView::prepareNewEvent()
{
    QPointer<EventManagementView> self(this);
    EventManagementCalls *calls = callsForAction();
    if (!calls)
        co_return;
    setHasLoadedProfiles(false);
    const ApiResult<QList<DJProfileEntry>> profiles = co_await calls->fetchProfiles();
    if (!self)
        co_return;
    setHasLoadedProfiles(true);
    if (!profiles) {
        // Unreachable is not the same as having no profile.
        setErrorMessage(profiles.failure().localizedDescription());
        co_return;
    }
    if (profiles->isEmpty()) {
        m_alerts->setNoProfile(true);
        co_return;
    }
    setAvailableProfiles(*profiles);
    m_newForm->clear(ready() ? m_settings->current().djName : QString());
    setErrorMessage(QString());
    setShowNewEventSheet(true);
}

std::optional<std::pair<QString, qint64>> EventManagementView::liveEvent() const
{
    if (!ready() || activeEventId().isEmpty())
        return std::nullopt;
    const std::optional<DJEvent> &event = m_session->event();
    if (!event || !event->isActive)
        return std::nullopt;
    return std::pair {event->eventName, m_session->guestCount()};
}

void EventManagementView::confirmCreate()
{
    if (isConnecting() || m_takeOver->creates())
        return;
    setErrorMessage(QString());
    const std::optional<EventCreateInput> input = m_newForm->createInput();
    if (!ready() || !input) {
        setErrorMessage(localizedString(QStringLiteral("event_select_profile_hint")));
        return;
    }
    // Creating makes the new event the live one: the event live now would
    // go offline mid-evening, so the DJ decides first.
    if (const auto live = liveEvent()) {
        m_takeOver->askCreate(*input, live->first, live->second);
        return;
    }
    createNewEvent(*input);
}

void EventManagementView::createOffline()
{
    std::optional<EventCreateInput> input = m_takeOver->takeCreate();
    if (!input)
        return;
    input->switchTo = false;
    createNewEvent(std::move(*input));
}

void EventManagementView::createAndSwitch()
{
    std::optional<EventCreateInput> input = m_takeOver->takeCreate();
    if (!input)
        return;
    input->switchTo = true;
    createNewEvent(std::move(*input));
}

QCoro::Task<> EventManagementView::createNewEvent(EventCreateInput input)
{
    QPointer<EventManagementView> self(this);
    if (!ready())
        co_return;
    const bool switchTo = input.switchTo;
    if (switchTo)
        notePreviousLive(QString());
    // The create runs to its end in the store's actions, also when the DJ
    // cancels the sheet or leaves the screen; the sheet it began in closes
    // only while it is still the one open.
    EventActions *actions = handedActions();
    if (!actions)
        co_return;
    const live::ReplyGeneration::Value sheet = m_newEventSheetGeneration.current();
    const EventActionOutcome outcome = co_await actions->createEvent(std::move(input), api());
    if (!self)
        co_return;
    if (!outcome.done) {
        setErrorMessage(outcome.error);
        co_return;
    }
    if (m_newEventSheetGeneration.isCurrent(sheet))
        setShowNewEventSheet(false);
    // The pane beside the list shows the new event rather than that none is
    // chosen; an event open there stays, with whatever its form holds.
    if (!m_selectedEvent) {
        if (const std::optional<SavedEvent> created = savedEventWithId(outcome.eventId))
            beginEdit(*created);
    }
    if (!switchTo && !outcome.warnings.isEmpty())
        setErrorMessage(localizedString(QStringLiteral("event_created_offline_failed"))
                                .arg(outcome.eventId, outcome.warnings.join(QStringLiteral(", "))));
    else if (!switchTo)
        setSuccessMessage(localizedString(QStringLiteral("event_created_offline")).arg(outcome.eventId));
    // Created and switched to: what the service confirmed of its online call, as a switch tells it.
    else if (const std::optional<SavedEvent> created = savedEventWithId(outcome.eventId);
             created && outcome.switched && !outcome.switched->superseded)
        showSwitchOutcome(*created, *outcome.switched,
                          localizedString(QStringLiteral("event_created")).arg(outcome.eventId));
    else
        setSuccessMessage(localizedString(QStringLiteral("event_created")).arg(outcome.eventId));
    reloadSavedEvents();
    startLoadEvents();
}

void EventManagementView::goToProfiles()
{
    if (m_navigation && m_navigation->selectedNavigation() != live::NavigationItem::profiles)
        m_navigation->setSelectedNavigation(live::NavigationItem::profiles);
}

// ---- Copy ------------------------------------------------------------------------------------------

void EventManagementView::beginCopy(const SavedEvent &event)
{
    setErrorMessage(QString());
    m_copyForm->begin(event);
}

void EventManagementView::confirmCopy()
{
    if (!m_copyForm->source())
        return;
    setIsConnecting(true);
    setErrorMessage(QString());
    copyEvent(*m_copyForm->source());
}

QCoro::Task<> EventManagementView::copyEvent(SavedEvent source)
{
    QPointer<EventManagementView> self(this);
    // The copy and its offline call run in the session's actions, also when
    // the DJ closes the sheet or leaves the screen.
    EventActions *actions = ready() ? handedActions() : nullptr;
    if (!actions) {
        setIsConnecting(false);
        co_return;
    }
    const QString name = m_copyForm->eventName();
    const EventActionOutcome outcome = co_await actions->copyEvent(std::move(source), name, api());
    if (!self)
        co_return;
    if (!outcome.done) {
        setErrorMessage(outcome.error);
        setIsConnecting(false);
        co_return;
    }
    m_copyForm->setShown(false);
    if (outcome.warnings.isEmpty())
        setSuccessMessage(localizedString(QStringLiteral("event_copied")).arg(name));
    else
        setErrorMessage(localizedString(QStringLiteral("event_created_offline_failed"))
                            .arg(outcome.eventId, outcome.warnings.join(QStringLiteral(", "))));
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

// ---- Delete ------------------------------------------------------------------------------------------

void EventManagementView::requestDelete(const SavedEvent &event)
{
    m_alerts->askDelete(event);
}

void EventManagementView::confirmDelete()
{
    if (m_alerts->deleteTarget())
        deleteEvent(*m_alerts->deleteTarget());
}

void EventManagementView::deleteEvent(const SavedEvent &event)
{
    if (m_selectedEvent && m_selectedEvent->id == event.id) {
        setSelectedEvent(std::nullopt);
        m_editForm->setTarget(std::nullopt);
    }
    const bool wasActive = ready() && event.id == activeEventId();
    SavedEvent::removeLocally(event.id);
    reloadSavedEvents();
    startLoadEvents();
    if (wasActive && ready()) {
        m_session->disconnectFromEvent();
        m_session->saveSettings([](AppSettings &s) { s.activeEventId.clear(); });
    }
}

// ---- Edit form ------------------------------------------------------------------------------------------

void EventManagementView::beginEdit(const SavedEvent &event)
{
    m_editForm->load(event);
    setErrorMessage(QString());
    setSelectedEvent(event);
    setIsLoadingLibraries(true);
    m_alerts->setDiscardEdits(false);
    loadEditFormData();
}

QCoro::Task<> EventManagementView::loadEditFormData()
{
    QPointer<EventManagementView> self(this);
    EventManagementCalls *calls = callsForAction();
    if (!calls) {
        m_editForm->setIsLoadingPlaylists(false);
        setIsLoadingLibraries(false);
        co_return;
    }
    const QString editedId = m_editForm->target() ? m_editForm->target()->id : QString();
    if (ready()) {
        co_await m_deck->djManager().refreshBridgeStatuses(m_settings->current());
        if (!self)
            co_return;
    }
    const ApiResult<QList<DJProfileEntry>> profiles = co_await calls->fetchProfiles();
    if (!self)
        co_return;
    setAvailableProfiles(profiles ? *profiles : QList<DJProfileEntry>());
    setHasLoadedProfiles(true);
    if (!profiles)
        setErrorMessage(profiles.failure().localizedDescription());

    const ApiResult<QList<ServerPlaylist>> playlists = co_await calls->fetchPlaylists();
    if (!self)
        co_return;
    if (playlists)
        m_editForm->setAvailablePlaylists(*playlists);
    else
        setErrorMessage(playlists.failure().localizedDescription());
    m_editForm->setIsLoadingPlaylists(false);

    const ApiResult<QList<DJLibrary>> libraries = co_await calls->fetchLibraries();
    if (!self)
        co_return;
    setAvailableLibraries(libraries ? *libraries : QList<DJLibrary>());
    if (!libraries)
        setErrorMessage(libraries.failure().localizedDescription());
    // An event that never had libraries chosen is served by those its
    // imports linked to it: the form shows them as chosen, so what it shows
    // is what guests get (and saving it keeps exactly those). Only for the
    // event this load was for, and only while nothing is chosen.
    const std::optional<SavedEvent> &target = m_editForm->target();
    if (libraries && target && target->id == editedId && m_editForm->selectedLibraryIds().isEmpty()) {
        QList<qint64> served;
        for (const DJLibrary &library : *libraries) {
            if (library.eventIds && library.eventIds->contains(editedId))
                served.append(library.id);
        }
        if (!served.isEmpty())
            m_editForm->showServingLibraries(served);
    }
    setIsLoadingLibraries(false);
}

void EventManagementView::closeEdit()
{
    if (hasUnsavedEdits()) {
        m_alerts->setDiscardEdits(true);
        return;
    }
    setSelectedEvent(std::nullopt);
}

void EventManagementView::discardEdit()
{
    m_alerts->setDiscardEdits(false);
    setSelectedEvent(std::nullopt);
}

bool EventManagementView::hasUnsavedEdits() const
{
    return m_selectedEvent && m_editForm->hasUnsavedChanges();
}

void EventManagementView::saveEdit()
{
    if (!m_editForm->target() || isConnecting())
        return;
    setErrorMessage(QString());
    saveEditedEvent(m_editForm->saveInput());
}

QCoro::Task<> EventManagementView::saveEditedEvent(EventSaveInput input)
{
    QPointer<EventManagementView> self(this);
    if (!ready())
        co_return;
    // The save runs to its end in the store's actions; its outcome shows
    // here while the screen lives.
    const QString eventName = input.preferences.eventName;
    const QString savedId = input.edited.id;
    const EventForm::Values saved = m_editForm->values();
    EventActions *actions = handedActions();
    if (!actions)
        co_return;
    const EventActionOutcome outcome = co_await actions->saveEvent(std::move(input), api());
    if (!self)
        co_return;
    if (!outcome.done) {
        setErrorMessage(outcome.error);
        co_return;
    }
    // Stored: closing the form no longer asks about these values.
    if (m_editForm->target() && m_editForm->target()->id == savedId)
        m_editForm->markStored(saved);
    if (outcome.warnings.isEmpty())
        setSuccessMessage(localizedString(QStringLiteral("event_updated")).arg(eventName));
    else
        setSuccessMessage(localizedString(QStringLiteral("event_saved_with_warnings")).arg(outcome.warnings.join(QStringLiteral(", "))));
    reloadSavedEvents();
    startLoadEvents();
}

void EventManagementView::testFlowControl(bool enable)
{
    if (!m_editForm->target() || !ready() || m_editForm->target()->id != activeEventId())
        return;
    setIsActivatingFlowControl(true);
    setFlowControl(enable);
}

QCoro::Task<> EventManagementView::setFlowControl(bool enable)
{
    QPointer<EventManagementView> self(this);
    const QString eventId = activeEventId();
    const std::optional<SavedEvent> saved = eventId.isEmpty() ? std::nullopt : savedEventWithId(eventId);
    if (saved) {
        // The same path as the row's switch: the service's record first when
        // none is kept here, the stored mode back when the service refuses.
        co_await setVoteOnly(*saved, enable);
    }
    if (self)
        setIsActivatingFlowControl(false);
}

std::optional<live::BridgeStatus> EventManagementView::djSoftwareBridgeStatus(const QString &key) const
{
    if (!ready())
        return std::nullopt;
    const live::DJSoftwareManagerApi &dj = m_deck->djManager();
    if (key == QLatin1String("rekordbox"))
        return dj.rekordboxBridgeStatus();
    if (key == QLatin1String("serato"))
        return dj.seratoBridgeStatus();
    if (key == QLatin1String("virtualdj"))
        return dj.virtualDJBridgeStatus();
    return std::nullopt;
}

bool EventManagementView::canDisconnectEventPlaylist() const
{
    return ready() && m_editForm->target() && !activeEventId().isEmpty() && m_editForm->target()->id == activeEventId();
}

void EventManagementView::disconnectEventPlaylist()
{
    if (!canDisconnectEventPlaylist())
        return;
    m_deck->djManager().resetEventPlaylist();
    QList<SavedEvent> events = SavedEvent::loadAll();
    const QString eventId = activeEventId();
    const auto it = std::find_if(events.begin(), events.end(), [&](const SavedEvent &e) { return e.id == eventId; });
    if (it != events.end() && it->preferences) {
        if (it->preferences->activeDjSoftware)
            it->preferences->djSoftwarePlaylistIds.remove(*it->preferences->activeDjSoftware);
        it->preferences->djSoftwarePlaylistId.reset();
        SavedEvent::saveAll(events);
    }
    m_requests->setExportedRequestIds({});
    m_requests->saveExportedRequestIds();
    if (m_editForm->target()) {
        if (const std::optional<SavedEvent> fresh = savedEventWithId(m_editForm->target()->id))
            m_editForm->setTarget(fresh);
    }
}

// ---- QR code ------------------------------------------------------------------------------------------

QString EventManagementView::guestLink(const SavedEvent &event) const
{
    const EventManagementCalls *calls = api();
    return calls ? eventPageLink(calls->serverBaseUrl(), event.id) : QString();
}

// ---- Setters that do more than notify --------------------------------------------------------------------

void EventManagementView::setSavedEvents(const QList<SavedEvent> &value)
{
    m_savedEvents = value;
    Q_EMIT savedEventsChanged();
}

void EventManagementView::actionsRunningChanged()
{
    const bool running = m_actions && m_actions->isRunning();
    if (m_actionRunning == running)
        return;
    m_actionRunning = running;
    Q_EMIT isConnectingChanged();
}

void EventManagementView::setErrorMessage(const QString &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    m_retry.reset();
    Q_EMIT errorMessageChanged();
}

void EventManagementView::setSelectedEvent(const std::optional<SavedEvent> &value)
{
    if (m_selectedEvent == value)
        return;
    m_selectedEvent = value;
    m_editForm->setOpen(value.has_value());
    Q_EMIT selectedEventChanged();
}

void EventManagementView::setShowNewEventSheet(bool value)
{
    if (m_showNewEventSheet == value)
        return;
    m_showNewEventSheet = value;
    m_newEventSheetGeneration.bump();
    Q_EMIT showNewEventSheetChanged();
}

void EventManagementView::setAvailableProfiles(const QList<DJProfileEntry> &value)
{
    m_availableProfiles = value;
    m_newForm->setProfiles(value);
    m_editForm->setProfiles(value);
    Q_EMIT availableProfilesChanged();
}

void EventManagementView::setAvailableLibraries(const QList<DJLibrary> &value)
{
    m_availableLibraries = value;
    Q_EMIT availableLibrariesChanged();
}

} // namespace jukora::events

#include "moc_EventManagementView.cpp"
