#include "APIClient.h"
#include "TokenExchange.h"

#include "webservice/JsonBody.h"
#include "webservice/SendOnce.h"
#include "webservice/ServerTarget.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace jukora::webservice {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

// The service's "error" text of a refusal, when the body carries one.
std::optional<QString> errorText(const QByteArray &body)
{
    const auto document = json::Document::parse(body);
    if (!document)
        return std::nullopt;
    const json::Value error = document->root().value(u"error");
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

// A refused e-mail code: {"code": "wrong_code", "attemptsLeft": n} or
// {"code": "code_expired"}.
std::optional<APIError> codeRefusal(const QByteArray &body)
{
    const auto document = json::Document::parse(body);
    if (!document)
        return std::nullopt;
    const json::Value code = document->root().value(u"code");
    if (!code.isString())
        return std::nullopt;
    if (code.toString() == QLatin1String("code_expired"))
        return APIError::codeExpired();
    if (code.toString() != QLatin1String("wrong_code"))
        return std::nullopt;
    const std::optional<qint64> left = document->root().value(u"attemptsLeft").exactInteger();
    return APIError::wrongCode(left ? int(std::clamp<qint64>(*left, 0, 1000)) : 0);
}

// The service's "code" word of a refusal, when the body carries one.
QString errorCode(const QByteArray &body)
{
    const auto document = json::Document::parse(body);
    if (!document)
        return {};
    const json::Value code = document->root().value(u"code");
    return code.isString() ? code.toString() : QString();
}

} // namespace

bool bearerChallengeRefusesToken(const QByteArray &challenge)
{
    // Bearer realm="…", error="invalid_token", error_description="…"
    const QByteArray text = challenge.trimmed();
    if (!text.toLower().startsWith("bearer"))
        return false;
    static const QRegularExpression error(QStringLiteral(R"((?:^|[\s,])error\s*=\s*"?invalid_token"?(?:$|[\s,]))"),
                                          QRegularExpression::CaseInsensitiveOption);
    return error.match(QString::fromLatin1(text.mid(6))).hasMatch();
}

bool tokenExchangeRefused(const ApiFailure &failure)
{
    if (failure.transportError())
        return false;
    if (const APIError *error = failure.apiError()) {
        const bool serverFault = (error->kind() == APIError::Kind::ServerError
                                  || error->kind() == APIError::Kind::ServerMessage)
            && error->status() >= 500;
        return !serverFault && error->kind() != APIError::Kind::InvalidURL;
    }
    return true;
}

