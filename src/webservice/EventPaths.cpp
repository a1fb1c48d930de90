/*
 * Reads the active event from the stored settings and builds event paths; only the identifier is
 * encoded, the suffix is appended unchanged.
 */
#include "EventPaths.h"

#include "webservice/UrlEncoding.h"

#include "model/AppSettings.h"

namespace jukora::webservice::detail {

QString activeEventId()
{
    return AppSettings::load().activeEventId;
}

QString eventPath(const QString &eventId, const QString &suffix)
{
    return QStringLiteral("/api/events/") + pathSegment(eventId) + suffix;
}

} // namespace jukora::webservice::detail
