#pragma once

// The music import's long work, into the event's library or as server
// playlists: it goes on when the music import screen goes away, so it belongs
// to an object that lives as long as the event session. A screen starts it
// with everything taken at the press, follows its running flag (a screen
// shown again is busy too) and shows the outcome when it ends; an outcome no
// screen was there to show waits for the next one.

#include "LibraryCalls.h"

#include "live/ActionGuard.h"
#include "model/RekordboxTrack.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace jukora::live {
class EventSession;
}

namespace jukora::library {

// What an import as playlists is given when it starts.
struct PlaylistImportInput {
    QList<RekordboxPlaylist> playlists; // the ticked ones, in the order ticked
    QString source;                     // the source's raw value, sent with every track
    bool streaming = false;             // a streaming source: its lists hold no files to upload
    // Reads one playlist's tracks from the source as it was at the press.
    std::function<QCoro::Task<SourceResult<QList<RekordboxTrack>>>(QString playlistId)> loadTracks;
    // The event the calls address; none: the calls name none.
    std::optional<live::EventTicket> ticket;
};

// What an import into the library is given when it starts.
struct LibraryImportInput {
    QList<TrackInput> tracks;           // the previewed tracks, as sent
    std::optional<QString> libraryName; // the library they go into; none: the event's
    // The event the calls address; none: the calls name none.
    std::optional<live::EventTicket> ticket;
};

// How an import ended.
struct PlaylistImportOutcome {
    std::optional<QString> result;       // how many playlists were made, or tracks imported
    std::optional<QString> errors;       // a line per playlist that failed, or the stop
    std::optional<qsizetype> heldTracks; // the tracks the event holds afterwards, when read
    // Into the library, when the event's tracks could not be read afterwards:
    // how many the service took (the counter rises by that many).
    std::optional<qint64> addedTracks;
};

// The application makes one for the session and hands it to every showing of
// the music import.
class PlaylistImports final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the session's music imports.")
public:
    // `session` outlives the object.
    explicit PlaylistImports(live::EventSession &session, QObject *parent = nullptr);

    // Uploads each playlist's tracks, finds them again and makes the server
    // playlist; then the session's track cache anew. `client` must outlive
    // the import.
    QCoro::Task<PlaylistImportOutcome> importAsPlaylists(PlaylistImportInput input, LibraryCalls &client);
    // Uploads the tracks into the library, then reads the session's track
    // cache anew. `client` must outlive the import.
    QCoro::Task<PlaylistImportOutcome> importToLibrary(LibraryImportInput input, LibraryCalls &client);
    bool isRunning() const { return m_running > 0; }
    // The outcome of the last import that ended while no screen took it.
    std::optional<PlaylistImportOutcome> takeOutcome() { return std::exchange(m_unshown, std::nullopt); }

    // The session's track cache anew after an import into `eventId`, while
    // it is still the active one; the number of tracks the event holds, when read.
    static QCoro::Task<std::optional<qsizetype>> refreshEventTracks(LibraryCalls &client, QString eventId,
                                                                    QPointer<live::EventSession> session,
                                                                    std::function<bool()> stillOurs);

Q_SIGNALS:
    void runningChanged();
    // An import ended; its outcome waits in takeOutcome() until a screen takes it.
    void finished();

private:
    // Whether `sending` tracks into `libraryName` fit the event's track
    // limit, counted anew: what the event holds now (the screen's count may
    // be from before another screen's import) and what a library of that
    // name brings along when it serves other events.
    struct LimitCheck {
        std::optional<QString> refusal;      // why nothing may be sent, also what could not be read
        std::optional<qsizetype> heldTracks; // the tracks the event holds, when read
    };
    static QCoro::Task<LimitCheck> checkTheLimit(LibraryCalls &client, QString eventId, qsizetype sending,
                                                 std::optional<QString> libraryName);
    void began();
    // Keeps the outcome for a screen to take and says the import ended.
    void ended(const PlaylistImportOutcome &outcome);

    live::EventSession &m_session;
    int m_running = 0;
    std::optional<PlaylistImportOutcome> m_unshown;
};

} // namespace jukora::library
