/*
 * Answers the requests with which a DJ runs contests at an event, and serves the guest page on
 * which a win is checked and redeemed. The DJ handlers start with requireDj; those that act on one
 * existing contest go on to ownedContest, whose record supplies the id for their later SQL. The
 * state lives in the database: a contest's current_round selects the entries that count, and
 * current = 1 marks its standing win. A random draw and a hand pick both end in crown, which
 * stores the win with a verification code; that code is the key to the page where the prize is
 * redeemed. Live events go out after the commit, so listeners hear of stored changes.
 */
#include "ContestRoutes.h"

#include "ContestDraw.h"
#include "HttpError.h"
#include "JsonInput.h"
#include "PageLanguage.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "Wire.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QUrlQuery>

namespace {

// The contest types create() accepts. Its error message spells them out again, and draw() and
// create() compare against "voteRaffle" and "trivia" literally, so a renamed type has to change in
// all those places.
const QStringList kTypes{"tombola", "voteRaffle", "trivia", "luckyTicket", "bestMessage"};
const QStringList kFonts{"modern", "elegant", "energetic", "minimal", "neon"};
const QStringList kGradients{"purple", "amber", "rose", "teal", "midnight", "fire"};

// Contests and wins both take their ids from here. Lower case gives the ids one spelling, as they
// are matched as text in SQL and come back from clients in the path.
QString newId()
{
    return Wire::randomUuid().toLower();
}

// The design must decode in the app, which refuses the whole contest list
// over one bad design: check it as strictly as the app reads it.
QJsonObject checkedDesign(const JsonInput &in)
{
    // The result is built anew from the checked fields instead of passing the input through, so
    // unknown keys in the request never reach the stored design. The code relies on fail() not
    // returning: after each check the value is used as valid.
    const QJsonObject background = in.objectValue("backgroundStyle");
    const QJsonValue type = background.value("type");
    if (!type.isString())
        JsonInput::fail(QStringLiteral("\"backgroundStyle.type\" must be a string"));
    QJsonObject bg{{"type", type}};
    // Two of the three background types carry a value. For "gradient" it must be one of the
    // presets; for "solidColor" it only has to be a string of at most 64 characters. For "dark" a
    // value that was sent along is dropped: {"type":"dark","value":"x"} is stored as
    // {"type":"dark"}.
    if (type.toString() == QLatin1String("gradient") || type.toString() == QLatin1String("solidColor")) {
        const QJsonValue value = background.value("value");
        if (!value.isString() || value.toString().size() > 64)
            JsonInput::fail(QStringLiteral("\"backgroundStyle.value\" must be a string"));
        if (type.toString() == QLatin1String("gradient") && !kGradients.contains(value.toString()))
            JsonInput::fail(QStringLiteral("unknown gradient preset"));
        bg.insert("value", value);
    } else if (type.toString() != QLatin1String("dark")) {
        JsonInput::fail(QStringLiteral("\"backgroundStyle.type\" must be gradient, solidColor or dark"));
    }
    const QString font = in.string("fontPreset", 32);
    if (!kFonts.contains(font))
        JsonInput::fail(QStringLiteral("\"fontPreset\" must be modern, elegant, energetic, minimal or neon"));
    return QJsonObject{{"backgroundStyle", bg},
                       {"fontPreset", font},
                       {"textColor", in.string("textColor", 32)},
                       {"accentColor", in.string("accentColor", 32)}};
}

} // namespace

