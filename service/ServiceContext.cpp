/*
 * Does the work a lane's routes have in common: finds events and checks who owns them, turns
 * stored rows into JSON, and tells DJ consoles and guests what changed. Each lane has its own
 * ServiceContext; one ServiceShared carries guest counts, random draws and push costs between
 * them. After a write, a publish method hands the list work to the DJ's lane when toDjLane is set.
 * There listChanged notes the changed rows, a paced timer calls pushList, refresh reads those rows
 * again and listFrame writes the list out. Rows are read at push time, so a write must be in the
 * store before it is published.
 */
#include "ServiceContext.h"

#include "AddressCosts.h"
#include "GuestDevices.h"
#include "JsonInput.h"

#include "HttpError.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ServiceLog.h"
#include "Wire.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Guest device credentials are signed with a key kept beside the store, so
// they stay known across restarts; an in-memory store (tests) or a folder
// that cannot hold it gets one for this run only.
QByteArray deviceKey(const ServiceConfig &config)
{
    if (config.databasePath != QLatin1String(":memory:")) {
        QString error;
        if (const auto key = GuestDevices::loadKey(QFileInfo(config.databasePath).absolutePath(), &error))
            return *key;
        ServiceLog::warning(QStringLiteral("guest device credentials last only until the service stops: %1"), error);
    }
    // Uninitialized is fine here because the next line overwrites the whole key: 8 values of 4
    // bytes each fill exactly 32 bytes. Change the two numbers together.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), 8);
    return key;
}

// Without a configured seed each call gives a different value, so a caller that needs the same
// seed twice gets it only when randomSeed is set.
quint64 seedOf(const ServiceConfig &config)
{
    return config.randomSeed ? *config.randomSeed : QRandomGenerator::system()->generate64();
}

} // namespace

// With a fixed seed both generators start from the same state: the first value becomes
// answerOrderKey, and m_random must skip it or its first draw would repeat that key.
ServiceShared::ServiceShared(const ServiceConfig &config)
    : deviceKey(::deviceKey(config))
    , answerOrderKey(QRandomGenerator64(seedOf(config)).generate64())
    , m_random(seedOf(config))
{
    m_random.generate64(); // what answerOrderKey took, as when both came from one source
}

// Gives a number from 0 to bound - 1. Both lanes draw from the one generator, so the lock keeps
// their threads from changing its state at once.
quint64 ServiceShared::draw(quint64 bound)
{
    std::lock_guard lock(m_mutex);
    return m_random.bounded(bound);
}

// A lane reports its own counts here for the other lane to add to its own. An event whose counts
// fall to zero loses its entry, so the table holds only events with guests.
void ServiceShared::setGuestStates(int lane, const QString &eventId, LiveChannel::GuestStates states)
{
    std::lock_guard lock(m_mutex);
    // Masking with 1 keeps the index inside the two-entry table whatever lane number comes in.
    QHash<QString, LiveChannel::GuestStates> &table = m_guestStates[lane & 1];
    if (states.total() == 0)
        table.remove(eventId);
    else
        table.insert(eventId, states);
}

LiveChannel::GuestStates ServiceShared::guestStates(int lane, const QString &eventId) const
{
    std::lock_guard lock(m_mutex);
    // An event with no entry yields default-constructed states, which matches setGuestStates
    // removing the entry at zero.
    return m_guestStates[lane & 1].value(eventId);
}

ServiceContext::ServiceContext(const ServiceConfig &config, Database &db, AuthService &auth, LiveChannel &live,
                               ServiceShared &shared, int lane)
    : config(config)
    , db(db)
    , auth(auth)
    , live(live)
    , shared(shared)
    , lane(lane)
    , answerOrderKey(shared.answerOrderKey)
    , pinLimiter(config.pinFailuresPerWindow, config.pinWindowMs, config.rateLimiterKeys)
{
    // pushClockMs() reads the time elapsed since this start, so the clock must run before the
    // first list change is paced.
    m_pushClock.start();
}

