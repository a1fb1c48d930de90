#pragma once

#include "events/EventActions.h"
#include "events/EventForm.h"
#include "events/EventManagementCalls.h"
#include "events/EventRows.h"

#include "live/ActionGuard.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "live/RequestDesk.h"

#include "ui/ReceivedObject.h"

#include "model/DJLibrary.h"
#include "model/DJProfile.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::events {

// The events screen: the DJ's saved events merged with those the web service
// lists, taking one online or offline, exporting the active event's confirmed
// requests, creating, copying, editing and deleting events, switching
// vote-only mode and showing an event's guest link as a QR code.
//
// The state below is the screen's own; every action reads and writes it on the
// main thread. Create and save run in the session's EventActions with the form
// captured when pressed, and go on when the screen is gone; the other actions
// that wait on the service run as tasks that stop writing here once the
// screen is gone. Busy flags (isConnecting, which includes a create or save
// under way, isExporting, isActivatingFlowControl) keep the DJ from starting
// one twice.
class EventManagementView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EventManagementViewModel)
    Q_PROPERTY(jukora::events::EventManagementCalls *api MEMBER m_api WRITE setApi) // the web-service calls; JukoraApp hands in its own
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the active event: online, offline, switch, create
    Q_PROPERTY(jukora::events::EventActions *actions READ actions WRITE setActions NOTIFY
                   actionsChanged) // create, save and vote-only, which outlive the screen
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // export and the export memory
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ programs
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // to the profiles
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the active event id, the DJ's name
    Q_PROPERTY(bool isConnecting READ isConnecting WRITE setIsConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessage WRITE setSuccessMessage NOTIFY successMessageChanged)
    // The error line is a go online that failed, offered again.
    Q_PROPERTY(bool canRetryOnline READ canRetryOnline NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isExporting READ isExporting WRITE setIsExporting NOTIFY isExportingChanged)
    Q_PROPERTY(bool showNoProfileAlert READ showNoProfileAlert WRITE setShowNoProfileAlert NOTIFY showNoProfileAlertChanged)
    Q_PROPERTY(bool showNewEventSheet READ showNewEventSheet WRITE setShowNewEventSheet NOTIFY showNewEventSheetChanged)
    Q_PROPERTY(bool hasLoadedProfiles READ hasLoadedProfiles WRITE setHasLoadedProfiles NOTIFY hasLoadedProfilesChanged)
    Q_PROPERTY(bool showCopySheet READ showCopySheet WRITE setShowCopySheet NOTIFY showCopySheetChanged)
    Q_PROPERTY(QString copyEventName READ copyEventName WRITE setCopyEventName NOTIFY copyEventNameChanged)
    Q_PROPERTY(bool isLoadingLibraries READ isLoadingLibraries WRITE setIsLoadingLibraries NOTIFY isLoadingLibrariesChanged)
    Q_PROPERTY(bool isActivatingFlowControl READ isActivatingFlowControl WRITE setIsActivatingFlowControl NOTIFY isActivatingFlowControlChanged)
    Q_PROPERTY(bool showDJSoftwareRunningAlert READ showDJSoftwareRunningAlert WRITE setShowDJSoftwareRunningAlert NOTIFY showDJSoftwareRunningAlertChanged)
    Q_PROPERTY(bool showPostExportResetAlert READ showPostExportResetAlert WRITE setShowPostExportResetAlert NOTIFY showPostExportResetAlertChanged)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation WRITE setShowDeleteConfirmation NOTIFY showDeleteConfirmationChanged)
    /// Closing the edit form with unsaved changes asks first.
    Q_PROPERTY(bool showDiscardQuestion READ showDiscardQuestion WRITE setShowDiscardQuestion NOTIFY showDiscardQuestionChanged)
    Q_PROPERTY(bool showQRSheet READ showQRSheet WRITE setShowQRSheet NOTIFY showQRSheetChanged)
    Q_PROPERTY(QString qrError READ qrError WRITE setQrError NOTIFY qrErrorChanged)
    Q_PROPERTY(bool showQRPrintSheet READ showQRPrintSheet WRITE setShowQRPrintSheet NOTIFY showQRPrintSheetChanged)
    /// Create or a row's go online was pressed while another event is live: the question naming it and its guests
    /// online.
    Q_PROPERTY(bool showTakeOverQuestion READ showTakeOverQuestion NOTIFY takeOverQuestionChanged)
    /// The question is about a new event (it may be created offline), not about taking a listed one online.
    Q_PROPERTY(bool takeOverCreates READ takeOverCreates NOTIFY takeOverQuestionChanged)
    Q_PROPERTY(QString takeOverTitle READ takeOverTitle NOTIFY takeOverQuestionChanged)
    Q_PROPERTY(QString takeOverMessage READ takeOverMessage NOTIFY takeOverQuestionChanged)
    // What the layout shows, derived from the state above.
    // One row per saved event, updated in place (EventRows.h).
    Q_PROPERTY(jukora::events::EventRowsModel *rows READ rowModel CONSTANT)
    // The new-event sheet's and the edit form's fields (EventForm.h).
    Q_PROPERTY(jukora::events::EventForm *newForm READ newForm CONSTANT)
    Q_PROPERTY(jukora::events::EventForm *editForm READ editForm CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY derivedChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY derivedChanged)
    // False while the DJ has no event: the list shows how to create one.
    Q_PROPERTY(bool hasEvents READ hasEvents NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY derivedChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList djSoftwareOptions READ djSoftwareOptions NOTIFY derivedChanged)
    Q_PROPERTY(QString copySourceName READ copySourceName NOTIFY derivedChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY derivedChanged)
    Q_PROPERTY(QString qrEventName READ qrEventName NOTIFY derivedChanged)
    Q_PROPERTY(QString qrFileName READ suggestedQRFileName NOTIFY derivedChanged)
    // Where the last save of the QR code wrote; empty after a failure or for another event.
    Q_PROPERTY(QString qrSaved READ qrSaved NOTIFY qrErrorChanged)
    Q_PROPERTY(QString qrLink READ qrGuestLink NOTIFY derivedChanged)
    Q_PROPERTY(QString qrImageSource READ qrImageSource NOTIFY derivedChanged)
    Q_PROPERTY(bool canSaveEdit READ canSaveEdit NOTIFY derivedChanged)
    Q_PROPERTY(bool showFlowTest READ showFlowTest NOTIFY derivedChanged)
    Q_PROPERTY(bool flowTestVoteOnly READ flowTestVoteOnly NOTIFY derivedChanged)
    Q_PROPERTY(QVariantMap editBridge READ editBridge NOTIFY derivedChanged)
    Q_PROPERTY(bool showNoPlaylistRow READ showNoPlaylistRow NOTIFY derivedChanged)
    Q_PROPERTY(bool canDisconnect READ canDisconnectEventPlaylist NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList editLibraryRows READ editLibraryRows NOTIFY derivedChanged)

