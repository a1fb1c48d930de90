#pragma once

// The Apple Music match screen: a playlist of the DJ's Music library (read
// from the library's XML export) matched against the DJ's library, reviewed
// and imported. On Linux there is no system page granting access to the
// library: the permission card lets the DJ choose the export file instead.

#include "MatchScreen.h"

#include "model/AppleMusicTrack.h"

#include <QVariantList>

namespace jukora::matching {
class ITunesLibraryService;
}

namespace jukora::matchscreens {

class AppleMusicMatchView : public jukora::matchscreens::MatchScreen {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppleMusicMatchViewModel)
    Q_PROPERTY(QVariantList filteredPlaylists READ filteredPlaylistItems NOTIFY playlistsChanged)
    Q_PROPERTY(bool hasPlaylists READ hasPlaylists NOTIFY playlistsChanged)
    Q_PROPERTY(bool isLoadingPlaylists READ isLoadingPlaylists NOTIFY playlistsChanged)
    Q_PROPERTY(bool musicPermissionDenied READ musicPermissionDenied NOTIFY playlistsChanged)
    Q_PROPERTY(QString playlistSearchQuery READ playlistSearchQuery WRITE setPlaylistSearchQuery NOTIFY playlistsChanged)
    Q_PROPERTY(bool showRegular READ showRegular WRITE setShowRegular NOTIFY playlistsChanged)
    Q_PROPERTY(bool showSmart READ showSmart WRITE setShowSmart NOTIFY playlistsChanged)
    Q_PROPERTY(bool showSystem READ showSystem WRITE setShowSystem NOTIFY playlistsChanged)
    Q_PROPERTY(bool showFolders READ showFolders WRITE setShowFolders NOTIFY playlistsChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY playlistsChanged)
    Q_PROPERTY(QString emptyResultText READ emptyResultText NOTIFY playlistsChanged)
    Q_PROPERTY(QString musicLibraryFile READ musicLibraryFile NOTIFY playlistsChanged)

public:
    explicit AppleMusicMatchView(QObject *parent = nullptr);
    // With the services handed in (tests).
    explicit AppleMusicMatchView(MatchScreenServices services, QObject *parent = nullptr);

    const QList<AppleMusicPlaylistInfo> &userPlaylists() const { return m_userPlaylists; }
    QList<AppleMusicPlaylistInfo> filteredPlaylists() const;
    QVariantList filteredPlaylistItems() const;
    bool hasPlaylists() const { return !m_userPlaylists.isEmpty(); }
    qsizetype playlistCount(AppleMusicPlaylistKind kind) const;
    bool isLoadingPlaylists() const { return m_isLoadingPlaylists; }
    bool musicPermissionDenied() const { return m_musicPermissionDenied; }
    QString playlistSearchQuery() const { return m_playlistSearchQuery; }
    void setPlaylistSearchQuery(const QString &text);
    bool showRegular() const { return m_showRegular; }
    void setShowRegular(bool on) { setSwitch(m_showRegular, on); }
    bool showSmart() const { return m_showSmart; }
    void setShowSmart(bool on) { setSwitch(m_showSmart, on); }
    bool showSystem() const { return m_showSystem; }
    void setShowSystem(bool on) { setSwitch(m_showSystem, on); }
    bool showFolders() const { return m_showFolders; }
    void setShowFolders(bool on) { setSwitch(m_showFolders, on); }
    QString countsText() const;
    QString emptyResultText() const;
    QString musicLibraryFile() const { return musicLibraryPath(); }

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void loadPlaylists();
    QCoro::Task<void> loadPlaylistsTask();
    // Drops the library read and reads it again.
    Q_INVOKABLE void retry();
    // Stores the export the DJ chose (a local file path or file: URL) and reads it.
    Q_INVOKABLE void chooseLibraryFile(const QString &pathOrUrl);
    Q_INVOKABLE void choosePlaylist(const QString &playlistId);

Q_SIGNALS:
    void playlistsChanged();

protected:
    QCoro::Task<FetchedPlaylist> fetchPlaylist(QString playlistId) override;
    QCoro::Task<void> afterPlaylistCreated(QPointer<MatchScreen>, QPointer<PlaylistImportSession>, qint64) override { co_return; }

private:
    static MatchScreenPolicy appleMusicPolicy();
    void setSwitch(bool &flag, bool on);
    // The handed-in Music library reader; nullptr (logged, and "not
    // available" shown) when none was.
    matching::ITunesLibraryService *musicLibrary();

    QList<AppleMusicPlaylistInfo> m_userPlaylists;
    bool m_isLoadingPlaylists = false;
    bool m_musicPermissionDenied = false;
    QString m_playlistSearchQuery;
    bool m_showRegular = true;
    bool m_showSmart = true;
    bool m_showSystem = false;
    bool m_showFolders = false;
};

} // namespace jukora::matchscreens
