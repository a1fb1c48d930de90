/*
 * Turns a one-time code into a session and checks that session on later requests. sendCode stores
 * a hashed code per address and purpose; verify spends it through consumeCode, finds or creates
 * the DJ and issues a refresh token with a linked access token. refresh issues further access
 * tokens from the same refresh token, and authenticate resolves an access token to a DjIdentity.
 * Database writes run inside a transaction, opened by the method itself or by its caller. The map
 * of last codes can be shared between instances and has its own mutex, while the send limiter
 * belongs to one instance.
 */
#include "AuthService.h"

#include "HttpError.h"
#include "HttpRequest.h"
#include "ServiceLog.h"
#include "Wire.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUuid>

namespace {

// The text is both the purpose column's value and part of the code hash, so changing it makes
// stored codes unfindable. Everything except SignIn maps to account-import, so a further purpose
// needs its own text here.
QString purposeKey(AuthService::CodePurpose purpose)
{
    return purpose == AuthService::CodePurpose::SignIn ? QStringLiteral("sign-in") : QStringLiteral("account-import");
}

QString codeHash(const QString &email, AuthService::CodePurpose purpose, const QString &code)
{
    return QString::fromLatin1(
        Wire::sha256Hex((purposeKey(purpose) + QLatin1Char(':') + email + QLatin1Char(':') + code).toUtf8()));
}

// Tokens are looked up by this hash, so issuing and checking must both go through it.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(Wire::sha256Hex(token.toUtf8()));
}

} // namespace

AuthService::AuthService(const ServiceConfig &config, Database &db, std::shared_ptr<LastCodes> lastCodes)
    : m_config(config)
    , m_db(db)
    , m_sendLimiter(config.otpSendsPerWindow, config.otpSendWindowMs, config.rateLimiterKeys)
    , m_lastCodes(std::move(lastCodes))
{
}

QString AuthService::normaliseEmail(const QString &email)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    const QString e = email.trimmed().toLower();
    if (e.size() > 254 || !shape.match(e).hasMatch())
        throw HttpError(400, QStringLiteral("not a valid e-mail address"));
    return e;
}

void AuthService::sendCode(const QString &rawEmail, CodePurpose purpose)
{
    const QString email = normaliseEmail(rawEmail);
    const qint64 now = Wire::nowMs();
    // The wait is rounded up to whole seconds, so nobody is told to come back too early: 1500 ms
    // gives (1500 + 999) / 1000 = 2.
    if (m_sendLimiter.exhausted(email, now))
        throw HttpError(429, QStringLiteral("too many codes requested; try again in %1 s")
                                 .arg((m_sendLimiter.retryAfterMs(email, now) + 999) / 1000));
    // Recorded before the code is stored, so a send that then fails in the database still counts.
    // A refused request throws above and is not recorded.
    m_sendLimiter.record(email, now);

    const QString code = Wire::randomDigits(6);
    Database::Transaction tx(m_db);
    // There is one row per address and purpose. A new code overwrites the old one, which stops
    // working at once, and starts again with zero attempts.
    m_db.exec(QStringLiteral("INSERT INTO otp_codes (email, purpose, code_hash, expires_ms, attempts) VALUES (?, ?, ?, ?, 0) "
                             "ON CONFLICT(email, purpose) DO UPDATE SET code_hash = excluded.code_hash, "
                             "expires_ms = excluded.expires_ms, attempts = 0"),
              {email, purposeKey(purpose), codeHash(email, purpose, code), now + m_config.otpLifetimeMs});
    tx.commit();
    if (m_config.devMode) {
        std::lock_guard lock(m_lastCodes->mutex);
        // Bounds the map by emptying it whole once it reaches the limit. The key is the address
        // alone, so a code for one purpose replaces the last one for the other.
        if (m_lastCodes->codes.size() >= m_config.rateLimiterKeys)
            m_lastCodes->codes.clear();
        m_lastCodes->codes.insert(email, code);
    }
    ServiceLog::info(QStringLiteral("%1 code for %2: %3"),
                     purpose == CodePurpose::SignIn ? QStringLiteral("sign-in") : QStringLiteral("account import"), email,
                     code);
}

