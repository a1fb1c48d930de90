/*
 * Runs the event management screen: it keeps the list, the forms and the messages, and passes the
 * work to the objects handed in through its setters. A typical action has a plain method check the
 * preconditions and a coroutine await the roster or the session's actions; the outcome then
 * becomes a success or error line and the list is read anew. The coroutines hold a QPointer to the
 * view, since it may be gone when they resume. Updates of the rows and of the layout run through
 * two signals, rowsChanged and derivedChanged.
 */
#include "EventManagementView.h"
#include "ui/HandedIn.h"

#include "live/RequestStore.h"
#include "model/EventLinks.h"
#include "model/LocalizedString.h"
#include "model/Tr.h"
#include "webservice/APIClient.h"

#include <QMetaMethod>

#include <utility>

namespace jukora::events {

using webservice::ApiResult;
using webservice::ApiStatus;

// The two forms get the view as their parent, and QObject deletes them with it. The export takes a
// reference to m_alerts, so m_alerts has to be declared before m_export in the class: members are
// built in that order, not in the order of this list.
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
    , m_export(new EventExport(
          *m_alerts,
          [this](const QString &success, const QString &error) {
              setSuccessMessage(success);
              setErrorMessage(error);
          },
          this))
{
    connect(m_export, &EventExport::runningChanged, this, &EventManagementView::isExportingChanged);
    // A change in either form reaches the layout this way, as hasUnsavedEdits() and the like read
    // the forms directly.
    for (EventForm *form : {m_newForm, m_editForm})
        connect(form, &EventForm::changed, this, &EventManagementView::derivedChanged);
    // Every change of a state field may change what the layout derives from it.
    const QMetaObject &meta = staticMetaObject;
    const QMetaMethod derived = meta.method(meta.indexOfSignal("derivedChanged()"));
    // methodOffset() skips what QObject brings along. derivedChanged is left out because
    // connecting it to itself would recurse without end, and rowsChanged because
    // storeStateChanged() and liveChanged() raise both signals themselves. A new state field needs
    // no line here as long as its signal's name ends in Changed.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal && method != derived && method.name() != "rowsChanged"
            && method.name().endsWith("Changed"))
            connect(this, method, this, derived);
    }
    // The rows list the saved events and mark the selected one, so these two signals also rebuild
    // the model: they raise rowsChanged, which hands rowEntries() to m_rowModel.
    for (auto signal : {&EventManagementView::savedEventsChanged, &EventManagementView::selectedEventChanged})
        connect(this, signal, this, &EventManagementView::rowsChanged);
    connect(this, &EventManagementView::rowsChanged, this, [this] { m_rowModel->setRows(rowEntries()); });
    connect(&Tr::instance(), &Tr::languageChanged, this, &EventManagementView::derivedChanged);
}

EventManagementView::~EventManagementView() = default;

void EventManagementView::setSession(live::EventSession *session)
{
    // On a false answer from reset() nothing is connected or emitted. setRoster(), setRequests(),
    // setDeck() and setSettings() keep the same order: take the object, connect its signals, tell
    // the property's change, then refresh rows and layout.
    if (!m_session.reset(session))
        return;
    // What the rows and the form show of the connected event.
    for (auto signal : {&live::EventSession::isAuthenticatedChanged, &live::EventSession::eventChanged,
                        &live::EventSession::cachedTracksChanged})
        m_session.connect(signal, &EventManagementView::storeStateChanged);
    Q_EMIT sessionChanged();
    storeStateChanged();
}

void EventManagementView::setRoster(live::EventRoster *roster)
{
    if (!m_roster.reset(roster))
        return;
    // What is live, and a switch or retry begun from any showing of the screen.
    m_roster.connect(&live::EventRoster::liveChanged, &EventManagementView::liveChanged);
    m_roster.connect(&live::EventRoster::isSwitchingChanged, &EventManagementView::isConnectingChanged);
    Q_EMIT rosterChanged();
    storeStateChanged();
}

