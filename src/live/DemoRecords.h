#pragma once

#include <QString>

namespace jukora::live {

// The marks of the demo mode's sample records, which exist only in memory and
// are never sent to the web service, the DJ software or the players.
inline bool isDemoRequestId(qint64 id) { return id < 0; }
inline bool isDemoMessageId(qint64 id) { return id < 0; }
inline bool isDemoContestId(const QString &id) { return id.startsWith(QLatin1String("demo-contest-")); }

} // namespace jukora::live
