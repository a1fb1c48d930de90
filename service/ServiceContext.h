#pragma once

#include "AuthService.h"
#include "Database.h"
#include "LiveChannel.h"
#include "PushPacer.h"
#include "RateLimiter.h"
#include "ServiceConfig.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlRecord>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

struct HttpRequest;
struct HttpResponse;

// What the service's lanes (venue mode: the DJ's and the venue's, each on a
// thread of its own) share besides the store. The keys are set once at
// start and only read after; the rest is under the lock.
class ServiceShared
{
public:
    explicit ServiceShared(const ServiceConfig &config);

    // Signs guest device credentials (GuestDevices): one key, whichever
    // lane handed the credential out.
    const QByteArray deviceKey;
    // Mixed into each quiz's answer order, so every page load shows one order.
    const quint64 answerOrderKey;
    // The dev route's last codes (AuthService).
    const std::shared_ptr<AuthService::LastCodes> lastCodes = std::make_shared<AuthService::LastCodes>();
    // The owner's consoles of each event per lane (LiveChannel::setDjRooms).
    DjRooms djRooms;
    // The whole reads of an event's request or message list from the store
    // for the DJ's pushes, and the lists pushed (the dev route's counts: what
    // a flood of guests' writes costs the lane that pushes).
    std::atomic<qint64> requestListReads {0};
    std::atomic<qint64> messageListReads {0};
    std::atomic<qint64> listPushes {0};
    // Until when (AddressCosts::nowMs()) a push of the DJ's lists waits for
    // its share of the thread, and how many pushes had to wait.
    std::atomic<qint64> listsHeldUntilMs {std::numeric_limits<qint64>::min() / 2};
    std::atomic<qint64> listPushesHeld {0};
    // What the last push of a DJ's list cost its thread (its CPU time), how
    // many writes it carried (those since the push before), the writes made
    // since, and what guests' writes were charged for the pushes they caused
    // while they waited.
    std::atomic<qint64> lastListPushCostNs {0};
    std::atomic<qint64> lastListPushWrites {0};
    std::atomic<qint64> listWritesSincePush {0};
    std::atomic<qint64> listPushCostsCharged {0};
    // A write's share of the last push: the writes it carried divide its cost.
    qint64 listWriteShareNs() const { return lastListPushCostNs / qMax<qint64>(1, lastListPushWrites); }
    // Whether a push waits for its share at `nowMs`, or did within a second
    // before: the DJ's lane is then spending its share on the lists.
    static constexpr qint64 kListsHeldGraceMs = 1000;
    bool listsHeld(qint64 nowMs) const { return nowMs < listsHeldUntilMs + kListsHeldGraceMs; }

    // A draw from the configured random source (seeded or the system's).
    quint64 draw(quint64 bound);
    // The guests a lane's live channel holds per event, as it last counted
    // them; the other lane adds them to its own.
    void setGuestStates(int lane, const QString &eventId, LiveChannel::GuestStates states);
    LiveChannel::GuestStates guestStates(int lane, const QString &eventId) const;

private:
    mutable std::mutex m_mutex;
    QRandomGenerator64 m_random;
    QHash<QString, LiveChannel::GuestStates> m_guestStates[2];
};

// What the route families of one lane share: its store connection,
// sign-in, its live channel and the reads and pushes that several families
// need.
class ServiceContext
{
public:
    // `lane`: 0, or 1 for the venue's lane in venue mode.
    ServiceContext(const ServiceConfig &config, Database &db, AuthService &auth, LiveChannel &live, ServiceShared &shared,
                   int lane = 0);

    const ServiceConfig &config;
    Database &db;
    AuthService &auth;
    LiveChannel &live;
    ServiceShared &shared;
    const int lane;
    // Venue mode, on the venue's lane: hands a call to the DJ's lane's
    // context, queued. The DJ's lists and guest count are read and pushed
    // there, so they never wait behind the guests' work.
    std::function<void(std::function<void(ServiceContext &)>)> toDjLane;