// A device is counted on the lane whose address it came from (each lane
// counts its own addresses), so the two lanes' counts add up.
LiveChannel::GuestStates ServiceContext::guestStates(const QString &eventId)
{
    // This lane's counts come straight from its live channel, the other lane's (1 - lane turns 0
    // into 1 and 1 into 0) from the last figures it left in the shared table.
    LiveChannel::GuestStates states = live.guestStates(eventId);
    const LiveChannel::GuestStates other = shared.guestStates(1 - lane, eventId);
    states.active += other.active;
    states.idle += other.idle;
    states.hidden += other.hidden;
    return states;
}

// Tells a live channel socket's standing from its token. Owner needs both a token that
// authenticates and an event that ownedEvent() accepts; errors become answers here and are not
// thrown on.
LiveChannel::DjToken ServiceContext::djToken(const QString &accessToken, const QString &eventId)
{
    using DjToken = LiveChannel::DjToken;
    // A request holding nothing but the bearer header lets the token go through the same
    // authenticate() as an HTTP call, so both ways in follow one rule.
    HttpRequest request;
    request.headers.append({"authorization", "Bearer " + accessToken.toUtf8()});
    DjIdentity dj;
    try {
        dj = auth.authenticate(request);
    } catch (const HttpError &) {
        return DjToken::Refused;
    } catch (const StorageError &) {
        // A store that cannot be read proves nothing about the token, so the answer is the same as
        // for a bad one.
        return DjToken::Refused;
    }
    try {
        ownedEvent(dj, eventId);
        return DjToken::Owner;
    } catch (const HttpError &) {
        // Covers an unknown event too: ownedEvent() throws HttpError with 404 for that and with
        // 403 for another DJ's event.
        return DjToken::NotOwner;
    } catch (const StorageError &) {
        return DjToken::Refused;
    }
}

// Never returns an empty record: an unknown id ends the request with a 404, so callers can use the
// row at once.
QSqlRecord ServiceContext::event(const QString &eventId)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM events WHERE id = ?"), {eventId});
    if (!row)
        throw HttpError(404, QStringLiteral("event not found"), QStringLiteral("event_not_found"));
    return *row;
}

QSqlRecord ServiceContext::ownedEvent(const DjIdentity &dj, const QString &eventId)
{
    QSqlRecord row = event(eventId);
    // An event without an owner goes to the DJ who asks for it first. A call that seems only to
    // check ownership can therefore write to the store, and djToken() can do so as well.
    if (row.value("dj_id").isNull()) {
        Database::Transaction tx(db);
        db.exec(QStringLiteral("UPDATE events SET dj_id = ? WHERE id = ? AND dj_id IS NULL"), {dj.id, eventId});
        tx.commit();
        ServiceLog::info(QStringLiteral("event %1 now belongs to %2"), eventId, dj.email);
        // The row read above still has the empty dj_id, so it is read again after the commit.
        return event(eventId);
    }
    if (row.value("dj_id").toLongLong() != dj.id)
        throw HttpError(403, QStringLiteral("this event belongs to another DJ"));
    return row;
}

// Reads a numeric id from the path. Anything but digits is answered 404, like an id that does not
// exist.
qint64 ServiceContext::idParam(const HttpRequest &request, int index)
{
    // Eighteen digits at most: the largest, 999999999999999999, is below the qint64 limit of about
    // 9.22e18, so the conversion cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString text = request.param(index);
    if (!digits.match(text).hasMatch())
        throw HttpError(404, QStringLiteral("not found"));
    return text.toLongLong();
}

