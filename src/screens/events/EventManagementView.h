#pragma once

#include "events/EventActions.h"
#include "events/EventAlerts.h"
#include "events/EventCopyForm.h"
#include "events/EventExport.h"
#include "events/EventForm.h"
#include "events/EventManagementCalls.h"
#include "events/EventQRCode.h"
#include "events/EventRows.h"
#include "events/EventSwitchLines.h"
#include "events/EventTakeOver.h"

#include "live/ActionGuard.h"
#include "live/DeckHandOff.h"
#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "live/RequestDesk.h"

#include "ui/AssignNotifying.h"
#include "ui/ReceivedObject.h"

#include "model/DJLibrary.h"
#include "model/DJProfile.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::events {

// The events screen: the DJ's saved events merged with those the web service
// lists, taking one online or offline, exporting the active event's confirmed
// requests, creating, copying, editing and deleting events, switching
// vote-only mode and showing an event's guest link as a QR code.
//
// The state below is the screen's own; every action reads and writes it on the
// main thread. The saved events, what the service has live and the switch with
// its retry belong to the store's EventRoster; create and save run in the
// session's EventActions with the form captured when pressed. Both go on when
// the screen is gone; the screen awaits them and shows their outcome while it
// lives. Busy flags (isConnecting, which includes a create or save
// under way, isExporting, isActivatingFlowControl) keep the DJ from starting
// one twice.
class EventManagementView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EventManagementViewModel)
    Q_PROPERTY(jukora::events::EventManagementCalls *api MEMBER m_api WRITE setApi) // the web-service calls; JukoraApp hands in its own
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the active event: online, offline, switch, create
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster NOTIFY
                   rosterChanged) // the saved events, what is live, the switch
    Q_PROPERTY(jukora::events::EventActions *actions READ actions WRITE setActions NOTIFY
                   actionsChanged) // create, save and vote-only, which outlive the screen
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // export and the export memory
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ programs
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // to the profiles
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the active event id, the DJ's name
    Q_PROPERTY(bool isConnecting READ isConnecting WRITE setIsConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessage WRITE setSuccessMessage NOTIFY successMessageChanged)
    // The error line is a switch or go online with calls that failed, offered again.
    Q_PROPERTY(bool canRetryOnline READ canRetryOnline NOTIFY errorMessageChanged)
    // The other events the service has live beside the active one, each
    // {id, text, action}: a warning naming both, and the button that takes
    // the other one offline (takeOfflineAt). Worded anew on a language change.
    Q_PROPERTY(QVariantList alsoLive READ alsoLive NOTIFY derivedChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(bool showNewEventSheet READ showNewEventSheet WRITE setShowNewEventSheet NOTIFY showNewEventSheetChanged)
    Q_PROPERTY(bool hasLoadedProfiles READ hasLoadedProfiles WRITE setHasLoadedProfiles NOTIFY hasLoadedProfilesChanged)
    Q_PROPERTY(bool isLoadingLibraries READ isLoadingLibraries WRITE setIsLoadingLibraries NOTIFY isLoadingLibrariesChanged)
    Q_PROPERTY(bool isActivatingFlowControl READ isActivatingFlowControl WRITE setIsActivatingFlowControl NOTIFY
                   isActivatingFlowControlChanged)
    // What the layout shows, derived from the state above.
    // One row per saved event, updated in place (EventRows.h).
    Q_PROPERTY(jukora::events::EventRowsModel *rows READ rowModel CONSTANT)
    // The new-event sheet's and the edit form's fields (EventForm.h).
    Q_PROPERTY(jukora::events::EventForm *newForm READ newForm CONSTANT)
    Q_PROPERTY(jukora::events::EventForm *editForm READ editForm CONSTANT)
    // The sheets and questions with state of their own.
    Q_PROPERTY(jukora::events::EventCopyForm *copyForm READ copyForm CONSTANT)
    Q_PROPERTY(jukora::events::EventQRCode *qrCode READ qrCode CONSTANT)
    // Create or a row's go online was pressed while another event is live.
    Q_PROPERTY(jukora::events::EventTakeOver *takeOver READ takeOver CONSTANT)
    Q_PROPERTY(jukora::events::EventAlerts *alerts READ alerts CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY derivedChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY derivedChanged)
    // False while the DJ has no event: the list shows how to create one.
    Q_PROPERTY(bool hasEvents READ hasEvents NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY derivedChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList djSoftwareOptions READ djSoftwareOptions NOTIFY derivedChanged)
    Q_PROPERTY(bool canSaveEdit READ canSaveEdit NOTIFY derivedChanged)
    Q_PROPERTY(bool showFlowTest READ showFlowTest NOTIFY derivedChanged)
    Q_PROPERTY(bool flowTestVoteOnly READ flowTestVoteOnly NOTIFY derivedChanged)
    Q_PROPERTY(QVariantMap editBridge READ editBridge NOTIFY derivedChanged)
    Q_PROPERTY(bool showNoPlaylistRow READ showNoPlaylistRow NOTIFY derivedChanged)
    Q_PROPERTY(bool canDisconnect READ canDisconnectEventPlaylist NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList editLibraryRows READ editLibraryRows NOTIFY derivedChanged)

public:
    explicit EventManagementView(QObject *parent = nullptr);
    ~EventManagementView() override;

    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    live::EventRoster *roster() const { return m_roster.get(); }
    void setRoster(live::EventRoster *roster);
    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::DeckHandOff *deck() const { return m_deck.get(); }
    void setDeck(live::DeckHandOff *deck);
    live::NavigationState *navigation() const { return m_navigation.get(); }
    void setNavigation(live::NavigationState *navigation);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    EventActions *actions() const { return m_actions.get(); }
    void setActions(EventActions *actions);
    // The calls to the web service; the application's client unless a test hands in another.
    void setApi(EventManagementCalls *api);
    // The clock of start labels and start-time defaults.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return m_clock(); }
    EventForm *newForm() const { return m_newForm; }
    EventForm *editForm() const { return m_editForm; }
    EventCopyForm *copyForm() const { return m_copyForm; }
    EventQRCode *qrCode() const { return m_qrCode; }
    EventTakeOver *takeOver() const { return m_takeOver; }
    EventAlerts *alerts() const { return m_alerts; }

    // ---- State ----------------------------------------------------------------

    const QList<SavedEvent> &savedEvents() const { return m_savedEvents; }
    void setSavedEvents(const QList<SavedEvent> &value);
    // Going online or offline here, a switch or retry under way (begun from
    // any showing), or a create or save under way.
    bool isConnecting() const { return m_isConnecting || m_actionRunning || (m_roster && m_roster->isSwitching()); }
    void setIsConnecting(bool value) { assign(m_isConnecting, value, &EventManagementView::isConnectingChanged); }
    const QString &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &value);
    const QString &successMessage() const { return m_successMessage; }
    void setSuccessMessage(const QString &value)
    {
        assign(m_successMessage, value, &EventManagementView::successMessageChanged);
    }
    const std::optional<SavedEvent> &selectedEvent() const { return m_selectedEvent; }
    void setSelectedEvent(const std::optional<SavedEvent> &value);
    bool isExporting() const { return m_export->isRunning(); }
    bool showNewEventSheet() const { return m_showNewEventSheet; }
    void setShowNewEventSheet(bool value);
    const QList<DJProfileEntry> &availableProfiles() const { return m_availableProfiles; }
    void setAvailableProfiles(const QList<DJProfileEntry> &value);
    bool hasLoadedProfiles() const { return m_hasLoadedProfiles; }
    void setHasLoadedProfiles(bool value)
    {
        assign(m_hasLoadedProfiles, value, &EventManagementView::hasLoadedProfilesChanged);
    }
    const QList<DJLibrary> &availableLibraries() const { return m_availableLibraries; }
    void setAvailableLibraries(const QList<DJLibrary> &value);
    bool isLoadingLibraries() const { return m_isLoadingLibraries; }
    void setIsLoadingLibraries(bool value)
    {
        assign(m_isLoadingLibraries, value, &EventManagementView::isLoadingLibrariesChanged);
    }
    bool isActivatingFlowControl() const { return m_isActivatingFlowControl; }
    void setIsActivatingFlowControl(bool value)
    {
        assign(m_isActivatingFlowControl, value, &EventManagementView::isActivatingFlowControlChanged);
    }
    // The form holds changes Save has not stored.
    bool hasUnsavedEdits() const;

    // ---- The list ---------------------------------------------------------------

    // The screen came into view: the stored list at once, then the service's.
    Q_INVOKABLE void appeared();
    // Merges the service's events into the saved ones and shows those it lists;
    // a failed request changes nothing.
    QCoro::Task<> loadEvents();
    RowFlags rowFlags(const SavedEvent &event) const;
    // The row of the event shows it live: the active event's loaded record
    // says so, or the service last said so of it.
    bool shownLive(const QString &id) const;

    // ---- Online and offline --------------------------------------------------------

    // Another event than the live one asks first (takeOver, as creating
    // does); goOnlineAnyway is the answer that takes it online.
    void startGoOnline(const SavedEvent &event);
    Q_INVOKABLE void goOnlineAnyway();
    // A go online the service did not confirm, or a switch whose offline
    // call of the event active before failed, stays on the error line;
    // retryOnline makes every call that failed again (that event's offline
    // call, then the online call).
    bool canRetryOnline() const { return m_retryOffered && m_roster && m_roster->leftUndone(); }
    Q_INVOKABLE void retryOnline();
    // The active event's switch turned off; on another row that shows live,
    // takes that event offline (takeOfflineAt).
    void startGoOffline(const SavedEvent &event);
    // Takes a listed event other than the active one offline: the warning's
    // button, and the switch of its row.
    Q_INVOKABLE void takeOfflineAt(const QString &id);
    QCoro::Task<> goOnline(SavedEvent event);
    QCoro::Task<> goOffline(SavedEvent event);
    QCoro::Task<> takeOffline(SavedEvent event);
    // What taking `event` online ended with, on the success and the error
    // line, for a switch, a create that switched and the active event's go
    // online alike: `done` leads the success line, and a connect's error
    // tells only when the action `connected` anew.
    void showSwitchOutcome(const SavedEvent &event, const live::EventSwitchOutcome &outcome,
                           const QString &done = QString(), bool connected = true);

    // ---- Export --------------------------------------------------------------------

    // The active event's confirmed requests to the DJ program (EventExport).
    void startExport(const SavedEvent &event);
    Q_INVOKABLE void confirmExportReset();

    // ---- Vote-only ----------------------------------------------------------------------

    // The row's switch (and the edit form's): the event's stored preferences
    // with the new vote-only mode, here and on the service
    // (EventActions::setVoteOnly, which outlives this screen); a failure
    // shows its error here while the screen lives.
    QCoro::Task<> setVoteOnly(SavedEvent event, bool on);

    // ---- New event ------------------------------------------------------------------

    Q_INVOKABLE void openNewEvent();
    QCoro::Task<> prepareNewEvent();
    // Create: the sheet's values as they are now. Only one event is live at
    // a time; while one is, the DJ is asked first (takeOver) and
    // the answer creates the event offline, creates it and switches to it, or
    // goes back to the sheet.
    Q_INVOKABLE void confirmCreate();
    Q_INVOKABLE void createOffline();
    Q_INVOKABLE void createAndSwitch();
    // The event live now, with its guests online; nothing while none is.
    std::optional<std::pair<QString, qint64>> liveEvent() const;
    // Creates the event from the captured values.
    QCoro::Task<> createNewEvent(EventCreateInput input);
    Q_INVOKABLE void goToProfiles();

    // ---- Copy ---------------------------------------------------------------------------

    void beginCopy(const SavedEvent &event);
    Q_INVOKABLE void confirmCopy();
    QCoro::Task<> copyEvent(SavedEvent source);

    // ---- Delete -------------------------------------------------------------------------

    void requestDelete(const SavedEvent &event);
    Q_INVOKABLE void confirmDelete();
    // On this computer only; the event stays on the web service and is not
    // brought back by later merges.
    void deleteEvent(const SavedEvent &event);

    // ---- Edit form ----------------------------------------------------------------------

    void beginEdit(const SavedEvent &event);
    QCoro::Task<> loadEditFormData();
    // Closes the form; with unsaved changes it asks first (alerts' discardEdits).
    Q_INVOKABLE void closeEdit();
    // Closes the form and drops its changes (the question's answer).
    Q_INVOKABLE void discardEdit();
    Q_INVOKABLE void saveEdit();
    QCoro::Task<> saveEditedEvent(EventSaveInput input);
    // The live test of vote-only mode for the active event.
    Q_INVOKABLE void testFlowControl(bool enable);
    QCoro::Task<> setFlowControl(bool enable);
    // The edited event is the active one, so its playlist connection can be released here.
    bool canDisconnectEventPlaylist() const;
    Q_INVOKABLE void disconnectEventPlaylist();

    // ---- QR code -----------------------------------------------------------------------

    // The service's base address, "/" and the percent-encoded event id.
    QString guestLink(const SavedEvent &event) const;

    // ---- For the layout ----------------------------------------------------------------

    // What each row shows, in list order.
    QList<QVariantMap> rowEntries() const;
    EventRowsModel *rowModel() const { return m_rowModel; }
    QString countText() const;
    QVariantList alsoLive() const;
    bool hasSelection() const { return m_selectedEvent.has_value(); }
    bool hasEvents() const { return !m_savedEvents.isEmpty(); }
    QVariantList profiles() const;
    bool canCreate() const;
    // The DJ programs with the library's track count for each: {label, value}.
    QVariantList djSoftwareOptions() const;
    // The tracks of the connected event's library that came from the program.
    Q_INVOKABLE int libraryTrackCount(const QString &software) const;
    // The warning for a program without tracks; empty when none applies.
    Q_INVOKABLE QString noTracksWarning(const QString &software) const;
    bool canSaveEdit() const;
    // The live test: the edited event is the active, connected one.
    bool showFlowTest() const;
    bool flowTestVoteOnly() const;
    // {symbol, color, text} of the chosen program's bridge.
    QVariantMap editBridge() const;
    bool showNoPlaylistRow() const;
    QVariantList editLibraryRows() const;
    Q_INVOKABLE QColor colorOf(const QString &hex) const;
    Q_INVOKABLE QString hexOf(const QColor &color) const;

    // The rows' actions, by event id: each acts on the listed event with that id.
    Q_INVOKABLE void goOnlineAt(const QString &id) { atRow(id, this, &EventManagementView::startGoOnline); }
    Q_INVOKABLE void goOfflineAt(const QString &id) { atRow(id, this, &EventManagementView::startGoOffline); }
    Q_INVOKABLE void editAt(const QString &id) { atRow(id, this, &EventManagementView::beginEdit); }
    Q_INVOKABLE void qrAt(const QString &id) { atRow(id, m_qrCode, &EventQRCode::show); }
    Q_INVOKABLE void copyAt(const QString &id) { atRow(id, this, &EventManagementView::beginCopy); }
    Q_INVOKABLE void deleteAt(const QString &id) { atRow(id, this, &EventManagementView::requestDelete); }
    Q_INVOKABLE void exportAt(const QString &id) { atRow(id, this, &EventManagementView::startExport); }
    Q_INVOKABLE void setVoteOnlyAt(const QString &id, bool on)
    {
        atRow(id, this, &EventManagementView::setVoteOnly, on);
    }
    // The edit form's vote-only switch: the field, and at once the event's preferences.
    Q_INVOKABLE void setEditVoteOnly(bool on);

