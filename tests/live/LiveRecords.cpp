/*
 * Fills records whose texts are derived from the id they are given, so a test can tell them apart;
 * fields not set here keep their defaults.
 */
#include "LiveRecords.h"

namespace jukora::live::test {

MusicRequest makeRequest(qint64 id, RequestStatus status, qint64 votes, std::optional<QString> confirmedAt)
{
    MusicRequest r;
    r.id = id;
    r.trackId = id * 10;
    r.title = QStringLiteral("Song %1").arg(id);
    r.artist = QStringLiteral("Artist %1").arg(id);
    r.status = status;
    r.voteCount = votes;
    r.confirmedAt = std::move(confirmedAt);
    r.guestName = QStringLiteral("Guest %1").arg(id);
    return r;
}

GuestMessage makeMessage(qint64 id, QString content, QString type)
{
    GuestMessage m;
    m.id = id;
    m.content = std::move(content);
    m.messageType = std::move(type);
    // The minute is 10 + id, padded to two digits: id 7 gives 21:17:00, so a higher id is later.
    // Ids from 0 to 49 give a real time; 50 would give minute 60.
    m.createdAt = QStringLiteral("2024-05-01T21:%1:00Z").arg(10 + id, 2, 10, QLatin1Char('0'));
    m.guestName = QStringLiteral("Guest %1").arg(id);
    return m;
}

SavedEvent makeSavedEvent(QString id, std::optional<EventPreferences> preferences)
{
    SavedEvent e;
    e.id = std::move(id);
    e.eventName = QStringLiteral("Saved ") + e.id;
    e.djName = QStringLiteral("Saved DJ");
    e.createdAt = QStringLiteral("2024-05-01T20:00:00Z");
    e.preferences = std::move(preferences);
    return e;
}

} // namespace jukora::live::test