    // The event's guests on the live channel, both lanes' together.
    LiveChannel::GuestStates guestStates(const QString &eventId);

    DjIdentity requireDj(const HttpRequest &request) { return auth.authenticate(request); }
    // Whether the access token belongs to the DJ who owns the event.
    LiveChannel::DjToken djToken(const QString &accessToken, const QString &eventId);

    // The event or 404.
    QSqlRecord event(const QString &eventId);
    // The event if it is the DJ's (403 otherwise). An event made without a
    // token has no owner yet; the first signed-in DJ who addresses it with
    // a bearer token claims it.
    QSqlRecord ownedEvent(const DjIdentity &dj, const QString &eventId);

    // A path parameter that must be a decimal id; 404 otherwise.
    static qint64 idParam(const HttpRequest &request, int index);
    // "http://host:port" as the client addressed us.
    QString baseUrl(const HttpRequest &request) const;

    QJsonObject eventJson(const QSqlRecord &event);
    QJsonObject preferences(const QSqlRecord &event) const;
    // The libraries whose tracks are the event's: its active library when it
    // has one among its libraries, else all of them. Listing and deleting the
    // event's tracks go through the same set.
    QList<qint64> eventTrackLibraries(const QSqlRecord &event);
    static QJsonObject defaultPreferences();
    // {"requests": [...]} and {"messages": [...]} as JSON text.
    QByteArray requestList(const QString &eventId, const QString &status = {});
    // With the guests' session and device ids: for the event's owner only.
    QByteArray messageList(const QString &eventId);
    QJsonObject stats(const QString &eventId);

    // Pushes to the event's rooms after the data behind them changed, with
    // the rows the write changed (added, changed or removed); without them
    // (kWholeList) the list is read again whole before the next push.
    static constexpr qint64 kWholeList = -1;
    void publishRequests(const QString &eventId, bool newRequest, qint64 requestId);
    void publishMessages(const QString &eventId, QList<qint64> messageIds);
    // A write the lists cannot follow row by row (a restore, an import, a
    // reset): every event's lists are read whole before their next push.
    void forgetLists();
    void publishGuestCount(const QString &eventId);
    void publishPreferences(const QString &eventId);
    // What the request just handled made another lane spend (see
    // listWriteCaused), handed over once.
    qint64 takeCausedCostNs() { return std::exchange(m_causedCostNs, 0); }
    // Work done once for every guest while answering one (the event page
    // read again after a write): the guest who asked first is not charged
    // for it; each guest write that changes the store is charged what it
    // last cost instead, as that write makes it stale again.
    void didSharedWork(qint64 ns)
    {
        m_sharedWorkNs += ns;
        m_lastSharedWorkNs = ns;
    }
    qint64 takeSharedWorkNs() { return std::exchange(m_sharedWorkNs, 0); }
    qint64 lastSharedWorkNs() const { return m_lastSharedWorkNs; }

    // The ad the event's guest page shows: {"html", "type", "durationSeconds"
    // [, "expiresAt"]}, or an empty object when none is active or a
    // full-screen ad's time is up; the id of the DJ's ad it came from only
    // when asked (the DJ's read).
    QJsonObject activeAd(const QSqlRecord &event, bool withAdId = false) const;
    // When a shown ad ends, in ms since the epoch: -1 for an ad without an
    // end, 0 for an end that cannot be read (the ad counts as over).
    static qint64 adEndMs(const QJsonObject &ad);
    // Ends the full-screen ad that expires at `expiresAt`, if it is still the
    // event's active ad: clears it and sends "ad-hide" to the DJ and the guests.
    void expireAd(const QString &eventId, const QString &expiresAt);
    // A document of its own for an ad's HTML, with a policy that lets its
    // inline styles and the web fonts in and nothing else.
    static HttpResponse adDocument(const QString &html);

    // The DJ's automatic-ban settings, or the defaults when never saved.
    QJsonObject moderationSettings(qint64 djId);

    void notify(qint64 djId, const QString &type, const QString &title, const QString &message,
                const QString &severity);