public:
    // What a row shows of an event's planned start.
    struct StartLabel {
        QString text;      // short date and time of the locale
        bool isFuture = false; // strictly after now: drawn blue
        bool operator==(const StartLabel &) const = default;
    };

    // The flags of one row.
    struct RowFlags {
        bool isOnline = false;
        bool isActive = false;
        bool hasConfirmedRequests = false;
        bool hasNewRequests = false;
        bool isVoteOnly = false;
        bool operator==(const RowFlags &) const = default;
    };

    explicit EventManagementView(QObject *parent = nullptr);
    ~EventManagementView() override;

    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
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

    // ---- State ----------------------------------------------------------------

    const QList<SavedEvent> &savedEvents() const { return m_savedEvents; }
    void setSavedEvents(const QList<SavedEvent> & value);
    // Going online or offline here, or a create or save under way.
    bool isConnecting() const { return m_isConnecting || m_actionRunning; }
    void setIsConnecting(bool value);
    const QString &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString & value);
    const QString &successMessage() const { return m_successMessage; }
    void setSuccessMessage(const QString & value);
    const std::optional<SavedEvent> &selectedEvent() const { return m_selectedEvent; }
    void setSelectedEvent(const std::optional<SavedEvent> & value);
    bool isExporting() const { return m_isExporting; }
    void setIsExporting(bool value);
    bool showNoProfileAlert() const { return m_showNoProfileAlert; }
    void setShowNoProfileAlert(bool value);
    bool showNewEventSheet() const { return m_showNewEventSheet; }
    void setShowNewEventSheet(bool value);
    const QList<DJProfileEntry> &availableProfiles() const { return m_availableProfiles; }
    void setAvailableProfiles(const QList<DJProfileEntry> & value);
    bool hasLoadedProfiles() const { return m_hasLoadedProfiles; }
    void setHasLoadedProfiles(bool value);
    bool showCopySheet() const { return m_showCopySheet; }
    void setShowCopySheet(bool value);
    const std::optional<SavedEvent> &copySource() const { return m_copySource; }
    void setCopySource(const std::optional<SavedEvent> & value);
    const QString &copyEventName() const { return m_copyEventName; }
    void setCopyEventName(const QString & value);
    const QList<DJLibrary> &availableLibraries() const { return m_availableLibraries; }
    void setAvailableLibraries(const QList<DJLibrary> & value);
    bool isLoadingLibraries() const { return m_isLoadingLibraries; }
    void setIsLoadingLibraries(bool value);
    bool isActivatingFlowControl() const { return m_isActivatingFlowControl; }
    void setIsActivatingFlowControl(bool value);
    bool showDJSoftwareRunningAlert() const { return m_showDJSoftwareRunningAlert; }
    void setShowDJSoftwareRunningAlert(bool value);
    bool showPostExportResetAlert() const { return m_showPostExportResetAlert; }
    void setShowPostExportResetAlert(bool value);
    const QList<qint64> &exportedRequestIdsForReset() const { return m_exportedRequestIdsForReset; }
    void setExportedRequestIdsForReset(const QList<qint64> & value);
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    void setShowDeleteConfirmation(bool value);
    bool showDiscardQuestion() const { return m_showDiscardQuestion; }
    void setShowDiscardQuestion(bool value);
    // The form holds changes Save has not stored.
    bool hasUnsavedEdits() const;
    const std::optional<SavedEvent> &deleteTarget() const { return m_deleteTarget; }
    void setDeleteTarget(const std::optional<SavedEvent> & value);
    bool showQRSheet() const { return m_showQRSheet; }
    void setShowQRSheet(bool value);
    const std::optional<SavedEvent> &qrEvent() const { return m_qrEvent; }
    void setQrEvent(const std::optional<SavedEvent> & value);
    const QImage &qrImage() const { return m_qrImage; }
    void setQrImage(const QImage & value);
    const QString &qrError() const { return m_qrError; }
    const QString &qrSaved() const { return m_qrSaved; }
    void setQrError(const QString & value);
    bool showQRPrintSheet() const { return m_showQRPrintSheet; }
    void setShowQRPrintSheet(bool value);

    // ---- The list ---------------------------------------------------------------

    // The screen came into view: the stored list at once, then the service's.
    Q_INVOKABLE void appeared();
    // Merges the service's events into the saved ones and shows those it lists;
    // a failed request changes nothing.
    QCoro::Task<> loadEvents();
    RowFlags rowFlags(const SavedEvent &event) const;
    // The planned start of a row; nothing when absent or not a strict
    // internet date-time.
    static std::optional<StartLabel> startLabel(const std::optional<QString> &startsAt, const QDateTime &now,
                                                const QLocale &locale = QLocale());

    // ---- Online and offline --------------------------------------------------------

    // Another event than the live one asks first (showTakeOverQuestion, as
    // creating does); goOnlineAnyway is the answer that takes it online.
    void startGoOnline(const SavedEvent &event);
    Q_INVOKABLE void goOnlineAnyway();
    // A go online the service did not confirm stays on the error line with
    // its event, which retryOnline takes online again.
    bool canRetryOnline() const { return m_retryOnline.has_value(); }
    Q_INVOKABLE void retryOnline();
    void startGoOffline(const SavedEvent &event);
    QCoro::Task<> goOnline(SavedEvent event);
    QCoro::Task<> goOffline(SavedEvent event);
    // What a switch to `event` ended with, on the success or the error line.
    void showSwitchOutcome(const SavedEvent &event, const live::EventSwitchOutcome &outcome);

    // ---- Export --------------------------------------------------------------------

    void startExport(const SavedEvent &event);
    QCoro::Task<> exportRequests();
    Q_INVOKABLE void confirmExportReset();
    QCoro::Task<> markExportedRequestsPlayed(QList<qint64> ids);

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
    // a time; while one is, the DJ is asked first (showTakeOverQuestion) and
    // the answer creates the event offline, creates it and switches to it, or
    // goes back to the sheet.
    Q_INVOKABLE void confirmCreate();
    Q_INVOKABLE void createOffline();
    Q_INVOKABLE void createAndSwitch();
    Q_INVOKABLE void cancelTakeOver();
    bool showTakeOverQuestion() const { return m_pendingCreate.has_value() || m_pendingOnline.has_value(); }
    bool takeOverCreates() const { return m_pendingCreate.has_value(); }
    QString takeOverTitle() const;
    QString takeOverMessage() const;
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
    // Closes the form; with unsaved changes it asks first (showDiscardQuestion).
    Q_INVOKABLE void closeEdit();
    // Closes the form and drops its changes (the question's answer).
    Q_INVOKABLE void discardEdit();
    Q_INVOKABLE void saveEdit();
    QCoro::Task<> saveEditedEvent(EventSaveInput input);
    // The live test of vote-only mode for the active event.
    Q_INVOKABLE void testFlowControl(bool enable);
    QCoro::Task<> setFlowControl(bool enable);
    // The bridge of a DJ program key ("rekordbox", "serato", "virtualdj"); nothing for any other key.
    std::optional<live::BridgeStatus> djSoftwareBridgeStatus(const QString &key) const;
    // The edited event is the active one, so its playlist connection can be released here.
    bool canDisconnectEventPlaylist() const;
    Q_INVOKABLE void disconnectEventPlaylist();

    // ---- QR code -----------------------------------------------------------------------

    void showQRCode(const SavedEvent &event);
    // The service's base address, "/" and the percent-encoded event id.
    QString guestLink(const SavedEvent &event) const;
    Q_INVOKABLE QString qrGuestLink() const;
    Q_INVOKABLE void copyGuestLink();
    // The QR code's name (ui::proposedSaveName) with the event's name and start day.
    Q_INVOKABLE QString suggestedQRFileName() const;
    // Writes the QR image as PNG; false with the reason in qrError.
    Q_INVOKABLE bool saveQRCode(const QString &path);
    Q_INVOKABLE void closeQRSheet();
    // The QR sheet gives way to the poster designer's sheet.
    Q_INVOKABLE void openQRPrintDesigner();

    // ---- For the layout ----------------------------------------------------------------

    // What each row shows, in list order.
    QList<QVariantMap> rowEntries() const;
    EventRowsModel *rowModel() const { return m_rowModel; }
    QString countText() const;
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
    QString copySourceName() const { return m_copySource ? m_copySource->eventName : QString(); }
    QString deleteMessage() const;
    QString qrEventName() const { return m_qrEvent ? m_qrEvent->eventName : QString(); }
    QString qrImageSource() const;
    bool canSaveEdit() const;
    // The live test: the edited event is the active, connected one.
    bool showFlowTest() const;
    bool flowTestVoteOnly() const;
    // {symbol, color, text} of the chosen program's bridge.
    QVariantMap editBridge() const;
    static QString bridgeStatusText(const live::BridgeStatus &status);
    bool showNoPlaylistRow() const;
    QVariantList editLibraryRows() const;
    Q_INVOKABLE QColor colorOf(const QString &hex) const;
    Q_INVOKABLE QString hexOf(const QColor &color) const;

    // The rows' actions, by event id.
    Q_INVOKABLE void goOnlineAt(const QString &id);
    Q_INVOKABLE void goOfflineAt(const QString &id);
    Q_INVOKABLE void editAt(const QString &id);
    Q_INVOKABLE void qrAt(const QString &id);
    Q_INVOKABLE void copyAt(const QString &id);
    Q_INVOKABLE void deleteAt(const QString &id);
    Q_INVOKABLE void exportAt(const QString &id);
    Q_INVOKABLE void setVoteOnlyAt(const QString &id, bool on);
    // The edit form's vote-only switch: the field, and at once the event's preferences.
    Q_INVOKABLE void setEditVoteOnly(bool on);
    Q_INVOKABLE void refreshQRCode();
    Q_INVOKABLE bool saveQRCodeTo(const QUrl &file);

