/*
 * Hands a browser a signed device id and recognises it on later requests. A credential is the id,
 * a dot and an HMAC of the id under the key given to the constructor, so checking one needs no
 * stored list: the tag is computed again and compared. Credentials handed out and devices admitted
 * without one are counted by the same limiter, so both use up one allowance per address. The key
 * must stay the same between runs, since credentials signed with another key no longer match.
 */
#include "GuestDevices.h"

#include "ConnectionLimits.h"
#include "HttpRequest.h"
#include "Wire.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kIdBytes = 16;

QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

GuestDevices::GuestDevices(QByteArray key, int newPerWindow, qint64 windowMs, int maxAddresses)
    : m_key(std::move(key))
    , m_newDevices(newPerWindow, windowMs, maxAddresses)
{
}

std::optional<QByteArray> GuestDevices::loadKey(const QString &folder, QString *error)
{
    const QString path = QDir(folder).filePath(QStringLiteral("device-key"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = existing.readAll();
        if (key.size() == kKeyBytes)
            return key;
        if (error)
            *error = QStringLiteral("%1 is not a key of %2 bytes").arg(path).arg(kKeyBytes);
        return std::nullopt;
    }
    // A file that is there but cannot be opened is an error, not a reason to make a new key, which
    // would void the credentials signed with the old one.
    if (existing.exists()) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // fillRange() counts 32-bit words: 32 bytes are 8 of them. A size that is no multiple of 4
    // would leave the last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), kKeyBytes / 4);
    QSaveFile file(path);
    // The permissions are narrowed before the key is written, and QSaveFile puts the file in place
    // at commit(), so a failed write leaves no short key for the next start to refuse.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return key;
}

QByteArray GuestDevices::tag(const QByteArray &id) const
{
    return base64url(QMessageAuthenticationCode::hash("jukora-device:" + id, m_key, QCryptographicHash::Sha256));
}

std::optional<QString> GuestDevices::credentialDevice(const HttpRequest &request) const
{
    // Cookie: a=b; jk_device=<id>.<tag>
    const QByteArray header = request.header("cookie");
    for (const QByteArray &part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        const int eq = pair.indexOf('=');
        if (eq <= 0 || pair.left(eq) != kCookieName)
            continue;
        const QByteArray value = pair.mid(eq + 1);
        const int dot = value.indexOf('.');
        if (dot <= 0)
            continue;
        const QByteArray id = value.left(dot);
        // 16 random bytes make 22 base64url characters without padding (128 bits at 6 each,
        // rounded up).
        if (id.size() != 22 || !Wire::constantTimeEquals(value.mid(dot + 1), tag(id)))
            continue;
        return QString::fromLatin1(kCredentialPrefix) + QString::fromLatin1(id);
    }
    return std::nullopt;
}

std::optional<QByteArray> GuestDevices::issue(const QHostAddress &peer, qint64 nowMs)
{
    if (!admitNew(peer, nowMs))
        return std::nullopt;
    QByteArray raw(kIdBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), kIdBytes / 4);
    const QByteArray id = base64url(raw);
    // Not Secure: guests reach the service over plain HTTP on the venue network.
    return QByteArray(kCookieName) + '=' + id + '.' + tag(id) + "; Path=/; Max-Age="
        + QByteArray::number(qint64(kCookieDays) * 24 * 3600) + "; HttpOnly; SameSite=Lax";
}

bool GuestDevices::admitNew(const QHostAddress &peer, qint64 nowMs)
{
    const QString key = ConnectionLimits::peerKey(peer);
    // A refused device is not recorded.
    if (m_newDevices.exhausted(key, nowMs))
        return false;
    m_newDevices.record(key, nowMs);
    return true;
}

qint64 GuestDevices::retryAfterMs(const QHostAddress &peer, qint64 nowMs) const
{
    return m_newDevices.retryAfterMs(ConnectionLimits::peerKey(peer), nowMs);
}
