#pragma once

#include "live/ActionGuard.h"

#include "webservice/ApiResult.h"

#include "model/DJEvent.h"
#include "model/Envelopes.h"
#include "model/EventPreferences.h"
#include "model/MusicRequest.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace jukora::webservice {
class TokenSource;
}

namespace jukora::live {

class EventServiceApi;
class MessageStore;
class RequestStore;
class Scheduler;
class WebSocketManager;

// What an EventSession works with; each lives at least as long as it.
struct EventSessionParts {
    EventServiceApi &api;
    webservice::TokenSource &tokens; // the bearer token of the signed-in DJ
    SettingsStore &settings;         // the saved events live in its preferences
    RequestStore &requestStore;      // the lists a connect and a reload load
    MessageStore &messageStore;
    WebSocketManager &webSocket;     // the live channel, opened by a connect
    Scheduler &scheduler;            // the pauses between connect attempts
};

// How a switch of the active event ended, as the service answered it.
struct EventSwitchOutcome {
    // A later switch began (or the session went) before this one ended; that
    // one tells how it ended, this one tells nothing.
    bool superseded = false;
    // The event active before and its offline call; none and done when
    // there was none to take offline.
    QString previousEventId;
    webservice::ApiStatus previousOffline = webservice::Done {};
    // The new event's online call, failed when it got no answer in time.
    // Done also when the call failed but the event record read afterwards
    // says the service has the event online.
    webservice::ApiStatus online = webservice::Done {};
};

// The connection to the active event: the event itself, its counters and
// library tracks, whether a connect runs and how the last one ended. It
// connects, switches, creates and reloads events; what follows from a
// connect elsewhere (the DJ programs, the players, the export memory) listens
// to its signals. One instance, owned by AppStore.
//
// Fields notify only when an assignment changes their value, except event,
// stats and availableUpdate, which notify on every assignment.
class EventSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one event session.")
    Q_PROPERTY(QVariant event READ eventValue NOTIFY eventChanged)                    // the connected DJEvent; null when none
    Q_PROPERTY(jukora::EventStats stats READ stats NOTIFY statsChanged)               // the event's counters
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY guestCountChanged)            // guests as last reported
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged) // the DJ is authorised for the event
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)        // a connect is running
    Q_PROPERTY(QVariant connectionError READ connectionErrorValue NOTIFY connectionErrorChanged) // text of the last failure; null when none
    Q_PROPERTY(QList<jukora::Track> cachedTracks READ cachedTracks NOTIFY cachedTracksChanged)  // the event library's tracks
    Q_PROPERTY(QVariant availableUpdate READ availableUpdateValue NOTIFY availableUpdateChanged) // AppVersionResponse to announce; null when none

