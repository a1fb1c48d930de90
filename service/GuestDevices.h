#pragma once

#include "RateLimiter.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

struct HttpRequest;

// Guests' devices as the service knows them. The guest page gets a device
// credential from the service on its first load: a random id signed with a
// key kept in the service's data folder, set as an HttpOnly cookie. Quotas,
// contest entries, votes, cooldowns and bans key on it, not on the id the
// page chose itself, which any client can change at will. A client without
// the credential (cookies off, a script, an older page) is known by the id
// its requests carry, as before. Either way an address (an IPv4 address or
// an IPv6 /64) brings at most `newPerWindow` new devices per window.
class GuestDevices
{
public:
    GuestDevices(QByteArray key, int newPerWindow, qint64 windowMs, int maxAddresses);

    // The key in `folder`/device-key (32 random bytes, mode 0600), made on
    // first use; nothing when it can neither be read nor made.
    static std::optional<QByteArray> loadKey(const QString &folder, QString *error);

    static constexpr char kCookieName[] = "jk_device";
    // Device ids of credentials start with this; a page's own id cannot
    // (a '.' is not among its characters), so no page can pose as one.
    static constexpr char kCredentialPrefix[] = "dev.";

    // The device of the request's valid credential, or nothing.
    std::optional<QString> credentialDevice(const HttpRequest &request) const;
    // A new credential for a page load from `peer`, counted as a new device
    // of its address: the Set-Cookie value. Nothing when the address has
    // brought its new devices for now (the page works without one).
    std::optional<QByteArray> issue(const QHostAddress &peer, qint64 nowMs);
    // Counts a device that comes without a credential and was never seen at
    // the event before; false when its address has no room for one.
    bool admitNew(const QHostAddress &peer, qint64 nowMs);
    qint64 retryAfterMs(const QHostAddress &peer, qint64 nowMs) const;

    static constexpr int kCookieDays = 365;

private:
    QByteArray tag(const QByteArray &id) const;

    QByteArray m_key;
    RateLimiter m_newDevices; // per address
};