Q_SIGNALS:
    void sessionChanged();
    void rosterChanged();
    void requestsChanged();
    void deckChanged();
    void navigationChanged();
    void settingsChanged();
    void actionsChanged();
    // Any value the layout derives from the state may have changed.
    void derivedChanged();
    // The list's rows may have changed (not on every keystroke in a form);
    // the row model takes over what did.
    void rowsChanged();
    void savedEventsChanged();
    void isConnectingChanged();
    void errorMessageChanged();
    void successMessageChanged();
    void selectedEventChanged();
    void isExportingChanged();
    void showNewEventSheetChanged();
    void availableProfilesChanged();
    void hasLoadedProfilesChanged();
    void availableLibrariesChanged();
    void isLoadingLibrariesChanged();
    void isActivatingFlowControlChanged();

private:
    // An online or offline call of the active event whose answer was lost:
    // the line says so until the service's next list tells what it did.
    struct UnsureCall {
        SavedEvent event;
        bool online = false; // the call was to take it online
        QString failureText; // what the call failed with
    };
    QCoro::Task<> retrySwitch(SavedEvent event);
    // The roster's list told what an unsure call did: the lines say it.
    void liveChanged();
    void showLines(const EventLines &lines);
    // The handed-in calls; nullptr (logged) when none were.
    EventManagementCalls *api() const;
    // The same for an action: without them it shows "not available".
    EventManagementCalls *callsForAction();
    std::optional<SavedEvent> savedEventWithId(const QString &id) const;
    std::optional<SavedEvent> shownEventWithId(const QString &id) const;
    template <typename Object, typename Action, typename... Args>
    void atRow(const QString &id, Object *object, Action action, Args... args)
    {
        if (const std::optional<SavedEvent> event = shownEventWithId(id))
            (object->*action)(*event, args...);
    }
    QString activeEventId() const;
    void reloadSavedEvents();
    void actionsRunningChanged();
    void storeStateChanged();
    // The live objects every action needs were handed over.
    bool ready() const { return m_session && m_roster && m_requests && m_deck && m_settings; }
    // The actions handed in; null after reporting them missing.
    EventActions *handedActions();
    void lost(void (EventManagementView::*changed)());
    void startLoadEvents();
    void beginGoOnline(const SavedEvent &event);
    // An online or offline action starts: busy, and neither line shows.
    void beginAction();
    template <typename T> void assign(T &field, const T &value, void (EventManagementView::*changed)())
    {
        ui::assignNotifying(this, field, value, changed);
    }

    ui::ReceivedObject<live::EventSession> m_session {this, [this] { lost(&EventManagementView::sessionChanged); }};
    ui::ReceivedObject<live::EventRoster> m_roster {this, [this] { lost(&EventManagementView::rosterChanged); }};
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] { lost(&EventManagementView::requestsChanged); }};
    ui::ReceivedObject<live::DeckHandOff> m_deck {this, [this] { lost(&EventManagementView::deckChanged); }};
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] { Q_EMIT navigationChanged(); }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] { lost(&EventManagementView::settingsChanged); }};
    ui::ReceivedObject<EventActions> m_actions {this, [this] { actionsRunningChanged(); }};
    EventManagementCalls *m_api = nullptr;
    std::function<QDateTime()> m_clock;
    EventRowsModel *m_rowModel;
    EventForm *m_newForm;
    EventForm *m_editForm;
    EventCopyForm *m_copyForm;
    EventQRCode *m_qrCode;
    EventTakeOver *m_takeOver;
    EventAlerts *m_alerts;
    EventExport *m_export;

    QList<SavedEvent> m_savedEvents;
    bool m_isConnecting = false;
    bool m_actionRunning = false; // EventActions::isRunning, followed
    // Bumped whenever the new-event sheet opens or closes.
    live::ReplyGeneration m_newEventSheetGeneration;
    QString m_errorMessage;
    QString m_successMessage;
    std::optional<SavedEvent> m_selectedEvent;
    bool m_showNewEventSheet = false;
    QList<DJProfileEntry> m_availableProfiles;
    bool m_hasLoadedProfiles = false;
    QList<DJLibrary> m_availableLibraries;
    bool m_isLoadingLibraries = false;
    bool m_isActivatingFlowControl = false;
    // The error line tells a switch that left calls undone (the roster's leftUndone).
    bool m_retryOffered = false;
    std::optional<UnsureCall> m_unsure;
};

} // namespace jukora::events