public:
    // Pauses before the second and the third attempt of a connect.
    static constexpr std::array<std::chrono::milliseconds, 2> kRetryPauses {std::chrono::milliseconds(1000),
                                                                            std::chrono::milliseconds(3000)};
    static constexpr int kMaxAttempts = 3;
    // The preferences key of the PIN used to re-create a lost event when no DJ
    // PIN is set, and its value when the key holds no text.
    static constexpr auto kRecreationPinKey = "eventRecreationPin";
    static constexpr auto kDefaultRecreationPin = "0859";

    explicit EventSession(EventSessionParts parts, QObject *parent = nullptr);
    ~EventSession() override;

    // ---- Fields -------------------------------------------------------------

    // The web service's base address that requests go to now (the guest page
    // lives under it).
    QString serverBaseUrl() const;
    // The active event of the settings in use. Operations that wait take it
    // once at their start, address the service with that id and stop once it
    // is no longer active.
    QString activeEventId() const;
    // The first saved event with the active event's id.
    std::optional<SavedEvent> activeSavedEvent() const;

    const std::optional<DJEvent> &event() const { return m_event; }
    void setEvent(std::optional<DJEvent> event);
    // Changes the connected event in place; nothing without one.
    void modifyEvent(const std::function<void(DJEvent &)> &change);

    const EventStats &stats() const { return m_stats; }
    void setStats(const EventStats &stats);

    qint64 guestCount() const { return m_guestCount; }
    void setGuestCount(qint64 count);
    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isConnecting() const { return m_isConnecting; }

    const std::optional<QString> &connectionError() const { return m_connectionError; }
    void setConnectionError(std::optional<QString> error);
    // A DJ's action failed: its text becomes connectionError until the next
    // action the service takes (clearActionFailure) or a newer failure. The
    // number the failure took (see failureCount).
    quint64 showActionFailure(const QString &text);
    void clearActionFailure();
    // Every failure shown takes the next number; this is the last one taken.
    quint64 failureCount() const { return m_failureCount; }
    // The failures shown up to `before` are answered by a reload: a
    // connectionError among them goes, and failuresAnswered tells the others.
    void clearFailuresUpTo(quint64 before);

    const QList<Track> &cachedTracks() const { return m_cachedTracks; }
    // Notifies when the tracks differ; cachedTracksAssigned follows every call.
    void setCachedTracks(const QList<Track> &tracks);

    const std::optional<AppVersionResponse> &availableUpdate() const { return m_availableUpdate; }
    void setAvailableUpdate(std::optional<AppVersionResponse> update);

    // Whole request and message lists reach the stores by push and by load,
    // each through these, labelled with the event the service sent it for; a
    // list of an event that is not the active one is dropped
    // (isListOfActiveEvent): false then.
    bool storeRequestsOf(const QString &eventId, const QList<MusicRequest> &requests);
    bool storeMessagesOf(const QString &eventId, const QList<GuestMessage> &messages);

    // A load writes only while the value it took before asking is current.
    // Every push bumps them, so an answer older than a pushed list never lands.
    ReplyGeneration &requestLists() { return m_requestLists; }
    ReplyGeneration &messageLists() { return m_messageLists; }
    // The same for the guest count: a pushed count is newer than the one in
    // an event record still on its way.
    ReplyGeneration &guestCounts() { return m_guestCounts; }

    // ---- Connecting to the active event ---------------------------------------

    // Health check, authorisation, live channel, event (re-created when the
    // service lost it), requests, messages, statistics, tracks, preferences,
    // DJ program check; three attempts, 1 s and 3 s apart. Never fails to the
    // caller: a failure ends in connectionError.
    QCoro::Task<> connectToEvent();
    // Closes the live channel and forgets the event (disconnected tells the rest).
    void disconnectFromEvent();
    // The PIN a lost event is re-created with when no DJ PIN is set.
    QString recreationPin() const;
    // The PIN a new event is made with: the DJ PIN, else the one above.
    QString creationPin() const;
    // The service's preferences over the ones kept here: the choices of this
    // computer (playlists, libraries) stay, the DJ program only when set.
    static EventPreferences mergeServerPreferences(const EventPreferences &local, const EventPreferences &server);
    static bool isConfiguredLocally(const std::optional<QString> &software, bool rekordbox, bool serato, bool virtualDJ);
    // Merges the service's preferences into the saved event's; false when the
    // event is not saved here.
    bool storeServerPreferences(const QString &eventId, const EventPreferences &server);

    // ---- Event maintenance -----------------------------------------------------------

    // Reloads the statistics; a failure keeps the old ones.
    QCoro::Task<> refreshStats();
    // Reloads requests, messages, tracks, statistics and preferences at once.
    QCoro::Task<> refreshAll();
    // Switch the active event off or on at the service; the service's answer
    // (noActiveEvent without an active event). A refusal also ends in
    // connectionError.
    QCoro::Task<webservice::ApiStatus> setEventOffline();
    QCoro::Task<webservice::ApiStatus> setEventOnline();
    // Takes the named event offline at the service: the active one as
    // setEventOffline does, another one (a switch whose offline call failed
    // left it live) without touching the active event's state.
    QCoro::Task<webservice::ApiStatus> takeEventOffline(QString eventId);
    // Takes the previous event offline, makes this one active and online, and
    // connects, also when a call failed; what the service answered. Of
    // overlapping switches only the latest goes on once its replies are in.
    QCoro::Task<EventSwitchOutcome> setEventActive(SavedEvent event);
    // Moves on as each switch begins: work begun before it was overtaken.
    ReplyGeneration::Value switchesBegun() const { return m_eventSwitches.current(); }
    // Creates a new event on the service as a copy of a saved one and keeps the
    // copy locally; the copy, or the failure.
    QCoro::Task<webservice::ApiResult<SavedEvent>> createEvent(SavedEvent source, QString eventName);
    void applyEventSoftwareSettings(const EventPreferences &preferences);
    // Applies `change` to the settings and stores them; a new DJ PIN goes to
    // every saved event on the service afterwards.
    void saveSettings(const SettingsStore::Change &change);

