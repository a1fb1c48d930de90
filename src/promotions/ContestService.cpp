/*
 * Keeps a local contest list and applies to it what the web service and the live channel report.
 * Edits of a real contest are sent to the client first and reach the list only after success,
 * while demo contests skip the request or are refused. List changes are made on a copy that
 * setContests takes over and announces. The active contest is a separate copy, so it has to be
 * refreshed beside the list. Coroutines check a QPointer after an await before they touch members,
 * since the service may have been destroyed meanwhile.
 */
#include "ContestService.h"

#include "model/LocalizedString.h"
#include "webservice/APIClient.h"

#include <QPointer>

#include <cmath>

namespace jukora::contests {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// A whole number from a live payload: a JSON number without fraction.
std::optional<qint64> payloadInteger(const QJsonValue &value)
{
    // Strings are not converted: 12 and 12.0 give 12, while "12" and 12.5 give nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Beyond 2^53 (9007199254740992) a double can no longer hold every whole number, so larger
    // magnitudes are refused. The bound also keeps the cast to qint64 in range.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

ContestService::ContestService(webservice::APIClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

bool ContestService::isDemo(const QString &contestId)
{
    return contestId.startsWith(QLatin1String(kDemoPrefix));
}

QString ContestService::demoRefusal()
{
    return systemLocalizedString(QStringLiteral("Demo-Gewinnspiele gibt es nur in dieser App, nicht beim Web-Service."));
}

void ContestService::setContests(QList<ContestDTO> contests)
{
    m_contests = std::move(contests);
    Q_EMIT contestsChanged();
}

// The pointer reaches into m_contests and must not be kept across a change of the list or an
// await; copy the contest instead.
const ContestDTO *ContestService::find(const QString &contestId) const
{
    for (const ContestDTO &c : m_contests) {
        if (c.id == contestId)
            return &c;
    }
    return nullptr;
}

// Emits without comparing, so a new count inside the same active contest also reaches observers.
void ContestService::setActiveContest(std::optional<ContestDTO> contest)
{
    m_activeContest = std::move(contest);
    Q_EMIT activeContestChanged();
}

void ContestService::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    Q_EMIT isLoadingChanged();
}

void ContestService::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
}

void ContestService::replaceContest(const QString &contestId, const std::function<void(ContestDTO &)> &change)
{
    QList<ContestDTO> next = m_contests;
    for (ContestDTO &c : next) {
        if (c.id == contestId)
            change(c);
    }
    setContests(std::move(next));
}

QCoro::Task<> ContestService::loadContests()
{
    QPointer<ContestService> self(this);
    setLoading(true);
    setErrorMessage(QString());
    const ApiResult<QList<ContestDTO>> result = co_await m_client.fetchContests();
    if (!self)
        co_return;
    if (result.ok()) {
        // Demo contests are not on the web service: they stay in front.
        QList<ContestDTO> next;
        // Read after the await, so demo contests added while the request ran are kept. With
        // [demo-contest-1, A] here and a reply of [A, B], the list becomes [demo-contest-1, A, B],
        // with A taken from the reply.
        for (const ContestDTO &c : std::as_const(m_contests)) {
            if (isDemo(c.id))
                next.append(c);
        }
        next.append(*result);
        setContests(std::move(next));
        std::optional<ContestDTO> active;
        // The first active entry wins, and demo contests stand in front, so an active demo contest
        // is chosen over an active one from the service.
        for (const ContestDTO &c : std::as_const(m_contests)) {
            if (c.isActive) {
                active = c;
                break;
            }
        }
        setActiveContest(std::move(active));
    } else {
        setErrorMessage(result.failure().localizedDescription());
    }
    setLoading(false);
}

QCoro::Task<ApiStatus> ContestService::rename(QString contestId, QString title)
{
    QPointer<ContestService> self(this);
    if (!isDemo(contestId)) {
        const ApiStatus sent = co_await m_client.updateContestMeta(contestId, title, std::nullopt);
        // A refused change leaves the list as it was. When this object died during the request,
        // the reply still goes back, but no member may be touched.
        if (!sent.ok() || !self)
            co_return sent;
    }
    replaceContest(contestId, [&title](ContestDTO &c) { c.title = title; });
    co_return webservice::Done {};
}

QCoro::Task<ApiStatus> ContestService::updateNotifyAllOnWin(QString contestId, bool notifyAllOnWin)
{
    QPointer<ContestService> self(this);
    if (!isDemo(contestId)) {
        const ApiStatus sent = co_await m_client.updateContestMeta(contestId, std::nullopt, notifyAllOnWin);
        if (!sent.ok() || !self)
            co_return sent;
    }
    replaceContest(contestId, [notifyAllOnWin](ContestDTO &c) { c.notifyAllOnWin = notifyAllOnWin; });
    co_return webservice::Done {};
}

QCoro::Task<ApiStatus> ContestService::saveDesign(ContestDesign design, QString contestId)
{
    QPointer<ContestService> self(this);
    if (!isDemo(contestId)) {
        const QJsonObject body = design.toJson();
        const ApiStatus sent = co_await m_client.updateContestDesign(contestId, body);
        if (!sent.ok() || !self)
            co_return sent;
    }
    replaceContest(contestId, [&design](ContestDTO &c) { c.design = design; });
    co_return webservice::Done {};
}

// Changes local state only and sends nothing. Switching B on while A is active sets A to false and
// B to true in one assignment, so observers hear of both at once.
void ContestService::updateLocalActiveState(const QString &contestId, bool isActive)
{
    QList<ContestDTO> next = m_contests;
    for (ContestDTO &c : next) {
        if (c.id == contestId)
            c.isActive = isActive;
        else if (isActive && c.isActive)
            c.isActive = false; // one contest runs at a time
    }
    setContests(std::move(next));
    // Looked up after the assignment, so the copy carries isActive = true. Switching on an id that
    // is not listed leaves no active contest.
    const ContestDTO *now = isActive ? find(contestId) : nullptr;
    setActiveContest(now ? std::optional<ContestDTO>(*now) : std::nullopt);
}

QCoro::Task<ApiResult<ContestDTO>> ContestService::duplicate(QString contestId)
{
    if (isDemo(contestId))
        co_return webservice::APIError::serverMessage(0, demoRefusal());
    QPointer<ContestService> self(this);
    ApiResult<ContestDTO> copy = co_await m_client.duplicateContest(contestId);
    if (copy.ok() && self)
        insertFront(*copy);
    co_return copy;
}

QCoro::Task<ApiStatus> ContestService::deleteHistoryEntry(QString contestId, QString historyEntryId)
{
    QPointer<ContestService> self(this);
    if (!isDemo(contestId)) {
        const ApiStatus sent = co_await m_client.deleteContestHistoryEntry(contestId, historyEntryId);
        if (!sent.ok() || !self)
            co_return sent;
    }
    replaceContest(contestId, [&historyEntryId](ContestDTO &c) {
        if (c.winnersHistory)
            c.winnersHistory->removeIf([&](const ContestWinnerHistoryDTO &h) { return h.id == historyEntryId; });
    });
    co_return webservice::Done {};
}

QCoro::Task<ApiStatus> ContestService::remove(QString contestId)
{
    QPointer<ContestService> self(this);
    if (!isDemo(contestId)) {
        const ApiStatus sent = co_await m_client.deleteContest(contestId);
        if (!sent.ok() || !self)
            co_return sent;
    }
    QList<ContestDTO> next = m_contests;
    next.removeIf([&contestId](const ContestDTO &c) { return c.id == contestId; });
    setContests(std::move(next));
    // The active contest is its own copy, so removing the list entry alone would leave it set.
    if (m_activeContest && m_activeContest->id == contestId)
        setActiveContest(std::nullopt);
    co_return webservice::Done {};
}

QCoro::Task<ApiResult<ContestWinnerDTO>> ContestService::drawWinner(QString contestId,
                                                                      std::optional<QString> pickedEntryId)
{
    if (isDemo(contestId))
        co_return webservice::APIError::serverMessage(0, demoRefusal());
    QPointer<ContestService> self(this);
    // Taken before the request: startNewRound bumps this counter, and a value from before the bump
    // is then outdated.
    const live::ReplyGeneration::Value round = m_rounds[contestId].current();
    ApiResult<ContestWinnerDTO> winner = webservice::APIError::serverMessage(0, demoRefusal());
    if (pickedEntryId)
        winner = co_await m_client.pickContestWinner(contestId, *pickedEntryId);
    else
        winner = co_await m_client.drawContest(contestId);
    if (!winner.ok() || !self)
        co_return winner;
    // The reload replaces the service's contests in the list, so the winner is written after it
    // and not before. A failed reload keeps the old list, which still gets the winner.
    co_await loadContests();
    // The reload is a second await, so the object is checked again along with the round. After a
    // new round the winner still goes back to the caller, but not into the list.
    if (self && m_rounds[contestId].isCurrent(round)) {
        const ContestWinnerDTO drawn = *winner;
        replaceContest(contestId, [&drawn](ContestDTO &c) { c.winner = drawn; });
    }
    co_return winner;
}

QCoro::Task<ApiStatus> ContestService::startNewRound(QString contestId)
{
    if (isDemo(contestId))
        co_return webservice::APIError::serverMessage(0, demoRefusal());
    QPointer<ContestService> self(this);
    // Bumped before the request goes out, so a draw whose reply arrives while the reset is running
    // is already outdated. The bump stays even when the reset fails.
    m_rounds[contestId].bump();
    const ApiStatus sent = co_await m_client.resetContest(contestId);
    if (sent.ok() && self)
        co_await loadContests();
    co_return sent;
}

void ContestService::insertFront(ContestDTO contest)
{
    QList<ContestDTO> next = m_contests;
    next.prepend(std::move(contest));
    setContests(std::move(next));
}

void ContestService::handleContestUpdated(QJsonObject payload)
{
    const QJsonValue id = payload.value(QLatin1String("contestId"));
    if (!id.isString())
        return;
    const QString contestId = id.toString();
    const QJsonValue activeValue = payload.value(QLatin1String("isActive"));
    // A missing or non-boolean isActive counts as false, and a count that is missing or not whole
    // as 0: with isActive true and participationCount 12.5, the contest becomes active with 0
    // entries.
    const bool isActive = activeValue.isBool() ? activeValue.toBool() : false;
    const qint64 count = payloadInteger(payload.value(QLatin1String("participationCount"))).value_or(0);
    std::optional<ContestDTO> madeActive;
    replaceContest(contestId, [&](ContestDTO &c) {
        c.isActive = isActive;
        c.participationCount = count;
        if (isActive)
            madeActive = c;
    });
    // For an id that is not listed madeActive stays empty, and an isActive of true then leaves the
    // active contest alone. Switching off clears it only when it is this very contest.
    if (madeActive)
        setActiveContest(std::move(madeActive));
    else if (!isActive && m_activeContest && m_activeContest->id == contestId)
        setActiveContest(std::nullopt);
}

void ContestService::handleContestEntry(QJsonObject payload)
{
    const QJsonValue id = payload.value(QLatin1String("contestId"));
    const std::optional<qint64> count = payloadInteger(payload.value(QLatin1String("count")));
    // Unlike in an update, a missing or fractional count drops the whole event, so the known count
    // is not reset to 0.
    if (!id.isString() || !count)
        return;
    const QString contestId = id.toString();
    replaceContest(contestId, [&count](ContestDTO &c) { c.participationCount = *count; });
    // The active contest would otherwise keep the old count, so it is copied again from the
    // changed list.
    for (const ContestDTO &c : std::as_const(m_contests)) {
        if (c.id == contestId && c.isActive) {
            setActiveContest(c);
            break;
        }
    }
}

void ContestService::modifyContests(const std::function<void(QList<ContestDTO> &)> &change)
{
    // The callback edits a copy, so m_contests keeps its old state until the callback has
    // returned.
    QList<ContestDTO> next = m_contests;
    change(next);
    setContests(std::move(next));
}

} // namespace jukora::contests

#include "moc_ContestService.cpp"
