#pragma once

// Fakes of the DJ programs' manager, the CDJ players' library and its log.

#include "live/CDJLibraryManagerApi.h"
#include "live/DJSoftwareManagerApi.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace jukora::live::test {

class ManualScheduler;

// Plays the DJ software manager without any DJ program. Its calls list gives the order of commands
// across playlist, polling and deck methods, so a test can compare whole sequences.
class FakeDJManager : public DJSoftwareManagerApi {
public:
    // One line per command: the method's name, for some followed by arguments, such as
    // "loadTrackToDeck 7 2" for request 7 on deck 2. Getters and setters leave no line.
    QStringList calls;
    std::optional<QString> playlistId;
    std::optional<DJNowPlaying> playing;
    std::optional<QString> error;
    NowPlayingCallback callback;
    EventPlaylistCheck checkResult;
    // When set, syncEventPlaylist answers with this error and does not look at notInLibrary.
    std::optional<DJSoftwareError> syncResult;
    QSet<qint64> notInLibrary; // requests syncEventPlaylist leaves out, as if their track were not in the library
    bool rekordboxRunning = false;
    QList<QList<qint64>> confirmedHandedOver; // the confirmed ids of add, reorder and sync, in call order
    // Not owned, so it must outlive any call still waiting on it. While it is null, both delays
    // below are ignored.
    ManualScheduler *clock = nullptr;         // set by the rigs
    std::chrono::milliseconds syncDelay {0};  // syncEventPlaylist answers after this much test time
    // refreshBridgeStatuses and checkEventPlaylist answer after this much test time.
    std::chrono::milliseconds checkDelay {0};

    // These accessors share the public fields with the test: a value seeded there is what the code
    // under test reads, and a value it sets can be checked there.
    std::optional<QString> djSoftwarePlaylistId() const override { return playlistId; }
    std::optional<DJNowPlaying> currentlyPlaying() const override { return playing; }
    void setCurrentlyPlaying(std::optional<DJNowPlaying> value) override { playing = std::move(value); }
    std::optional<QString> lastError() const override { return error; }
    void setLastError(std::optional<QString> value) override { error = std::move(value); }
    NowPlayingCallback onNowPlayingUpdated() const override { return callback; }
    void setOnNowPlayingUpdated(NowPlayingCallback value) override { callback = std::move(value); }

    void configure(AppSettings) override { calls << QStringLiteral("configure"); }
    QCoro::Task<> refreshBridgeStatuses(AppSettings) override;
    QCoro::Task<EventPlaylistCheck> checkEventPlaylist(QString name, AppSettings) override;
    void startPolling(AppSettings, qint64 interval) override { calls << QStringLiteral("startPolling %1").arg(interval); }
    void stopPolling() override { calls << QStringLiteral("stopPolling"); }
    QCoro::Task<> addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track>,
                                          AppSettings) override;
    QCoro::Task<> removeTrackFromEventPlaylist(MusicRequest request, QList<Track>, AppSettings) override;
    QCoro::Task<> reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track>, AppSettings) override;
    QCoro::Task<EventPlaylistSync> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track>, AppSettings) override;
    void resetEventPlaylist() override { calls << QStringLiteral("resetEventPlaylist"); }
    bool isRekordboxRunning() const override { return rekordboxRunning; }
    BridgeStatus virtualDJStatus;
    BridgeStatus virtualDJBridgeStatus() const override { return virtualDJStatus; }
    QCoro::Task<> loadTrackToDeck(MusicRequest request, int deck, QList<Track>, AppSettings) override;

    // Who listens for changes; notifyChanged() tells every receiver still alive.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> changeListeners;
    // The returned connection is an empty one, so disconnecting through it does nothing; a
    // listener goes quiet only once its receiver is destroyed. Registering the same receiver twice
    // gets it told twice.
    QMetaObject::Connection connectChanged(QObject *receiver, std::function<void()> onChange) override
    {
        changeListeners.append({receiver, std::move(onChange)});
        return {};
    }
    void notifyChanged()
    {
        // A copy, because a listener may register another one while it is being told; the newcomer
        // hears only the next change. The receiver is checked right before its turn, so one
        // deleted by an earlier listener is skipped.
        const auto listeners = changeListeners;
        for (const auto &[receiver, onChange] : listeners) {
            if (receiver)
                onChange();
        }
    }
};

class FakeCDJLibrary : public CDJLibraryManagerApi {
public:
    QStringList calls;
    // One entry per updateMessages call, which leaves no line in calls.
    QList<QList<CDJMessageEntry>> messageUpdates;
    CDJLibraryCallbacks callbacks;
    QMap<qint64, QString> rekordboxIds; // library track id -> rekordbox id

    void scheduleSync(QList<MusicRequest> requests, QList<Track> tracks) override
    {
        // Only the sizes are noted: 3 requests and 120 tracks give "scheduleSync 3 120".
        calls << QStringLiteral("scheduleSync %1 %2").arg(requests.size()).arg(tracks.size());
    }
    // The flag is written as a number: "setEventOnline 1" or "setEventOnline 0".
    void setEventOnline(bool online) override { calls << QStringLiteral("setEventOnline %1").arg(online); }
    void applySettings(AppSettings) override { calls << QStringLiteral("applySettings"); }
    void updateMessages(QList<CDJMessageEntry> messages) override { messageUpdates.append(messages); }
    std::optional<QString> rekordboxIdText(qint64 trackId, const QList<Track> &) const override
    {
        // contains() keeps a track without an entry, which gives nullopt, apart from one whose
        // entry is an empty string, which still gives a value.
        return rekordboxIds.contains(trackId) ? std::optional<QString>(rekordboxIds.value(trackId)) : std::nullopt;
    }
    void setCallbacks(CDJLibraryCallbacks value) override { callbacks = std::move(value); }
};

// Keeps each message as "tag: message", in the order logged.
class FakeCDJLog : public CDJLogApi {
public:
    QStringList lines;
    void log(QString tag, QString message) override { lines << tag + QStringLiteral(": ") + message; }
};

} // namespace jukora::live::test
