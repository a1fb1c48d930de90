#pragma once

// Records the live tests start from, and a drain of queued main-thread work.

#include "model/MusicRequest.h"
#include "model/SavedEvent.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace jukora::live::test {

MusicRequest makeRequest(qint64 id, RequestStatus status = RequestStatus::pending, qint64 votes = 0,
                         std::optional<QString> confirmedAt = {});
GuestMessage makeMessage(qint64 id, QString content, QString type = QStringLiteral("message"));
SavedEvent makeSavedEvent(QString id, std::optional<EventPreferences> preferences = {});

// Runs queued main-thread work (handleDJNowPlaying hops through the event loop).
inline void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace jukora::live::test