// Only the reference is kept, so the context has to outlive this object.
ContestRoutes::ContestRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void ContestRoutes::registerRoutes(Router &router)
{
    // Turns a member function into a handler the router can call. The handlers capture this, so
    // the object must stay alive and in place for as long as the router may call them.
    auto bind = [this](HttpResponse (ContestRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/dj/contests", bind(&ContestRoutes::list));
    router.add("POST", "/api/dj/contests", bind(&ContestRoutes::create));
    // setActive takes a second argument, which bind cannot pass on; the two paths therefore get
    // lambdas of their own that fix the flag.
    router.add("PATCH", "/api/dj/contests/{}/activate", [this](HttpRequest &r) { return setActive(r, true); });
    router.add("PATCH", "/api/dj/contests/{}/deactivate", [this](HttpRequest &r) { return setActive(r, false); });
    router.add("POST", "/api/dj/contests/{}/draw", bind(&ContestRoutes::draw));
    router.add("POST", "/api/dj/contests/{}/pick-winner", bind(&ContestRoutes::pickWinner));
    router.add("POST", "/api/dj/contests/{}/duplicate", bind(&ContestRoutes::duplicate));
    router.add("DELETE", "/api/dj/contests/{}", bind(&ContestRoutes::remove));
    router.add("POST", "/api/dj/contests/{}/reset", bind(&ContestRoutes::reset));
    // The placeholders are numbered from the left: param(0) is the contest, param(1) the win in
    // its history.
    router.add("DELETE", "/api/dj/contests/{}/history/{}", bind(&ContestRoutes::deleteHistory));
    router.add("PATCH", "/api/dj/contests/{}/design", bind(&ContestRoutes::design));
    router.add("PATCH", "/api/dj/contests/{}/meta", bind(&ContestRoutes::meta));
    // Neither handler asks for a DJ: the code in the path leads to the win, and redeeming it takes
    // the event's PIN as well. The path must match the verifyUrl that winnerJson builds.
    router.addGuest("GET", "/verify/{}", bind(&ContestRoutes::verify));
    router.addGuest("POST", "/verify/{}", bind(&ContestRoutes::redeem), 4096);
}

// Looks up id and owner in one query, so another DJ's contest gives the same 404 as one that does
// not exist. Callers depend on this check: their later statements filter by contest id alone,
// without the DJ.
QSqlRecord ContestRoutes::ownedContest(qint64 djId, const QString &id)
{
    const auto row = m_ctx.db.row(QStringLiteral("SELECT * FROM contests WHERE id = ? AND dj_id = ?"), {id, djId});
    if (!row)
        throw HttpError(404, QStringLiteral("contest not found"), QStringLiteral("contest_not_found"));
    return *row;
}

// The one form in which a win leaves the service, used for the contest list, a new win and a
// redeemed one. The base URL is joined to "/verify/" as it is, so it must not end in a slash. A
// win without a ticket has no "ticketNumber" key at all, rather than a null or 0.
QJsonObject ContestRoutes::winnerJson(const QSqlRecord &w, const QString &baseUrl) const
{
    QJsonObject o{{"guestName", w.value("guest_name").toString()},
                  {"drawnAt", w.value("drawn_at").toString()},
                  {"verifyUrl", baseUrl + QStringLiteral("/verify/") + w.value("verify_code").toString()},
                  {"redeemed", w.value("redeemed").toInt() != 0}};
    if (!w.value("ticket_number").isNull())
        o.insert("ticketNumber", w.value("ticket_number").toLongLong());
    return o;
}

// Joins the contest's row with the entries of its current round and its wins, using three further
// queries per contest. In round 3 the entries of rounds 1 and 2 are still stored but are neither
// listed nor counted in "participationCount".
QJsonObject ContestRoutes::contestJson(const QSqlRecord &c, const QString &baseUrl)
{
    const QString id = c.value("id").toString();
    const qint64 round = c.value("current_round").toLongLong();
    QJsonArray entries;
    for (const QSqlRecord &e : m_ctx.db.rows(QStringLiteral("SELECT * FROM contest_entries WHERE contest_id = ? AND round = ? "
                                                            "ORDER BY ticket_number, entered_at"),
                                             {id, round})) {
        QJsonObject o{{"id", e.value("id").toString()},
                      {"sessionId", e.value("session_id").toString()},
                      {"guestName", e.value("guest_name").toString()},
                      {"enteredAt", e.value("entered_at").toString()}};
        if (!e.value("ticket_number").isNull())
            o.insert("ticketNumber", e.value("ticket_number").toLongLong());
        if (!e.value("entry_content").isNull())
            o.insert("entryContent", e.value("entry_content").toString());
        entries.append(o);
    }
    QJsonArray history;
    // The history is chosen by current = 0, not by round. It can thus hold a win of the running
    // round: one that was redeemed and then followed by another draw.
    for (const QSqlRecord &w : m_ctx.db.rows(QStringLiteral("SELECT * FROM contest_winners WHERE contest_id = ? AND current = 0 "
                                                            "ORDER BY round, drawn_at"),
                                             {id})) {
        QJsonObject h = winnerJson(w, baseUrl);
        h.insert("id", w.value("id").toString());
        h.insert("round", w.value("round").toLongLong());
        history.append(h);
    }
    QJsonObject o{{"id", id},
                  {"type", c.value("type").toString()},
                  {"title", c.value("title").toString()},
                  {"prize", c.value("prize").toString()},
                  {"description", c.value("description").toString()},
                  {"isActive", c.value("is_active").toInt() != 0},
                  {"participationCount", entries.size()},
                  {"currentRound", round},
                  {"entries", entries},
                  {"winnersHistory", history},
                  {"createdAt", c.value("created_at").toString()},
                  {"emoji", c.value("emoji").toString()},
                  {"notifyAllOnWin", c.value("notify_all_on_win").toInt() != 0},
                  {"eventId", c.value("event_id").toString()}};
    // Optional columns are left out of the object when they are NULL. create() stores NULL for
    // empty trivia texts, so an empty question is never sent as "".
    if (!c.value("trivia_question").isNull())
        o.insert("triviaQuestion", c.value("trivia_question").toString());
    if (!c.value("trivia_answer").isNull())
        o.insert("triviaAnswer", c.value("trivia_answer").toString());
    // The wrong answers are kept as JSON text in one column and become an array again here.
    if (!c.value("trivia_wrong").isNull())
        o.insert("triviaWrongAnswers", Wire::arrayFromText(c.value("trivia_wrong").toString()));
    if (!c.value("design").isNull())
        o.insert("design", Wire::objectFromText(c.value("design").toString()));
    // crown() leaves at most one win with current = 1, so a single row is enough. Before the first
    // draw, and after a reset, there is none and "winner" is absent.
    if (const auto w = m_ctx.db.row(QStringLiteral("SELECT * FROM contest_winners WHERE contest_id = ? AND current = 1"), {id}))
        o.insert("winner", winnerJson(*w, baseUrl));
    return o;
}

// Tells an event's listeners how a contest stands now. It reads the row afresh, so call it after
// the change is committed; for a contest that no longer exists it does nothing.
void ContestRoutes::publishState(const QString &contestId)
{
    const auto c = m_ctx.db.row(QStringLiteral("SELECT event_id, is_active, current_round FROM contests WHERE id = ?"), {contestId});
    if (!c)
        return;
    const QString eventId = c->value("event_id").toString();
    // Counts by the same contest and round as contestJson does, so the live number agrees with
    // "participationCount" in the list.
    const qint64 count = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM contest_entries WHERE contest_id = ? AND round = ?"),
                                         {contestId, c->value("current_round")}).toLongLong();
    m_ctx.live.emitToDj(eventId, QStringLiteral("contest-updated"),
                        QJsonObject{{"contestId", contestId},
                                    {"isActive", c->value("is_active").toInt() != 0},
                                    {"participationCount", count}});
    // Guests get the bare event without data, while the DJ's message above carries the state
    // itself.
    m_ctx.live.emitToGuests(eventId, QStringLiteral("contest-updated"));
}

HttpResponse ContestRoutes::list(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString base = m_ctx.baseUrl(request);
    QJsonArray contests;
    // The id settles the order of contests with the same creation time, so that the list does not
    // change its order between two requests.
    for (const QSqlRecord &c : m_ctx.db.rows(QStringLiteral("SELECT * FROM contests WHERE dj_id = ? ORDER BY created_at DESC, id"),
                                             {dj.id}))
        contests.append(contestJson(c, base));
    return HttpResponse::json({{"contests", contests}});
}

// Checks the whole input before the transaction starts, so a refused request leaves nothing
// behind.
HttpResponse ContestRoutes::create(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString type = in.string("type", 32);
    if (!kTypes.contains(type))
        JsonInput::fail(QStringLiteral("\"type\" must be tombola, voteRaffle, trivia, luckyTicket or bestMessage"));
    const QString title = in.string("title", 200);
    const QString prize = in.string("prize", 500);
    const QString description = in.string("description", 2000);
    const QString emoji = in.string("emoji", 32);
    const bool notifyAll = in.boolean("notifyAllOnWin");
    // Goes through ownedEvent, and stores the id from the record it returns instead of the text
    // that was sent.
    const QString eventId = m_ctx.ownedEvent(dj, in.string("eventId", 64)).value("id").toString();
    const auto question = in.optionalString("triviaQuestion", 500);
    const auto answer = in.optionalString("triviaAnswer", 200);
    QJsonArray wrong;
    // Empty answers are skipped, so the array holds none, one or two texts. A quiz without wrong
    // answers is accepted; the check below asks only for the question and the right answer.
    for (const char *key : {"triviaWrongAnswer1", "triviaWrongAnswer2"}) {
        if (const auto w = in.optionalString(QLatin1String(key), 200); w && !w->isEmpty())
            wrong.append(*w);
    }
    if (type == QLatin1String("trivia") && (!question || question->isEmpty() || !answer || answer->isEmpty()))
        JsonInput::fail(QStringLiteral("a quiz needs \"triviaQuestion\" and \"triviaAnswer\""));

    const QString id = newId();
    Database::Transaction tx(m_ctx.db);
    // Active flag, round, next ticket and design are not named here, so the table's defaults
    // decide how a new contest starts. Empty trivia texts become NULL, which contestJson takes as
    // "leave the field out".
    m_ctx.db.exec(QStringLiteral("INSERT INTO contests (id, dj_id, event_id, type, title, prize, description, emoji, "
                                 "trivia_question, trivia_answer, trivia_wrong, notify_all_on_win, created_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, dj.id, eventId, type, title, prize, description, emoji,
                   question && !question->isEmpty() ? QVariant(*question) : QVariant(),
                   answer && !answer->isEmpty() ? QVariant(*answer) : QVariant(),
                   wrong.isEmpty() ? QVariant() : QVariant(Wire::toText(wrong)), notifyAll ? 1 : 0, Wire::isoNow()});
    tx.commit();
    // Reads the row back so that the answer also shows the columns the database filled in.
    return HttpResponse::json({{"contest", contestJson(ownedContest(dj.id, id), m_ctx.baseUrl(request))}}, 201);
}

// Switches one contest on or off. Switching on also stops the others of the same event, and each
// contest that was stopped gets its own live event; switching off touches this one alone.
HttpResponse ContestRoutes::setActive(HttpRequest &request, bool active)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const QString id = c.value("id").toString();
    QStringList changed{id};
    Database::Transaction tx(m_ctx.db);
    // The running contests must be collected before the UPDATE, since afterwards none of them
    // would match is_active = 1. If A runs and B is activated, changed becomes [B, A], and A's
    // listeners learn that it has stopped.
    if (active) {
        // One contest runs per event at a time.
        for (const QSqlRecord &other : m_ctx.db.rows(QStringLiteral("SELECT id FROM contests WHERE event_id = ? AND is_active = 1 "
                                                                    "AND id <> ?"),
                                                     {c.value("event_id"), id}))
            changed.append(other.value(0).toString());
        m_ctx.db.exec(QStringLiteral("UPDATE contests SET is_active = 0 WHERE event_id = ? AND id <> ?"), {c.value("event_id"), id});
    }
    m_ctx.db.exec(QStringLiteral("UPDATE contests SET is_active = ? WHERE id = ?"), {active ? 1 : 0, id});
    tx.commit();
    // Runs after the commit because publishState reads the flags back from the database; the loop
    // covers this contest even if its flag already had the wanted value.
    for (const QString &contestId : changed)
        publishState(contestId);
    return HttpResponse::ok();
}