// Picks the start of the links handed out: the configured address first, then the host the client
// itself used, then loopback.
QString ServiceContext::baseUrl(const HttpRequest &request) const
{
    if (!config.publicUrl.isEmpty())
        return config.publicUrl;
    static const QRegularExpression hostShape(QStringLiteral(R"(^[A-Za-z0-9.\-]+(:[0-9]{1,5})?$|^\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?$)"));
    const QString host = QString::fromLatin1(request.header("host"));
    if (hostShape.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return QStringLiteral("http://127.0.0.1:%1").arg(config.port);
}

// The base that preferences() lays stored values over. A key added here also shows up for events
// saved before it existed.
QJsonObject ServiceContext::defaultPreferences()
{
    return QJsonObject{
        {"eventName", ""},
        {"djName", ""},
        {"eventType", "club"},
        {"maxRequestsPerGuest", 3},
        {"maxVotesPerGuest", 15},
        {"tipEnabled", false},
        {"tipPaypalLink", ""},
        {"tipAmounts", QJsonArray{1, 2, 5}},
        {"djSoftwarePlaylistIds", QJsonObject{}},
        {"showNowPlaying", true},
        {"voteOnlyMode", false},
        {"voteOnlyThreshold", 0},
        {"voteOnlyCustomThreshold", 0},
        {"activityVoteOnlyEnabled", false},
        {"activityVoteOnlyThreshold", 50},
        {"activityVoteOnlyWindowMinutes", 5},
        {"messageCooldownSeconds", 30},
        {"guestMessageCooldownMinutes", 0},
        {"libraryIds", QJsonArray{}},
    };
}

// Gives the libraries an event's tracks come from, in id order. With 3, 5 and 8 linked, an
// activeLibraryId of 5 gives just 5; an id of 9, which is not linked, is ignored and all three
// stay.
QList<qint64> ServiceContext::eventTrackLibraries(const QSqlRecord &event)
{
    QList<qint64> libraries;
    for (const QSqlRecord &r : db.rows(QStringLiteral("SELECT library_id FROM event_libraries WHERE event_id = ? "
                                                      "ORDER BY library_id"), {event.value("id").toString()}))
        libraries.append(r.value(0).toLongLong());
    if (const auto active = JsonInput::exactInteger(preferences(event).value("activeLibraryId")); active && libraries.contains(*active))
        libraries = {*active};
    return libraries;
}

// Later layers win: defaults, then the stored object, then the event's own columns. An eventName
// inside the stored object is thus always replaced by the event_name column.
QJsonObject ServiceContext::preferences(const QSqlRecord &event) const
{
    QJsonObject prefs = defaultPreferences();
    const QJsonObject stored = Wire::objectFromText(event.value("preferences").toString());
    for (auto it = stored.begin(); it != stored.end(); ++it)
        prefs.insert(it.key(), it.value());
    prefs.insert("eventName", event.value("event_name").toString());
    prefs.insert("djName", event.value("dj_name").toString());
    // With no start time in the column no key is added, and a startsAt in the stored object stays
    // as it is.
    if (!event.value("starts_at").isNull())
        prefs.insert("startsAt", event.value("starts_at").toString());
    return prefs;
}

// Builds the event as clients read it. The active flag goes out under two names from one value, so
// the two cannot disagree.
QJsonObject ServiceContext::eventJson(const QSqlRecord &event)
{
    const bool active = event.value("is_active").toInt() != 0;
    QJsonObject o{
        {"id", event.value("id").toString()},
        {"dj_name", event.value("dj_name").toString()},
        {"event_name", event.value("event_name").toString()},
        {"is_active", active},
        {"isLive", active},
        {"guestCount", guestStates(event.value("id").toString()).total()},
    };
    // now_title decides whether something is playing: when it is null the key is still sent, as
    // JSON null, and the artist and time columns are not looked at.
    if (event.value("now_title").isNull()) {
        o.insert("nowPlaying", QJsonValue::Null);
    } else {
        o.insert("nowPlaying", QJsonObject{
                                   {"track_title", event.value("now_title").toString()},
                                   {"track_artist", event.value("now_artist").toString()},
                                   {"updated_at", event.value("now_updated_at").toString()},
                               });
    }
    return o;
}

// Writes the JSON text straight from the query's rows without building a QJsonObject for each. An
// empty status means every status. Only the fixed column list is put into the SQL text; the id and
// status are bound as values.
QByteArray ServiceContext::requestList(const QString &eventId, const QString &status)
{
    const QString columns = QString::fromLatin1(Wire::kRequestColumns);
    QSqlQuery q = status.isEmpty()
        ? db.exec(QStringLiteral("SELECT %1 FROM requests WHERE event_id = ? ORDER BY id").arg(columns), {eventId})
        : db.exec(QStringLiteral("SELECT %1 FROM requests WHERE event_id = ? AND status = ? ORDER BY id").arg(columns),
                  {eventId, status});
    QByteArray out("{\"requests\":[");
    bool first = true;
    while (q.next()) {
        if (!first)
            out.append(',');
        first = false;
        Wire::appendRequest(out, q);
    }
    return out.append("]}");
}

QByteArray ServiceContext::messageList(const QString &eventId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM messages WHERE event_id = ? ORDER BY id")
                              .arg(QString::fromLatin1(Wire::kMessageColumns)),
                          {eventId});
    QByteArray out("{\"messages\":[");
    bool first = true;
    while (q.next()) {
        if (!first)
            out.append(',');
        first = false;
        // Columns 5 and 6 are picked by position, so the order in Wire::kMessageColumns must not
        // change without this call and the one in refresh().
        Wire::appendMessage(out, q, q.value(5).toString(), q.value(6).toString());
    }
    return out.append("]}");
}

