#include "EventLinks.h"

#include "model/IsoDateTime.h"
#include "model/SavedEvent.h"
#include "platform/FileNames.h"

#include <QUrl>

namespace jukora {

QString eventPageLink(const QString &serverBaseUrl, const QString &eventId, QStringView prefix)
{
    if (eventId.isEmpty())
        return QString();
    QString base = serverBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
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

QString qrCodeFileName(const QString &eventName, const std::optional<QString> &startsAt)
{
    QString name = QStringLiteral("Jukora-QR-") + fileNameSafe(eventName);
    if (startsAt) {
        if (const std::optional<QDateTime> start = parseIsoDateTime(*startsAt))
            name += QLatin1Char('-') + start->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return name + QStringLiteral(".png");
}

} // namespace jukora
