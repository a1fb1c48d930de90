/*
 * Keeps the Spotify sign-in and its tokens. login() loads the credentials, sends the user through
 * the browser, exchanges the returned code for tokens and then reads the profile; at later starts
 * readStoredSignIn() restores the sign-in from the secret store, and ensureValidToken() renews the
 * access token once it has expired. Application-only calls use a separate token from
 * clientCredentialsToken(). Members can change while a coroutine waits, so the code compares the
 * counters m_signOuts and m_configResets across waits to drop outdated answers, and uses QPointer
 * to notice that the service was destroyed.
 */
#include "matching/SpotifyService.h"

#include "webservice/SendOnce.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QScopedPointer>
#include <QUrlQuery>
#include <QStringDecoder>

#include <memory>

namespace jukora::matching {

namespace {

// The URL alphabet uses "-" and "_" instead of "+" and "/", and the padding is left off, as PKCE
// requires for the challenge.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The buffer is filled in 32-bit words, so count must be a multiple of 4; the callers pass 64 and
// 32. system() draws from the operating system's generator, which suits secrets such as the
// verifier and state.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + count));
    return bytes;
}

const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kClientCredentialsBody = QByteArrayLiteral("grant_type=client_credentials");

} // namespace

// Pairs keep their order, and repeated names are kept too. For example, (a, "b c") and (d, "e&f")
// give "a=b%20c&d=e%26f"; a space becomes %20, not "+". The output serves both as a request body
// and as the query of the sign-in address.
QByteArray formEncode(const QList<QPair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString SpotifyFailure::description() const
{
    if (const auto *e = spotifyError())
        return e->description();
    if (const auto *e = decodeError())
        return e->describe();
    if (const auto *e = transportError())
        return e->message;
    // The variant holds one of four types and three are ruled out above, so this pointer is set. A
    // fifth type would need its own branch before this line.
    return authorizationFailure()->message;
}

// Both expiry times start at 1970, so a token counts as expired until a real answer sets its time.
// A restored sign-in has only a refresh token, and this is what makes its first ensureValidToken()
// fetch an access token.
SpotifyService::SpotifyService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_secrets(dependencies.secrets)
    , m_preferences(dependencies.preferences)
    , m_authorization(dependencies.authorization)
    , m_endpoints(std::move(dependencies.endpoints))
    , m_tokenExpiresAt(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
    , m_ccTokenExpiresAt(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
    // Bearer tokens must not follow a redirect to another host.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // Not awaited: the constructor returns while the secret store may still be working, and the
    // coroutine carries on by itself.
    readStoredSignIn();
}

QCoro::Task<> SpotifyService::readStoredSignIn()
{
    if (m_storedSignInRead)
        co_return;
    QPointer<SpotifyService> self(this);
    StreamingSecrets &secrets = m_secrets;
    const quint64 signOuts = m_signOuts;
    const platform::SecretText read = co_await secrets.loadSpotifyRefreshToken();
    // Several callers may wait for the store at the same time. The first to get a readable answer
    // restores the sign-in; the others find the flag set and leave.
    if (!self || m_storedSignInRead)
        co_return;
    // A keychain that could not be read is asked again by the next request.
    if (read.failed()) {
        qInfo().noquote() << QStringLiteral("[Spotify] keychain not readable; the stored sign-in is read again later");
        co_return;
    }
    m_storedSignInRead = true;
    const std::optional<QString> stored = read.value();
    // A sign-in or sign-out meanwhile is newer than what was stored.
    if (m_signOuts != signOuts || m_isLoggedIn || !stored || stored->isEmpty())
        co_return;
    m_refreshToken = stored;
    // The user is set before the login flag, so a handler of isLoggedInChanged already sees the
    // restored name and id.
    setUser(m_preferences->text(QString::fromLatin1(kUserNameKey)), m_preferences->text(QString::fromLatin1(kUserIdKey)));
    setLoggedIn(true);
}

SpotifyService::~SpotifyService() = default;

SpotifyService &SpotifyService::shared()
{
    static SpotifyService *service = new SpotifyService({StreamingSecrets::shared(), platform::PreferencesHandle::standard(),
                                                         BrowserAuthorizationSession::shared(), SpotifyEndpoints {}});
    return *service;
}

void SpotifyService::setLoggedIn(bool value)
{
    if (m_isLoggedIn == value)
        return;
    m_isLoggedIn = value;
    Q_EMIT isLoggedInChanged();
}

// Each signal is sent only on a real change. The name is announced before the id is replaced, so a
// handler of userNameChanged still reads the old id.
void SpotifyService::setUser(std::optional<QString> name, std::optional<QString> id)
{
    if (m_userName != name) {
        m_userName = std::move(name);
        Q_EMIT userNameChanged();
    }
    if (m_userId != id) {
        m_userId = std::move(id);
        Q_EMIT userIdChanged();
    }
}

void SpotifyService::resetConfig()
{
    // A loadConfig() waiting for the secret store compares this counter and starts over, so old
    // credentials cannot return after the reset.
    ++m_configResets;
    m_configLoaded = false;
    m_clientId.clear();
    m_clientSecret.clear();
}

// Reads the client id before the wait and stores it together with the secret after it, so the two
// members are not left half filled when the secret cannot be read.
QCoro::Task<std::optional<SpotifyError>> SpotifyService::loadConfig()
{
    if (m_configLoaded)
        co_return std::nullopt;
    const AppSettings settings = m_secrets.settings().current ? m_secrets.settings().current() : AppSettings::defaults();
    if (settings.spotifyClientId.isEmpty())
        co_return SpotifyError::of(SpotifyError::Kind::configMissing);
    const QString clientId = settings.spotifyClientId;
    const quint64 resets = m_configResets;
    QPointer<SpotifyService> self(this);
    StreamingSecrets &secrets = m_secrets;
    const platform::SecretText secret = co_await secrets.loadSpotifyClientSecret();
    if (!self)
        co_return SpotifyError::of(SpotifyError::Kind::configMissing);
    // New credentials were saved meanwhile: this read may be of the old ones.
    if (m_configResets != resets)
        co_return co_await loadConfig();
    // Another call may have finished loading during the wait; its values stand.
    if (m_configLoaded)
        co_return std::nullopt;
    // Not loaded without the secret: the next request asks the keychain again.
    if (secret.failed())
        co_return SpotifyError::of(SpotifyError::Kind::keychainUnreadable);
    m_clientId = clientId;
    // A secret that was read but does not exist becomes an empty string and is no error. The PKCE
    // sign-in and the refresh send only the client id; clientCredentialsToken() is what uses the
    // secret.
    m_clientSecret = secret.value().value_or(QString());
    qInfo().noquote() << QStringLiteral("[Spotify] Lokale Credentials geladen (Client ID: ") + m_clientId.left(8)
            + QStringLiteral("...)");
    m_configLoaded = true;
    co_return std::nullopt;
}

QCoro::Task<std::optional<SpotifyError>> SpotifyService::ensureConfig()
{
    // A non-empty id is enough to tell that the configuration is loaded: loadConfig() sets it only
    // after the secret was read, and resetConfig() clears it.
    if (!m_clientId.isEmpty())
        co_return std::nullopt;
    const std::optional<SpotifyError> error = co_await loadConfig();
    co_return error;
}

// 64 bytes become 86 characters without padding (21 groups of 3 bytes give 84, the last byte 2
// more). PKCE allows 43 to 128, so left(128) cuts nothing at this size.
QString SpotifyService::generateCodeVerifier()
{
    return base64Url(randomBytes(64)).left(128);
}

// The server repeats this hash on the verifier sent in the exchange, so the method must match the
// S256 named in authorizationUrl(). 32 hash bytes give 43 characters.
QString SpotifyService::generateCodeChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QUrl SpotifyService::authorizationUrl(const QString &challenge, const QString &state) const
{
    const QList<QPair<QString, QString>> items {
        {QStringLiteral("client_id"), m_clientId},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QString::fromLatin1(kScopes)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("state"), state},
        {QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectUri)},
    };
    QUrl url = m_endpoints.accounts;
    url.setPath(url.path() + QStringLiteral("/authorize"));
    // formEncode() has already escaped the values, and StrictMode takes them as encoded. The
    // redirect address thus travels as jukora%3A%2F%2Fspotify-callback.
    url.setQuery(QString::fromLatin1(formEncode(items)), QUrl::StrictMode);
    return url;
}