QJsonObject ServiceContext::stats(const QString &eventId)
{
    // Each comparison yields 1 or 0, so SUM counts the matching rows. SUM over no rows is NULL,
    // which COALESCE turns into 0. An aggregate without GROUP BY gives one row even for an event
    // without requests, so counts is used unchecked below.
    const auto counts = db.row(QStringLiteral(
        "SELECT COALESCE(SUM(status = 'pending'), 0) AS pending, COALESCE(SUM(status = 'confirmed'), 0) AS confirmed, "
        "COALESCE(SUM(status = 'declined'), 0) AS declined, COALESCE(SUM(status = 'played'), 0) AS played "
        "FROM requests WHERE event_id = ?"), {eventId});
    const qint64 votes = db.scalar(QStringLiteral("SELECT COUNT(*) FROM votes WHERE event_id = ?"), {eventId}).toLongLong();
    const qint64 messages = db.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE event_id = ? AND is_dj_reply = 0"),
                                      {eventId}).toLongLong();
    // unique_guests comes from the devices stored for the event, while the guest_ figures below
    // come from the live channels of both lanes.
    const qint64 unique = db.scalar(QStringLiteral("SELECT COUNT(*) FROM guest_devices WHERE event_id = ?"), {eventId})
                              .toLongLong();
    const LiveChannel::GuestStates guests = guestStates(eventId);
    return QJsonObject{
        {"pending_count", counts->value("pending").toLongLong()},
        {"confirmed_count", counts->value("confirmed").toLongLong()},
        {"declined_count", counts->value("declined").toLongLong()},
        {"played_count", counts->value("played").toLongLong()},
        {"total_votes", votes},
        {"message_count", messages},
        {"unique_guests", unique},
        {"guest_count", guests.total()},
        {"guest_active", guests.active},
        {"guest_idle", guests.idle},
        {"guest_hidden", guests.hidden},
    };
}

void ServiceContext::publishRequests(const QString &eventId, bool newRequest, qint64 requestId)
{
    // Paced per event (PushPacer): the first change of a quiet event goes
    // out as soon as its request is answered, then at most one list per
    // kListPushIntervalMs, and the lists together take at most their share
    // of the thread (PushBudget). A burst of requests and votes thus sends a
    // few whole lists to the DJ, not one per write, and a flood sends them
    // less often rather than keeping the DJ's calls waiting. "new-request"
    // when the burst brought a new request.
    live.hintGuests(eventId, QStringLiteral("requests-changed"));
    // Charged before the hop to the DJ's lane, so the cost lands on the context of the lane whose
    // client made the write.
    listWriteCaused();
    if (toDjLane) {
        // The values are captured by copy because the call runs later on the other thread, when
        // this method's arguments are gone.
        toDjLane([eventId, newRequest, requestId](ServiceContext &dj) { dj.pushRequests(eventId, newRequest, requestId); });
        return;
    }
    pushRequests(eventId, newRequest, requestId);
}

void ServiceContext::listWriteCaused()
{
    // A push carries every write since the last: each is charged its share
    // of what the last push cost, so a phone's one request in a flood pays a
    // sliver of the push and the flood the rest. Charged only while the DJ's
    // lane is at its share, which is when the writers must pay for it.
    ++shared.listWritesSincePush;
    // The write was counted above even when nothing is charged, so the next push still divides its
    // cost over all the writes it carries.
    if (!shared.listsHeld(AddressCosts::nowMs()))
        return;
    const qint64 cost = shared.listWriteShareNs();
    m_causedCostNs += cost;
    shared.listPushCostsCharged += cost;
}