// Makes the entry the contest's standing win and announces it. The caller must have made sure that
// the entry belongs to this contest and its current round, as neither is checked again. Clearing
// the old win and storing the new one share a transaction, so the contest does not end up with two
// standing wins or lose the old one without a successor.
HttpResponse ContestRoutes::crown(const QSqlRecord &c, const QSqlRecord &entry, const QString &baseUrl)
{
    const QString contestId = c.value("id").toString();
    Database::Transaction tx(m_ctx.db);
    // A new draw replaces the current win; one already redeemed was handed
    // over and stays, in the history, where its verification page still answers.
    m_ctx.db.exec(QStringLiteral("DELETE FROM contest_winners WHERE contest_id = ? AND current = 1 AND redeemed = 0"),
                  {contestId});
    // After the DELETE only a redeemed win can still have current = 1, so this moves just that one
    // to the history. The order matters: run first, it would push unredeemed wins into the history
    // too, where the DELETE no longer finds them.
    m_ctx.db.exec(QStringLiteral("UPDATE contest_winners SET current = 0 WHERE contest_id = ? AND current = 1"), {contestId});
    const QString winnerId = newId();
    // Name and ticket are copied into the win, so showing it later needs no look at the entry. The
    // round is stored as well, because the contest's own round moves on with a reset.
    m_ctx.db.exec(QStringLiteral("INSERT INTO contest_winners (id, contest_id, round, entry_id, guest_name, ticket_number, "
                                 "verify_code, redeemed, drawn_at, current) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 1)"),
                  {winnerId, contestId, c.value("current_round"), entry.value("id"), entry.value("guest_name"),
                   entry.value("ticket_number"), Wire::randomToken(12), Wire::isoNow()});
    // Fetched by the id just inserted, so a row is expected and w is used below without a check.
    const auto w = m_ctx.db.row(QStringLiteral("SELECT * FROM contest_winners WHERE id = ?"), {winnerId});
    tx.commit();
    const QJsonObject winner = winnerJson(*w, baseUrl);
    const QString eventId = c.value("event_id").toString();
    // The DJ's message holds the whole win with its verification address. Guests only hear that
    // something changed, without the winner's name or the code.
    m_ctx.live.emitToDj(eventId, QStringLiteral("contest-winner"), QJsonObject{{"contestId", contestId}, {"winner", winner}});
    m_ctx.live.emitToGuests(eventId, QStringLiteral("contest-updated"));
    ServiceLog::info(QStringLiteral("contest %1 has a winner"), contestId);
    return HttpResponse::json({{"winner", winner}});
}