Q_SIGNALS:
    void sessionChanged();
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
    void showNoProfileAlertChanged();
    void showNewEventSheetChanged();
    void availableProfilesChanged();
    void hasLoadedProfilesChanged();
    void showCopySheetChanged();
    void copySourceChanged();
    void copyEventNameChanged();
    void availableLibrariesChanged();
    void isLoadingLibrariesChanged();
    void isActivatingFlowControlChanged();
    void showDJSoftwareRunningAlertChanged();
    void showPostExportResetAlertChanged();
    void exportedRequestIdsForResetChanged();
    void showDeleteConfirmationChanged();
    void showDiscardQuestionChanged();
    void deleteTargetChanged();
    void showQRSheetChanged();
    void qrEventChanged();
    void qrImageChanged();
    void qrErrorChanged();
    void showQRPrintSheetChanged();
    void takeOverQuestionChanged();

private:
    // The handed-in calls; nullptr (logged) when none were.
    EventManagementCalls *api() const;
    // The same for an action: without them it shows "not available".
    EventManagementCalls *callsForAction();
    std::optional<SavedEvent> savedEventWithId(const QString &id) const;
    std::optional<SavedEvent> shownEventWithId(const QString &id) const;
    QString activeEventId() const;
    void reloadSavedEvents();
    void actionsRunningChanged();
    void storeStateChanged();
    // The live objects every action needs were handed over.
    bool ready() const { return m_session && m_requests && m_deck && m_settings; }
    // The actions handed in; null after reporting them missing.
    EventActions *handedActions();
    void lost(void (EventManagementView::*changed)());
    void startLoadEvents();
    void beginGoOnline(const SavedEvent &event);

    ui::ReceivedObject<live::EventSession> m_session {this, [this] { lost(&EventManagementView::sessionChanged); }};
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

    QList<SavedEvent> m_savedEvents;
    bool m_isConnecting = false;
    bool m_actionRunning = false; // EventActions::isRunning, followed
    // Bumped whenever the new-event sheet opens or closes.
    live::ReplyGeneration m_newEventSheetGeneration;
    QString m_errorMessage;
    QString m_successMessage;
    std::optional<SavedEvent> m_selectedEvent;
    bool m_isExporting = false;
    bool m_showNoProfileAlert = false;
    bool m_showNewEventSheet = false;
    QList<DJProfileEntry> m_availableProfiles;
    bool m_hasLoadedProfiles = false;
    bool m_showCopySheet = false;
    std::optional<SavedEvent> m_copySource;
    QString m_copyEventName;
    QList<DJLibrary> m_availableLibraries;
    bool m_isLoadingLibraries = false;
    bool m_isActivatingFlowControl = false;
    bool m_showDJSoftwareRunningAlert = false;
    bool m_showPostExportResetAlert = false;
    QList<qint64> m_exportedRequestIdsForReset;
    bool m_showDeleteConfirmation = false;
    bool m_showDiscardQuestion = false;
    std::optional<SavedEvent> m_deleteTarget;
    bool m_showQRSheet = false;
    std::optional<SavedEvent> m_qrEvent;
    QImage m_qrImage;
    QString m_qrError;
    QString m_qrSaved;
    bool m_showQRPrintSheet = false;
    // The sheet's values while the take-over question waits for the DJ,
    // with the live event and its guests as the question names them.
    std::optional<EventCreateInput> m_pendingCreate;
    // Or the listed event the DJ would take online in its place.
    std::optional<SavedEvent> m_pendingOnline;
    // The event of the failed go online the error line shows.
    std::optional<SavedEvent> m_retryOnline;
    QString m_takeOverName;
    qint64 m_takeOverGuests = 0;
};

} // namespace jukora::events