void ServiceContext::pushRequests(const QString &eventId, bool newRequest, qint64 requestId)
{
    // Once set, the flag stays until pushList() takes it: a new request followed by two votes
    // within one wait still goes out as "new-request".
    bool &bringsNew = m_pushBringsNewRequest[eventId];
    bringsNew = bringsNew || newRequest;
    listChanged(ListKind::Requests, eventId, {requestId});
}

void ServiceContext::publishMessages(const QString &eventId, QList<qint64> messageIds)
{
    // Paced per event as the request lists: a burst of changes (a
    // conversation deleted message by message) sends a few lists, each as
    // the store holds it when it goes out, so no list brings back what the
    // burst removed before it.
    listWriteCaused();
    if (toDjLane) {
        toDjLane([eventId, messageIds](ServiceContext &dj) { dj.pushMessages(eventId, messageIds); });
        return;
    }
    pushMessages(eventId, messageIds);
}

void ServiceContext::pushMessages(const QString &eventId, const QList<qint64> &messageIds)
{
    // No ids given means the caller cannot say which rows changed, so the marker kWholeList asks
    // for a full read.
    listChanged(ListKind::Messages, eventId, messageIds.isEmpty() ? QList<qint64>{kWholeList} : messageIds);
}

void ServiceContext::forgetLists()
{
    // The kept lists live on the DJ's lane when there is one, so dropping this lane's would leave
    // the ones in use untouched.
    if (toDjLane) {
        toDjLane([](ServiceContext &dj) { dj.forgetLists(); });
        return;
    }
    m_requestLists.clear();
    m_messageLists.clear();
}

// The lists are kept only while a console of the event listens: the rows a
// write changed are remembered until the next push reads them again.
void ServiceContext::listChanged(ListKind kind, const QString &eventId, const QList<qint64> &ids)
{
    if (!live.djListens(eventId)) {
        // Nobody would hear it; the list is read whole when one listens.
        (kind == ListKind::Requests ? m_requestLists : m_messageLists).remove(eventId);
        m_pushBringsNewRequest.remove(eventId);
        return;
    }
    KeptList &list = (kind == ListKind::Requests ? m_requestLists : m_messageLists)[eventId];
    for (const qint64 id : ids) {
        // The marker makes the next refresh() read everything. Ids after it in the same call are
        // skipped, because the full read covers them.
        if (id == kWholeList)
            list.whole = false;
        else if (list.whole)
            list.changed.insert(id);
    }
    if (!list.whole)
        list.changed.clear();
    PushPacer &pacer = kind == ListKind::Requests ? m_requestPushes : m_messagePushes;
    const std::optional<qint64> wait = pacer.changed(eventId, pushClockMs());
    // Without a wait no timer is started here. The change is already noted in the kept list, so
    // the next push reads it.
    if (!wait)
        return;
    // Even a wait of 0 goes through the event loop, so the push never runs inside the write that
    // caused it. With live as context object the timer is dropped once the live channel is gone.
    QTimer::singleShot(int(*wait), &live, [this, kind, eventId] { pushList(kind, eventId); });
}

