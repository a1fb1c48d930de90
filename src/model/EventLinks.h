#pragma once

// What the screens that show an event to guests share: the event's pages on
// the web service, the active event's preferences and the QR code's file name.

#include "model/AppSettings.h"
#include "model/EventPreferences.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace jukora {

// The event's page under the service's base address: the base without
// trailing slashes, `prefix` ("/" for the guest page, "/dj/" for the DJ page)
// and the percent-encoded event id. Empty when the event id is empty.
QString eventPageLink(const QString &serverBaseUrl, const QString &eventId, QStringView prefix = u"/");

// The preferences of the active event: the effective preferences of the first
// saved event with the settings' active id, else the defaults (also when no
// event is active). Read afresh from the saved events at every call.
EventPreferences activeEventPreferences(const AppSettings &settings);

// The name as a file name (platform::safeFileName, the one rule of every writer).
QString fileNameSafe(const QString &name);

// "Jukora-QR-" + the event name (file-name safe) + "-yyyy-MM-dd" of a start
// time that parseIsoDateTime() takes, in the local time zone, + ".png".
QString qrCodeFileName(const QString &eventName, const std::optional<QString> &startsAt);

} // namespace jukora