// Gathers what the draw depends on, such as earlier wins, bans and votes, and leaves the choice to
// drawContestWinner. This method only reads; storing the result is up to crown().
HttpResponse ContestRoutes::draw(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const QVariant eventId = c.value("event_id");
    DrawRules rules;
    rules.type = c.value("type").toString();
    rules.triviaAnswer = c.value("trivia_answer").toString();
    // Entries that hold the standing win or a redeemed one in this round. The standing win is read
    // before crown() deletes it, so its entry counts as having won in the very draw that replaces
    // it. Wins of earlier rounds play no part.
    for (const QSqlRecord &w : m_ctx.db.rows(QStringLiteral("SELECT entry_id FROM contest_winners WHERE contest_id = ? "
                                                            "AND round = ? AND (current = 1 OR redeemed = 1)"),
                                             {c.value("id"), c.value("current_round")}))
        rules.wonEntryIds.insert(w.value(0).toString());
    // A ban without an event holds for all of this DJ's events, and one without an expiry does not
    // run out. expires_at is compared in seconds, hence the division: at 1700000000500 ms the
    // bound is 1700000000, and a ban that expires at exactly that second no longer counts.
    for (const QSqlRecord &b : m_ctx.db.rows(QStringLiteral("SELECT device_id FROM bans WHERE dj_id = ? "
                                                            "AND (event_id IS NULL OR event_id = ?) "
                                                            "AND (expires_at IS NULL OR expires_at > ?)"),
                                             {dj.id, eventId, Wire::nowMs() / 1000}))
        rules.bannedDevices.insert(b.value(0).toString());
    // Filled for a vote raffle only; in the other types each entry goes into the draw with 0
    // votes. The votes are those cast by a device in the whole event, not in one round.
    QHash<QString, qint64> votesByDevice;
    if (rules.type == QLatin1String("voteRaffle")) {
        for (const QSqlRecord &v : m_ctx.db.rows(QStringLiteral("SELECT device_id, COUNT(*) FROM votes WHERE event_id = ? "
                                                                "GROUP BY device_id"), {eventId}))
            votesByDevice.insert(v.value(0).toString(), v.value(1).toLongLong());
    }
    const QList<QSqlRecord> rows = m_ctx.db.rows(QStringLiteral("SELECT * FROM contest_entries WHERE contest_id = ? AND round = ? "
                                                                "ORDER BY ticket_number, entered_at"),
                                                 {c.value("id"), c.value("current_round")});
    // Must keep the order and length of rows, because the draw answers with an index that is used
    // on rows below. Leaving out a row here would crown the wrong guest. A missing ticket number
    // becomes 0, and a device without votes gets 0.
    QList<DrawEntry> entries;
    entries.reserve(rows.size());
    for (const QSqlRecord &e : rows) {
        const QString device = e.value("device_id").toString();
        entries.append(DrawEntry{e.value("id").toString(), device, e.value("ticket_number").toLongLong(),
                                 e.value("entry_content").toString(), votesByDevice.value(device)});
    }
    // The random source is handed in as a function, so the draw's rules need no access to the
    // service context.
    const auto winner = drawContestWinner(rules, entries, [this](quint64 bound) { return m_ctx.drawBounded(bound); });
    // No winner has several causes, told apart from the plainest on: no entries at all, then a
    // quiz, then the rest. For a quiz the message speaks of correct answers.
    if (!winner) {
        if (entries.isEmpty())
            throw HttpError(409, QStringLiteral("there are no entries to draw from"));
        if (rules.type == QLatin1String("trivia"))
            throw HttpError(409, QStringLiteral("nobody else has answered correctly"));
        throw HttpError(409, QStringLiteral("nobody is left to draw: every entrant has won already or is banned"));
    }
    return crown(c, rows.at(*winner), m_ctx.baseUrl(request));
}

