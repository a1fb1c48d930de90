/*
 * Builds the links guests open, tells whether a link stays on this machine, and finds the active
 * event's preferences. One process-wide address pair is written by setGuestBaseUrl and read by
 * guestBaseUrl, which eventPageLink goes through before it appends the prefix and the id. Both
 * halves of the pair are kept without trailing slashes, so an address compared with them has to be
 * trimmed the same way first.
 */
#include "EventLinks.h"

#include "model/IsoDateTime.h"
#include "model/SavedEvent.h"
#include "platform/FileNames.h"

#include <QUrl>

namespace jukora {

namespace {

QString withoutTrailingSlashes(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

struct GuestAddress {
    QString server;
    QString guests;
};

// Set once at start, before any link is built; read on the GUI thread.
GuestAddress &guestAddress()
{
    static GuestAddress address;
    return address;
}

} // namespace

QString guestBaseUrl(const QString &serverBaseUrl)
{
    const GuestAddress &address = guestAddress();
    // Trailing slashes are the one difference forgiven; another port or host spelling falls
    // through to the address as given.
    if (!address.guests.isEmpty() && withoutTrailingSlashes(serverBaseUrl) == address.server)
        return address.guests;
    return serverBaseUrl;
}

void setGuestBaseUrl(const QString &serverBaseUrl, const QString &publicBaseUrl)
{
    GuestAddress &address = guestAddress();
    address.server = withoutTrailingSlashes(serverBaseUrl);
    address.guests = withoutTrailingSlashes(publicBaseUrl);
}

bool isLoopbackLink(const QString &link)
{
    const QString host = QUrl(link).host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) || host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8 in dotted form (QUrl has already normalised the address).
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        // toUInt gives 0 on failure, so the range test alone would let "127.0.x.1" pass; ok
        // catches it.
        if (part.toUInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

QString eventPageLink(const QString &serverBaseUrl, const QString &eventId, QStringView prefix)
{
    if (eventId.isEmpty())
        return QString();
    const QString base = withoutTrailingSlashes(guestBaseUrl(serverBaseUrl));
    // The encoded id is pure ASCII, so Latin-1 loses nothing; "a/b" becomes "a%2Fb" and stays one
    // path segment.
    return base + prefix.toString() + QString::fromLatin1(QUrl::toPercentEncoding(eventId));
}

EventPreferences activeEventPreferences(const AppSettings &settings)
{
    if (settings.activeEventId.isEmpty())
        return EventPreferences::defaults();
    for (const SavedEvent &event : SavedEvent::loadAll()) {
        if (event.id == settings.activeEventId)
            return event.effectivePreferences();
    }
    return EventPreferences::defaults();
}

QString fileNameSafe(const QString &name)
{
    return platform::safeFileName(name);
}

} // namespace jukora
