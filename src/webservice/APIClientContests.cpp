// Contests on the web service.

#include "APIClient.h"

#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

namespace jukora::webservice {

using detail::discardBody;

namespace {

// Takes contests through their life on the service: listing, creating, switching on and off,
// choosing a winner, editing, resetting and deleting. Addresses of a single contest come from
// contestPath, and actions that need no data send this shared empty object as their body. Calls
// that yield a contest or winner decode a wrapper response and hand out the part inside it, while
// the others report only success or failure. Nothing is cached here, so a caller that wants the
// new state after a bare status has to fetch it.
const QByteArray kEmptyObject = QByteArrayLiteral("{}");

QString contestPath(const QString &contestId, const QString &suffix = QString())
{
    // Only the id passes through pathSegment; the suffix is appended as given, so a caller must
    // encode any variable part of it first. An id of c7 with "/draw" gives
    // /api/dj/contests/c7/draw.
    return QStringLiteral("/api/dj/contests/") + pathSegment(contestId) + suffix;
}

QJsonObject creationBody(const APIClient::ContestCreation &form)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), toWire(form.type));
    object.insert(QStringLiteral("title"), form.title);
    object.insert(QStringLiteral("prize"), form.prize);
    object.insert(QStringLiteral("description"), form.description);
    object.insert(QStringLiteral("emoji"), form.emoji);
    object.insert(QStringLiteral("eventId"), form.eventId);
    object.insert(QStringLiteral("notifyAllOnWin"), form.notifyAllOnWin);
    // The pairs refer to the form's own optionals instead of copying them, which works because the
    // form outlives this array. The fields must stay std::optional<QString>: another type could
    // bind the reference to a temporary that is gone before the loop.
    const std::pair<const char *, const std::optional<QString> &> trivia[] = {
        {"triviaQuestion", form.triviaQuestion},
        {"triviaAnswer", form.triviaAnswer},
        {"triviaWrongAnswer1", form.triviaWrongAnswer1},
        {"triviaWrongAnswer2", form.triviaWrongAnswer2},
    };
    for (const auto &[key, text] : trivia) {
        // Absent and empty texts are both left out, whereas the fields above are sent even when
        // empty. With a question and an answer filled in and both wrong answers empty, two trivia
        // keys are sent. The contest type plays no part in this choice.
        if (text && !text->isEmpty())
            object.insert(QLatin1String(key), *text);
    }
    return object;
}

} // namespace

QCoro::Task<ApiResult<QList<ContestDTO>>> APIClient::fetchContests()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/contests"));
    if (!reply)
        co_return reply.failure();
    // The result is not const, so that the list can be moved out of it below; a const one would be
    // copied.
    ApiResult<ContestListResponse> list = decodeReply<ContestListResponse>(*reply);
    if (!list)
        co_return list.failure();
    co_return std::move(list->contests);
}

QCoro::Task<ApiResult<ContestDTO>> APIClient::createContest(ContestCreation form)
{
    const ApiResult<QByteArray> body = jsonBody(creationBody(form));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/dj/contests"), *body);
    if (!reply)
        co_return reply.failure();
    ApiResult<ContestSingleResponse> created = decodeReply<ContestSingleResponse>(*reply);
    if (!created)
        co_return created.failure();
    co_return std::move(created->contest);
}

QCoro::Task<ApiStatus> APIClient::activateContest(QString contestId)
{
    // The wanted state is in the address, not in the body, so activating and deactivating differ
    // only by their suffix.
    co_return discardBody(co_await authorizedPatch(contestPath(contestId, QStringLiteral("/activate")), kEmptyObject));
}

QCoro::Task<ApiStatus> APIClient::deactivateContest(QString contestId)
{
    co_return discardBody(co_await authorizedPatch(contestPath(contestId, QStringLiteral("/deactivate")), kEmptyObject));
}

QCoro::Task<ApiResult<ContestWinnerDTO>> APIClient::drawContest(QString contestId)
{
    // No entry is named in the request, so the winner is chosen by the service. pickContestWinner
    // is the call that names one.
    const ApiResult<QByteArray> reply = co_await authorizedPost(contestPath(contestId, QStringLiteral("/draw")), kEmptyObject);
    if (!reply)
        co_return reply.failure();
    ApiResult<ContestWinnerResponse> drawn = decodeReply<ContestWinnerResponse>(*reply);
    if (!drawn)
        co_return drawn.failure();
    co_return std::move(drawn->winner);
}

QCoro::Task<ApiResult<ContestWinnerDTO>> APIClient::pickContestWinner(QString contestId, QString entryId)
{
    QJsonObject object;
    object.insert(QStringLiteral("entryId"), entryId);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(contestPath(contestId, QStringLiteral("/pick-winner")), *body);
    if (!reply)
        co_return reply.failure();
    ApiResult<ContestWinnerResponse> picked = decodeReply<ContestWinnerResponse>(*reply);
    if (!picked)
        co_return picked.failure();
    co_return std::move(picked->winner);
}

QCoro::Task<ApiResult<ContestDTO>> APIClient::duplicateContest(QString contestId)
{
    const ApiResult<QByteArray> reply = co_await authorizedPost(contestPath(contestId, QStringLiteral("/duplicate")), kEmptyObject);
    if (!reply)
        co_return reply.failure();
    ApiResult<ContestSingleResponse> copy = decodeReply<ContestSingleResponse>(*reply);
    if (!copy)
        co_return copy.failure();
    // The caller receives the contest from the reply, so it can go on with the copy's own data
    // without fetching the list again.
    co_return std::move(copy->contest);
}

QCoro::Task<ApiStatus> APIClient::deleteContest(QString contestId)
{
    const QStringList gone {QStringLiteral("contest_not_found")};
    co_return discardBody(co_await authorizedDelete(contestPath(contestId), gone));
}

QCoro::Task<ApiStatus> APIClient::resetContest(QString contestId)
{
    co_return discardBody(co_await authorizedPost(contestPath(contestId, QStringLiteral("/reset")), kEmptyObject));
}

QCoro::Task<ApiStatus> APIClient::deleteContestHistoryEntry(QString contestId, QString historyEntryId)
{
    // The entry goes with its contest too.
    const QStringList gone {QStringLiteral("history_entry_not_found"), QStringLiteral("contest_not_found")};
    // The entry id is encoded separately because contestPath leaves its suffix alone. Two codes
    // are passed where deleteContest has one, as either the entry or the whole contest may be
    // missing.
    co_return discardBody(co_await authorizedDelete(
        contestPath(contestId, QStringLiteral("/history/") + pathSegment(historyEntryId)), gone));
}

QCoro::Task<ApiStatus> APIClient::updateContestDesign(QString contestId, QJsonObject design)
{
    // The caller's object becomes the whole body, with no key around it and no check of its
    // contents.
    const ApiResult<QByteArray> body = jsonBody(design);
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPatch(contestPath(contestId, QStringLiteral("/design")), *body));
}

QCoro::Task<ApiStatus> APIClient::updateContestMeta(QString contestId, std::optional<QString> title,
                                                    std::optional<bool> notifyAllOnWin)
{
    QJsonObject object;
    // Each field is sent only when it is set, so an absent one is not mentioned to the service. An
    // empty title and a false flag are set values and do go out: no title with false gives
    // {"notifyAllOnWin":false}. With neither set, the request is still made with {}.
    if (title)
        object.insert(QStringLiteral("title"), *title);
    if (notifyAllOnWin)
        object.insert(QStringLiteral("notifyAllOnWin"), *notifyAllOnWin);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPatch(contestPath(contestId, QStringLiteral("/meta")), *body));
}

} // namespace jukora::webservice
