#pragma once

// The event of an endpoint operation of APIClient and its address.

#include <QString>

namespace jukora::webservice::detail {

// The active event of the stored settings, read afresh: only for the forms
// of the event calls that name no event (callers that hold no event of their
// own); a call made for an event passes that event's id to the `…Of` form.
QString activeEventId();

// "/api/events/" + the encoded event identifier + suffix.
QString eventPath(const QString &eventId, const QString &suffix = QString());

} // namespace jukora::webservice::detail
