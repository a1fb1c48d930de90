#pragma once

// What the screens that show an event to guests share: the event's pages on
// the web service, the active event's preferences and the QR code's file name.

#include "model/AppSettings.h"
#include "model/EventPreferences.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace jukora {

// Where guests reach the service at `serverBaseUrl`. The app talks to a local
// service over loopback, while phones at the venue reach the same service
// under the machine's network address: every link meant for guests (pages,
// QR codes, posters, images) goes through this one function. Without a
// public address given for that service, it is `serverBaseUrl` itself.
QString guestBaseUrl(const QString &serverBaseUrl);
// Gives the public address of the service at `serverBaseUrl` for this run
// (scripts/run --venue passes it); an empty `publicBaseUrl` removes it.
void setGuestBaseUrl(const QString &serverBaseUrl, const QString &publicBaseUrl);
// The link's host is this machine's loopback (127.0.0.0/8, ::1, "localhost"):
// no other device can open it.
bool isLoopbackLink(const QString &link);

// The event's page where guests reach the service (guestBaseUrl()): that base
// without trailing slashes, `prefix` ("/" for the guest page, "/dj/" for the DJ
// page) and the percent-encoded event id. Empty when the event id is empty.
QString eventPageLink(const QString &serverBaseUrl, const QString &eventId, QStringView prefix = u"/");

// The preferences of the active event: the effective preferences of the first
// saved event with the settings' active id, else the defaults (also when no
// event is active). Read afresh from the saved events at every call.
EventPreferences activeEventPreferences(const AppSettings &settings);

// The name as a file name (platform::safeFileName, the one rule of every writer).
QString fileNameSafe(const QString &name);

} // namespace jukora