// Each refusal below commits before it throws; otherwise the counted attempt or the deleted row
// would be lost with the exception.
void AuthService::consumeCode(const QString &rawEmail, CodePurpose purpose, const QString &code)
{
    const QString email = normaliseEmail(rawEmail);
    const QString key = purposeKey(purpose);
    const qint64 now = Wire::nowMs();
    Database::Transaction tx(m_db);
    const auto row = m_db.row(QStringLiteral("SELECT code_hash, expires_ms, attempts FROM otp_codes "
                                             "WHERE email = ? AND purpose = ?"),
                              {email, key});
    // A code whose expiry equals the current time has already expired.
    if (!row || row->value("expires_ms").toLongLong() <= now) {
        tx.commit();
        throw HttpError(422, QStringLiteral("no valid code; request a new one"), QStringLiteral("code_expired"));
    }
    // With a limit of 5, the fifth wrong code leaves attempts at 5. The sixth try ends here even
    // with the right code and deletes the row, so a seventh finds no code at all.
    if (row->value("attempts").toInt() >= m_config.otpMaxAttempts) {
        m_db.exec(QStringLiteral("DELETE FROM otp_codes WHERE email = ? AND purpose = ?"), {email, key});
        tx.commit();
        throw HttpError(429, QStringLiteral("too many wrong codes; request a new one"), QStringLiteral("code_expired"));
    }
    if (!Wire::constantTimeEquals(row->value("code_hash").toString().toLatin1(),
                                  codeHash(email, purpose, code.trimmed()).toLatin1())) {
        // The row was read before this miss is added, hence the extra 1: with a limit of 5 and 2
        // earlier misses, 5 - 2 - 1 = 2 tries are left.
        const int left = qMax(0, m_config.otpMaxAttempts - row->value("attempts").toInt() - 1);
        m_db.exec(QStringLiteral("UPDATE otp_codes SET attempts = attempts + 1 WHERE email = ? AND purpose = ?"),
                  {email, key});
        tx.commit();
        throw HttpError(422, QStringLiteral("the code is wrong"), QStringLiteral("wrong_code"), {{"attemptsLeft", left}});
    }
    // Deleting the row makes the code single-use.
    m_db.exec(QStringLiteral("DELETE FROM otp_codes WHERE email = ? AND purpose = ?"), {email, key});
    tx.commit();
    // The lock is taken outside dev mode too, so m_lastCodes must not be null. Removing an address
    // that has no entry does nothing.
    std::lock_guard lock(m_lastCodes->mutex);
    m_lastCodes->codes.remove(email);
}

AuthService::SignIn AuthService::verify(const QString &rawEmail, const QString &code)
{
    const QString email = normaliseEmail(rawEmail);
    // The code check commits on its own, so a wrong try is counted. Signing
    // in sends no token, so its refusal of a code stays the 401 the sign-in
    // screen reads as "wrong code".
    try {
        consumeCode(email, CodePurpose::SignIn, code);
    } catch (HttpError &e) {
        // The exception is caught by reference and rethrown as the same object, so the caller sees
        // the new status with the other details intact. 400 and 429 pass through unchanged.
        if (e.status == 422)
            e.status = 401;
        throw;
    }
    // The code is already spent at this point: if anything below fails, the user has to request a
    // new one.
    Database::Transaction tx(m_db);

    const QString now = Wire::isoNow();
    auto dj = m_db.row(QStringLiteral("SELECT id, uuid FROM djs WHERE email = ?"), {email});
    qint64 djId = 0;
    QString uuid;
    if (dj) {
        djId = dj->value("id").toLongLong();
        uuid = dj->value("uuid").toString();
        m_db.exec(QStringLiteral("UPDATE djs SET last_login = ? WHERE id = ?"), {now, djId});
    } else {
        // The first verified code for an unknown address creates the account. The DJ row, its
        // welcome notification and both tokens share one transaction.
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        djId = m_db.insert(QStringLiteral("INSERT INTO djs (uuid, email, display_name, role, created_at, last_login) "
                                          "VALUES (?, ?, NULL, 'dj', ?, ?)"),
                           {uuid, email, now, now});
        m_db.exec(QStringLiteral("INSERT INTO notifications (dj_id, type, title, message, severity, created_at) "
                                 "VALUES (?, 'welcome', 'Welcome', 'Your account is ready.', 'info', ?)"),
                  {djId, now});
    }

    const qint64 nowMs = Wire::nowMs();
    // Sweeps expired rows of all addresses, not just this one. Lookups still test expires_ms,
    // because rows can lapse between sweeps.
    m_db.exec(QStringLiteral("DELETE FROM refresh_tokens WHERE expires_ms <= ?"), {nowMs});
    m_db.exec(QStringLiteral("DELETE FROM otp_codes WHERE expires_ms <= ?"), {nowMs});
    // The plain token goes only to the caller; the table gets its hash, so a lost token cannot be
    // read back.
    const QString refresh = QStringLiteral("jkr_") + Wire::randomToken();
    const qint64 refreshId = m_db.insert(QStringLiteral("INSERT INTO refresh_tokens (dj_id, token_hash, created_ms, expires_ms) "
                                                        "VALUES (?, ?, ?, ?)"),
                                         {djId, tokenHash(refresh), nowMs, nowMs + m_config.refreshTokenLifetimeMs});
    // Linking the access token to the refresh row is what lets logout remove both.
    const QString access = issueAccessToken(djId, refreshId);
    tx.commit();
    ServiceLog::info(QStringLiteral("%1 signed in"), email);
    return {uuid, access, refresh};
}