// Runs from a timer. Budget and listeners are checked again, since both may have changed since
// listChanged(). The budget comes first, before the new-request flag is taken, so a push that has
// to wait keeps its flag.
void ServiceContext::pushList(ListKind kind, const QString &eventId)
{
    // The pushes have spent their share of the thread: this one waits (the
    // changes meanwhile ride on it).
    PushBudget &budget = kind == ListKind::Requests ? m_requestBudget : m_messageBudget;
    if (const qint64 wait = budget.waitMs(pushClockMs()); wait > 0) {
        // One wait is at most a minute; the push then asks the budget again, which may make it
        // wait once more.
        const qint64 waitMs = qMin<qint64>(wait, 60'000);
        // The venue's phones are held for their debts while this lasts.
        shared.listsHeldUntilMs = qMax<qint64>(shared.listsHeldUntilMs, AddressCosts::nowMs() + waitMs);
        ++shared.listPushesHeld;
        QTimer::singleShot(int(waitMs), &live, [this, kind, eventId] { pushList(kind, eventId); });
        return;
    }
    PushPacer &pacer = kind == ListKind::Requests ? m_requestPushes : m_messagePushes;
    QHash<QString, KeptList> &lists = kind == ListKind::Requests ? m_requestLists : m_messageLists;
    // take() reads and clears the flag together. For messages it is not touched, so a message push
    // cannot use up the mark of a new request.
    const bool anyNew = kind == ListKind::Requests && m_pushBringsNewRequest.take(eventId);
    if (!live.djListens(eventId)) {
        // The pacer is told on each way out from here on, also when nothing was sent, so that it
        // knows this push is over.
        pacer.sent(eventId, pushClockMs());
        lists.remove(eventId);
        return;
    }
    // Measured from here so that the reads, the encoding and the sending all count towards the
    // cost.
    const qint64 cpuBefore = pushThreadCpuNs();
    KeptList &list = lists[eventId];
    try {
        refresh(kind, eventId, list);
    } catch (const StorageError &e) {
        pacer.sent(eventId, pushClockMs());
        // A failed refresh() may have updated only some rows. Dropping the list makes the next
        // push start from a full read.
        lists.remove(eventId);
        ServiceLog::warning(QStringLiteral("storage failure: %1"), e.detail);
        return;
    }
    if (config.duringListPush)
        config.duringListPush();
    const QString name = kind == ListKind::Messages ? QStringLiteral("new-message")
        : anyNew                                     ? QStringLiteral("new-request")
                                                     : QStringLiteral("requests-updated");
    const QByteArray frame = listFrame(kind, name, list);
    pacer.sent(eventId, pushClockMs(), kind == ListKind::Messages ? messageListHoldMs(frame.size()) : 0);
    live.emitListToDj(eventId, name, frame);
    ++shared.listPushes;
    // What the push cost is the thread's own time, for the pushes' budget
    // as for the writers charged their shares: a push the CPU was taken
    // from midway (other programs on a busy laptop) costs no more than one
    // that ran through, and holds the next list no longer.
    const qint64 costNs = pushThreadCpuNs() - cpuBefore;
    shared.lastListPushCostNs = costNs;
    // exchange(0) reads and clears the counter in one step, so a write counted meanwhile on the
    // other lane's thread is not lost but falls to the next push.
    shared.lastListPushWrites = shared.listWritesSincePush.exchange(0);
    budget.spent(costNs, pushClockMs());
}

// Large message lists hold back the next one in proportion to their size: a frame past
// kMessageListPacedBytes that is half of kMessageListBytesPerSecond long holds it for 500 ms.
// Smaller frames add no hold.
qint64 ServiceContext::messageListHoldMs(qsizetype frameBytes)
{
    return frameBytes > kMessageListPacedBytes ? qint64(frameBytes) * 1000 / kMessageListBytesPerSecond : 0;
}

// The pacers and the budgets are all given this one clock, so their times can be compared. Only
// differences matter, as it counts from the context's start.
qint64 ServiceContext::pushClockMs() const
{
    return config.listPushClockMs ? config.listPushClockMs() : m_pushClock.elapsed();
}

qint64 ServiceContext::pushThreadCpuNs() const
{
    return config.listPushThreadCpuNs ? config.listPushThreadCpuNs() : AddressCosts::threadCpuNs();
}

// Brings a kept list up to the store's state, either by reading it whole or by reading just the
// rows noted as changed. Rows are kept already encoded, so an unchanged row costs neither a query
// nor an encoding.
void ServiceContext::refresh(ListKind kind, const QString &eventId, KeptList &list)
{
    const bool requests = kind == ListKind::Requests;
    const QString columns = QString::fromLatin1(requests ? Wire::kRequestColumns : Wire::kMessageColumns);
    const QString table = requests ? QStringLiteral("requests") : QStringLiteral("messages");
    auto encode = [requests](const QSqlQuery &q) {
        QByteArray row;
        if (requests)
            Wire::appendRequest(row, q);
        else
            Wire::appendMessage(row, q, q.value(5).toString(), q.value(6).toString());
        return row;
    };
    if (!list.whole) {
        list.clear();
        db.each(QStringLiteral("SELECT %1 FROM %2 WHERE event_id = ? ORDER BY id").arg(columns, table), {eventId},
                [&](const QSqlQuery &q) {
                    // The id is taken from column 0, so it must stay first in both of Wire's
                    // column lists.
                    list.set(q.value(0).toLongLong(), encode(q));
                    return true;
                });
        ++(requests ? shared.requestListReads : shared.messageListReads);
        // Set only once the read has finished; had the read thrown, the list would still count as
        // incomplete.
        list.whole = true;
        list.changed.clear();
        return;
    }
    // Each changed row as the store holds it now: whichever order the
    // writes of both lanes were told in, the latest is what is read.
    const QString one = QStringLiteral("SELECT %1 FROM %2 WHERE id = ? AND event_id = ?").arg(columns, table);
    for (const qint64 id : std::as_const(list.changed)) {
        bool found = false;
        db.each(one, {id, eventId}, [&](const QSqlQuery &q) {
            list.set(id, encode(q));
            found = true;
            return false;
        });
        // No row means it was deleted since, so it leaves the kept list too. Erasing an id that
        // was never kept does nothing.
        if (!found)
            list.erase(id);
    }
    list.changed.clear();
}

void ServiceContext::KeptList::clear()
{
    rows.clear();
    rowBytes = 0;
}

// Inserts or replaces one row, keeping rows sorted by id and rowBytes equal to the sum of the row
// sizes. listFrame() works out its size from that sum.
void ServiceContext::KeptList::set(qint64 id, QByteArray row)
{
    // Added before the row is moved away, since its size is not available afterwards.
    rowBytes += row.size();
    // New rows come last (ids grow), the whole list is read in id order.
    if (rows.empty() || rows.back().first < id) {
        rows.emplace_back(id, std::move(row));
        return;
    }
    const auto at = std::lower_bound(rows.begin(), rows.end(), id,
                                     [](const std::pair<qint64, QByteArray> &r, qint64 key) { return r.first < key; });
    if (at != rows.end() && at->first == id) {
        // A replacement takes the old size off again: a row going from 120 to 150 bytes adds 150
        // above and loses 120 here, 30 more in all.
        rowBytes -= at->second.size();
        at->second = std::move(row);
    } else {
        rows.emplace(at, id, std::move(row));
    }
}

void ServiceContext::KeptList::erase(qint64 id)
{
    const auto at = std::lower_bound(rows.begin(), rows.end(), id,
                                     [](const std::pair<qint64, QByteArray> &r, qint64 key) { return r.first < key; });
    if (at == rows.end() || at->first != id)
        return;
    rowBytes -= at->second.size();
    rows.erase(at);
}

QByteArray ServiceContext::listFrame(ListKind kind, const QString &name, const KeptList &list)
{
    // {"requests":[row,row,...]} written straight into the frame.
    const QByteArray open
        = kind == ListKind::Requests ? QByteArrayLiteral("{\"requests\":[") : QByteArrayLiteral("{\"messages\":[");
    // The exact length of the text written below: the opening, two bytes for the closing "]}", a
    // comma between rows, and the rows. Three rows of 100 bytes give 13 + 2 + 2 + 300 = 317. qMax
    // keeps an empty list at 0 commas instead of -1. Anything added to the writer must be added
    // here as well.
    const qsizetype size = open.size() + 2 + qMax<qsizetype>(0, qsizetype(list.rows.size()) - 1) + list.rowBytes;
    return LiveChannel::listFrame(name, size, [&](QByteArray &out) {
        out.append(open);
        bool first = true;
        for (const auto &row : list.rows) {
            if (!first)
                out.append(',');
            first = false;
            out.append(row.second);
        }
        out.append("]}");
    });
}

void ServiceContext::publishGuestCount(const QString &eventId)
{
    if (toDjLane) {
        // Only the event id is passed on. The count is worked out when the call runs on the DJ's
        // lane, so it is the figure of that moment.
        toDjLane([eventId](ServiceContext &dj) { dj.publishGuestCount(eventId); });
        return;
    }
    live.emitToDj(eventId, QStringLiteral("guest-count"), guestStates(eventId).total());
}

void ServiceContext::publishPreferences(const QString &eventId)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM events WHERE id = ?"), {eventId});
    // An event deleted in the meantime is no error here; there is nothing left to announce.
    if (!row)
        return;
    const QJsonObject prefs = preferences(*row);
    // The DJ gets the complete preferences, while guests get only a hint to read the event again.
    live.emitToDj(eventId, QStringLiteral("preferences-updated"), prefs);
    live.hintGuests(eventId, QStringLiteral("event-changed"));
}

