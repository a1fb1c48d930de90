#pragma once

#include "model/AppSettings.h"
#include "model/MusicRequest.h"
#include "model/Track.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::live {

// One guest message as the players show it.
struct CDJMessageEntry {
    qint64 id = 0;
    QString text;      // the message as stored, not trimmed
    QString guestName;
    QString time;      // "HH:mm" local time; empty when the time could not be read
    bool operator==(const CDJMessageEntry &) const = default;
};

// The server playlist offered to the players as the event playlist.
struct CDJEventPlaylist {
    QString name;
    QList<Track> tracks;
    bool operator==(const CDJEventPlaylist &) const = default;
};

// What AppStore installs on the library source once; all four are called on
// the main thread.
struct CDJLibraryCallbacks {
    std::function<void(QString title, QString artist)> onNowPlaying;  // a player on air plays a track
    std::function<void(QString rekordboxId)> onTrackPlayed;           // played on air for the configured time
    std::function<void(QString rekordboxId)> onTagAdded;              // a player added the track to its tag list
    std::function<QCoro::Task<std::optional<CDJEventPlaylist>>()> eventPlaylistLoader;
};

// What AppStore uses of the CDJ library manager, the source that offers the
// DJ's library, the requests and the messages to the players on the link.
class CDJLibraryManagerApi {
public:
    virtual ~CDJLibraryManagerApi() = default;

    // Cancels a running sync and starts a new one in the background.
    virtual void scheduleSync(QList<MusicRequest> requests, QList<Track> tracks) = 0;
    // Whether the connected event is online.
    virtual void setEventOnline(bool online) = 0;
    virtual void applySettings(AppSettings settings) = 0;
    virtual void updateMessages(QList<CDJMessageEntry> messages) = 0;
    // The rekordbox content id of a library track as decimal text.
    virtual std::optional<QString> rekordboxIdText(qint64 trackId, const QList<Track> &tracks) const = 0;
    virtual void setCallbacks(CDJLibraryCallbacks callbacks) = 0;
};

// Until the library source exists: every operation does nothing and logs one
// "[CDJLibrary] not available in this build: …" line. The rekordbox id comes
// from the track record alone (there is no id map of our own without the source).
class UnavailableCDJLibraryManager final : public CDJLibraryManagerApi {
public:
    void scheduleSync(QList<MusicRequest> requests, QList<Track> tracks) override;
    void setEventOnline(bool online) override;
    void applySettings(AppSettings settings) override;
    void updateMessages(QList<CDJMessageEntry> messages) override;
    std::optional<QString> rekordboxIdText(qint64 trackId, const QList<Track> &tracks) const override;
    void setCallbacks(CDJLibraryCallbacks callbacks) override;
};

// The rekordbox content id a track record carries: its rekordboxId, else the
// sourceId of a track that came from rekordbox; nothing otherwise.
std::optional<QString> rekordboxIdOfTrack(qint64 trackId, const QList<Track> &tracks);
// The same for one track record.
std::optional<QString> rekordboxIdOfTrack(const Track &track);

// What AppStore uses of the Pro DJ Link log (shown in its settings section).
class CDJLogApi {
public:
    virtual ~CDJLogApi() = default;
    virtual void log(QString tag, QString message) = 0;
};

// Until the link source exists: logs "[CDJLog] not available in this build: log <tag> <message>".
class UnavailableCDJLog final : public CDJLogApi {
public:
    void log(QString tag, QString message) override;
};

} // namespace jukora::live