// The DJ names the winner by entry id. Unlike draw(), this looks at neither bans, earlier wins nor
// the quiz answer; the entry only has to be in this contest's current round.
HttpResponse ContestRoutes::pickWinner(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const QString entryId = JsonInput::parse(request.body).string("entryId", 64);
    // All three conditions are needed: the id comes from the request and could name an entry of
    // another contest or of a past round. Both cases end in the 404 below.
    const auto entry = m_ctx.db.row(QStringLiteral("SELECT * FROM contest_entries WHERE id = ? AND contest_id = ? AND round = ?"),
                                    {entryId, c.value("id"), c.value("current_round")});
    if (!entry)
        throw HttpError(404, QStringLiteral("entry not found in this round"));
    return crown(c, *entry, m_ctx.baseUrl(request));
}

// Copies the settings, including the design, within the database and for the same event. Entries
// and wins stay with the original.
HttpResponse ContestRoutes::duplicate(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const QString id = newId();
    Database::Transaction tx(m_ctx.db);
    // The first two placeholders stand in the SELECT list for the new id and creation time, the
    // last picks the source, and the bound values follow that order. Active flag, round and next
    // ticket are left out on purpose of the copy: they start at the table's defaults.
    m_ctx.db.exec(QStringLiteral("INSERT INTO contests (id, dj_id, event_id, type, title, prize, description, emoji, "
                                 "trivia_question, trivia_answer, trivia_wrong, notify_all_on_win, design, created_at) "
                                 "SELECT ?, dj_id, event_id, type, title, prize, description, emoji, trivia_question, "
                                 "trivia_answer, trivia_wrong, notify_all_on_win, design, ? FROM contests WHERE id = ?"),
                  {id, Wire::isoNow(), c.value("id")});
    tx.commit();
    return HttpResponse::json({{"contest", contestJson(ownedContest(dj.id, id), m_ctx.baseUrl(request))}}, 201);
}

