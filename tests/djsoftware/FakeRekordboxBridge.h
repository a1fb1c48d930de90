#pragma once

// A rekordbox bridge that keeps its playlists in memory, records every call
// and can be told to fail, to answer now playing, or to hold its answers.

#include "djsoftware/DJSoftwareBridge.h"
#include "live/Scheduler.h"

#include <chrono>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace jukora::djsoftware::test {

class FakeRekordboxBridge final : public RekordboxLibraryBridge {
public:
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<DJResult<std::optional<DJNowPlaying>>> getCurrentlyPlaying() override;
    QCoro::Task<DJResult<QString>> createPlaylist(QString name) override;
    QCoro::Task<DJStatus> addTrack(QString trackId, QString playlistId, qint64 position) override;
    QCoro::Task<DJStatus> removeTrack(QString trackId, QString playlistId) override;
    QCoro::Task<DJStatus> reorderPlaylist(QStringList trackIds, QString playlistId) override;
    QCoro::Task<DJResult<bool>> playlistExists(QString playlistId) override;

    QString dbPath() const override { return m_dbPath; }
    void setDbPath(QString path) override { m_dbPath = std::move(path); }
    QString appSupportPath() const override { return m_appSupportPath; }
    void setAppSupportPath(QString path) override { m_appSupportPath = std::move(path); }
    std::optional<QString> findMasterDatabase() const override { return foundDatabase; }
    std::optional<QString> findAppSupportPath() const override { return foundAppSupport; }
    QCoro::Task<DJResult<QList<RekordboxPlaylist>>> listPlaylists(QString dbLocation, QString appSupportPath) override;
    QCoro::Task<DJResult<std::optional<QString>>> getOrCreateContentId(Track track) override;
    bool isRekordboxRunning() const override { return running; }

    // What the fake answers.
    bool available = true;
    bool running = false;
    std::optional<QString> foundDatabase;
    std::optional<QString> foundAppSupport;
    std::optional<DJBridgeError> listFailure;
    QSet<QString> failingTracks;          // addTrack fails for these ids
    QHash<QString, QString> contentIds;   // file path -> content id
    // createPlaylist answers after this much time on the clock (none: at once).
    live::Scheduler *clock = nullptr;
    std::chrono::milliseconds createDelay {0};
    // addTrack, removeTrack and reorderPlaylist answer after this much time.
    std::chrono::milliseconds editDelay {0};
    // isAvailable and playlistExists answer after this much time.
    std::chrono::milliseconds checkDelay {0};
    // Now playing: a function so that a test can change the answer or hold it.
    std::function<QCoro::Task<DJResult<std::optional<DJNowPlaying>>>()> nowPlaying;

    // What it holds and what it was asked.
    QHash<QString, QStringList> playlists;
    QStringList calls;

private:
    QString m_dbPath;
    QString m_appSupportPath;
};

// A task that waits until release() is called, then answers the value.
class HeldAnswer {
public:
    QCoro::Task<DJResult<std::optional<DJNowPlaying>>> wait();
    void release(std::optional<DJNowPlaying> answer);
    bool waiting() const { return bool(m_waiting); }

private:
    std::coroutine_handle<> m_waiting;
    std::optional<DJNowPlaying> m_answer;
};

} // namespace jukora::djsoftware::test