// Either status and body are set, or transport is. An HTTP refusal such as 404 is therefore no
// transport error: callers check transport first, then the status.
QCoro::Task<SpotifyService::Reply> SpotifyService::send(QByteArray method, QUrl url,
                                                       QList<QPair<QByteArray, QByteArray>> headers,
                                                       std::optional<QByteArray> body)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The reply is released through deleteLater(), because the coroutine may resume from within
    // the reply's own finished signal, where deleting it directly would be unsafe.
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(
        webservice::sendOnce(m_network, request, method, body));
    co_await reply.get();
    Reply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        out.status = status.toInt();
        out.body = reply->readAll();
    } else {
        out.transport = webservice::TransportError {reply->error(), reply->errorString()};
    }
    co_return out;
}

QCoro::Task<SpotifyStatus> SpotifyService::login()
{
    QPointer<SpotifyService> self(this);
    const std::optional<SpotifyError> configError = co_await ensureConfig();
    if (!self)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    if (configError)
        co_return *configError;
    const QString verifier = generateCodeVerifier();
    // The exchange is given the local copy, so a second login() that overwrites the member cannot
    // change the verifier of this one.
    m_codeVerifier = verifier;
    const QString state = base64Url(randomBytes(32));
    const QUrl address = authorizationUrl(generateCodeChallenge(verifier), state);

    const AuthorizationOutcome outcome = co_await m_authorization.authorize(address, state);
    if (!outcome.callback) {
        if (!outcome.error.isEmpty())
            co_return AuthorizationFailure {outcome.error};
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    }
    const QUrlQuery query(*outcome.callback);
    // The session checks the state as well; a callback of another sign-in
    // must never complete this one.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);

    const SpotifyStatus exchanged = co_await exchangeCodeForToken(code, verifier);
    if (!exchanged)
        co_return exchanged;
    // The profile step reports no result: if it fails, the user stays signed in without a fresh
    // name or id.
    co_await fetchUserProfile();
    co_return SpotifyDone {};
}

