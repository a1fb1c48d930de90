#pragma once

// Texts and number formats shared by the library browser, the import screen
// and their rows.

#include "librarysources/ImportTracks.h"

#include <QString>
#include <QStringList>

namespace jukora::library {

// A key's text from the string tables filled with %1, %2, … in order.
QString formatText(const QString &key, const QStringList &arguments);
// A literal whose number stands as "%lld" in its key ("%lld Tracks"), in its
// singular form for 1 when the table has one.
QString countText(const QString &literalKey, qint64 number);

// Minutes and two-digit seconds ("62:05"); hours are not folded out.
QString formatDuration(qint64 seconds);
// The BPM truncated toward zero with " BPM"; empty when not above 0.
QString formatBpm(double bpm);

// The counter colour for the tracks an event holds: "red" from 1000,
// "orange" from 800, "yellow" from 500, else "secondary".
QString trackCounterColor(qint64 serverTrackCount);
inline constexpr qint64 kPlaylistTrackLimit = 100;
using librarysources::kEventTrackLimit;
using librarysources::remainingRoom;

} // namespace jukora::library