// Opens no transaction of its own: verify and refresh call it inside theirs, and a new caller must
// do the same and commit.
QString AuthService::issueAccessToken(qint64 djId, qint64 refreshId)
{
    const qint64 now = Wire::nowMs();
    m_db.exec(QStringLiteral("DELETE FROM access_tokens WHERE expires_ms <= ?"), {now});
    const QString token = QStringLiteral("jka_") + Wire::randomToken();
    m_db.exec(QStringLiteral("INSERT INTO access_tokens (token_hash, dj_id, refresh_id, expires_ms) VALUES (?, ?, ?, ?)"),
              {tokenHash(token), djId, refreshId, now + m_config.accessTokenLifetimeMs});
    return token;
}

QString AuthService::refresh(const QString &refreshToken)
{
    if (refreshToken.startsWith(QLatin1String("apple")))
        throw HttpError(401, QStringLiteral("Sign in with Apple sessions cannot be renewed by this service"));
    Database::Transaction tx(m_db);
    const auto row = m_db.row(QStringLiteral("SELECT id, dj_id, expires_ms FROM refresh_tokens WHERE token_hash = ?"),
                              {tokenHash(refreshToken)});
    // The refresh token is neither replaced nor extended, so renewals end when the lifetime set at
    // sign-in runs out.
    if (!row || row->value("expires_ms").toLongLong() <= Wire::nowMs())
        throw HttpError(401, QStringLiteral("refresh token is unknown, expired or revoked"));
    const QString access = issueAccessToken(row->value("dj_id").toLongLong(), row->value("id").toLongLong());
    tx.commit();
    return access;
}

// An unknown token matches no row and raises no error, so signing out twice succeeds.
void AuthService::logout(const QString &refreshToken)
{
    Database::Transaction tx(m_db);
    // Access tokens issued from it go with it (ON DELETE CASCADE).
    m_db.exec(QStringLiteral("DELETE FROM refresh_tokens WHERE token_hash = ?"), {tokenHash(refreshToken)});
    tx.commit();
}

void AuthService::expireAccessTokens()
{
    Database::Transaction tx(m_db);
    // Zero lies before any current time, so authenticate refuses these tokens; the next
    // issueAccessToken deletes the rows.
    m_db.exec(QStringLiteral("UPDATE access_tokens SET expires_ms = 0"), {});
    tx.commit();
}

std::optional<DjIdentity> AuthService::optionalDj(const HttpRequest &request)
{
    // Presence decides, not content: a header that is there but empty or malformed goes to
    // authenticate and throws instead of counting as anonymous.
    if (!request.hasHeader("authorization"))
        return std::nullopt;
    return authenticate(request);
}

DjIdentity AuthService::authenticate(const HttpRequest &request)
{
    // Every refusal of a token carries the bearer challenge, so the app can
    // tell a token to renew from any other 401.
    const QByteArray header = request.header("authorization");
    if (header.isEmpty())
        throw HttpError::tokenRefused(QStringLiteral("sign-in required"), false);
    if (!header.startsWith("Bearer "))
        throw HttpError::tokenRefused(QStringLiteral("expected a bearer token"));
    // 7 is the length of "Bearer " with its space. The prefix test above is case-sensitive.
    const QString token = QString::fromUtf8(header.mid(7)).trimmed();
    if (token.startsWith(QLatin1String("apple-")))
        throw HttpError::tokenRefused(QStringLiteral("Sign in with Apple tokens are not accepted by this service"));
    if (token.isEmpty())
        throw HttpError::tokenRefused(QStringLiteral("sign-in required"), false);
    // The identity is read from djs on each request, so a changed address shows without a new
    // token, and a token without a DJ row is refused.
    const auto row = m_db.row(QStringLiteral("SELECT d.id, d.uuid, d.email, t.expires_ms FROM access_tokens t "
                                             "JOIN djs d ON d.id = t.dj_id WHERE t.token_hash = ?"),
                              {tokenHash(token)});
    if (!row || row->value("expires_ms").toLongLong() <= Wire::nowMs())
        throw HttpError::tokenRefused(QStringLiteral("access token expired or unknown"));
    return {row->value("id").toLongLong(), row->value("uuid").toString(), row->value("email").toString()};
}
