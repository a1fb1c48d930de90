#pragma once

#include "GuestDevices.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RateLimiter.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>

#include <optional>

class Router;
class ServiceContext;

// The guest side of an event: the guest page and the JSON routes behind
// it. Guests are known by the device credential the page got from the
// service (GuestDevices), else by the random device id their page keeps,
// and by the page's session id. The event's guest limits and the DJ's bans
// apply here.
class GuestRoutes
{
public:
    explicit GuestRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    struct Guest
    {
        QSqlRecord event;
        QString eventId;
        qint64 djId = 0;                 // 0 while the event has no owner
        QString deviceId;                // what the guest's quotas and bans key on
        QString pageDeviceId;            // the id the page chose itself
        QString sessionId;
        QString name;
        QJsonObject prefs;
    };

    HttpResponse page(HttpRequest &request);
    HttpResponse overview(HttpRequest &request);
    HttpResponse postRequest(HttpRequest &request);
    HttpResponse vote(HttpRequest &request);
    HttpResponse libraryTracks(HttpRequest &request);
    HttpResponse djPage(HttpRequest &request);
    HttpResponse djPageData(HttpRequest &request);
    HttpResponse postMessage(HttpRequest &request);
    HttpResponse conversation(HttpRequest &request);
    HttpResponse adPage(HttpRequest &request);
    HttpResponse broadcastAdPage(HttpRequest &request);
    HttpResponse enterContest(HttpRequest &request);

    // Checks event, identity, bans and name; throws the refusal.
    Guest admit(const HttpRequest &request, const QJsonObject &body, bool needsName);
    // Counts an action against the automatic-ban window; bans and throws when over.
    void checkFlood(const Guest &guest, const QString &table, const QString &limitKey, const QString &what);
    void seen(const Guest &guest);
    bool voteOnlyNow(const Guest &guest);
    // Guests' requests, votes and messages at the event in the flow-control window.
    qint64 recentActions(const Guest &guest);
    // The device the request speaks for: its credential's, else `pageDeviceId`.
    QString deviceOf(const HttpRequest &request, const QString &pageDeviceId) const;
    // A guest's vote on a pending request, under the event's vote limit; the
    // request's new vote count. Throws the refusal.
    qint64 castVote(const Guest &guest, qint64 requestId, qint64 trackId);
    // A visible track of the event's libraries, or nothing.
    std::optional<QSqlRecord> eventTrack(const QSqlRecord &event, qint64 trackId);
    QJsonObject contestView(const QString &eventId, const QString &sessionId);
    // A picture address for a page: one of this service's uploads becomes its
    // path, which the browser loads from the address it opened the page at
    // (an upload's stored address names the service as the uploader reached
    // it, loopback or another evening's venue address); any other stays.
    QString pictureForPage(const QString &address);
    // The session's own wins at the event, with their verification links.
    QJsonArray sessionWins(const QString &eventId, const QString &sessionId, const QString &baseUrl);

    // An open request as the guest page lists it: its JSON up to the value
    // of "voted", which is the reading guest's own.
    struct PendingRequest
    {
        qint64 id = 0;
        QByteArray json;
    };
    struct PendingList
    {
        qint64 changes = -1; // Database::totalChanges() when it was read
        QList<PendingRequest> requests;
    };
    // The event's open requests, most votes first (at most 200).
    const QList<PendingRequest> &pendingRequests(const QString &eventId);
    static constexpr int kMaxCachedEvents = 64;

    ServiceContext &m_ctx;
    QHash<QString, PendingList> m_pending; // by event id
    GuestDevices m_devices;
    RateLimiter m_searches; // per address
};