void EventManagementView::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    // The store is reached through the desk, so a null desk has to be ruled out before this call.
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
    // The rows are left alone here; derivedChanged still follows through the constructor's loop.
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
    // The caller names the property's signal; rows and layout then refresh as at the end of a
    // setter.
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
    // The actions handed in may already be running, and their signal for that has gone out.
    // Reading the state once here shows the screen busy from the start.
    actionsRunningChanged();
}

EventActions *EventManagementView::handedActions()
{
    // Callers test the result for null and stop there; the callback lets handedIn() put its text
    // in the error line.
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
    // The forms get copies of m_clock and not of the parameter, which holds nothing reliable after
    // the move.
    m_clock = std::move(clock);
    m_newForm->setClock(m_clock);
    m_editForm->setClock(m_clock);
}

EventManagementCalls *EventManagementView::api() const
{
    // No callback here, so asking for the calls leaves the error line alone, which guestLink()
    // needs as a const query. callsForAction() is the one for what the DJ starts.
    return ui::handedIn(m_api, this, "eventCalls");
}

EventManagementCalls *EventManagementView::callsForAction()
{
    return ui::handedIn(m_api, this, "eventCalls", [this](const QString &text) { setErrorMessage(text); });
}

QString EventManagementView::activeEventId() const
{
    // Empty when the stores are not ready as well as when no event is active; liveEvent() and
    // setFlowControl() test for that.
    return ready() ? m_settings->current().activeEventId : QString();
}

std::optional<SavedEvent> EventManagementView::savedEventWithId(const QString &id) const
{
    return m_roster ? m_roster->savedEvent(id) : std::nullopt;
}

void EventManagementView::reloadSavedEvents()
{
    // Without a roster the list becomes empty here, whereas loadEvents() then leaves it as it is.
    setSavedEvents(m_roster ? m_roster->savedEvents() : QList<SavedEvent>());
}

void EventManagementView::startLoadEvents()
{
    // The task is not awaited: a QCoro coroutine starts at once and runs on by itself after its
    // first wait.
    loadEvents();
}

// ---- The list -------------------------------------------------------------------------

void EventManagementView::appeared()
{
    // The roster's own list shows first, so there are rows while the service is asked; its answer
    // then replaces them.
    reloadSavedEvents();
    startLoadEvents();
}

QCoro::Task<> EventManagementView::loadEvents()
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventRoster> roster = m_roster.get();
    if (!roster)
        co_return; // the saved events stay as they are
    // No value leaves the rows as they were. An empty list is an answer like another and clears
    // them.
    const std::optional<QList<SavedEvent>> listed = co_await roster->refresh();
    if (self && listed)
        setSavedEvents(*listed);
}

void EventManagementView::liveChanged()
{
    Q_EMIT rowsChanged();
    Q_EMIT derivedChanged();
    // While the event is still unsure the question stays open. Once settled, the call is moved out
    // of m_unsure first, because showLines() sets the error line and that clears m_unsure.
    // Example: an online call lost its answer and the roster now holds the event live, so
    // unsureCallLines() gets true for both the wish and the result.
    if (!m_unsure || !m_roster || m_roster->isUnsure(m_unsure->event.id))
        return;
    // The service's list told what the call whose answer was lost did.
    const UnsureCall call = *std::exchange(m_unsure, std::nullopt);
    showLines(unsureCallLines(call.event.eventName, call.online, m_roster->isLive(call.event.id), call.failureText));
}

RowFlags EventManagementView::rowFlags(const SavedEvent &event) const
{
    RowFlags flags;
    flags.isVoteOnly = event.effectivePreferences().voteOnlyMode;
    flags.isActive = m_selectedEvent && m_selectedEvent->id == event.id;
    flags.isOnline = shownLive(event.id);
    // The request desk is read for the active event alone; other rows return without the request
    // flags.
    if (!ready() || event.id != activeEventId())
        return flags;
    flags.hasConfirmedRequests = !m_requests->requestStore()->confirmedRequests().isEmpty();
    flags.hasNewRequests = !m_requests->unexportedConfirmedRequests().isEmpty();
    return flags;
}