// The record is loaded before the DELETE and still supplies the event and the active flag
// afterwards.
HttpResponse ContestRoutes::remove(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("DELETE FROM contests WHERE id = ?"), {c.value("id")});
    tx.commit();
    // Only a running contest is announced as gone. publishState cannot do this, since it returns
    // early once the row is deleted; the final state, inactive with 0 entries, is therefore
    // written out by hand.
    if (c.value("is_active").toInt() != 0) {
        const QString eventId = c.value("event_id").toString();
        m_ctx.live.emitToDj(eventId, QStringLiteral("contest-updated"),
                            QJsonObject{{"contestId", c.value("id").toString()}, {"isActive", false}, {"participationCount", 0}});
        m_ctx.live.emitToGuests(eventId, QStringLiteral("contest-updated"));
    }
    return HttpResponse::ok();
}

// Starts a new round without deleting entries: they keep their old round number and simply stop
// matching. After a reset in round 2 with 40 entries the contest is in round 3 with a count of 0,
// and tickets start at 1 again. Whether it is active does not change.
HttpResponse ContestRoutes::reset(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    Database::Transaction tx(m_ctx.db);
    // The round's winner moves to the history; the new round starts empty.
    m_ctx.db.exec(QStringLiteral("UPDATE contest_winners SET current = 0 WHERE contest_id = ?"), {c.value("id")});
    m_ctx.db.exec(QStringLiteral("UPDATE contests SET current_round = current_round + 1, next_ticket = 1 WHERE id = ?"),
                  {c.value("id")});
    tx.commit();
    publishState(c.value("id").toString());
    return HttpResponse::ok();
}

// Removes one win from the history for good; its verification code then leads to the page for an
// unknown win.
HttpResponse ContestRoutes::deleteHistory(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    Database::Transaction tx(m_ctx.db);
    // current = 0 keeps the standing win out of reach, and the contest id ties the win to a
    // contest this DJ owns. If either does not fit, no row changes and the answer is 404.
    if (m_ctx.db.changes(QStringLiteral("DELETE FROM contest_winners WHERE id = ? AND contest_id = ? AND current = 0"),
                         {request.param(1), c.value("id")}) == 0)
        throw HttpError(404, QStringLiteral("history entry not found"), QStringLiteral("history_entry_not_found"));
    tx.commit();
    return HttpResponse::ok();
}

// Replaces the stored design as a whole; it is not merged with the old one, so the request must
// hold all of its parts.
HttpResponse ContestRoutes::design(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const QJsonObject d = checkedDesign(JsonInput::parse(request.body));
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("UPDATE contests SET design = ? WHERE id = ?"), {Wire::toText(d), c.value("id")});
    tx.commit();
    return HttpResponse::ok();
}

// Changes only what the request names: {"title":"Finale"} leaves notify_all_on_win as it was. If
// both are sent, they are stored in one transaction.
HttpResponse ContestRoutes::meta(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord c = ownedContest(dj.id, request.param(0));
    const JsonInput in = JsonInput::parse(request.body, true);
    const auto title = in.optionalString("title", 200);
    const auto notify = in.optionalBoolean("notifyAllOnWin");
    Database::Transaction tx(m_ctx.db);
    if (title)
        m_ctx.db.exec(QStringLiteral("UPDATE contests SET title = ? WHERE id = ?"), {*title, c.value("id")});
    if (notify)
        m_ctx.db.exec(QStringLiteral("UPDATE contests SET notify_all_on_win = ? WHERE id = ?"), {*notify ? 1 : 0, c.value("id")});
    tx.commit();
    return HttpResponse::ok();
}

// Does not filter by current, so wins in the history are found too. Through w.* the "id" field is
// the win's, while the contest's is in "contest_id"; redeem() relies on both. The inner joins mean
// that a win needs its contest and event to be found.
QSqlRecord ContestRoutes::winByCode(const QString &code)
{
    const auto w = m_ctx.db.row(QStringLiteral("SELECT w.*, c.title, c.prize, c.event_id, e.event_name FROM contest_winners w "
                                               "JOIN contests c ON c.id = w.contest_id JOIN events e ON e.id = c.event_id "
                                               "WHERE w.verify_code = ?"),
                                {code});
    return w ? *w : QSqlRecord();
}