Q_SIGNALS:
    void eventChanged();
    void statsChanged();
    void guestCountChanged();
    void isAuthenticatedChanged();
    void isConnectingChanged();
    void connectionErrorChanged();
    void cachedTracksChanged();
    void availableUpdateChanged();

    // What follows from the session elsewhere listens to these.
    // connectToEvent was called (before it checks whether it can run).
    void connectRequested();
    // A connect starts for this event; earlier failures are cleared.
    void connectStarted(const QString &eventId);
    // The live channel is about to be opened for this event.
    void liveChannelOpening(const QString &eventId);
    // A connect loaded this event's data into the fields and stores.
    void eventDataLoaded(const QString &eventId);
    // A connect ended with the event loaded.
    void connected(const jukora::DJEvent &event, const QString &eventId);
    // The active event went offline or online at the service by the DJ's
    // switch (still the active one once the service answered).
    void wentOffline(const QString &eventId);
    void wentOnline(const QString &eventId);
    // The live channel was closed and the event forgotten.
    void disconnected();
    // setCachedTracks ran, whether or not the tracks changed.
    void cachedTracksAssigned();
    // The failures numbered up to `before` are old news (clearFailuresUpTo).
    void failuresAnswered(quint64 before);
    // The service confirmed a switch of this event online or offline (the
    // active event's or another's, also a switch another one superseded).
    void liveConfirmed(const QString &eventId, bool live);
    // An online or offline call of this event went out, and its answer came
    // (or the call failed); each call sends both, in this order.
    void liveCallSent(const QString &eventId);
    void liveCallAnswered(const QString &eventId, const jukora::webservice::ApiStatus &result);

private:
    // The service's online or offline call of one event, told by liveCallSent,
    // liveCallAnswered and, when done, liveConfirmed.
    QCoro::Task<webservice::ApiStatus> callLive(QString eventId, bool live);
    // One attempt of the connect chain: the loaded event, or the failure.
    QCoro::Task<webservice::ApiResult<DJEvent>> runConnectAttempt(int attempt, QString eventId);
    QCoro::Task<webservice::ApiResult<DJEvent>> recreateEvent(int attempt, QString eventId);
    void mergePreferencesFromServer(int attempt, const QString &eventId, const EventPreferences &server);
    void runDJSoftwareSafetyCheck(int attempt, const QString &eventId);
    void completeConnect(const DJEvent &event, const QString &eventId);
    void giveUpConnect(const webservice::ApiFailure &failure);

    void setIsAuthenticated(bool authenticated);
    void setIsConnecting(bool connecting);

    QVariant eventValue() const;
    QVariant connectionErrorValue() const;
    QVariant availableUpdateValue() const;

    EventSessionParts m_parts;
    // The settings store's record: always the current one, never a copy.
    const AppSettings &m_settings;

    ReplyGeneration m_requestLists;
    ReplyGeneration m_messageLists;
    ReplyGeneration m_guestCounts;
    ReplyGeneration m_eventSwitches; // bumped by every setEventActive

    std::optional<DJEvent> m_event;
    EventStats m_stats;
    qint64 m_guestCount = 0;
    bool m_isAuthenticated = false;
    bool m_isConnecting = false;
    std::optional<QString> m_connectionError;
    bool m_connectionErrorFromAction = false; // connectionError is an action's
    // Every failure shown (connectionError, a request's error) takes the next
    // number; a reload after a reconnect clears the ones older than its lists.
    quint64 m_failureCount = 0;
    quint64 m_connectionErrorAt = 0;
    QList<Track> m_cachedTracks;
    std::optional<AppVersionResponse> m_availableUpdate;
};

// The plain form of a failure for the log: the error case with its value,
// such as "serverError(503)" or "notFound".
QString plainDescription(const webservice::ApiFailure &failure);

} // namespace jukora::live
