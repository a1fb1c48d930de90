#pragma once

// Rules the console's screens share: the active event's preferences, the
// marks of a request, the search text, the clipboard and message times.

#include "live/DJSoftwareManagerApi.h"
#include "model/AppSettings.h"
#include "model/EventLinks.h"
#include "model/EventPreferences.h"
#include "model/MusicRequest.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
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


// The instant of an internet date-time in milliseconds since 1970 UTC. Takes
// exactly the texts parseIsoDateTime() (model/IsoDateTime.h) takes (valid calendar dates from year
// 1, "24:00:00" as the next midnight, zones up to 23:59) and gives the same
// instant, without QDateTime, as the messages tab reads thousands at once.
std::optional<qint64> internetDateTimeMSecs(QStringView text);

// A message's time as the compact window shows it: the local time of day in
// the locale's short form, or the text unchanged when it is not an internet
// date-time.
QString compactMessageTime(const QString &text, const QLocale &locale = QLocale());

// compactMessageTime() for many texts: keeps the local offset per UTC hour and
// the shown text per local minute (per second when the locale's short form
// shows seconds). An hour whose two ends differ in offset is converted per
// message, so a change of summer time or of the zone's rules shows right.
class CompactTimeFormatter {
public:
    explicit CompactTimeFormatter(const QLocale &locale = QLocale());
    QString text(const QString &createdAt);

private:
    std::optional<int> hourOffset(qint64 hour);

    QLocale m_locale;
    bool m_showsSeconds = false;
    QHash<qint64, std::optional<int>> m_offsets; // by UTC hour since 1970
    QHash<int, QString> m_texts;                 // by local minute or second of day
};

// Deck buttons show while the event's DJ software is exactly "virtualdj", its
// bridge is connected and the request's track has a local path.
bool canLoadToDeck(const EventPreferences &preferences, const live::BridgeStatus &status, bool hasLocalPath);
// The same for the active event as the settings and the manager have it now,
// before any track is asked about.
bool eventDeckReady(const AppSettings &settings, const live::DJSoftwareManagerApi &dj);

// A name that can stand in a file name (model/EventLinks.h).
using jukora::fileNameSafe;

} // namespace jukora::console
