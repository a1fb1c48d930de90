#pragma once

// The import of a match's results: the upload, the server playlist of the
// tracks found again and the session's track cache anew. The work goes on
// when the match screen goes away, so it belongs to an object that lives as
// long as the event session, one per kind of match screen. A screen starts it
// with everything taken at the press, follows its running flag (a screen
// shown again is busy too) and shows the outcome while it still shows the
// review the import began from.

#include "MatchImportCalls.h"

#include "live/ActionGuard.h"
#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace jukora::live {
class EventSession;
}

namespace jukora::matchscreens {

// What an import is given when it starts.
struct MatchImportInput {
    QString playlistName;
    QList<TrackInput> records;
    std::optional<QString> libraryName;
    QString streamingSource; // the new playlist's source
    // The event the calls address; none: the calls name none.
    std::optional<live::EventTicket> ticket;
    // Awaited once the playlist is made, before the track cache is read anew
    // (the screen finds the playlist again while it still shows the review).
    std::function<QCoro::Task<void>(qint64 playlistId)> afterPlaylistCreated;
};

// How an import ended.
struct MatchImportOutcome {
    std::optional<QString> error;     // what stopped it
    qint64 imported = 0;              // the tracks the service took
    std::optional<qint64> playlistId; // the playlist made of the tracks found again
};

// The application makes one for the session per kind of match screen and
// hands it to every showing of the screens of that kind.
class MatchImports final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the session's match imports.")
public:
    // `session` outlives the object.
    explicit MatchImports(live::EventSession &session, QObject *parent = nullptr);

    // `api` must outlive the import.
    QCoro::Task<MatchImportOutcome> importResults(MatchImportInput input, MatchImportCalls &api);
    bool isRunning() const { return m_running > 0; }

Q_SIGNALS:
    void runningChanged();

private:
    // Why `sending` tracks into `libraryName` may not go to the event: past
    // its track limit counted anew (the screen's count may be old), or what
    // it holds could not be read; none when they fit.
    static QCoro::Task<std::optional<QString>> limitRefusal(MatchImportCalls &api, QString eventId, qsizetype sending,
                                                            std::optional<QString> libraryName);

    live::EventSession &m_session;
    int m_running = 0;
};

} // namespace jukora::matchscreens