    // A contest draw (ServiceShared::draw).
    quint64 drawBounded(quint64 bound) { return shared.draw(bound); }
    // Mixed into each quiz's answer order (ServiceShared::answerOrderKey).
    const quint64 answerOrderKey;
    // Wrong DJ PINs per event and caller, wherever a PIN is asked for. Each
    // lane keeps its own: a caller reaches one lane only.
    RateLimiter pinLimiter;

    // The DJ's lists ("new-request", "requests-updated", "new-message") go
    // out at most once per this many milliseconds per event; the first
    // change after a quiet spell at once.
    static constexpr qint64 kListPushIntervalMs = 30;
    // A message list goes out whole (as the app reads it) and each console
    // decodes it whole: an event's message lists past kMessageListPacedBytes
    // take at most kMessageListBytesPerSecond, a list of B bytes holding the
    // next back B / that. An evening's conversation (a thousand messages of
    // a room of 1,000 phones, half a megabyte) goes out as before; a flood's
    // list of megabytes every few seconds, not twenty times a second.
    static constexpr qint64 kMessageListPacedBytes = 1024 * 1024;
    static constexpr qint64 kMessageListBytesPerSecond = 4 * 1024 * 1024;
    // How long a message list of `frameBytes` holds the event's next
    // message push back beyond kListPushIntervalMs (0 up to
    // kMessageListPacedBytes).
    static qint64 messageListHoldMs(qsizetype frameBytes);

private:
    // An event's list as the DJ's pushes carry it, kept between pushes on
    // the lane that pushes: each row's JSON text by id (the list's order),
    // side by side so a push walks them in one sweep, and their bytes together.
    struct KeptList
    {
        std::vector<std::pair<qint64, QByteArray>> rows;
        qsizetype rowBytes = 0;
        QSet<qint64> changed;  // rows written since the last push, read again before the next
        bool whole = false;    // read whole since the DJ listens, and followed since

        void clear();
        // The row `id` added (in its place by id) or written again.
        void set(qint64 id, QByteArray row);
        void erase(qint64 id);
    };
    enum class ListKind { Requests, Messages };

    // A guest's write changed a DJ's list: counted for the next push, and
    // while the pushes wait for their share the writer is charged its share
    // of the last one.
    void listWriteCaused();
    // The paced pushes of the DJ's lists, on the lane that holds the DJ's sockets.
    void pushRequests(const QString &eventId, bool newRequest, qint64 requestId);
    void pushMessages(const QString &eventId, const QList<qint64> &messageIds);
    void listChanged(ListKind kind, const QString &eventId, const QList<qint64> &ids);
    // Runs the push that is due, or waits for the pushes' budget.
    void pushList(ListKind kind, const QString &eventId);
    // The list brought up to date: read whole, or only its changed rows.
    void refresh(ListKind kind, const QString &eventId, KeptList &list);
    // The list pushed as "name": the whole frame for the consoles.
    static QByteArray listFrame(ListKind kind, const QString &name, const KeptList &list);
    // The clocks the pushes go by (ServiceConfig::listPushClockMs and
    // listPushThreadCpuNs when a test sets them).
    qint64 pushClockMs() const;
    qint64 pushThreadCpuNs() const;

    qint64 m_causedCostNs = 0;
    qint64 m_sharedWorkNs = 0;
    qint64 m_lastSharedWorkNs = 0;
    PushPacer m_messagePushes {kListPushIntervalMs};
    PushPacer m_requestPushes {kListPushIntervalMs};
    // Each kind of list has its own share of the thread: a flood of
    // messages makes the message lists go out less often, never the
    // request lists.
    PushBudget m_requestBudget {config.listPushShare, config.listPushBurstMs * 1'000'000};
    PushBudget m_messageBudget {config.listPushShare, config.listPushBurstMs * 1'000'000};
    QHash<QString, KeptList> m_requestLists;
    QHash<QString, KeptList> m_messageLists;
    // Whether the event's request list push that is due brings a new request.
    QHash<QString, bool> m_pushBringsNewRequest;
    QElapsedTimer m_pushClock;
};
