#pragma once

// The Spotify match screen: a playlist by link or from the DJ's own list
// (after signing in), matched against the DJ's library, reviewed, imported
// into a server library and playlist, and exported back to Spotify or to
// Apple Music.

#include "AppleMusicNotFoundSheet.h"
#include "MatchScreen.h"

#include "playlists/PlaylistExportSheet.h"

#include <QPointer>

#include <QVariantList>

Q_MOC_INCLUDE("playlists/PlaylistExportTargets.h")

namespace jukora::matching {
class SpotifyService;
class AppleMusicService;
}

namespace jukora::matchscreens {

class SpotifyMatchView : public jukora::matchscreens::MatchScreen {
    Q_OBJECT
    QML_NAMED_ELEMENT(SpotifyMatchViewModel)
    Q_PROPERTY(jukora::playlists::PlaylistExportTargets *exportTargets MEMBER m_exportTargets WRITE setExportTargets) // what the export sheet exports to; JukoraApp hands in its own
    Q_PROPERTY(QString urlInput READ urlInput WRITE setUrlInput NOTIFY urlInputChanged)
    Q_PROPERTY(QVariantList userPlaylists READ userPlaylistItems NOTIFY userPlaylistsChanged)
    Q_PROPERTY(bool isLoadingPlaylists READ isLoadingPlaylists NOTIFY isLoadingPlaylistsChanged)
    Q_PROPERTY(bool showSpotifyDevGuide READ showSpotifyDevGuide WRITE setShowSpotifyDevGuide NOTIFY showSpotifyDevGuideChanged)
    Q_PROPERTY(QStringList libraryWarnings READ libraryWarnings NOTIFY libraryFiguresChanged)
    Q_PROPERTY(qint64 libraryTracksLoaded READ libraryTracksLoaded NOTIFY libraryFiguresChanged)
    Q_PROPERTY(bool libraryLoadCompleted READ libraryLoadCompleted NOTIFY libraryFiguresChanged)
    Q_PROPERTY(QString libraryStatusLine READ libraryStatusLine NOTIFY libraryFiguresChanged)
    Q_PROPERTY(bool hasImportedPlaylist READ hasImportedPlaylist NOTIFY importedPlaylistChanged)
    Q_PROPERTY(bool showExportSheet READ showExportSheet WRITE setShowExportSheet NOTIFY exportChanged)
    // The playlists screen's export sheet for the imported playlist, while shown.
    Q_PROPERTY(jukora::playlists::PlaylistExportSheet *exportSheet READ exportSheet NOTIFY exportChanged)
    Q_PROPERTY(bool isExportingToSpotify READ isExportingToSpotify NOTIFY exportChanged)
    Q_PROPERTY(QString spotifyExportResult READ spotifyExportResult NOTIFY exportChanged)
    Q_PROPERTY(bool isExportingToAppleMusic READ isExportingToAppleMusic NOTIFY exportChanged)
    Q_PROPERTY(QString appleMusicExportResult READ appleMusicExportResult NOTIFY exportChanged)
    Q_PROPERTY(bool showMissingTracksButton READ showMissingTracksButton NOTIFY exportChanged)
    Q_PROPERTY(QString missingTracksLabel READ missingTracksLabel NOTIFY exportChanged)
    Q_PROPERTY(bool showAppleMusicNotFound READ showAppleMusicNotFound WRITE setShowAppleMusicNotFound NOTIFY exportChanged)
    // The not-found sheet over the last Apple Music export's list, while shown.
    Q_PROPERTY(jukora::matchscreens::AppleMusicNotFoundSheet *appleMusicNotFoundSheet READ appleMusicNotFoundSheet NOTIFY exportChanged)
    Q_PROPERTY(bool canExportToSpotify READ canExportToSpotify NOTIFY exportChanged)
    Q_PROPERTY(bool canExportToAppleMusic READ canExportToAppleMusic NOTIFY exportChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY spotifyChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY spotifyChanged)
    Q_PROPERTY(QString loggedInLine READ loggedInLine NOTIFY spotifyChanged)
    Q_PROPERTY(bool hasClientId READ hasClientId NOTIFY spotifyChanged)
    Q_PROPERTY(QString redirectUri READ redirectUri CONSTANT)

public:
    explicit SpotifyMatchView(QObject *parent = nullptr);
    // With the services handed in (tests, benchmarks).
    explicit SpotifyMatchView(MatchScreenServices services, QObject *parent = nullptr);

