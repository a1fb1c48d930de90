#include "EventManagementView.h"

#include "events/EventActions.h"

#include "live/RequestStore.h"
#include "model/EventLinks.h"
#include "model/DateTimeText.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "platform/QRCodeImage.h"
#include "webservice/APIClient.h"
#include "ui/SaveFile.h"

#include <QMetaMethod>
#include <QUrl>

#include <algorithm>

namespace jukora::events {

using webservice::ApiResult;
using webservice::ApiStatus;

EventManagementView::EventManagementView(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_rowModel(new EventRowsModel(this))
{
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
    followActions();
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
    followActions();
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
    followActions();
    Q_EMIT settingsChanged();
    storeStateChanged();
}

void EventManagementView::lost(void (EventManagementView::*changed)())
{
    followActions();
    Q_EMIT(this->*changed)();
    storeStateChanged();
}

void EventManagementView::followActions()
{
    EventActions *actions = m_session && m_deck && m_settings ? &EventActions::of(*m_session, *m_deck, *m_settings) : nullptr;
    if (m_actions.reset(actions)) {
        // A create or save runs in the session's actions, also one another
        // showing of this screen started: busy meanwhile, the list anew after.
        m_actions.connect(&EventActions::runningChanged, &EventManagementView::actionsRunningChanged);
        m_actions.connect(&EventActions::finished, &EventManagementView::reloadSavedEvents);
        m_actions.connect(&EventActions::savedEventsChanged, &EventManagementView::reloadSavedEvents);
    }
    actionsRunningChanged();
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
    m_newStartsAt = now();
    m_editStartsAt = now();
}

EventManagementCalls &EventManagementView::api() const
{
    Q_ASSERT(m_api);
    return *m_api;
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
    const ApiResult<QList<DJOwnedEvent>> events = co_await api().fetchEvents();
    if (!self || !events)
        co_return;
    setSavedEvents(SavedEvent::mergeServerEvents(*events, isoDateTimeText(QDateTime::currentDateTimeUtc())));
}

EventManagementView::RowFlags EventManagementView::rowFlags(const SavedEvent &event) const
{
    RowFlags flags;
    flags.isVoteOnly = event.effectivePreferences().voteOnlyMode;
    flags.isActive = m_selectedEvent && m_selectedEvent->id == event.id;
    if (!ready() || event.id != activeEventId())
        return flags;
    flags.isOnline = m_session->isAuthenticated() && m_session->event() && m_session->event()->isActive;
    flags.hasConfirmedRequests = !m_requests->requestStore()->confirmedRequests().isEmpty();
    flags.hasNewRequests = !m_requests->unexportedConfirmedRequests().isEmpty();
    return flags;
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
    setIsConnecting(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
    goOnline(event);
}

void EventManagementView::startGoOffline(const SavedEvent &event)
{
    if (!ready() || event.id != activeEventId() || !m_session->isAuthenticated())
        return;
    setIsConnecting(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
    goOffline(event);
}

QCoro::Task<> EventManagementView::goOnline(SavedEvent event)
{
    QPointer<EventManagementView> self(this);
    QPointer<live::EventSession> session = m_session.get();
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    const QString success = localizedString(QStringLiteral("event_now_online")).arg(event.eventName);
    if (event.id == m_settings->current().activeEventId && session->isAuthenticated()) {
        const ApiStatus result = co_await session->setEventOnline();
        if (!self)
            co_return;
        if (result)
            setSuccessMessage(success);
        else
            setErrorMessage(result.failure().localizedDescription());
    } else {
        co_await session->setEventActive(event);
        if (!self)
            co_return;
        if (session && session->connectionError())
            setErrorMessage(*session->connectionError());
        else
            setSuccessMessage(success);
    }
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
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
        setExportedRequestIdsForReset(ids);
        setShowPostExportResetAlert(true);
    } else if (const auto *refusal = std::get_if<live::ExportError>(&*failure)) {
        if (refusal->kind() == live::ExportError::Kind::djSoftwareRunning)
            setShowDJSoftwareRunningAlert(true);
        else
            setErrorMessage(localizedString(QStringLiteral("event_no_requests_to_export")));
    } else {
        setErrorMessage(live::describe(*failure));
    }
    setIsExporting(false);
}

void EventManagementView::confirmExportReset()
{
    const QList<qint64> ids = m_exportedRequestIdsForReset;
    setExportedRequestIdsForReset({});
    markExportedRequestsPlayed(ids);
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
    const EventActionOutcome outcome = co_await EventActions::of(*m_session, *m_deck, *m_settings).setVoteOnly(event.id, on, m_api);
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
    setHasLoadedProfiles(false);
    const ApiResult<QList<DJProfileEntry>> profiles = co_await api().fetchProfiles();
    if (!self)
        co_return;
    setHasLoadedProfiles(true);
    if (!profiles) {
        // Unreachable is not the same as having no profile.
        setErrorMessage(profiles.failure().localizedDescription());
        co_return;
    }
    if (profiles->isEmpty()) {
        setShowNoProfileAlert(true);
        co_return;
    }
    setAvailableProfiles(*profiles);
    setNewDjName(ready() ? m_settings->current().djName : QString());
    setNewEventName(QString());
    setNewWelcomeMessage(QString());
    setNewTipPaypalLink(QString());
    setNewActiveDjSoftware(QString());
    setNewEventType(QStringLiteral("club"));
    setNewAccentColor(QString::fromLatin1(kDefaultAccentColor));
    setNewMaxRequests(3);
    setNewMaxVotes(15);
    setNewTipEnabled(false);
    setNewTipAmountText(QStringLiteral("1, 2, 5"));
    setNewBannerData(QByteArray());
    setNewLogoData(QByteArray());
    setNewStartsAtEnabled(false);
    setNewStartsAt(now());
    setNewSelectedProfileId(profiles->size() == 1 ? std::optional<qint64>(profiles->first().id) : std::nullopt);
    setErrorMessage(QString());
    setShowNewEventSheet(true);
}

void EventManagementView::confirmCreate()
{
    if (isConnecting())
        return;
    setErrorMessage(QString());
    createNewEvent();
}

std::optional<EventCreateInput> EventManagementView::createInput() const
{
    const auto profile = std::find_if(m_availableProfiles.begin(), m_availableProfiles.end(), [this](const DJProfileEntry &p) {
        return m_newSelectedProfileId && p.id == *m_newSelectedProfileId;
    });
    if (profile == m_availableProfiles.end())
        return std::nullopt;
    EventCreateInput input;
    input.profile = *profile;
    input.bannerData = m_newBannerData;
    input.logoData = m_newLogoData;
    EventPreferences &preferences = input.preferences;
    preferences.eventName = m_newEventName;
    preferences.djName = profile->profileName;
    preferences.eventType = m_newEventType;
    preferences.accentColor = m_newAccentColor;
    preferences.welcomeMessage = m_newWelcomeMessage.isEmpty() ? std::nullopt : std::optional<QString>(m_newWelcomeMessage);
    preferences.maxRequestsPerGuest = m_newMaxRequests;
    preferences.maxVotesPerGuest = m_newMaxVotes;
    preferences.tipEnabled = m_newTipEnabled;
    preferences.tipPaypalLink = m_newTipPaypalLink;
    preferences.tipAmounts = EventPreferences::parseTipAmounts(m_newTipAmountText);
    // The event was made from this profile: its edit form shows it chosen.
    preferences.djProfileId = profile->id;
    preferences.activeDjSoftware = m_newActiveDjSoftware.isEmpty() ? std::nullopt
                                                                   : std::optional<QString>(m_newActiveDjSoftware);
    preferences.showNowPlaying = true;
    preferences.voteOnlyMode = false;
    preferences.voteOnlyThreshold = 0;
    preferences.voteOnlyCustomThreshold = 0;
    preferences.activityVoteOnlyEnabled = false;
    preferences.activityVoteOnlyThreshold = 50;
    preferences.activityVoteOnlyWindowMinutes = 5;
    preferences.messageCooldownSeconds = 30;
    preferences.guestMessageCooldownMinutes = 0;
    preferences.startsAt = m_newStartsAtEnabled ? std::optional<QString>(isoDateTimeText(m_newStartsAt)) : std::nullopt;
    preferences.activeLibraryId.reset();
    preferences.libraryIds.clear();
    return input;
}

QCoro::Task<> EventManagementView::createNewEvent()
{
    QPointer<EventManagementView> self(this);
    const std::optional<EventCreateInput> input = createInput();
    if (!ready() || !input) {
        setErrorMessage(localizedString(QStringLiteral("event_select_profile_hint")));
        co_return;
    }
    // The create runs to its end in the store's actions, also when the DJ
    // cancels the sheet or leaves the screen; the sheet it began in closes
    // only while it is still the one open.
    const live::ReplyGeneration::Value sheet = m_newEventSheetGeneration.current();
    const EventActionOutcome outcome = co_await EventActions::of(*m_session, *m_deck, *m_settings).createEvent(*input, m_api);
    if (!self)
        co_return;
    if (!outcome.done) {
        setErrorMessage(outcome.error);
        co_return;
    }
    if (m_newEventSheetGeneration.isCurrent(sheet))
        setShowNewEventSheet(false);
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
    setCopySource(event);
    setCopyEventName(systemLocalizedString(QStringLiteral("selector_copy_name_format")).arg(event.eventName));
    setErrorMessage(QString());
    setShowCopySheet(true);
}

void EventManagementView::confirmCopy()
{
    if (!m_copySource)
        return;
    setIsConnecting(true);
    setErrorMessage(QString());
    copyEvent(*m_copySource);
}

QCoro::Task<> EventManagementView::copyEvent(SavedEvent source)
{
    QPointer<EventManagementView> self(this);
    if (!ready()) {
        setIsConnecting(false);
        co_return;
    }
    const ApiResult<SavedEvent> copy = co_await m_session->createEvent(source, m_copyEventName);
    if (!self)
        co_return;
    if (!copy) {
        setErrorMessage(copy.failure().localizedDescription());
        setIsConnecting(false);
        co_return;
    }
    setShowCopySheet(false);
    setSuccessMessage(localizedString(QStringLiteral("event_copied")).arg(m_copyEventName));
    reloadSavedEvents();
    startLoadEvents();
    setIsConnecting(false);
}

// ---- Delete ------------------------------------------------------------------------------------------

void EventManagementView::requestDelete(const SavedEvent &event)
{
    setDeleteTarget(event);
    setShowDeleteConfirmation(true);
}

void EventManagementView::confirmDelete()
{
    if (m_deleteTarget)
        deleteEvent(*m_deleteTarget);
}

void EventManagementView::deleteEvent(const SavedEvent &event)
{
    if (m_selectedEvent && m_selectedEvent->id == event.id) {
        setSelectedEvent(std::nullopt);
        setEditTarget(std::nullopt);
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
    setEditTarget(event);
    const EventPreferences p = event.effectivePreferences();
    setEditDjName(p.djName.isEmpty() ? event.djName : p.djName);
    setEditEventName(p.eventName.isEmpty() ? event.eventName : p.eventName);
    setEditWelcomeMessage(p.welcomeMessage.value_or(QString()));
    setEditEventType(EventPreferences::isKnownEventType(p.eventType) ? p.eventType : QStringLiteral("club"));
    setEditAccentColor(p.accentColor.value_or(QString::fromLatin1(kDefaultAccentColor)));
    setEditMaxRequests(p.maxRequestsPerGuest);
    setEditMaxVotes(p.maxVotesPerGuest);
    setEditTipEnabled(p.tipEnabled);
    setEditTipPaypalLink(p.tipPaypalLink);
    setEditTipAmountText(EventPreferences::tipAmountsText(p.tipAmounts));
    setEditBannerData(QByteArray());
    setEditLogoData(QByteArray());
    setEditActiveDjSoftware(p.activeDjSoftware.value_or(QString()));
    setEditSelectedProfileId(p.djProfileId);
    setEditActivePlaylistId(p.activePlaylistId);
    QList<qint64> libraries;
    for (const qint64 id : p.libraryIds) {
        if (!libraries.contains(id))
            libraries.append(id);
    }
    setEditSelectedLibraryIds(libraries);
    setEditShowNowPlaying(p.showNowPlaying);
    setEditVoteOnlyMode(p.voteOnlyMode);
    setEditVoteOnlyCustomThreshold(p.voteOnlyCustomThreshold);
    setEditActivityVoteOnlyEnabled(p.activityVoteOnlyEnabled);
    setEditActivityVoteOnlyThreshold(p.activityVoteOnlyThreshold);
    setEditActivityVoteOnlyWindowMinutes(p.activityVoteOnlyWindowMinutes);
    setEditMessageCooldownSeconds(p.messageCooldownSeconds);
    setEditGuestMessageCooldownMinutes(p.guestMessageCooldownMinutes);

    const std::optional<QString> startText = event.startsAt ? event.startsAt : p.startsAt;
    const std::optional<QDateTime> start = startText ? parseIsoDateTime(*startText) : std::nullopt;
    setEditStartsAtEnabled(start.has_value());
    setEditStartsAt(start ? start->toLocalTime() : now());

    setEditPlaylistSearchText(QString());
    setEditAvailablePlaylists({});
    setErrorMessage(QString());
    setSelectedEvent(event);
    setEditIsLoadingPlaylists(true);
    setIsLoadingLibraries(true);
    setShowDiscardQuestion(false);
    m_openedValues = editedValues();
    m_openedBanner.clear();
    m_openedLogo.clear();
    loadEditFormData();
}

QCoro::Task<> EventManagementView::loadEditFormData()
{
    QPointer<EventManagementView> self(this);
    const QString editedId = m_editTarget ? m_editTarget->id : QString();
    if (ready()) {
        co_await m_deck->djManager().refreshBridgeStatuses(m_settings->current());
        if (!self)
            co_return;
    }
    const ApiResult<QList<DJProfileEntry>> profiles = co_await api().fetchProfiles();
    if (!self)
        co_return;
    setAvailableProfiles(profiles ? *profiles : QList<DJProfileEntry>());
    setHasLoadedProfiles(true);
    if (!profiles)
        setErrorMessage(profiles.failure().localizedDescription());

    const ApiResult<QList<ServerPlaylist>> playlists = co_await api().fetchPlaylists();
    if (!self)
        co_return;
    if (playlists)
        setEditAvailablePlaylists(*playlists);
    else
        setErrorMessage(playlists.failure().localizedDescription());
    setEditIsLoadingPlaylists(false);

    const ApiResult<QList<DJLibrary>> libraries = co_await api().fetchLibraries();
    if (!self)
        co_return;
    setAvailableLibraries(libraries ? *libraries : QList<DJLibrary>());
    if (!libraries)
        setErrorMessage(libraries.failure().localizedDescription());
    // An event that never had libraries chosen is served by those its
    // imports linked to it: the form shows them as chosen, so what it shows
    // is what guests get (and saving it keeps exactly those). Only for the
    // event this load was for, and only while nothing is chosen.
    if (libraries && m_editTarget && m_editTarget->id == editedId && m_editSelectedLibraryIds.isEmpty()) {
        QList<qint64> served;
        for (const DJLibrary &library : *libraries) {
            if (library.eventIds && library.eventIds->contains(editedId))
                served.append(library.id);
        }
        if (!served.isEmpty()) {
            // What the form shows as it opened, not a change of the DJ's.
            const bool unchanged = m_openedValues.libraryIds.isEmpty();
            setEditSelectedLibraryIds(served);
            if (unchanged)
                m_openedValues.libraryIds = served;
        }
    }
    setIsLoadingLibraries(false);
}

void EventManagementView::closeEdit()
{
    if (hasUnsavedEdits()) {
        setShowDiscardQuestion(true);
        return;
    }
    setSelectedEvent(std::nullopt);
}

void EventManagementView::discardEdit()
{
    setShowDiscardQuestion(false);
    setSelectedEvent(std::nullopt);
}

EventPreferences EventManagementView::editedValues() const
{
    if (!m_editTarget)
        return {};
    EventPreferences p = saveInput().preferences;
    // The name typed, not the chosen profile's (known once the profiles load).
    p.djName = m_editDjName;
    return p;
}

bool EventManagementView::hasUnsavedEdits() const
{
    return m_selectedEvent && m_editTarget
        && (editedValues() != m_openedValues || m_editBannerData != m_openedBanner || m_editLogoData != m_openedLogo);
}

void EventManagementView::saveEdit()
{
    if (!m_editTarget || isConnecting())
        return;
    setErrorMessage(QString());
    saveEditedEvent(saveInput());
}

EventSaveInput EventManagementView::saveInput() const
{
    EventSaveInput input;
    input.edited = *m_editTarget;
    input.bannerData = m_editBannerData;
    input.logoData = m_editLogoData;
    std::optional<DJProfileEntry> profile;
    if (m_editSelectedProfileId) {
        const auto it = std::find_if(m_availableProfiles.begin(), m_availableProfiles.end(),
                                     [this](const DJProfileEntry &p) { return p.id == *m_editSelectedProfileId; });
        if (it != m_availableProfiles.end())
            profile = *it;
    }
    if (profile && !profile->logoUrl.isEmpty())
        input.profileLogoUrl = profile->logoUrl;

    const SavedEvent &edited = input.edited;
    const QList<qint64> tipAmounts = EventPreferences::parseTipAmounts(m_editTipAmountText);
    EventPreferences &p = input.preferences;
    p.eventName = m_editEventName;
    p.djName = profile ? profile->profileName : m_editDjName;
    p.eventType = m_editEventType;
    p.bannerUrl = edited.preferences ? edited.preferences->bannerUrl : std::nullopt;
    p.logoUrl = edited.preferences ? edited.preferences->logoUrl : std::nullopt;
    p.accentColor = m_editAccentColor;
    p.welcomeMessage = m_editWelcomeMessage.isEmpty() ? std::nullopt : std::optional<QString>(m_editWelcomeMessage);
    p.maxRequestsPerGuest = m_editMaxRequests;
    p.maxVotesPerGuest = m_editMaxVotes;
    p.tipEnabled = m_editTipEnabled;
    p.tipPaypalLink = m_editTipPaypalLink;
    p.tipAmounts = tipAmounts.isEmpty() ? QList<qint64> {1, 2, 5} : tipAmounts;
    p.djProfileId = m_editSelectedProfileId;
    p.activeDjSoftware = m_editActiveDjSoftware.isEmpty() ? std::nullopt : std::optional<QString>(m_editActiveDjSoftware);
    p.activePlaylistId = m_editActivePlaylistId;
    p.djSoftwarePlaylistId = edited.preferences ? edited.preferences->djSoftwarePlaylistId : std::nullopt;
    p.djSoftwarePlaylistIds = edited.preferences ? edited.preferences->djSoftwarePlaylistIds : QMap<QString, QString>();
    p.showNowPlaying = m_editShowNowPlaying;
    p.voteOnlyMode = m_editVoteOnlyMode;
    p.voteOnlyThreshold = 0;
    p.voteOnlyCustomThreshold = m_editVoteOnlyCustomThreshold;
    p.activityVoteOnlyEnabled = m_editActivityVoteOnlyEnabled;
    p.activityVoteOnlyThreshold = m_editActivityVoteOnlyThreshold;
    p.activityVoteOnlyWindowMinutes = m_editActivityVoteOnlyWindowMinutes;
    p.messageCooldownSeconds = m_editMessageCooldownSeconds;
    p.guestMessageCooldownMinutes = m_editGuestMessageCooldownMinutes;
    p.startsAt = m_editStartsAtEnabled ? std::optional<QString>(isoDateTimeText(m_editStartsAt)) : std::nullopt;
    p.activeLibraryId.reset();
    p.libraryIds = m_editSelectedLibraryIds;
    return input;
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
    const EventPreferences saved = editedValues();
    const QByteArray savedBanner = input.bannerData;
    const QByteArray savedLogo = input.logoData;
    const EventActionOutcome outcome = co_await EventActions::of(*m_session, *m_deck, *m_settings).saveEvent(std::move(input), m_api);
    if (!self || !outcome.done)
        co_return;
    // Stored: closing the form no longer asks about these values.
    if (m_editTarget && m_editTarget->id == savedId) {
        m_openedValues = saved;
        m_openedBanner = savedBanner;
        m_openedLogo = savedLogo;
    }
    if (outcome.warnings.isEmpty())
        setSuccessMessage(localizedString(QStringLiteral("event_updated")).arg(eventName));
    else
        setSuccessMessage(localizedString(QStringLiteral("event_saved_with_warnings")).arg(outcome.warnings.join(QStringLiteral(", "))));
    reloadSavedEvents();
    startLoadEvents();
}

void EventManagementView::testFlowControl(bool enable)
{
    if (!m_editTarget || !ready() || m_editTarget->id != activeEventId())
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
    return ready() && m_editTarget && !activeEventId().isEmpty() && m_editTarget->id == activeEventId();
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
    if (m_editTarget) {
        if (const std::optional<SavedEvent> fresh = savedEventWithId(m_editTarget->id))
            setEditTarget(fresh);
    }
}

QList<ServerPlaylist> EventManagementView::filteredEditPlaylists() const
{
    return filterPlaylists(m_editAvailablePlaylists, m_editPlaylistSearchText);
}

QList<ServerPlaylist> EventManagementView::filterPlaylists(const QList<ServerPlaylist> &playlists, const QString &search)
{
    if (search.isEmpty())
        return playlists;
    const QString needle = search.toLower();
    QList<ServerPlaylist> out;
    for (const ServerPlaylist &playlist : playlists) {
        if (playlist.name.toLower().contains(needle))
            out.append(playlist);
    }
    return out;
}

void EventManagementView::selectEditPlaylist(qint64 playlistId)
{
    setEditActivePlaylistId(playlistId);
    setEditPlaylistSearchText(QString());
}

void EventManagementView::clearEditPlaylist()
{
    setEditActivePlaylistId(std::nullopt);
}

void EventManagementView::toggleEditLibrary(qint64 libraryId)
{
    QList<qint64> ids = m_editSelectedLibraryIds;
    if (ids.contains(libraryId))
        ids.removeAll(libraryId);
    else
        ids.append(libraryId);
    setEditSelectedLibraryIds(ids);
}

qint64 EventManagementView::slowStageCount(qint64 threshold)
{
    return std::max<qint64>(1, qint64(double(threshold) * 0.8));
}

void EventManagementView::flowControlEnabledChanged(bool enabled)
{
    if (!enabled)
        return;
    if (m_editMessageCooldownSeconds == 0)
        setEditMessageCooldownSeconds(30);
    if (m_editActivityVoteOnlyThreshold == 0)
        setEditActivityVoteOnlyThreshold(50);
}

void EventManagementView::djSoftwareChanged(const QString &software)
{
    if (software == QLatin1String("serato"))
        setEditShowNowPlaying(false);
}

void EventManagementView::setEditActivityVoteOnlyEnabled(bool value)
{
    if (m_editActivityVoteOnlyEnabled == value)
        return;
    m_editActivityVoteOnlyEnabled = value;
    Q_EMIT editActivityVoteOnlyEnabledChanged();
    // Only while the form is shown: not for the value it first appears with.
    if (m_selectedEvent)
        flowControlEnabledChanged(value);
}

void EventManagementView::setEditActiveDjSoftware(const QString &value)
{
    if (m_editActiveDjSoftware == value)
        return;
    m_editActiveDjSoftware = value;
    Q_EMIT editActiveDjSoftwareChanged();
    if (m_selectedEvent)
        djSoftwareChanged(value);
}

// ---- QR code ------------------------------------------------------------------------------------------

QString EventManagementView::guestLink(const SavedEvent &event) const
{
    return eventPageLink(api().serverBaseUrl(), event.id);
}

QString EventManagementView::qrGuestLink() const
{
    return m_qrEvent ? guestLink(*m_qrEvent) : QString();
}

void EventManagementView::showQRCode(const SavedEvent &event)
{
    setQrEvent(event);
    setQrError(QString());
    const QImage image = platform::makeQRCodeImage(guestLink(event), 10, 4);
    if (!image.isNull())
        setQrImage(image);
    setShowQRSheet(true);
}

void EventManagementView::copyGuestLink()
{
    if (m_qrEvent)
        platform::copyTextToClipboard(guestLink(*m_qrEvent));
}

QString EventManagementView::suggestedQRFileName() const
{
    const QString name = m_qrEvent ? platform::safeFileName(m_qrEvent->eventName) : QString();
    return QStringLiteral("Jukora-QR-") + name + QStringLiteral(".png");
}

bool EventManagementView::saveQRCode(const QString &path)
{
    if (m_qrImage.isNull() || !m_qrEvent)
        return false;
    QString error;
    if (!ui::writeSaveTarget(path, platform::pngBytes(m_qrImage), &error)) {
        setQrError(error);
        return false;
    }
    setQrError(QString());
    return true;
}

void EventManagementView::closeQRSheet()
{
    setShowQRSheet(false);
}

void EventManagementView::openQRPrintDesigner()
{
    setShowQRSheet(false);
    setShowQRPrintSheet(true);
}

// ---- Plain setters --------------------------------------------------------------------------------------

void EventManagementView::setSavedEvents(const QList<SavedEvent> &value)
{
    m_savedEvents = value;
    Q_EMIT savedEventsChanged();
}

void EventManagementView::setIsConnecting(bool value)
{
    if (m_isConnecting == value)
        return;
    m_isConnecting = value;
    Q_EMIT isConnectingChanged();
}

void EventManagementView::actionsRunningChanged()
{
    const bool running = ready() && EventActions::of(*m_session, *m_deck, *m_settings).isRunning();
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
    Q_EMIT errorMessageChanged();
}

void EventManagementView::setSuccessMessage(const QString &value)
{
    if (m_successMessage == value)
        return;
    m_successMessage = value;
    Q_EMIT successMessageChanged();
}

void EventManagementView::setSelectedEvent(const std::optional<SavedEvent> &value)
{
    if (m_selectedEvent == value)
        return;
    m_selectedEvent = value;
    Q_EMIT selectedEventChanged();
}

void EventManagementView::setIsExporting(bool value)
{
    if (m_isExporting == value)
        return;
    m_isExporting = value;
    Q_EMIT isExportingChanged();
}

void EventManagementView::setShowNoProfileAlert(bool value)
{
    if (m_showNoProfileAlert == value)
        return;
    m_showNoProfileAlert = value;
    Q_EMIT showNoProfileAlertChanged();
}

void EventManagementView::setShowNewEventSheet(bool value)
{
    if (m_showNewEventSheet == value)
        return;
    m_showNewEventSheet = value;
    m_newEventSheetGeneration.bump();
    Q_EMIT showNewEventSheetChanged();
}

void EventManagementView::setNewDjName(const QString &value)
{
    if (m_newDjName == value)
        return;
    m_newDjName = value;
    Q_EMIT newDjNameChanged();
}

void EventManagementView::setNewEventName(const QString &value)
{
    if (m_newEventName == value)
        return;
    m_newEventName = value;
    Q_EMIT newEventNameChanged();
}

void EventManagementView::setNewSelectedProfileId(const std::optional<qint64> & value)
{
    if (m_newSelectedProfileId == value)
        return;
    m_newSelectedProfileId = value;
    Q_EMIT newSelectedProfileIdChanged();
}

void EventManagementView::setAvailableProfiles(const QList<DJProfileEntry> &value)
{
    m_availableProfiles = value;
    Q_EMIT availableProfilesChanged();
}

void EventManagementView::setHasLoadedProfiles(bool value)
{
    if (m_hasLoadedProfiles == value)
        return;
    m_hasLoadedProfiles = value;
    Q_EMIT hasLoadedProfilesChanged();
}

void EventManagementView::setNewWelcomeMessage(const QString &value)
{
    if (m_newWelcomeMessage == value)
        return;
    m_newWelcomeMessage = value;
    Q_EMIT newWelcomeMessageChanged();
}

void EventManagementView::setNewEventType(const QString &value)
{
    if (m_newEventType == value)
        return;
    m_newEventType = value;
    Q_EMIT newEventTypeChanged();
}

void EventManagementView::setNewAccentColor(const QString &value)
{
    if (m_newAccentColor == value)
        return;
    m_newAccentColor = value;
    Q_EMIT newAccentColorChanged();
}

void EventManagementView::setNewMaxRequests(qint64 value)
{
    if (m_newMaxRequests == value)
        return;
    m_newMaxRequests = value;
    Q_EMIT newMaxRequestsChanged();
}

void EventManagementView::setNewMaxVotes(qint64 value)
{
    if (m_newMaxVotes == value)
        return;
    m_newMaxVotes = value;
    Q_EMIT newMaxVotesChanged();
}

void EventManagementView::setNewTipEnabled(bool value)
{
    if (m_newTipEnabled == value)
        return;
    m_newTipEnabled = value;
    Q_EMIT newTipEnabledChanged();
}

void EventManagementView::setNewTipPaypalLink(const QString &value)
{
    if (m_newTipPaypalLink == value)
        return;
    m_newTipPaypalLink = value;
    Q_EMIT newTipPaypalLinkChanged();
}

void EventManagementView::setNewTipAmountText(const QString &value)
{
    if (m_newTipAmountText == value)
        return;
    m_newTipAmountText = value;
    Q_EMIT newTipAmountTextChanged();
}

void EventManagementView::setNewBannerData(const QByteArray &value)
{
    if (m_newBannerData == value)
        return;
    m_newBannerData = value;
    Q_EMIT newBannerDataChanged();
}

void EventManagementView::setNewLogoData(const QByteArray &value)
{
    if (m_newLogoData == value)
        return;
    m_newLogoData = value;
    Q_EMIT newLogoDataChanged();
}

void EventManagementView::setNewActiveDjSoftware(const QString &value)
{
    if (m_newActiveDjSoftware == value)
        return;
    m_newActiveDjSoftware = value;
    Q_EMIT newActiveDjSoftwareChanged();
}

void EventManagementView::setNewStartsAtEnabled(bool value)
{
    if (m_newStartsAtEnabled == value)
        return;
    m_newStartsAtEnabled = value;
    Q_EMIT newStartsAtEnabledChanged();
}

void EventManagementView::setNewStartsAt(const QDateTime &value)
{
    // A new event cannot start before now.
    const QDateTime earliest = now();
    const QDateTime start = value.isValid() && value < earliest ? earliest : value;
    if (m_newStartsAt == start)
        return;
    m_newStartsAt = start;
    Q_EMIT newStartsAtChanged();
}

void EventManagementView::setShowCopySheet(bool value)
{
    if (m_showCopySheet == value)
        return;
    m_showCopySheet = value;
    Q_EMIT showCopySheetChanged();
}

void EventManagementView::setCopySource(const std::optional<SavedEvent> &value)
{
    if (m_copySource == value)
        return;
    m_copySource = value;
    Q_EMIT copySourceChanged();
}

void EventManagementView::setCopyEventName(const QString &value)
{
    if (m_copyEventName == value)
        return;
    m_copyEventName = value;
    Q_EMIT copyEventNameChanged();
}

void EventManagementView::setEditTarget(const std::optional<SavedEvent> &value)
{
    if (m_editTarget == value)
        return;
    m_editTarget = value;
    Q_EMIT editTargetChanged();
}

void EventManagementView::setEditDjName(const QString &value)
{
    if (m_editDjName == value)
        return;
    m_editDjName = value;
    Q_EMIT editDjNameChanged();
}

void EventManagementView::setEditEventName(const QString &value)
{
    if (m_editEventName == value)
        return;
    m_editEventName = value;
    Q_EMIT editEventNameChanged();
}

void EventManagementView::setEditWelcomeMessage(const QString &value)
{
    if (m_editWelcomeMessage == value)
        return;
    m_editWelcomeMessage = value;
    Q_EMIT editWelcomeMessageChanged();
}

void EventManagementView::setEditEventType(const QString &value)
{
    if (m_editEventType == value)
        return;
    m_editEventType = value;
    Q_EMIT editEventTypeChanged();
}

void EventManagementView::setEditAccentColor(const QString &value)
{
    if (m_editAccentColor == value)
        return;
    m_editAccentColor = value;
    Q_EMIT editAccentColorChanged();
}

void EventManagementView::setEditMaxRequests(qint64 value)
{
    if (m_editMaxRequests == value)
        return;
    m_editMaxRequests = value;
    Q_EMIT editMaxRequestsChanged();
}

void EventManagementView::setEditMaxVotes(qint64 value)
{
    if (m_editMaxVotes == value)
        return;
    m_editMaxVotes = value;
    Q_EMIT editMaxVotesChanged();
}

void EventManagementView::setEditTipEnabled(bool value)
{
    if (m_editTipEnabled == value)
        return;
    m_editTipEnabled = value;
    Q_EMIT editTipEnabledChanged();
}

void EventManagementView::setEditTipPaypalLink(const QString &value)
{
    if (m_editTipPaypalLink == value)
        return;
    m_editTipPaypalLink = value;
    Q_EMIT editTipPaypalLinkChanged();
}

void EventManagementView::setEditTipAmountText(const QString &value)
{
    if (m_editTipAmountText == value)
        return;
    m_editTipAmountText = value;
    Q_EMIT editTipAmountTextChanged();
}

void EventManagementView::setEditBannerData(const QByteArray &value)
{
    if (m_editBannerData == value)
        return;
    m_editBannerData = value;
    Q_EMIT editBannerDataChanged();
}

void EventManagementView::setEditLogoData(const QByteArray &value)
{
    if (m_editLogoData == value)
        return;
    m_editLogoData = value;
    Q_EMIT editLogoDataChanged();
}

void EventManagementView::setEditSelectedProfileId(const std::optional<qint64> & value)
{
    if (m_editSelectedProfileId == value)
        return;
    m_editSelectedProfileId = value;
    Q_EMIT editSelectedProfileIdChanged();
}

void EventManagementView::setEditActivePlaylistId(const std::optional<qint64> & value)
{
    if (m_editActivePlaylistId == value)
        return;
    m_editActivePlaylistId = value;
    Q_EMIT editActivePlaylistIdChanged();
}

void EventManagementView::setEditPlaylistSearchText(const QString &value)
{
    if (m_editPlaylistSearchText == value)
        return;
    m_editPlaylistSearchText = value;
    Q_EMIT editPlaylistSearchTextChanged();
}

void EventManagementView::setEditAvailablePlaylists(const QList<ServerPlaylist> &value)
{
    m_editAvailablePlaylists = value;
    Q_EMIT editAvailablePlaylistsChanged();
}

void EventManagementView::setEditIsLoadingPlaylists(bool value)
{
    if (m_editIsLoadingPlaylists == value)
        return;
    m_editIsLoadingPlaylists = value;
    Q_EMIT editIsLoadingPlaylistsChanged();
}

void EventManagementView::setEditSelectedLibraryIds(const QList<qint64> & value)
{
    m_editSelectedLibraryIds = value;
    Q_EMIT editSelectedLibraryIdsChanged();
}

void EventManagementView::setAvailableLibraries(const QList<DJLibrary> &value)
{
    m_availableLibraries = value;
    Q_EMIT availableLibrariesChanged();
}

void EventManagementView::setIsLoadingLibraries(bool value)
{
    if (m_isLoadingLibraries == value)
        return;
    m_isLoadingLibraries = value;
    Q_EMIT isLoadingLibrariesChanged();
}

void EventManagementView::setEditShowNowPlaying(bool value)
{
    if (m_editShowNowPlaying == value)
        return;
    m_editShowNowPlaying = value;
    Q_EMIT editShowNowPlayingChanged();
}

void EventManagementView::setEditVoteOnlyMode(bool value)
{
    if (m_editVoteOnlyMode == value)
        return;
    m_editVoteOnlyMode = value;
    Q_EMIT editVoteOnlyModeChanged();
}

void EventManagementView::setEditVoteOnlyCustomThreshold(qint64 value)
{
    if (m_editVoteOnlyCustomThreshold == value)
        return;
    m_editVoteOnlyCustomThreshold = value;
    Q_EMIT editVoteOnlyCustomThresholdChanged();
}

void EventManagementView::setEditActivityVoteOnlyThreshold(qint64 value)
{
    if (m_editActivityVoteOnlyThreshold == value)
        return;
    m_editActivityVoteOnlyThreshold = value;
    Q_EMIT editActivityVoteOnlyThresholdChanged();
}

void EventManagementView::setEditActivityVoteOnlyWindowMinutes(qint64 value)
{
    if (m_editActivityVoteOnlyWindowMinutes == value)
        return;
    m_editActivityVoteOnlyWindowMinutes = value;
    Q_EMIT editActivityVoteOnlyWindowMinutesChanged();
}

void EventManagementView::setEditMessageCooldownSeconds(qint64 value)
{
    if (m_editMessageCooldownSeconds == value)
        return;
    m_editMessageCooldownSeconds = value;
    Q_EMIT editMessageCooldownSecondsChanged();
}

void EventManagementView::setEditGuestMessageCooldownMinutes(qint64 value)
{
    if (m_editGuestMessageCooldownMinutes == value)
        return;
    m_editGuestMessageCooldownMinutes = value;
    Q_EMIT editGuestMessageCooldownMinutesChanged();
}

void EventManagementView::setIsActivatingFlowControl(bool value)
{
    if (m_isActivatingFlowControl == value)
        return;
    m_isActivatingFlowControl = value;
    Q_EMIT isActivatingFlowControlChanged();
}

void EventManagementView::setEditStartsAtEnabled(bool value)
{
    if (m_editStartsAtEnabled == value)
        return;
    m_editStartsAtEnabled = value;
    Q_EMIT editStartsAtEnabledChanged();
}

void EventManagementView::setEditStartsAt(const QDateTime &value)
{
    if (m_editStartsAt == value)
        return;
    m_editStartsAt = value;
    Q_EMIT editStartsAtChanged();
}

void EventManagementView::setShowDJSoftwareRunningAlert(bool value)
{
    if (m_showDJSoftwareRunningAlert == value)
        return;
    m_showDJSoftwareRunningAlert = value;
    Q_EMIT showDJSoftwareRunningAlertChanged();
}

void EventManagementView::setShowPostExportResetAlert(bool value)
{
    if (m_showPostExportResetAlert == value)
        return;
    m_showPostExportResetAlert = value;
    Q_EMIT showPostExportResetAlertChanged();
}

void EventManagementView::setExportedRequestIdsForReset(const QList<qint64> & value)
{
    m_exportedRequestIdsForReset = value;
    Q_EMIT exportedRequestIdsForResetChanged();
}

void EventManagementView::setShowDiscardQuestion(bool value)
{
    if (m_showDiscardQuestion == value)
        return;
    m_showDiscardQuestion = value;
    Q_EMIT showDiscardQuestionChanged();
}

void EventManagementView::setShowDeleteConfirmation(bool value)
{
    if (m_showDeleteConfirmation == value)
        return;
    m_showDeleteConfirmation = value;
    Q_EMIT showDeleteConfirmationChanged();
}

void EventManagementView::setDeleteTarget(const std::optional<SavedEvent> &value)
{
    if (m_deleteTarget == value)
        return;
    m_deleteTarget = value;
    Q_EMIT deleteTargetChanged();
}

void EventManagementView::setShowQRSheet(bool value)
{
    if (m_showQRSheet == value)
        return;
    m_showQRSheet = value;
    Q_EMIT showQRSheetChanged();
}

void EventManagementView::setQrEvent(const std::optional<SavedEvent> &value)
{
    if (m_qrEvent == value)
        return;
    m_qrEvent = value;
    Q_EMIT qrEventChanged();
}

void EventManagementView::setQrImage(const QImage &value)
{
    if (m_qrImage == value)
        return;
    m_qrImage = value;
    Q_EMIT qrImageChanged();
}

void EventManagementView::setQrError(const QString &value)
{
    if (m_qrError == value)
        return;
    m_qrError = value;
    Q_EMIT qrErrorChanged();
}

void EventManagementView::setShowQRPrintSheet(bool value)
{
    if (m_showQRPrintSheet == value)
        return;
    m_showQRPrintSheet = value;
    Q_EMIT showQRPrintSheetChanged();
}
} // namespace jukora::events

#include "moc_EventManagementView.cpp"
