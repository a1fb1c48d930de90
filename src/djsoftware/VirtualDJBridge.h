#pragma once

// VirtualDJ through its local network control (now playing, loading a deck)
// and its list files (playlists in MyLists).

#include "djsoftware/DJSoftwareBridge.h"
#include "djsoftware/VirtualDJFiles.h"

#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace jukora::djsoftware {

// The status code and trimmed body of an execute call.
struct VDJExecuteAnswer {
    int status = 0; // 0 when the answer was not an HTTP answer
    QString body;
};

class VirtualDJBridge final : public DJSoftwareBridge {
public:
    // port: VirtualDJ's network control on 127.0.0.1.
    explicit VirtualDJBridge(int httpPort = 80);
    ~VirtualDJBridge() override;

    DJSoftwareType softwareType() const override { return DJSoftwareType::virtualDJ; }
    int httpPort() const { return m_httpPort; }

    // The VirtualDJ home folder chosen in the settings; empty: the default.
    QString customBasePath() const { return m_customBasePath; }
    void setCustomBasePath(QString path) { m_customBasePath = std::move(path); }
    // customBasePath, else platform::virtualDJFolder (the Wine user folders'
    // VirtualDJ folders first, then ~/Documents/VirtualDJ).
    QString basePath() const;

    QCoro::Task<bool> isAvailable() override;
    // "deck master get_title" and "get_artist"; a transport failure is the answer.
    QCoro::Task<DJResult<std::optional<DJNowPlaying>>> getCurrentlyPlaying() override;
    // MyLists/"Jukora <name>.vdjfolder", the name cleaned so that it stays in
    // MyLists; a new list also rewrites the order file.
    QCoro::Task<DJResult<QString>> createPlaylist(QString name) override;
    QCoro::Task<DJStatus> addTrack(QString trackId, QString playlistId, qint64 position) override;
    QCoro::Task<DJStatus> removeTrack(QString trackId, QString playlistId) override;
    QCoro::Task<DJStatus> reorderPlaylist(QStringList trackIds, QString playlistId) override;
    QCoro::Task<DJResult<bool>> playlistExists(QString playlistId) override;

    // Loads the file into deck 1 to 4; true when VirtualDJ took it or the deck
    // already holds a file of that name. Never fails: every problem is false.
    QCoro::Task<bool> loadTrack(QString filePath, int deck);
    // GET /query?script=…: the answer's body, whatever its status.
    QCoro::Task<DJResult<QString>> queryVDJ(QString script);
    // POST /execute with the script as body.
    QCoro::Task<DJResult<VDJExecuteAnswer>> executeVDJ(QString script);

private:
    int m_httpPort;
    QString m_customBasePath;
    std::unique_ptr<QNetworkAccessManager> m_session;
};

} // namespace jukora::djsoftware
