#pragma once

// Serato DJ through its own files: crates in "SubCrates" below the Serato
// folder hold playlists, the history sessions tell what plays now.

#include "djsoftware/DJSoftwareBridge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace jukora::djsoftware {

class SeratoBridge final : public DJSoftwareBridge {
public:
    SeratoBridge() = default;

    DJSoftwareType softwareType() const override { return DJSoftwareType::serato; }

    // The Serato folder chosen in the settings; empty: the default folder.
    QString customBasePath() const { return m_customBasePath; }
    void setCustomBasePath(QString path) { m_customBasePath = std::move(path); }
    // customBasePath, else platform::seratoLibraryFolder (a Wine user folder's
    // Music/_Serato_ first, then ~/Music/_Serato_).
    QString basePath() const;
    // The crate folder below a Serato folder ("SubCrates", found in any case).
    static QString crateFolder(const QString &seratoFolder);

    // True when something exists at the Serato folder's path.
    QCoro::Task<bool> isAvailable() override;
    // The last entry of the newest history session; nothing on every problem.
    QCoro::Task<DJResult<std::optional<DJNowPlaying>>> getCurrentlyPlaying() override;
    // The crate "Jukora%%<name>.crate" below the parent crate "Jukora.crate";
    // the name is cleaned so that it stays inside the crate folder.
    QCoro::Task<DJResult<QString>> createPlaylist(QString name) override;
    QCoro::Task<DJStatus> addTrack(QString trackId, QString playlistId, qint64 position) override;
    QCoro::Task<DJStatus> removeTrack(QString trackId, QString playlistId) override;
    QCoro::Task<DJStatus> reorderPlaylist(QStringList trackIds, QString playlistId) override;
    QCoro::Task<DJResult<bool>> playlistExists(QString playlistId) override;

    // The crate format.
    static QByteArray makeCrateHeader();
    static QByteArray makeTrackEntry(const QString &trackPath);
    static QByteArray crateBytes(const QStringList &trackPaths);
    // A missing crate reads as empty; an unreadable one fails. The bytes are
    // read with scanCratePaths (djsoftware/CrateScan.h).
    static DJResult<QStringList> readCrate(const QString &cratePath);
    // Keeps a ".jukora.bak" copy of the old crate, writes ".<name>.tmp" and
    // renames it over the crate.
    static DJStatus writeCrate(const QString &cratePath, const QStringList &trackPaths);

    // Title and artist of the last entry of a history session's bytes.
    static std::optional<DJNowPlaying> parseHistorySession(const QByteArray &bytes);
    // The session files of a history folder, oldest first: numbered names in
    // numeric order ("9.session" before "10.session").
    static QStringList sortedSessionNames(QStringList names);

    // How long a history read may take before it counts as nothing.
    void setHistoryReadTimeout(std::chrono::milliseconds timeout) { m_historyReadTimeout = timeout; }

private:
    QString m_customBasePath;
    std::chrono::milliseconds m_historyReadTimeout {3000};
};

} // namespace jukora::djsoftware
