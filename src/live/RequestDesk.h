#pragma once

#include "live/ActionGuard.h"
#include "live/ExportError.h"
#include "live/WritesOut.h"

#include "webservice/ApiResult.h"

#include "model/MusicRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class DJSoftwareManagerApi;
class EventServiceApi;
class EventSession;
class OverlayFeed;
class RequestStore;
class Scheduler;

// What a RequestDesk works with; each lives at least as long as it.
struct RequestDeskParts {
    EventServiceApi &api;
    DJSoftwareManagerApi &djManager; // the event playlist in the DJ program
    SettingsStore &settings;         // the export memory lives in its preferences
    RequestStore &requestStore;
    EventSession &session;           // the active event, its tracks, connectionError
    OverlayFeed &overlayFeed;        // "request accepted" on the overlay
    Scheduler &scheduler;            // times the writes whose answer is late
};

// The DJ's work on the guests' requests: confirming, declining and marking
// them played at the service, the failures of those actions, and the export
// of confirmed requests to the DJ program. One instance, owned by AppStore.
class RequestDesk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one request desk.")
    Q_MOC_INCLUDE("live/RequestStore.h")
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore CONSTANT)               // the event's requests
    Q_PROPERTY(QSet<qint64> knownRequestIds READ knownRequestIds NOTIFY knownRequestIdsChanged) // requests seen by "new-request"
    Q_PROPERTY(QSet<qint64> exportedRequestIds READ exportedRequestIds WRITE setExportedRequestIds NOTIFY exportedRequestIdsChanged) // confirmed requests already exported

public:
    // The stored export memory of an event: this prefix and the event id.
    static constexpr auto kExportedRequestIdsKeyPrefix = "exportedRequestIds_";

    explicit RequestDesk(RequestDeskParts parts, QObject *parent = nullptr);

    RequestStore *requestStore() const { return &m_parts.requestStore; }

    const QSet<qint64> &knownRequestIds() const { return m_knownRequestIds; }
    void setKnownRequestIds(const QSet<qint64> &ids);

    const QSet<qint64> &exportedRequestIds() const { return m_exportedRequestIds; }
    void setExportedRequestIds(const QSet<qint64> &ids);

    // Each of these acts on a request of the list shown, for the event that
    // list is of: while that is not the active event (right after a switch,
    // before the new event's list came) it is refused, sends nothing and
    // shows listOfAnotherEventText at the request until the active event's
    // list shows.
    //
    // Sends the status; only when the service took it, the overlay and the event
    // playlist follow: when it answered so, or, its answer lost, when its list
    // shows the request as asked (once, however many times it is confirmed).
    // Never fails to the caller: a failure shows at the request
    // (requestActionError) and in connectionError, in the interface language;
    // the next action the service takes clears connectionError again.
    //
    // One action per request at a time: a press while one is out sends
    // nothing (requestActionOut). One out longer than kServerSlow is unsure
    // and the event's request list is read again; a list that shows the
    // request as asked settles it (done; its late answer changes nothing).
    QCoro::Task<> confirmRequest(MusicRequest request);
    QCoro::Task<> declineRequest(MusicRequest request);
    // Sends the status played; a failure shows as for confirmRequest. Demo
    // requests stay on this computer.
    QCoro::Task<> markRequestPlayed(qint64 requestId);
    // Why the DJ's last confirm, decline or played of this request failed;
    // nothing once one of them went through (requestActionErrorsChanged).
    // When its answer was lost (ApiFailure::mayHaveActed) the line says the
    // outcome is unsure (requestOutcomeUnsure) until the service's next list
    // of the event shows where the request is.
    std::optional<QString> requestActionError(qint64 requestId) const;
    bool requestOutcomeUnsure(qint64 requestId) const;
    // A confirm, decline or played of the request is on its way.
    bool requestActionOut(qint64 requestId) const;

    // Writes every confirmed request whose track is in the library into the
    // event playlist of the DJ program and remembers those as exported.
    QCoro::Task<ExportOutcome> exportConfirmedRequests();
    QList<MusicRequest> unexportedConfirmedRequests() const;
    // The confirmed requests that may go to the DJ software (no demo records).
    QList<MusicRequest> confirmedRealRequests() const;
    void loadExportedRequestIds();
    void saveExportedRequestIds();
    void resetExportedRequestIds();
    std::optional<QString> localFilePath(const MusicRequest &request) const;

Q_SIGNALS:
    void knownRequestIdsChanged();
    void exportedRequestIdsChanged();
    void requestActionErrorsChanged();

private:
    // The outcome of a confirm, decline or played the DJ asked for: a failure
    // (what failed and why, in the interface language) goes to the request and
    // to connectionError; a success clears the request's error and a
    // connectionError that an action left.
    enum class RequestAction { confirm, decline, played };
    // `listsBefore`: m_listsWritten when the call went out. Whether the
    // service took the action: it answered so, or its answer was lost and a
    // list that came after the call went out has the request as asked. One
    // lost otherwise waits for the next list of `eventId` (settleUnsureOnceListed).
    bool reportRequestAction(qint64 requestId, const webservice::ApiStatus &status, RequestAction action,
                             quint64 listsBefore, const QString &eventId);
    // What follows a confirm or decline the service took: the overlay's
    // "request accepted" and the track added to the event playlist, once per
    // confirmed request; a decline takes the track out again.
    QCoro::Task<> followTakenAction(MusicRequest request, RequestAction action);
    // Whether the list stored now has the request in the status the action asks.
    bool listedAs(qint64 requestId, RequestAction action) const;
    void settleUnsureOnceListed();
    // Sends the status; false when another action of the request is out
    // (nothing sent) or the answer is not this desk's to report any more.
    QCoro::Task<std::optional<webservice::ApiStatus>> sendStatus(EventTicket ticket, qint64 requestId,
                                                                 RequestAction action);
    // The action has been out longer than kServerSlow: unsure, and the list is read.
    void actionSlow(qint64 requestId);
    void showUnsure(qint64 requestId);
    // Reads the active event's request list again (ListReread).
    QCoro::Task<> readList();
    // The event of the request list shown, or nothing (the refusal shown at
    // the request) when another event is active now.
    std::optional<EventTicket> listTicket(qint64 requestId);
    void clearRefusalsOnceListed();
    void clearActionErrors();
    void clearFailuresUpTo(quint64 before);

    // The stored export memory of an event, and storing it; an empty id reads
    // nothing and stores nothing.
    QSet<qint64> storedExportedRequestIds(const QString &eventId) const;
    void storeExportedRequestIds(const QString &eventId, const QSet<qint64> &ids);

    RequestDeskParts m_parts;
    QSet<qint64> m_knownRequestIds;
    QSet<qint64> m_exportedRequestIds;
    QHash<qint64, QString> m_requestActionErrors;
    QHash<qint64, quint64> m_requestActionErrorsAt; // the failure number of each
    QSet<qint64> m_refusedRequestIds;               // refused for another event's list
    QSet<qint64> m_unsureRequestIds;                // answer lost, until the next list
    // This app's confirms and declines whose answer was lost, with their
    // event: the next list of that event that has the request as asked is
    // the service's word that it took them.
    struct AwaitingList {
        RequestAction action;
        QString eventId;
    };
    QHash<qint64, AwaitingList> m_awaitingList;
    QHash<qint64, AwaitingList> m_actionsOut; // each request's action on its way
    ListReread m_reread {[this] { return readList(); }};
    WritesOut m_writes;
    QSet<qint64> m_handedOff;   // confirmed requests whose track went to the event playlist
    quint64 m_listsWritten = 0; // lists stored so far
};

} // namespace jukora::live
