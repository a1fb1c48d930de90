/*
 * Holds the DJ's sign-in: it restores it at launch, creates it by Apple or e-mail code, moves it
 * between servers and ends it. The secret store keeps one active sign-in plus a copy per server
 * slot, and a refresh token is sent only if the active item or copy is known to belong to the
 * current server. The access token lives in memory together with the slot and address that issued
 * it. The work runs in coroutines, and after a wait they check a QPointer before touching the
 * object again, since it may have been destroyed meanwhile. Fields are set before the state turns
 * Authenticated, so listeners find them ready.
 */
#include "AuthStore.h"

#include "webservice/APIClient.h"
#include "webservice/TokenExchange.h"
#include "webservice/KeychainService.h"
#include "webservice/ServerTarget.h"
#include "webservice/UrlEncoding.h"

#include "model/LocalizedString.h"

#include <QPointer>
#include <QThread>

namespace jukora::webservice {

namespace {

// The colon form marks a stored refresh token, the hyphen form an access token made on this
// machine. User U1 is stored as "apple:U1" and gets the access token "apple-U1".
const QString kApplePrefix = QStringLiteral("apple:");
const QString kAppleAccessPrefix = QStringLiteral("apple-");
const QString kRefreshPath = QStringLiteral("/api/auth/refresh");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

void log(const QString &line)
{
    qInfo().noquote() << QStringLiteral("[AuthStore] ") + line;
}

} // namespace

// Registers the store as the client's token source, so the client can ask it for tokens. The
// destructor uses the client again, which therefore has to outlive this store.
AuthStore::AuthStore(KeychainService &keychain, APIClient &api, AppleSignInProvider &apple, SettingsStore &settings,
                     QObject *parent)
    : QObject(parent), m_keychain(keychain), m_api(api), m_apple(apple), m_settings(settings)
{
    m_api.setTokenSource(this);
}

AuthStore::~AuthStore()
{
    // Withdraws only its own registration; a source set later by someone else stays in place.
    if (m_api.tokenSource() == this)
        m_api.setTokenSource(nullptr);
}

bool AuthStore::appleSignInAvailable() const
{
    return m_apple.isAvailable();
}

// ---- Observable fields ------------------------------------------------------

void AuthStore::setState(State state)
{
    // A successful sign-in also withdraws the failed-restore flag. This comes before the equality
    // test, so it happens even when the state is already Authenticated.
    if (state == State::Authenticated && m_restoreFailed) {
        m_restoreFailed = false;
        Q_EMIT restoreFailedChanged();
    }
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

// Like the setters below, it signals only a real change and assigns the value before emitting, so
// a listener reads the new one.
void AuthStore::setBusy(bool busy)
{
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void AuthStore::setErrorMessage(std::optional<QString> message)
{
    // No message and an empty message are different values here, so going from one to the other
    // does signal.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AuthStore::setUserRole(const QString &role)
{
    if (m_userRole == role)
        return;
    m_userRole = role;
    Q_EMIT userRoleChanged();
}

void AuthStore::setDjUuid(std::optional<QString> uuid)
{
    if (m_djUuid == uuid)
        return;
    m_djUuid = std::move(uuid);
    Q_EMIT djUuidChanged();
}

// Stores a token together with the server that issued it. The three values must change together,
// because bearerTokenForCurrentServer compares the slot and address before handing the token out.
void AuthStore::setAccessTokenFor(std::optional<QString> token, ServerMode slot, QString server)
{
    m_accessToken = std::move(token);
    m_accessTokenSlot = slot;
    m_accessTokenServer = std::move(server);
    m_accessTokenIsLocal = false;
}

// ---- Tokens per server ------------------------------------------------------

AuthStore::SlotKeys AuthStore::keysFor(ServerMode slot)
{
    switch (slot) {
    case ServerMode::development:
        return {key(kRefreshTokenDev), key(kDJUuidDev)};
    case ServerMode::dedicated:
        return {key(kRefreshTokenDedicated), key(kDJUuidDedicated)};
    case ServerMode::production:
        // Production leaves the switch and shares the final return, which also serves a value
        // outside the enumeration.
        break;
    }
    return {key(kRefreshTokenProd), key(kDJUuidProd)};
}

// Three outcomes: true, false, and nothing when the keychain could not be read. Callers must keep
// the last apart from false, because false may lead to the session being cleared.
QCoro::Task<std::optional<bool>> AuthStore::copiesBelongToCurrentServer(ServerMode slot)
{
    // Only the dedicated slot is shared by changing addresses, so only there is the issuer's
    // address stored and compared.
    if (slot != ServerMode::dedicated)
        co_return true;
    const QString server = ServerTarget::current().baseUrl;
    KeychainService &keychain = m_keychain;
    const platform::SecretText issuer = co_await keychain.read(key(kDedicatedServer));
    if (issuer.failed())
        co_return std::nullopt;
    // The comparison is exact, and a missing address equals no server, so copies without a
    // recorded issuer count as foreign.
    co_return issuer.value() == server;
}

QCoro::Task<> AuthStore::saveCopies(ServerMode slot, QString refreshToken, QString djUuid)
{
    const SlotKeys keys = keysFor(slot);
    // Read before the first wait, so the address saved at the end is the one that was current when
    // saving began.
    const QString server = ServerTarget::current().baseUrl;
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    co_await keychain.save(refreshToken, keys.refreshToken);
    if (!self)
        co_return;
    co_await keychain.save(djUuid, keys.djUuid);
    if (!self)
        co_return;
    if (slot == ServerMode::dedicated)
        co_await keychain.save(server, key(kDedicatedServer));
}

// Returns the active refresh token only if it is also the copy kept for this slot, which shows
// which server issued it. With active A and copy A the result is A; with copy B, or no copy, it is
// "nothing stored". A failed read is reported as such, since restoreOTPSession keeps the sign-in
// on a failure but clears it on a mismatch.
QCoro::Task<platform::SecretText> AuthStore::activeRefreshTokenFor(ServerMode slot)
{
    using platform::SecretText;
    QPointer<AuthStore> self(this);
    // Taken before the first wait, so that later steps reach the keychain without going through
    // this object.
    KeychainService &keychain = m_keychain;
    const std::optional<bool> own = co_await copiesBelongToCurrentServer(slot);
    if (!self || !own)
        co_return SecretText::readFailed();
    if (!*own)
        co_return SecretText::nothingStored();
    const SecretText active = co_await keychain.read(key(kRefreshToken));
    // An absent or failed item is passed on unchanged, which keeps the two cases apart for the
    // caller.
    if (!self || !active.found())
        co_return self ? active : SecretText::readFailed();
    const SecretText copy = co_await keychain.read(keysFor(slot).refreshToken);
    if (!self || copy.failed())
        co_return SecretText::readFailed();
    if (copy.value() != active.value())
        co_return SecretText::nothingStored();
    co_return active;
}

// Gives the access token only for the server that issued it. The slot alone is not enough: two
// dedicated addresses share one slot, so the address must match as well. After a switch of server
// the old token stays in memory but is withheld here until a new one is set.
std::optional<QString> AuthStore::bearerTokenForCurrentServer() const
{
    if (!m_accessToken)
        return std::nullopt;
    const ServerTarget target = ServerTarget::current();
    // A locally made Apple token has no issuing server, so it skips the comparison.
    if (m_accessTokenIsLocal || (m_accessTokenSlot == target.tokenSlot && m_accessTokenServer == target.baseUrl))
        return m_accessToken;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthStore::refreshTokenForCurrentServer()
{
    // A failed read only means no renewal now; nothing is removed.
    const platform::SecretText token = co_await activeRefreshTokenFor(ServerTarget::current().tokenSlot);
    co_return token.value();
}

void AuthStore::setAccessToken(const QString &token)
{
    // A renewal exchanged the refresh token of the current server.
    const ServerTarget target = ServerTarget::current();
    // The token is filed under the target in force at this call, so the call belongs right after
    // the renewal.
    setAccessTokenFor(token, target.tokenSlot, target.baseUrl);
}

QCoro::Task<> AuthStore::saveServerModeTokens(QString refreshToken, QString djUuid)
{
    co_await saveCopies(ServerTarget::current().tokenSlot, refreshToken, djUuid);
}

// ---- Restore at launch ------------------------------------------------------

// Every step reads the secret store, which may wait for an unlock prompt; the
// state stays Loading until the stored sign-in has been read, so nothing that
// waits for a signed-in DJ starts a request before the token is known.
QCoro::Task<> AuthStore::restoreSession()
{
    // The fields have no lock; they are to be used on the object's own thread only.
    Q_ASSERT(QThread::currentThread() == thread());
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    const platform::SecretText token = co_await keychain.read(key(kRefreshToken));
    if (!self)
        co_return;
    // A failed read and an absent token part ways here: the first keeps what is stored and lets
    // the DJ retry, the second is simply signed out.
    if (token.failed()) {
        keychainUnreadable(QStringLiteral("restoreSession"));
        co_return;
    }
    if (!token.found()) {
        log(QStringLiteral("restoreSession: no refresh token \u2192 unauthenticated"));
        setState(State::Unauthenticated);
        co_return;
    }
    const platform::SecretText storedMethod = co_await keychain.read(key(kLoginMethod));
    if (!self)
        co_return;
    if (storedMethod.failed()) {
        keychainUnreadable(QStringLiteral("restoreSession"));
        co_return;
    }
    // A refresh token without a stored method is treated as a code sign-in, whose restore still
    // checks the issuer before sending it.
    const QString method = storedMethod.value().value_or(QStringLiteral("otp"));
    log(QStringLiteral("restoreSession: method=") + method);
    if (method == QLatin1String("apple"))
        co_await restoreAppleSession(token.data);
    else
        co_await restoreOTPSession(token.data);
}

void AuthStore::keychainUnreadable(const QString &step)
{
    // Nothing is removed: the stored sign-in is there, the store just did not
    // answer (locked, its unlock prompt dismissed, no answer in time).
    log(step + QStringLiteral(": the keychain could not be read \u2192 signed out for now, the stored sign-in is kept"));
    restoreInterrupted(localizedString(QStringLiteral("auth_keychain_unreadable")));
}

// Signs out in memory only. Unlike clearSession it removes no stored item, so retryRestore or the
// next launch can pick the sign-in up again.
void AuthStore::restoreInterrupted(const QString &text)
{
    m_accessToken.reset();
    m_accessTokenIsLocal = false;
    // The message and the flag are set before the state, so a listener of stateChanged already
    // finds the reason for the sign-out.
    setErrorMessage(text);
    if (!m_restoreFailed) {
        m_restoreFailed = true;
        Q_EMIT restoreFailedChanged();
    }
    setState(State::Unauthenticated);
}

// Runs the launch restore again from a clean start: message and flag are withdrawn and the state
// returns to Loading. A DJ who has signed in meanwhile is left alone.
QCoro::Task<> AuthStore::retryRestore()
{
    if (m_state == State::Authenticated)
        co_return;
    setErrorMessage(std::nullopt);
    if (m_restoreFailed) {
        m_restoreFailed = false;
        Q_EMIT restoreFailedChanged();
    }
    setState(State::Loading);
    co_await restoreSession();
}

void AuthStore::retry()
{
    // The task is not awaited. QCoro tasks start at once and run on by themselves, so the outcome
    // shows only through the observable fields.
    retryRestore();
}

// Restores an Apple sign-in without a token exchange; the platform's credential state decides
// instead.
QCoro::Task<> AuthStore::restoreAppleSession(QString refreshToken)
{
    // The stored method says Apple but the token lacks the prefix: the items contradict each
    // other, so the session is cleared.
    if (!refreshToken.startsWith(kApplePrefix)) {
        co_await clearSession();
        co_return;
    }
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    AppleSignInProvider &apple = m_apple;
    // Drops the prefix: "apple:U1" leaves U1, the identifier the platform is asked about.
    const QString userId = refreshToken.mid(kApplePrefix.size());
    const std::optional<AppleSignInProvider::CredentialState> credential = co_await apple.credentialState(userId);
    if (!self)
        co_return;
    // A query that failed counts like a revoked credential. Here, unlike with an unreadable
    // keychain, the stored sign-in is removed.
    if (!credential || *credential != AppleSignInProvider::CredentialState::Authorized) {
        log(QStringLiteral("restoreAppleSession: credential not authorized \u2192 clearing session"));
        co_await clearSession();
        co_return;
    }
    const platform::SecretText uuid = co_await keychain.read(key(kDJUuid));
    if (!self)
        co_return;
    // The user identifier stands in when no uuid was obtained; signInWithApple stores that same
    // value as the uuid.
    setDjUuid(uuid.value().value_or(userId));
    m_accessToken = kAppleAccessPrefix + userId;
    // Must accompany every token assembled here. Without it bearerTokenForCurrentServer would
    // compare the token with the slot and address of an earlier one.
    m_accessTokenIsLocal = true;
    setState(State::Authenticated);
    co_await fetchRole();
}

// Restores a code sign-in by exchanging its refresh token for an access token. The issuer is
// checked first, and the result then decides between three ends: signed in, signed out with the
// items kept, or cleared.
QCoro::Task<> AuthStore::restoreOTPSession(QString refreshToken)
{
    // Taken once: the issuer check and the slot and address filed with the access token use this
    // same value.
    const ServerTarget target = ServerTarget::current();
    log(QStringLiteral("restoreOTPSession: target server=") + target.baseUrl + QStringLiteral(", devMode=")
        + (target.developerMode ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", mode=")
        + toWire(target.mode));

    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    APIClient &api = m_api;
    const platform::SecretText active = co_await activeRefreshTokenFor(target.tokenSlot);
    if (!self)
        co_return;
    if (active.failed()) {
        keychainUnreadable(QStringLiteral("restoreOTPSession"));
        co_return;
    }
    // Also true when no matching copy was found, as the value is then empty. The comparison
    // further catches an active token that changed since restoreSession read it.
    if (active.value() != refreshToken) {
        log(QStringLiteral("restoreOTPSession: the stored sign-in was issued by another server and is not sent here. "
                           "Clearing session (server mode preserved)."));
        co_await clearSession();
        co_return;
    }
    // Read before the exchange, so an unreadable keychain stops the restore before any request
    // goes out.
    const platform::SecretText uuid = co_await keychain.read(key(kDJUuid));
    if (!self)
        co_return;
    if (uuid.failed()) {
        keychainUnreadable(QStringLiteral("restoreOTPSession"));
        co_return;
    }

    const ApiResult<QString> exchanged = co_await api.exchangeRefreshToken(kRefreshPath, refreshToken);
    if (!self)
        co_return;
    if (!exchanged) {
        const ApiFailure &failure = exchanged.failure();
        // Only a refusal of the token itself justifies removing it. Other failures, such as no
        // connection, keep it, or a DJ starting up offline would lose the sign-in.
        if (!tokenExchangeRefused(failure)) { // the stored sign-in is kept for the next launch
            // The service could not be asked; the token may well be fine.
            log(QStringLiteral("restoreOTPSession: FAILED \u2014 ") + failure.logText()
                + QStringLiteral(". Keeping the stored sign-in for the next launch."));
            // The sign-in page says so and offers to try again.
            restoreInterrupted(
                localizedString(QStringLiteral("auth_service_unreachable")).arg(failure.localizedDescription()));
            co_return;
        }
        log(QStringLiteral("restoreOTPSession: FAILED \u2014 ") + failure.logText()
            + QStringLiteral(". Clearing session (server mode preserved)."));
        co_await clearSession();
        co_return;
    }
    // The token comes before the state, because a listener may send requests as soon as
    // stateChanged arrives.
    setAccessTokenFor(*exchanged, target.tokenSlot, target.baseUrl);
    setDjUuid(uuid.value());
    setState(State::Authenticated);
    log(QStringLiteral("restoreOTPSession: SUCCESS, fetching role..."));
    // The DJ is signed in already; if the role cannot be fetched, the sign-in stands.
    co_await fetchRole();
}

// The session ends at once (no request carries its token any more); the
// stored items follow as the secret store takes the removals.
QCoro::Task<> AuthStore::clearSession()
{
    m_accessToken.reset();
    m_accessTokenIsLocal = false;
    setDjUuid(std::nullopt);
    setUserRole(QStringLiteral("user"));
    setState(State::Unauthenticated);
    log(QStringLiteral("clearSession: tokens cleared, state=unauthenticated (server mode preserved)"));
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    // A plain array: an initializer list inside a coroutine is one of the
    // compiler's temporaries to avoid.
    static constexpr const char *kSessionItems[] = {kRefreshToken, kDJUuid, kLoginMethod};
    for (const char *name : kSessionItems) {
        // Each removal may wait, so the object is checked again before the next one; stopping here
        // leaves the remaining items stored.
        if (!self)
            co_return;
        co_await keychain.remove(key(name));
    }
}

// ---- Signing in -------------------------------------------------------------

QCoro::Task<> AuthStore::signInWithApple(AppleSignInProvider::Authorization authorization)
{
    // A credential of another type carries no Apple identifier; the call then ends with state and
    // keychain unchanged.
    if (!authorization.appleUserId)
        co_return;
    const QString userId = *authorization.appleUserId;
    const QString refreshToken = kApplePrefix + userId;
    const QString method = QStringLiteral("apple");
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    // The three items are written before the state changes. restoreSession needs the token and the
    // method together to take the Apple path at the next launch.
    co_await keychain.save(refreshToken, key(kRefreshToken));
    if (!self)
        co_return;
    co_await keychain.save(userId, key(kDJUuid));
    if (!self)
        co_return;
    co_await keychain.save(method, key(kLoginMethod));
    if (!self)
        co_return;
    setDjUuid(userId);
    m_accessToken = kAppleAccessPrefix + userId;
    m_accessTokenIsLocal = true;
    setState(State::Authenticated);
}

// True means that the service confirmed sending a code. On the other paths the error message is
// set, unless the object was destroyed during the wait.
QCoro::Task<bool> AuthStore::sendOTP(QString email)
{
    setBusy(true);
    setErrorMessage(std::nullopt);
    QPointer<AuthStore> self(this);
    APIClient &api = m_api;
    const ApiResult<bool> sent = co_await api.postEmailWithoutAuth(QStringLiteral("/api/auth/otp/send"), email);
    if (!self)
        co_return false;
    // Two tests on one result: this one asks whether the call failed, the next reads the bool the
    // service answered. A reply with success=false passes here and is caught below.
    if (!sent) {
        log(QStringLiteral("sendOTP failed: ") + sent.failure().logText());
        setErrorMessage(sent.failure().localizedDescription());
        setBusy(false);
        co_return false;
    }
    if (!*sent) {
        // The service answered but did not send a code.
        log(QStringLiteral("sendOTP: the service answered success=false"));
        setErrorMessage(localizedString(QStringLiteral("otp_send_failed_error")));
        setBusy(false);
        co_return false;
    }
    setBusy(false);
    co_return true;
}

QCoro::Task<> AuthStore::verifyOTP(QString email, QString code)
{
    setBusy(true);
    setErrorMessage(std::nullopt);
    // Taken before the request, so the access token is later filed under the server that was
    // current when the check began.
    const ServerTarget target = ServerTarget::current();
    QPointer<AuthStore> self(this);
    APIClient &api = m_api;
    const ApiResult<OTPVerifyResponse> verified
        = co_await api.verifyEmailCode(QStringLiteral("/api/auth/otp/verify"), email, code);
    if (!self)
        co_return;
    if (!verified) {
        log(QStringLiteral("verifyOTP failed: ") + verified.failure().logText());
        // A 401 here refuses the code, it does not end a sign-in.
        const APIError *refusal = verified.failure().apiError();
        // A 401 comes in two forms: Unauthorized, whose status() is 0, and ServerMessage with
        // status 401. Both must be tested, or the DJ would read that the session expired instead
        // of that the code was wrong.
        const bool codeRefused = refusal && (refusal->kind() == APIError::Kind::Unauthorized || refusal->status() == 401);
        setErrorMessage(codeRefused ? localizedString(QStringLiteral("otp_verify_failed_error"))
                                    : verified.failure().localizedDescription());
        setBusy(false);
        co_return;
    }
    if (!verified->success) {
        log(QStringLiteral("verifyOTP: the service answered success=false"));
        setErrorMessage(localizedString(QStringLiteral("otp_verify_failed_error")));
        setBusy(false);
        co_return;
    }

    const OTPVerifyResponse answer = *verified;
    const QString method = QStringLiteral("otp");
    KeychainService &keychain = m_keychain;
    // Active items first, then the copies for the slot. Both must hold the same refresh token,
    // otherwise activeRefreshTokenFor rejects it at the next launch.
    co_await keychain.save(answer.refreshToken, key(kRefreshToken));
    if (!self)
        co_return;
    co_await keychain.save(answer.djUuid, key(kDJUuid));
    if (!self)
        co_return;
    // Overwrites the method of an earlier Apple sign-in, which would otherwise send the next
    // restore down the wrong path.
    co_await keychain.save(method, key(kLoginMethod));
    if (!self)
        co_return;
    // The copies belong to the server that issued the tokens.
    co_await saveCopies(target.tokenSlot, answer.refreshToken, answer.djUuid);
    if (!self)
        co_return;

    setAccessTokenFor(answer.accessToken, target.tokenSlot, target.baseUrl);
    setDjUuid(answer.djUuid);
    setState(State::Authenticated);

    m_settings.update([&email](AppSettings &s) { s.djEmail = email; });

    // The store stays busy until the role is known; a failed fetch is only logged and does not
    // undo the sign-in.
    co_await fetchRole();
    if (!self)
        co_return;
    setBusy(false);
}

// Asks the service for the profile and takes over its role. On failure the previous role stays; a
// profile without a role counts as "user".
QCoro::Task<> AuthStore::fetchRole()
{
    QPointer<AuthStore> self(this);
    APIClient &api = m_api;
    const ApiResult<DJProfile> profile = co_await api.fetchProfile();
    if (!self)
        co_return;
    if (!profile) {
        log(QStringLiteral("fetchRole failed: ") + profile.failure().logText());
        co_return;
    }
    const QString role = profile->role.value_or(QStringLiteral("user"));
    // Logged before the assignment, so the line shows the old role next to the new one.
    log(QStringLiteral("fetchRole: server returned role='%1' (was '%2')").arg(role, m_userRole));
    setUserRole(role);
    m_settings.update([&role](AppSettings &s) { s.lastKnownRole = role; });
}

// Tries to sign in on the server now selected, using the copy stored for its slot. Until the
// exchange has succeeded nothing is changed, neither fields nor stored items, so a false result up
// to that point leaves the active sign-in as it was.
QCoro::Task<bool> AuthStore::switchServerMode()
{
    const ServerTarget target = ServerTarget::current();
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    APIClient &api = m_api;
    const std::optional<bool> own = co_await copiesBelongToCurrentServer(target.tokenSlot);
    if (!self || !own)
        co_return false; // the keychain did not answer: nothing changes
    if (!*own) {
        log(QStringLiteral("Stored server token belongs to another dedicated address; not sent"));
        co_return false;
    }
    const SlotKeys keys = keysFor(target.tokenSlot);
    const std::optional<QString> token = (co_await keychain.read(keys.refreshToken)).value();
    // An empty stored token is treated like a missing one and is not sent.
    if (!self || !token || token->isEmpty())
        co_return false;
    const platform::SecretText storedUuid = co_await keychain.read(keys.djUuid);
    if (!self || storedUuid.failed())
        co_return false;
    const std::optional<QString> uuid = storedUuid.value();

    // Exchanged before the active items are overwritten: a token the server rejects must not
    // replace the stored sign-in.
    const ApiResult<QString> exchanged = co_await api.exchangeRefreshToken(kRefreshPath, *token);
    if (!self)
        co_return false;
    if (!exchanged) {
        log(QStringLiteral("Stored server token failed for %1: %2").arg(toWire(target.mode), exchanged.failure().logText()));
        co_return false;
    }
    // From here the active token equals the copy of this slot, the match activeRefreshTokenFor
    // asks for.
    co_await keychain.save(*token, key(kRefreshToken));
    if (!self)
        co_return false;
    if (uuid) {
        co_await keychain.save(*uuid, key(kDJUuid));
        if (!self)
            co_return false;
    }
    // The copies only ever hold code sign-ins; an earlier Apple session must
    // not make the next launch read this token as an Apple one.
    const QString method = QStringLiteral("otp");
    co_await keychain.save(method, key(kLoginMethod));
    if (!self)
        co_return false;
    setAccessTokenFor(*exchanged, target.tokenSlot, target.baseUrl);
    setDjUuid(uuid);
    setState(State::Authenticated);
    // The switch has succeeded by now; a failed role fetch does not turn the result into false.
    co_await fetchRole();
    co_return true;
}

// Ends the sign-in for all servers: revokes the token where possible, clears the session, then
// removes the copies of every slot and resets developer mode.
QCoro::Task<> AuthStore::logout()
{
    QPointer<AuthStore> self(this);
    KeychainService &keychain = m_keychain;
    APIClient &api = m_api;
    // The DJ signs out either way; a keychain that cannot be read only means
    // the token cannot be revoked at the service.
    const std::optional<QString> token = (co_await keychain.read(key(kRefreshToken))).value();
    if (!self)
        co_return;
    // An Apple entry is a local identifier, not a token of the service, so there is nothing to
    // revoke.
    if (token && !token->startsWith(kApplePrefix)) {
        const ServerTarget target = ServerTarget::current();
        // Has to run before clearSession, because the issuer check reads the active item that
        // clearSession removes.
        const std::optional<QString> active = (co_await activeRefreshTokenFor(target.tokenSlot)).value();
        if (!self)
            co_return;
        if (active == token) {
            // The answer does not matter: the sign-in ends here either way.
            co_await api.revokeRefreshToken(QStringLiteral("/api/auth/logout"), *token);
            if (!self)
                co_return;
        } else {
            log(QStringLiteral("logout: the stored sign-in was issued by another server; not revoked there"));
        }
    }
    co_await clearSession();
    // All slots are emptied, not only the current one; otherwise switchServerMode could sign in
    // again from a leftover copy.
    static constexpr ServerMode kSlots[] = {ServerMode::production, ServerMode::development, ServerMode::dedicated};
    for (const ServerMode slot : kSlots) {
        if (!self)
            co_return;
        const SlotKeys keys = keysFor(slot);
        co_await keychain.remove(keys.refreshToken);
        if (!self)
            co_return;
        co_await keychain.remove(keys.djUuid);
    }
    if (!self)
        co_return;
    // Goes after the dedicated copies it describes.
    co_await keychain.remove(key(kDedicatedServer));
    if (!self)
        co_return;

    // The server settings are reset only if developer mode was on; otherwise they are left as they
    // are.
    if (m_settings.current().developerModeEnabled) {
        m_settings.update([](AppSettings &s) {
            s.developerModeEnabled = false;
            s.serverMode = ServerMode::production;
            s.dedicatedServerURL.clear();
        });
        log(QStringLiteral("logout: developer mode reset to production"));
    }
}

// Builds only the fragment that hands the sign-in to the web console; the caller adds the address.
// Token a, event 7 and uuid u give "jkAccess=a&jkEvent=7&jkUuid=u". The result is nothing without
// a token, with an Apple token or for an empty event id.
std::optional<QString> AuthStore::webConsoleURL(const QString &eventId) const
{
    if (!m_accessToken || m_accessToken->startsWith(kAppleAccessPrefix) || m_accessTokenIsLocal || eventId.isEmpty())
        return std::nullopt;
    // The console opens on the server requests go to: hand it only a token that server issued.
    if (bearerTokenForCurrentServer() != m_accessToken)
        return std::nullopt;
    QString fragment = QStringLiteral("jkAccess=") + queryValue(*m_accessToken) + QStringLiteral("&jkEvent=")
        + queryValue(eventId);
    // The uuid is optional: without one the fragment ends after the event.
    if (m_djUuid)
        fragment += QStringLiteral("&jkUuid=") + queryValue(*m_djUuid);
    return fragment;
}

} // namespace jukora::webservice

#include "moc_AuthStore.cpp"