bool EventManagementView::shownLive(const QString &id) const
{
    return m_roster && m_roster->isLive(id);
}

// ---- Online and offline --------------------------------------------------------------------

void EventManagementView::startGoOnline(const SavedEvent &event)
{
    // A question already open keeps its event until the DJ answers it.
    if (m_takeOver->shown())
        return;
    // Only one event is live at a time: another one going online would take
    // the live one offline mid-evening, so the DJ decides first.
    if (ready() && event.id != activeEventId()) {
        // Example: the live event has 40 guests and the DJ puts another one online. askOnline()
        // gets the other event, the live one's name and 40, and no call goes out until
        // goOnlineAnyway(). The active event itself skips the question.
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
    // Cleared by hand, because setErrorMessage() returns early when the line is already empty and
    // would leave m_unsure set. A late answer about the earlier call could then write over this
    // action's lines.
    m_unsure.reset();
    // The coroutine started next has to take this back, on its early returns too while the view
    // lives, or the screen stays busy.
    setIsConnecting(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
}

void EventManagementView::retryOnline()
{
    // This check has to come first, since leftUndone() is dereferenced right after it. The event
    // is copied there so that the outcome can still name it after the wait.
    if (!canRetryOnline() || isConnecting())
        return;
    const SavedEvent event = m_roster->leftUndone()->event;
    beginAction();
    retrySwitch(event);
}

QCoro::Task<> EventManagementView::retrySwitch(SavedEvent event)
{
    // The event comes by value, as in the other coroutines here: a reference could end before the
    // coroutine resumes.
    QPointer<EventManagementView> self(this);
    // The retry runs to its end in the roster, also when the DJ leaves the
    // screen; a switch begun meanwhile has the last word and tells its own end.
    const live::EventSwitchEnd ended = co_await m_roster->retry();
    if (!self)
        co_return;
    // After a superseded retry just the busy flag falls; lines and list are left to the newer
    // switch.
    if (!ended.outcome.superseded) {
        showSwitchOutcome(event, ended.outcome, QString(), ended.connected);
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
    // There are two ways offline. The active event with an authenticated session goes through
    // goOffline(); another event, or the active one without such a session, is taken offline by
    // its id after the checks in takeOfflineAt().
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
    // Begun after the checks, so a refused request leaves the messages and the busy flag
    // untouched.
    beginAction();
    takeOffline(*event);
}

QCoro::Task<> EventManagementView::takeOffline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    const ApiStatus result = co_await m_roster->takeOffline(event.id);
    if (!self)
        co_return;
    if (result) {
        setSuccessMessage(localizedString(QStringLiteral("event_now_offline")).arg(event.eventName));
    } else {
        // The line says which event may still be live, as after a switch.
        setErrorMessage(stillLiveLine(event.eventName, result.failure()));
    }
    // Read anew after a failure too, so the rows show what the roster holds and not what was asked
    // for.
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

QCoro::Task<> EventManagementView::goOnline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    if (!ready()) {
        // beginGoOnline() has already raised the busy flag, so leaving early has to lower it.
        setIsConnecting(false);
        co_return;
    }
    // The switch runs to its end in the roster, also when the DJ leaves the screen.
    const live::EventSwitchEnd ended = co_await m_roster->goOnline(event);
    if (!self)
        co_return;
    // Overtaken by another switch, which tells its own end.
    if (!ended.outcome.superseded)
        showSwitchOutcome(event, ended.outcome, QString(), ended.connected);
    // Unlike in retrySwitch(), the list is also read anew when another switch overtook this one.
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

void EventManagementView::showSwitchOutcome(const SavedEvent &event, const live::EventSwitchOutcome &outcome,
                                            const QString &done, bool connected)
{
    // Three things must hold: the online call failed, the previous event counts as offline, and
    // the roster cannot tell whether this event is live. Otherwise the outcome goes to
    // switchLines() below.
    if (!outcome.online && outcome.previousOffline && m_roster && m_roster->isUnsure(event.id)) {
        // The call went out and its answer was lost: unsure until the next list.
        setSuccessMessage(done);
        setErrorMessage(webservice::ApiFailure::unsureDescription());
        // Set after setErrorMessage(), which clears m_unsure when the text changes. liveChanged()
        // picks it up once the roster knows.
        m_unsure = UnsureCall {event, true, outcome.online.failure().localizedDescription()};
        return;
    }
    const std::optional<SavedEvent> previous = savedEventWithId(outcome.previousEventId);
    // A connection error is told when the switch got as far as connecting; the session is checked
    // again because it may have gone during the wait.
    const std::optional<QString> connectError = connected && m_session ? m_session->connectionError() : std::nullopt;
    showLines(switchLines(event.eventName, outcome, previous ? previous->eventName : outcome.previousEventId, done,
                          connectError));
}

void EventManagementView::showLines(const EventLines &lines)
{
    setSuccessMessage(lines.success);
    setErrorMessage(lines.error);
    // Try again makes every call that failed once more (the roster keeps them).
    if (lines.offersRetry) {
        // This has to follow setErrorMessage(), which withdraws the offer with each new text. The
        // signal goes out a second time because the first one was sent while the offer was still
        // false.
        m_retryOffered = true;
        Q_EMIT errorMessageChanged();
    }
}

QCoro::Task<> EventManagementView::goOffline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    // No id is passed: startGoOffline() takes this path just for the active event.
    const ApiStatus result = co_await m_roster->goOffline();
    if (!self)
        co_return;
    if (result) {
        setSuccessMessage(localizedString(QStringLiteral("event_now_offline")).arg(event.eventName));
    } else if (m_roster->isUnsure(event.id)) {
        // The call went out and its answer was lost: unsure until the next list.
        setErrorMessage(webservice::ApiFailure::unsureDescription());
        // False marks an offline call, so the line told later speaks of going offline. As in
        // showSwitchOutcome(), it has to come after setErrorMessage().
        m_unsure = UnsureCall {event, false, result.failure().localizedDescription()};
    } else {
        setErrorMessage(result.failure().localizedDescription());
    }
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

// ---- Export -------------------------------------------------------------------------------------

void EventManagementView::startExport(const SavedEvent &event)
{
    if (ready() && event.id == activeEventId())
        m_export->start(m_requests.get());
}

void EventManagementView::confirmExportReset()
{
    m_export->confirmReset(m_requests.get());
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
    // Success brings a fresh list and no line of its own. A refusal without a text leaves the
    // current error line standing.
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
    // Becomes true again with the answer, also when that is a failure: it says the request has
    // ended, not that there are profiles.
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
    // clear() preselects a lone profile, so the form needs its list from setAvailableProfiles()
    // first. Example: one profile arrives, clear() chooses it and the sheet opens with the choice
    // made.
    m_newForm->clear(ready() ? m_settings->current().djName : QString());
    setErrorMessage(QString());
    setShowNewEventSheet(true);
}

std::optional<std::pair<QString, qint64>> EventManagementView::liveEvent() const
{
    // An active id alone is not enough: the session must also hold an event that is marked active.
    // Otherwise going online or creating asks nothing.
    if (!ready() || activeEventId().isEmpty())
        return std::nullopt;
    const std::optional<DJEvent> &event = m_session->event();
    if (!event || !event->isActive)
        return std::nullopt;
    return std::pair {event->eventName, m_session->guestCount()};
}

void EventManagementView::confirmCreate()
{
    // While a create question is open, a second press must not replace the input it holds.
    if (isConnecting() || m_takeOver->creates())
        return;
    setErrorMessage(QString());
    const std::optional<EventCreateInput> input = m_newForm->createInput();
    // createInput() gives nothing without a chosen profile; stores that are not ready end in the
    // same hint.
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
    // The input was read from the form when the DJ confirmed, so later edits in the sheet are not
    // in it. switchTo carries the answer: false here, true in createAndSwitch().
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
    // Kept now, because input is moved into the call below.
    const bool switchTo = input.switchTo;
    // The create runs to its end in the store's actions, also when the DJ
    // cancels the sheet or leaves the screen; the sheet it began in closes
    // only while it is still the one open.
    EventActions *actions = handedActions();
    if (!actions)
        co_return;
    // Closing and reopening the sheet during the create bumps the generation twice. The value kept
    // here is then no longer current, and the newly opened sheet stays open.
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
        // beginEdit() clears the error line, so it has to run before the outcome's lines are set
        // below. The lookup asks the roster and does not depend on reloadSavedEvents() having run.
        if (const std::optional<SavedEvent> created = savedEventWithId(outcome.eventId))
            beginEdit(*created);
    }
    // Example: created without switching, with warnings a and b: the error line gets the event id
    // and "a, b". Without warnings it is a success line. After a switch, showSwitchOutcome() tells
    // the result if the roster has the event and nothing superseded the switch; otherwise the
    // plain created line stands.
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
    // Kept before the wait, as the form may hold another name by the time the success line is
    // written.
    const QString name = m_copyForm->eventName();
    const EventActionOutcome outcome = co_await actions->copyEvent(std::move(source), name, api());
    if (!self)
        co_return;
    if (!outcome.done) {
        setErrorMessage(outcome.error);
        // The sheet stays shown after a failure, so the DJ can try again from it.
        setIsConnecting(false);
        co_return;
    }
    m_copyForm->setShown(false);
    // The copy exists in both cases; warnings are told as an error line with the new event's id.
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
    // Closes the editor and takes the form's target away, so saveEdit() has nothing left to send
    // for this event.
    if (m_selectedEvent && m_selectedEvent->id == event.id) {
        setSelectedEvent(std::nullopt);
        m_editForm->setTarget(std::nullopt);
    }
    // Worked out before the removal and before the id is cleared. An active event also ends its
    // session, and its saved id goes so that later checks do not take the deleted event for the
    // active one.
    const bool wasActive = ready() && event.id == activeEventId();
    m_roster->removeLocally(event.id);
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
    // Filled before the selection changes, so what reacts to selectedEventChanged finds this
    // event's values. Choosing an equal event again still loads the form anew, although
    // setSelectedEvent() then returns early.
    m_editForm->load(event);
    setErrorMessage(QString());
    setSelectedEvent(event);
    setIsLoadingLibraries(true);
    // A discard question left from an earlier event must not apply to this one.
    m_alerts->setDiscardEdits(false);
    loadEditFormData();
}

QCoro::Task<> EventManagementView::loadEditFormData()
{
    QPointer<EventManagementView> self(this);
    EventManagementCalls *calls = callsForAction();
    if (!calls) {
        // Nothing will be loaded, so both loading flags have to fall here.
        m_editForm->setIsLoadingPlaylists(false);
        setIsLoadingLibraries(false);
        co_return;
    }
    // Kept before the first wait: the DJ may open another event while the answers come in, and the
    // library choice below is meant for this one.
    const QString editedId = m_editForm->target() ? m_editForm->target()->id : QString();
    if (ready()) {
        co_await m_deck->djManager().refreshBridgeStatuses(m_settings->current());
        if (!self)
            co_return;
    }
    // The three lists come one after another, and a failure does not stop the next request. Failed
    // profiles or libraries become empty lists, failed playlists leave the earlier ones, and a
    // later failure's text replaces an earlier one.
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
    // Example: this load began for event A and the DJ has since opened B. The target's id is B's
    // and editedId is A's, so A's libraries stay out of B's form. A choice made in the meantime
    // stops it as well.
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
    // The values stay in the form; the next beginEdit() loads over them.
    m_alerts->setDiscardEdits(false);
    setSelectedEvent(std::nullopt);
}

bool EventManagementView::hasUnsavedEdits() const
{
    // The selection is checked first because closing the editor leaves target and values in the
    // form. Without this check a closed form could still count as changed.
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
    // Taken before the wait, so edits made while the save runs stay unsaved. Example: maxVotes 15
    // is sent and the DJ types 20 meanwhile; 15 is marked as stored, 20 differs from it, and
    // closing still asks. If another event was loaded by then, nothing is marked.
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
    // The save is stored even with warnings, so they go into the success line, unlike after a
    // create or copy.
    if (outcome.warnings.isEmpty())
        setSuccessMessage(localizedString(QStringLiteral("event_updated")).arg(eventName));
    else
        setSuccessMessage(localizedString(QStringLiteral("event_saved_with_warnings")).arg(outcome.warnings.join(QStringLiteral(", "))));
    reloadSavedEvents();
    startLoadEvents();
}

void EventManagementView::testFlowControl(bool enable)
{
    // The test acts on the active event, so it is refused unless that is the one being edited.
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
    // Lowered also when no saved event was found for the active id, so the form does not stay
    // waiting.
    if (self)
        setIsActivatingFlowControl(false);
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
    m_roster->change(activeEventId(), [](SavedEvent &event) {
        if (!event.preferences)
            return;
        // Example: playlist ids are stored for two programs and the first is active. The first
        // one's entry goes, the second's stays; the single id is reset in either case.
        if (event.preferences->activeDjSoftware)
            event.preferences->djSoftwarePlaylistIds.remove(*event.preferences->activeDjSoftware);
        event.preferences->djSoftwarePlaylistId.reset();
    });
    // The exported ids go with the playlist. Saving at once keeps the stored set in step with the
    // cleared one.
    m_requests->setExportedRequestIds({});
    m_requests->saveExportedRequestIds();
    if (m_editForm->target()) {
        // setTarget() and not load(), which would fill the fields anew and count them as unchanged
        // while the DJ may be editing.
        if (const std::optional<SavedEvent> fresh = savedEventWithId(m_editForm->target()->id))
            m_editForm->setTarget(fresh);
    }
}

// ---- QR code ------------------------------------------------------------------------------------------

QString EventManagementView::guestLink(const SavedEvent &event) const
{
    const EventManagementCalls *calls = api();
    // Without the calls there is no base address, and the link is empty.
    return calls ? eventPageLink(calls->serverBaseUrl(), event.id) : QString();
}

// ---- Setters that do more than notify --------------------------------------------------------------------

void EventManagementView::setSavedEvents(const QList<SavedEvent> &value)
{
    // Tells its change without comparing, so the rows are rebuilt on each reload.
    m_savedEvents = value;
    Q_EMIT savedEventsChanged();
}

void EventManagementView::actionsRunningChanged()
{
    // No actions count as not running. Comparing with the kept state lets isConnectingChanged go
    // out just when it really changed.
    const bool running = m_actions && m_actions->isRunning();
    if (m_actionRunning == running)
        return;
    m_actionRunning = running;
    Q_EMIT isConnectingChanged();
}

void EventManagementView::setErrorMessage(const QString &value)
{
    // A new text takes back the retry offer and the open question, as both belong to the line they
    // came with. Callers that need either set it afterwards. Setting the text already shown
    // returns here and leaves both standing.
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    m_retryOffered = false;
    m_unsure.reset();
    Q_EMIT errorMessageChanged();
}

void EventManagementView::setSelectedEvent(const std::optional<SavedEvent> &value)
{
    if (m_selectedEvent == value)
        return;
    m_selectedEvent = value;
    // The form learns that it is open or closed before the signal, so listeners meet it in its new
    // state.
    m_editForm->setOpen(value.has_value());
    Q_EMIT selectedEventChanged();
}

void EventManagementView::setShowNewEventSheet(bool value)
{
    if (m_showNewEventSheet == value)
        return;
    m_showNewEventSheet = value;
    // Bumped on opening as well as on closing, so a create still running can tell its own sheet
    // from a later one.
    m_newEventSheetGeneration.bump();
    Q_EMIT showNewEventSheetChanged();
}

void EventManagementView::setAvailableProfiles(const QList<DJProfileEntry> &value)
{
    m_availableProfiles = value;
    // Both forms have the new list before the signal goes out, so the chosen profile's name can be
    // looked up by then.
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