void SpotifyService::cancelLogin()
{
    m_authorization.cancel();
}

// The verifier must be the one whose hash went into the authorisation address, and redirect_uri
// must equal the one sent there, or the server refuses the code.
QCoro::Task<SpotifyStatus> SpotifyService::exchangeCodeForToken(QString code, QString verifier)
{
    QUrl url = m_endpoints.accounts;
    url.setPath(url.path() + QStringLiteral("/api/token"));
    const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("code"), code},
                                        {QStringLiteral("client_id"), m_clientId},
                                        {QStringLiteral("code_verifier"), verifier},
                                        {QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectUri)}});
    const QList<QPair<QByteArray, QByteArray>> headers {{QByteArrayLiteral("Content-Type"), kFormType}};
    const quint64 signOuts = m_signOuts;
    const Reply reply = co_await send(kPostMethod, url, headers, body);
    if (m_signOuts != signOuts)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    if (reply.transport)
        co_return *reply.transport;
    if (reply.status != 200)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    const auto token = json::decode<SpotifyTokenResponse>(reply.body);
    if (!token)
        co_return token.error();
    m_accessToken = token->access_token;
    // Assigned even when absent, so a token from an earlier sign-in does not survive.
    // sendRefresh() differs: it keeps the old one.
    m_refreshToken = token->refresh_token;
    // The margin renews the token before the server drops it: with expires_in 3600 it counts as
    // expired after 3540 seconds.
    m_tokenExpiresAt = now().addSecs(token->expires_in - kExpiryMarginSecs);
    setLoggedIn(true);
    if (token->refresh_token) {
        QPointer<SpotifyService> self(this);
        StreamingSecrets &secrets = m_secrets;
        const QString refreshToken = *token->refresh_token;
        co_await secrets.storeSpotifyRefreshToken(refreshToken);
        if (!self)
            co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    }
    co_return SpotifyDone {};
}