// Builds the page for both verify() and redeem(); the caller picks the HTTP status and the notice
// to go with it. For an empty record the page says that the win is unknown, and the notice is
// ignored.
HttpResponse ContestRoutes::verifyPage(const HttpRequest &request, const QSqlRecord &w, int status, Notice notice,
                                       qint64 waitSeconds)
{
    // The bar staff's page, in the browser's language. Texts from guests and
    // the DJ are escaped; the draw time is the service's local time, put in
    // the viewer's own by the page's script (`<time datetime>`).
    const PageLanguage language = pageLanguage(request);
    const bool en = language == PageLanguage::English;
    const auto say = [en](const char *german, const char *english) {
        return QString::fromUtf8(en ? english : german);
    };
    QString body;
    if (w.isEmpty()) {
        body = say("<h1>Unbekannter Gewinn</h1><p>Diese Adresse gehört zu keinem Gewinn.</p>",
                   "<h1>Unknown win</h1><p>This address does not belong to a win.</p>");
    } else {
        // Holds its own comma, so the sentence reads well either way: "round 2, ticket 17, drawn
        // ..." or "round 2, drawn ...".
        QString ticket;
        if (!w.value("ticket_number").isNull())
            ticket = say(", Ticket %1", ", ticket %1").arg(w.value("ticket_number").toLongLong());
        const QString drawnAt = w.value("drawn_at").toString();
        const QDateTime drawn = QDateTime::fromString(drawnAt, Qt::ISODate);
        // If the stored time cannot be parsed, its raw text is shown instead of an empty place.
        const QString drawnText = drawn.isValid()
            ? QLocale(en ? QLocale::English : QLocale::German)
                  .toString(drawn.toLocalTime(), en ? QStringLiteral("d MMM yyyy, HH:mm") : QStringLiteral("dd.MM.yyyy, HH:mm"))
            : drawnAt;
        // One pass over the template: a "%1" typed into a name or prize stays text.
        body = say("<h1>Gültiger Gewinn</h1><p><strong class=\"name\">%1</strong> hat <strong class=\"prize\">%2</strong> "
                   "gewonnen: %3 bei %4 (Runde %5%6, gezogen am <time datetime=\"%7\">%8</time>).</p>",
                   "<h1>Valid win</h1><p><strong class=\"name\">%1</strong> won <strong class=\"prize\">%2</strong> "
                   "in %3 at %4 (round %5%6, drawn <time datetime=\"%7\">%8</time>).</p>")
                   .arg(w.value("guest_name").toString().toHtmlEscaped(), w.value("prize").toString().toHtmlEscaped(),
                        w.value("title").toString().toHtmlEscaped(), w.value("event_name").toString().toHtmlEscaped(),
                        QString::number(w.value("round").toLongLong()), ticket, drawnAt.toHtmlEscaped(),
                        drawnText.toHtmlEscaped());
        QString noticeText;
        switch (notice) {
        case Notice::None:
            break;
        case Notice::TooManyPins:
            noticeText = say("Zu viele falsche PINs; bitte in %1 s noch einmal versuchen.",
                             "Too many wrong PINs; try again in %1 s.")
                             .arg(waitSeconds);
            break;
        case Notice::WrongPin:
            noticeText = say("Falsche PIN.", "Wrong PIN.");
            break;
        case Notice::RedeemedBefore:
            noticeText = say("Dieser Preis wurde schon eingelöst.", "This prize was redeemed before.");
            break;
        case Notice::Redeemed:
            noticeText = say("Eingelöst.", "Redeemed.");
            break;
        }
        if (!noticeText.isEmpty())
            body += QStringLiteral("<p id=\"notice\" role=\"status\">") + noticeText.toHtmlEscaped() + QStringLiteral("</p>");
        // Taken from the record passed in, so a caller that has just redeemed the win must load it
        // again first, or the page would still offer the form. The form has no action and so posts
        // to the page's own address, which is the route redeem() serves.
        if (w.value("redeemed").toInt() != 0) {
            body += say("<p id=\"status\" data-redeemed=\"true\">Preis eingelöst.</p>",
                        "<p id=\"status\" data-redeemed=\"true\">Prize redeemed.</p>");
        } else {
            // The bar staff confirm the hand-over with the event's DJ PIN.
            body += say("<p id=\"status\" data-redeemed=\"false\">Preis noch nicht eingelöst.</p>"
                        "<form method=\"post\"><label>DJ-PIN <input type=\"password\" name=\"pin\" "
                        "autocomplete=\"off\" required maxlength=\"64\"></label> "
                        "<button type=\"submit\">Als eingelöst markieren</button></form>",
                        "<p id=\"status\" data-redeemed=\"false\">Prize not redeemed yet.</p>"
                        "<form method=\"post\"><label>DJ PIN <input type=\"password\" name=\"pin\" "
                        "autocomplete=\"off\" required maxlength=\"64\"></label> "
                        "<button type=\"submit\">Mark as redeemed</button></form>");
        }
    }
    // The placeholders are filled before the body is joined on, so a "%1" in a guest's name is not
    // replaced here either.
    const QString page = QStringLiteral("<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                        "<title>%2</title><link rel=\"icon\" href=\"data:,\">"
                                        "<link rel=\"stylesheet\" href=\"/guest/style.css\">"
                                        "<script src=\"/guest/verify.js\" defer></script></head>"
                                        "<body><main><section id=\"win\">")
                             .arg(languageTag(language), say("Gewinn prüfen", "Win check"))
        + body + QStringLiteral("</section></main></body></html>");
    HttpResponse r = HttpResponse::content(page.toUtf8(), "text/html; charset=utf-8", status);
    // Scripts and styles may come only from the service itself, as files: inline script or style
    // added to the page would be blocked by the browser. The form may likewise post only to the
    // same origin.
    r.addHeader(QByteArrayLiteral("Content-Security-Policy"),
                QByteArrayLiteral("default-src 'none'; script-src 'self'; style-src 'self'; form-action 'self'; "
                                  "base-uri 'none'; frame-ancestors 'none'"));
    // Whether the prize is redeemed can change at any moment, so a stored copy of the page could
    // show a state that is out of date.
    r.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    r.addHeader(QByteArrayLiteral("Content-Language"), languageTag(language).toLatin1());
    r.addHeader(QByteArrayLiteral("Vary"), QByteArrayLiteral("Accept-Language"));
    return r;
}

