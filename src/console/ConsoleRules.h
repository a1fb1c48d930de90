#pragma once

// Rules the console's screens share: the active event's preferences, the
// marks of a request, the search text and the clipboard.

#include "live/DJSoftwareManagerApi.h"
#include "model/AppSettings.h"
#include "model/EventLinks.h"
#include "model/EventPreferences.h"
#include "model/ModerationSettings.h"
#include "model/MusicRequest.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace jukora::console {

// From this many votes a request is "HOT".
inline constexpr qint64 kHotVotes = 10;

// The active event's preferences (model/EventLinks.h).
using jukora::activeEventPreferences;

// The DJ software's name as shown: "Rekordbox", "Serato DJ", "VirtualDJ", any
// other key unchanged.
QString djSoftwareDisplayName(const QString &key);

// The whole-number part of a BPM when there is one to show: finite, above 0
// and within 64 bits. NaN, infinities and huge values have no mark.
std::optional<qint64> wholeBpm(double bpm);

// "artist - title", the text a DJ pastes into the DJ software's search.
QString searchText(const MusicRequest &request);

// Deck buttons show while the event's DJ software is exactly "virtualdj", its
// bridge is connected and the request's track has a local path.
bool canLoadToDeck(const EventPreferences &preferences, const live::BridgeStatus &status, bool hasLocalPath);
// The same for the active event as the settings and the manager have it now,
// before any track is asked about.
bool eventDeckReady(const AppSettings &settings, const live::DJSoftwareManagerApi &dj);

// The devices banned at the event at `nowSeconds` (since 1970): bans of that
// event or of all events, permanent or not yet run out (a ban without an end
// lasts).
QSet<QString> devicesBannedAt(const QList<GuestBan> &bans, const QString &eventId, qint64 nowSeconds);

// A name that can stand in a file name (model/EventLinks.h).
using jukora::fileNameSafe;

} // namespace jukora::console