QCoro::Task<void> SpotifyService::fetchUserProfile()
{
    if (!m_accessToken)
        co_return;
    const QUrl url = apiUrl(QStringLiteral("/v1/me"));
    const QString token = *m_accessToken;
    const quint64 signOuts = m_signOuts;
    const Reply reply = co_await apiGet(url, token);
    if (reply.transport || m_signOuts != signOuts)
        co_return;
    // The status is not consulted; an answer without a top-level id fails to decode and leaves the
    // user as it was.
    const auto profile = json::decode<SpotifyUserProfile>(reply.body);
    if (!profile)
        co_return;
    const QString name = profile->display_name.value_or(profile->id);
    setUser(name, profile->id);
    m_preferences->setText(QString::fromLatin1(kUserNameKey), name);
    m_preferences->setText(QString::fromLatin1(kUserIdKey), profile->id);
}

// The order matters: the stored sign-in must be read before m_isLoggedIn means anything, and the
// refresh needs the client id from the configuration.
QCoro::Task<SpotifyStatus> SpotifyService::ensureValidToken()
{
    QPointer<SpotifyService> self(this);
    co_await readStoredSignIn();
    if (!self || !m_isLoggedIn)
        co_return SpotifyError::of(SpotifyError::Kind::notLoggedIn);
    const std::optional<SpotifyError> configError = co_await ensureConfig();
    if (!self)
        co_return SpotifyError::of(SpotifyError::Kind::notLoggedIn);
    if (configError)
        co_return *configError;
    if (now() >= m_tokenExpiresAt)
        co_return co_await refreshAccessToken();
    co_return SpotifyDone {};
}

QCoro::Task<SpotifyStatus> SpotifyService::refreshAccessToken()
{
    // A caller that finds a refresh running sends nothing; it waits for the signal and returns the
    // same outcome, success or failure.
    if (m_refreshing) {
        co_await qCoro(this, &SpotifyService::refreshFinished);
        const SpotifyStatus shared = m_lastRefresh;
        co_return shared;
    }
    m_refreshing = true;
    const SpotifyStatus result = co_await sendRefresh();
    // The result is stored and the flag cleared before the signal, since woken callers read
    // m_lastRefresh and may start a refresh of their own.
    m_lastRefresh = result;
    m_refreshing = false;
    Q_EMIT refreshFinished();
    co_return result;
}

QCoro::Task<SpotifyStatus> SpotifyService::sendRefresh()
{
    if (!m_refreshToken)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    const quint64 signOuts = m_signOuts;
    QUrl url = m_endpoints.accounts;
    url.setPath(url.path() + QStringLiteral("/api/token"));
    const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                        {QStringLiteral("refresh_token"), *m_refreshToken},
                                        {QStringLiteral("client_id"), m_clientId}});
    const QList<QPair<QByteArray, QByteArray>> headers {{QByteArrayLiteral("Content-Type"), kFormType}};
    const Reply reply = co_await send(kPostMethod, url, headers, body);
    if (m_signOuts != signOuts) // the DJ signed out meanwhile
        co_return SpotifyError::of(SpotifyError::Kind::notLoggedIn);
    if (reply.transport)
        co_return *reply.transport;
    if (reply.status != 200) {
        logout();
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    }
    const auto token = json::decode<SpotifyTokenResponse>(reply.body);
    if (!token)
        co_return token.error();
    m_accessToken = token->access_token;
    m_tokenExpiresAt = now().addSecs(token->expires_in - kExpiryMarginSecs);
    // An answer without a new refresh token means the current one stays valid, so neither the
    // member nor the secret store is touched.
    if (token->refresh_token) {
        m_refreshToken = token->refresh_token;
        QPointer<SpotifyService> self(this);
        StreamingSecrets &secrets = m_secrets;
        const QString refreshToken = *token->refresh_token;
        co_await secrets.storeSpotifyRefreshToken(refreshToken);
        if (!self)
            co_return SpotifyError::of(SpotifyError::Kind::notLoggedIn);
    }
    co_return SpotifyDone {};
}