    QString urlInput() const { return m_urlInput; }
    void setUrlInput(const QString &text);
    const QList<SpotifyPlaylistInfo> &userPlaylists() const { return m_userPlaylists; }
    const QVariantList &userPlaylistItems() const { return m_userPlaylistItems; }
    bool isLoadingPlaylists() const { return m_isLoadingPlaylists; }
    bool showSpotifyDevGuide() const { return m_showSpotifyDevGuide; }
    void setShowSpotifyDevGuide(bool show);
    QStringList libraryWarnings() const { return m_libraryWarnings; }
    qint64 libraryTracksLoaded() const { return m_libraryTracksLoaded; }
    bool libraryLoadCompleted() const { return m_libraryLoadCompleted; }
    QString libraryStatusLine() const;
    const std::optional<ServerPlaylist> &importedPlaylist() const { return m_importedPlaylist; }
    bool hasImportedPlaylist() const { return m_importedPlaylist.has_value(); }
    bool showExportSheet() const { return m_showExportSheet; }
    playlists::PlaylistExportSheet *exportSheet() const { return m_exportSheet; }
    void setShowExportSheet(bool show);
    void setExportTargets(playlists::PlaylistExportTargets *targets) { m_exportTargets = targets; }
    bool isExportingToSpotify() const { return m_isExportingToSpotify; }
    QString spotifyExportResult() const { return m_spotifyExportResult.value_or(QString()); }
    bool isExportingToAppleMusic() const { return m_isExportingToAppleMusic; }
    QString appleMusicExportResult() const { return m_appleMusicExportResult.value_or(QString()); }
    const QList<matching::AppleMusicNotFound> &appleMusicNotFoundTracks() const { return m_appleMusicNotFoundTracks; }
    // After a successful Apple Music export that left tracks unfound.
    bool showMissingTracksButton() const;
    QString missingTracksLabel() const;
    bool showAppleMusicNotFound() const { return m_showAppleMusicNotFound; }
    void setShowAppleMusicNotFound(bool show);
    AppleMusicNotFoundSheet *appleMusicNotFoundSheet() const { return m_appleMusicNotFoundSheet; }
    bool canExportToSpotify() const;
    bool canExportToAppleMusic() const;
    bool isLoggedIn() const;
    bool isSigningIn() const { return m_isSigningIn; }
    QString loggedInLine() const;
    bool hasClientId() const;
    // The address the sign-in sends Spotify back to, as the guide shows it.
    static QString redirectUri();

    QVariantMap importStatusLine() const override;
    bool canImport() const override;

    Q_INVOKABLE void importFromURL();
    Q_INVOKABLE void choosePlaylist(const QString &playlistId);
    // Loads the DJ's playlists when signed in and none are shown yet.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void loadUserPlaylists();
    QCoro::Task<void> loadUserPlaylistsTask();
    QCoro::Task<void> appearedTask();
    // Signs in, then loads the playlists; while the browser is waiting, a
    // second press cancels (silently, like a cancel in the browser).
    Q_INVOKABLE void loginAndLoadPlaylists();
    // Ends a sign-in that waits for the browser, silently.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void exportToSpotify();
    QCoro::Task<void> exportToSpotifyTask();
    Q_INVOKABLE void exportToAppleMusic();
    QCoro::Task<void> exportToAppleMusicTask();

Q_SIGNALS:
    void urlInputChanged();
    void userPlaylistsChanged();
    void isLoadingPlaylistsChanged();
    void showSpotifyDevGuideChanged();
    void libraryFiguresChanged();
    void importedPlaylistChanged();
    void exportChanged();
    void spotifyChanged();

protected:
    QCoro::Task<FetchedPlaylist> fetchPlaylist(QString playlistId) override;
    void servicesReplaced(const MatchScreenServices &old) override;
    void libraryLoadStarted() override;
    void libraryLoadFinished(qsizetype tracks, const QStringList &warnings) override;
    QCoro::Task<void> afterPlaylistCreated(QPointer<MatchScreen> screen, QPointer<PlaylistImportSession> session,
                                           qint64 playlistId) override;

private:
    static MatchScreenPolicy spotifyPolicy();
    // The handed-in client; nullptr (logged, shown as the error) when none was.
    matching::SpotifyService *spotify();
    void setUserPlaylists(QList<SpotifyPlaylistInfo> playlists);
    void setIsLoadingPlaylists(bool value);

    QPointer<matching::SpotifyService> m_spotify; // the services' client, followed
    QString m_urlInput;
    QList<SpotifyPlaylistInfo> m_userPlaylists;
    QVariantList m_userPlaylistItems; // what QML shows of m_userPlaylists
    bool m_isLoadingPlaylists = false;
    quint64 m_playlistLoadGeneration = 0;
    bool m_showSpotifyDevGuide = false;
    QStringList m_libraryWarnings;
    qint64 m_libraryTracksLoaded = 0;
    bool m_libraryLoadCompleted = false;
    std::optional<ServerPlaylist> m_importedPlaylist;
    bool m_showExportSheet = false;
    QPointer<playlists::PlaylistExportSheet> m_exportSheet;
    playlists::PlaylistExportTargets *m_exportTargets = nullptr;
    bool m_isExportingToSpotify = false;
    std::optional<QString> m_spotifyExportResult;
    bool m_isExportingToAppleMusic = false;
    std::optional<QString> m_appleMusicExportResult;
    QList<matching::AppleMusicNotFound> m_appleMusicNotFoundTracks;
    bool m_showAppleMusicNotFound = false;
    QPointer<AppleMusicNotFoundSheet> m_appleMusicNotFoundSheet;
    bool m_isSigningIn = false;
};

// "✓ …" when the export succeeded: the success text with the count of
// tracks Spotify took, " · k nicht übertragen" when some were refused; a
// failure text when ids were given and none went in.
QString spotifyExportText(qint64 given, qint64 added, const QString &playlistName);

// Cover images: only http(s) addresses are loaded.
bool isLoadableCoverUrl(const QString &url);

} // namespace jukora::matchscreens
