#pragma once

#include "GuestDevices.h"
#include "HttpError.h"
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
    // Times an event's page data was read from the store (the rest were kept reads).
    int eventPageReads() const { return m_eventPageReads; }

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
    // The refusal of a device the flood check paused, for `seconds` more.
    static HttpError floodBanned(qint64 seconds);
    // The ban in force at the event for a device or the id its page shows,
    // as the refusal its actions get; nothing when none holds.
    std::optional<HttpError> banOf(qint64 djId, const QString &eventId, const QString &deviceId,
                                   const QString &pageDeviceId);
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
    // The running contest as guests see it, without the reading guest's entry; empty when none.
    QJsonObject contestView(const QString &eventId, QString *contestId = nullptr, qint64 *round = nullptr);
    // The guest's entry into the contest's round: "entered" and, for a ticket, "ticketNumber".
    void addEntry(QJsonObject &view, const QString &contestId, qint64 round, const QString &sessionId);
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
    // What every guest's page load of an event reads alike, kept for one
    // state of the store: any write moves Database::storeVersion(), and the
    // next load reads the event again. What changes without a write (the
    // guest count, an ad's time running out, a time-windowed vote-only
    // switch) and each guest's own part are added per load.
    struct EventPage
    {
        qint64 changes = -1; // Database::storeVersion() when it was read
        QSqlRecord event;
        QJsonObject prefs;
        QByteArray eventJson; // without "guestCount": "{" + the other keys
        QByteArray pageJson; // without "voteOnly": "{" + the other keys, or "{}"
        QJsonObject ad; // the event's active ad as guests get it; empty when none or closed
        qint64 adExpiresMs = -1; // a full-screen ad's end, or -1
        bool open = false;
        QString contestId; // the running contest, if the event is open and runs one
        qint64 contestRound = 0;
        QByteArray contestJson; // without "entered" and "ticketNumber" and the closing brace
        QList<PendingRequest> requests; // most votes first (at most 200)
        QByteArray confirmedJson; // the requests the DJ confirmed, latest first (at most 50): a JSON array
        bool anyRequests = false; // the event has had a request, of any status
    };
    // The event's shared page data, read again only after a write; 404 for an unknown event.
    const EventPage &eventPage(const QString &eventId);
    static constexpr int kMaxCachedEvents = 64;

    ServiceContext &m_ctx;
    QHash<QString, EventPage> m_pages; // by event id
    int m_eventPageReads = 0;
    GuestDevices m_devices;
    RateLimiter m_searches; // per address
};