QCoro::Task<SpotifyResult<QString>> SpotifyService::clientCredentialsToken()
{
    QPointer<SpotifyService> self(this);
    const std::optional<SpotifyError> configError = co_await ensureConfig();
    if (!self)
        co_return SpotifyError::of(SpotifyError::Kind::configMissing);
    if (configError)
        co_return *configError;
    // This token belongs to the application, not the user, so it is reused until its expiry time
    // and needs no sign-in.
    if (m_ccToken && now() < m_ccTokenExpiresAt)
        co_return *m_ccToken;
    QUrl url = m_endpoints.accounts;
    url.setPath(url.path() + QStringLiteral("/api/token"));
    // HTTP Basic form: id and secret joined by a colon, then standard Base64 with padding; "a:b"
    // would become "YTpi".
    const QByteArray credentials = (m_clientId + QLatin1Char(':') + m_clientSecret).toUtf8().toBase64();
    const QList<QPair<QByteArray, QByteArray>> headers {{QByteArrayLiteral("Content-Type"), kFormType},
                                                        {QByteArrayLiteral("Authorization"),
                                                         QByteArrayLiteral("Basic ") + credentials}};
    const Reply reply = co_await send(kPostMethod, url, headers, kClientCredentialsBody);
    if (reply.transport)
        co_return *reply.transport;
    if (reply.status != 200) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Storing the result as QString runs the conversion, which must happen before hasError()
        // is asked. A body that is not UTF-8 is logged as empty text.
        QString text = decoder.decode(reply.body);
        if (decoder.hasError())
            text.clear();
        qInfo().noquote() << QStringLiteral("[Spotify] CC Token Fehler: ") + text;
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    }
    const auto token = json::decode<SpotifyTokenResponse>(reply.body);
    if (!token)
        co_return token.error();
    m_ccToken = token->access_token;
    m_ccTokenExpiresAt = now().addSecs(token->expires_in - kExpiryMarginSecs);
    qInfo().noquote() << QStringLiteral("[Spotify] Client Credentials Token erhalten (gültig für ")
            + QString::number(token->expires_in) + QStringLiteral("s)");
    co_return token->access_token;
}

void SpotifyService::logout()
{
    // Exchanges, refreshes and profile reads under way took the earlier count, so their answers
    // are dropped instead of signing the user in again.
    ++m_signOuts;
    m_accessToken.reset();
    m_refreshToken.reset();
    m_tokenExpiresAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    setLoggedIn(false);
    setUser(std::nullopt, std::nullopt);
    // The stored token goes as the secret store takes the removal; nothing
    // here waits for it.
    m_secrets.storeSpotifyRefreshToken(QString());
    // Clears a value under the same key in the preferences too, besides the one in the secret
    // store.
    m_preferences->remove(QString::fromLatin1(StreamingSecrets::kSpotifyRefreshToken));
    m_preferences->remove(QString::fromLatin1(kUserNameKey));
    m_preferences->remove(QString::fromLatin1(kUserIdKey));
}

} // namespace jukora::matching

#include "moc_SpotifyService.cpp"