APIClient::APIClient(QObject *parent)
    : QObject(parent)
{
    // Replies are never cached: the manager has no cache and every request
    // asks the network.
    m_network.setCache(nullptr);
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

APIClient::~APIClient() = default;

APIClient &APIClient::shared()
{
    // Deliberately never destroyed: it lives as long as the process.
    static APIClient *client = new APIClient();
    return *client;
}

QString APIClient::serverUrl() const
{
    const ServerTarget target = ServerTarget::current();
    qInfo().noquote() << QStringLiteral("[APIClient] serverUrl: ") + target.baseUrl + target.modeDescription();
    return ServerTarget::reachableUrl(target.baseUrl);
}

std::optional<APIError> APIClient::validateResponse(std::optional<int> httpStatus, const QByteArray *body)
{
    if (!httpStatus)
        return APIError::invalidResponse();
    const int status = *httpStatus;
    if (status >= 200 && status <= 299)
        return std::nullopt;
    if (status == 404)
        return APIError::notFound();
    // A refused confirmation code has its own error whatever the caller reads.
    if (status == 422 || status == 429) {
        if (const std::optional<APIError> code = codeRefusal(body ? *body : QByteArray()))
            return code;
    }
    const std::optional<QString> text = body ? errorText(*body) : std::nullopt;
    if (status == 401)
        return text ? APIError::serverMessage(401, *text) : APIError::unauthorized();
    return text ? APIError::serverMessage(status, *text) : APIError::serverError(status);
}

std::optional<QUrl> APIClient::makeUrl(const QString &baseUrl, const QString &path)
{
    // Plain text joining: nothing is added, removed or escaped here.
    const QUrl url(baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The network layer resolves "." and ".." segments (also percent-encoded
    // ones) before sending, so an identifier ".." would climb out of its path.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<QString> APIClient::currentBearer() const
{
    return m_tokens ? m_tokens->bearerTokenForCurrentServer() : std::nullopt;
}

QCoro::Task<APIClient::RawReply> APIClient::send(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                                 QByteArray contentType, std::optional<QString> bearer)
{
    Q_ASSERT(QThread::currentThread() == thread());
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!contentType.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Content-Type"), contentType);
    if (bearer)
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer->toUtf8());

    // A write acts once: its body is never sent a second time by Qt.
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(sendOnce(m_network, request, method, body));
    co_await reply.get();

    RawReply raw;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // HTTP error statuses also show as network errors; the status decides.
        raw.status = status.toInt();
        raw.body = reply->readAll();
        raw.tokenRefused = raw.status == 401 && bearerChallengeRefusesToken(reply->rawHeader("WWW-Authenticate"));
    } else if (reply->error() != QNetworkReply::NoError) {
        raw.transport = TransportError {reply->error(), reply->errorString()};
    }
    co_return raw;
}

QCoro::Task<ApiResult<QByteArray>> APIClient::perform(QString path, QByteArray method, std::optional<QByteArray> body,
                                                      bool authorised, bool checkWithBody, QByteArray contentType,
                                                      QStringList goneCodes)
{
    const std::optional<QUrl> url = makeUrl(serverUrl(), path);
    if (!url)
        co_return APIError::invalidURL();
    if (contentType.isEmpty() && body)
        contentType = kJson;
    const std::optional<QString> bearer = authorised ? currentBearer() : std::nullopt;
    RawReply reply = co_await send(*url, method, body, contentType, bearer);
    if (reply.transport)
        co_return *reply.transport;

    // Only a refused token is renewed: any other 401 (a wrong code, a wrong
    // PIN) is the service's answer to the request and goes to the caller.
    if (authorised && reply.status == 401 && (reply.tokenRefused || !bearer)) {
        // Expired token: renew once and repeat once. The service did nothing
        // with a refused request, so sending it again is safe.
        const ApiResult<std::optional<QString>> renewed = co_await renewAccessToken(bearer);
        if (!renewed && !tokenExchangeRefused(renewed.failure()))
            co_return renewed.failure();
        if (!renewed || !renewed.value())
            co_return APIError::unauthorized();
        const QString token = *renewed.value();
        reply = co_await send(*url, method, body, contentType, token);
        if (reply.transport)
            co_return *reply.transport;
        // Refused again with the token just renewed (it may have aged on a
        // slow way): the refresh was granted, so the sign-in stands and the
        // request, which the service did not take, may be made again.
        if (reply.status == 401)
            co_return APIError::tokenRefusedAgain();
    }
    // A delete whose record the service says is not there (already deleted,
    // by an earlier call whose answer was lost or by someone else) is done.
    // Any other 404 (the event gone, no such route, a proxy's page) is not.
    if (reply.status == 404 && !goneCodes.isEmpty() && goneCodes.contains(errorCode(reply.body)))
        co_return QByteArray();
    if (auto error = validateResponse(reply.status, checkWithBody ? &reply.body : nullptr))
        co_return *error;
    co_return reply.body;
}

QCoro::Task<ApiResult<std::optional<QString>>> APIClient::renewAccessToken(std::optional<QString> refused)
{
    // Another request renewed the token while this one was under way.
    const std::optional<QString> current = currentBearer();
    if (current && current != refused && !m_renewal)
        co_return current;

    if (const std::shared_ptr<Renewal> running = m_renewal) {
        while (!running->finished)
            co_await qCoro(this, &APIClient::renewalFinished);
        const ApiResult<std::optional<QString>> shared = running->result;
        co_return shared;
    }

    const auto renewal = std::make_shared<Renewal>();
    m_renewal = renewal;
    renewal->result = co_await refreshAccessToken();
    renewal->finished = true;
    if (m_renewal == renewal)
        m_renewal.reset();
    Q_EMIT renewalFinished();
    const ApiResult<std::optional<QString>> result = renewal->result;
    co_return result;
}

QCoro::Task<ApiResult<QByteArray>> APIClient::getWithoutAuth(QString path)
{
    co_return co_await perform(path, QByteArrayLiteral("GET"), std::nullopt, false, false);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::postWithoutAuth(QString path, QMap<QString, QString> body)
{
    const ApiResult<QByteArray> bytes = jsonBody(json::encode(body).toObject());
    if (!bytes)
        co_return bytes.failure();
    co_return co_await perform(path, QByteArrayLiteral("POST"), *bytes, false, false);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedGet(QString path)
{
    co_return co_await perform(path, QByteArrayLiteral("GET"), std::nullopt, true, false);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedPatch(QString path, QByteArray body)
{
    co_return co_await perform(path, QByteArrayLiteral("PATCH"), body, true, true);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedPost(QString path, QByteArray body)
{
    co_return co_await perform(path, QByteArrayLiteral("POST"), body, true, true);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedPut(QString path, QByteArray body)
{
    co_return co_await perform(path, QByteArrayLiteral("PUT"), body, true, true);
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedDelete(QString path, QStringList goneCodes)
{
    const QByteArray noContentType;
    co_return co_await perform(path, QByteArrayLiteral("DELETE"), std::nullopt, true, true, noContentType,
                               std::move(goneCodes));
}

QCoro::Task<ApiResult<QByteArray>> APIClient::authorizedPostStrings(QString path, QMap<QString, QString> body)
{
    const ApiResult<QByteArray> bytes = jsonBody(json::encode(body).toObject());
    if (!bytes)
        co_return bytes.failure();
    co_return co_await perform(path, QByteArrayLiteral("POST"), *bytes, true, true);
}

// ---- Sign-in and tokens -----------------------------------------------------

QCoro::Task<ApiResult<QByteArray>> APIClient::postSignIn(QString path, QByteArray body)
{
    co_return co_await perform(path, QByteArrayLiteral("POST"), body, false, false);
}

QCoro::Task<ApiResult<QString>> APIClient::exchangeRefreshToken(QString path, QString refreshToken)
{
    const ApiResult<QByteArray> body = jsonBody(RefreshTokenBody {refreshToken});
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await postSignIn(path, *body);
    if (!reply)
        co_return reply.failure();
    const ApiResult<AccessTokenAnswer> answer = decodeReply<AccessTokenAnswer>(*reply);
    if (!answer)
        co_return answer.failure();
    co_return answer->accessToken;
}

QCoro::Task<ApiResult<bool>> APIClient::postEmailWithoutAuth(QString path, QString email)
{
    const ApiResult<QByteArray> body = jsonBody(EmailBody {email});
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await postSignIn(path, *body);
    if (!reply)
        co_return reply.failure();
    const ApiResult<SuccessAnswer> answer = decodeReply<SuccessAnswer>(*reply);
    if (!answer)
        co_return answer.failure();
    co_return answer->success;
}

QCoro::Task<ApiResult<OTPVerifyResponse>> APIClient::verifyEmailCode(QString path, QString email, QString code)
{
    const ApiResult<QByteArray> body = jsonBody(EmailCodeBody {email, code});
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await postSignIn(path, *body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<OTPVerifyResponse>(*reply);
}

QCoro::Task<ApiResult<bool>> APIClient::revokeRefreshToken(QString path, QString refreshToken)
{
    const ApiResult<QByteArray> body = jsonBody(RefreshTokenBody {refreshToken});
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await postSignIn(path, *body);
    if (!reply)
        co_return reply.failure();
    const ApiResult<SuccessAnswer> answer = decodeReply<SuccessAnswer>(*reply);
    if (!answer)
        co_return answer.failure();
    co_return answer->success;
}

QCoro::Task<ApiResult<std::optional<QString>>> APIClient::refreshAccessToken()
{
    if (!m_tokens)
        co_return std::optional<QString>();
    const std::optional<QString> refreshToken = co_await m_tokens->refreshTokenForCurrentServer();
    if (!refreshToken)
        co_return std::optional<QString>();
    const ApiResult<QString> exchanged = co_await exchangeRefreshToken(QStringLiteral("/api/auth/refresh"), *refreshToken);
    if (!exchanged)
        co_return exchanged.failure();
    if (m_tokens)
        m_tokens->setAccessToken(*exchanged);
    co_return std::optional<QString>(*exchanged);
}

QCoro::Task<std::optional<QString>> APIClient::checkedAccessToken()
{
    if (!currentBearer())
        co_return std::nullopt;
    // The answer does not matter: a refused token has been renewed by now
    // when it could be.
    co_await authorizedGet(QStringLiteral("/api/dj/profile"));
    co_return currentBearer();
}

} // namespace jukora::webservice

#include "moc_APIClient.cpp"