// Only looks the win up; opening or reloading the address redeems nothing.
HttpResponse ContestRoutes::verify(HttpRequest &request)
{
    const QSqlRecord w = winByCode(request.param(0));
    return verifyPage(request, w, w.isEmpty() ? 404 : 200);
}

// Redeems a win in a fixed order: find it, check the limit on tries, compare the PIN, then set the
// flag once. An unknown code ends before the limiter and so does not use up a try.
HttpResponse ContestRoutes::redeem(HttpRequest &request)
{
    QSqlRecord w = winByCode(request.param(0));
    if (w.isEmpty())
        return verifyPage(request, w, 404);
    const QString eventId = w.value("event_id").toString();
    // Wrong tries are counted per event and peer address. Tries on different wins of one event add
    // up, while another event or another address has its own count.
    const QString key = eventId + QLatin1Char('|') + request.peer.toString();
    const qint64 now = Wire::nowMs();
    // Comes before the PIN is looked at, so while the limit holds even the right PIN gets 429.
    if (m_ctx.pinLimiter.exhausted(key, now)) {
        // Rounds up to whole seconds, since rounding down would invite a retry too early: 1500 ms
        // gives (1500 + 999) / 1000 = 2, and 2000 ms also gives 2.
        const qint64 wait = (m_ctx.pinLimiter.retryAfterMs(key, now) + 999) / 1000;
        HttpResponse r = verifyPage(request, w, 429, Notice::TooManyPins, wait);
        r.addHeader("Retry-After", QByteArray::number(wait));
        return r;
    }
    const QString pin = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded);
    const QString djPin = m_ctx.db.scalar(QStringLiteral("SELECT dj_pin FROM events WHERE id = ?"), {eventId}).toString();
    // The empty PIN is refused first; otherwise an event whose dj_pin is NULL or empty would match
    // a form sent without one. The comparison takes constant time, so its duration does not tell
    // how much of the PIN was right.
    if (pin.isEmpty() || !Wire::constantTimeEquals(djPin.toUtf8(), pin.toUtf8())) {
        m_ctx.pinLimiter.record(key, now);
        ServiceLog::info(QStringLiteral("wrong PIN for a win of event %1 from %2"), eventId, request.peer);
        return verifyPage(request, w, 401, Notice::WrongPin);
    }
    // The right PIN wipes earlier mistakes, so staff who mistype now and then do not add up to a
    // block.
    m_ctx.pinLimiter.clear(key);
    Database::Transaction tx(m_ctx.db);
    // Test and change are one statement: if two people confirm the same win at once, one UPDATE
    // changes a row and the other changes none. The second gets 409 and no second event goes out.
    const bool first = m_ctx.db.changes(QStringLiteral("UPDATE contest_winners SET redeemed = 1 WHERE id = ? AND redeemed = 0"),
                                        {w.value("id")}) == 1;
    tx.commit();
    if (!first)
        return verifyPage(request, w, 409, Notice::RedeemedBefore);
    // Loads the win again so that both the live event and the page show it as redeemed.
    w = winByCode(request.param(0));
    m_ctx.live.emitToDj(eventId, QStringLiteral("contest-winner"),
                        QJsonObject{{"contestId", w.value("contest_id").toString()},
                                    {"winner", winnerJson(w, m_ctx.baseUrl(request))}});
    return verifyPage(request, w, 200, Notice::Redeemed);
}