// Only stores the notification; nothing goes out on the live channel from here.
void ServiceContext::notify(qint64 djId, const QString &type, const QString &title, const QString &message,
                            const QString &severity)
{
    db.exec(QStringLiteral("INSERT INTO notifications (dj_id, type, title, message, severity, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {djId, type, title, message, severity, Wire::isoNow()});
}

QJsonObject ServiceContext::moderationSettings(qint64 djId)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM moderation_settings WHERE dj_id = ?"), {djId});
    if (!row) {
        // A DJ who has saved no settings gets these values. The keys match those built from a
        // stored row below, so callers need not tell the two cases apart.
        return QJsonObject{{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15},
                           {"windowMinutes", 10}, {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{}}};
    }
    return QJsonObject{
        {"autoBanEnabled", row->value("auto_ban_enabled").toInt() != 0},
        {"requestsPerWindow", row->value("requests_per_window").toLongLong()},
        {"messagesPerWindow", row->value("messages_per_window").toLongLong()},
        {"windowMinutes", row->value("window_minutes").toLongLong()},
        {"banDurationMinutes", row->value("ban_duration_minutes").toLongLong()},
        {"nameBlocklist", Wire::arrayFromText(row->value("name_blocklist").toString())},
    };
}

// Gives the ad to show now, or an empty object once its time is over. The expired ad stays in the
// store; expireAd() is what clears it.
QJsonObject ServiceContext::activeAd(const QSqlRecord &event, bool withAdId) const
{
    QJsonObject ad = Wire::objectFromText(event.value("active_ad").toString());
    const qint64 endMs = adEndMs(ad);
    // An ad without an end (-1) passes this test and stays; one whose end cannot be read (0) lies
    // in the past and counts as over.
    if (endMs >= 0 && endMs <= Wire::nowMs())
        return {};
    if (!withAdId)
        ad.remove("adId");
    return ad;
}

// Gives -1 for an ad without expiresAt, the end in ms since the epoch, or 0 when the text is not a
// valid time. Callers must keep -1 and 0 apart.
qint64 ServiceContext::adEndMs(const QJsonObject &ad)
{
    if (!ad.contains("expiresAt"))
        return -1;
    const QDateTime expires = QDateTime::fromString(ad.value("expiresAt").toString(), Qt::ISODateWithMs);
    return expires.isValid() ? expires.toMSecsSinceEpoch() : 0;
}

// Takes down the ad that was to end at expiresAt. The stored text is compared exactly, so a late
// call for an earlier ad leaves a newer one with another end alone.
void ServiceContext::expireAd(const QString &eventId, const QString &expiresAt)
{
    const auto event = db.row(QStringLiteral("SELECT active_ad FROM events WHERE id = ?"), {eventId});
    if (!event)
        return;
    const QJsonObject ad = Wire::objectFromText(event->value("active_ad").toString());
    if (ad.value("expiresAt").toString() != expiresAt)
        return; // another ad, or none, took its place
    Database::Transaction tx(db);
    db.exec(QStringLiteral("UPDATE events SET active_ad = NULL WHERE id = ?"), {eventId});
    tx.commit();
    // Sent after the commit, so a page that reads the event again on hearing this no longer finds
    // the ad.
    live.emitToDj(eventId, QStringLiteral("ad-hide"));
    live.emitToGuests(eventId, QStringLiteral("ad-hide"));
}

// Wraps an ad's HTML in a page of its own. The HTML goes in unescaped, as it is meant to be
// rendered; the headers below limit what it can do.
HttpResponse ServiceContext::adDocument(const QString &html)
{
    QByteArray page = QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                                        "<style>html,body{margin:0;padding:0;height:100%;overflow:hidden}</style>"
                                        "</head><body>");
    page += html.toUtf8();
    page += QByteArrayLiteral("</body></html>");
    HttpResponse r = HttpResponse::content(page, "text/html; charset=utf-8");
    // With default-src 'none' and no script-src, browsers run no script in the page. Inline styles
    // must stay allowed or the style block above would stop working. Pictures have to be data:
    // URLs, and only pages of the same origin may frame the ad.
    r.addHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; "
                "font-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
                "frame-ancestors 'self'");
    r.addHeader("Cache-Control", "no-store");
    r.addHeader("Referrer-Policy", "no-referrer");
    return r;
}
