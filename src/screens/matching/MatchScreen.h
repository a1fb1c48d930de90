#pragma once

// What the Apple Music and the Spotify match screens share: the state of a
// match run and its review and import, built once with a per-screen policy
// (log prefix, whether the Music app is a source, the streaming source, the
// preference key, texts and colour). SpotifyMatchView and AppleMusicMatchView
// add their playlist pickers.
//
// Runs and imports are tasks that may outlive the screen (the import screen
// makes a new match screen on every source switch): they hold what they need
// by value and write into the screen only while it exists. An import that
// loses its screen still finishes and refreshes the event session's track
// cache.

#include "MatchImportCalls.h"
#include "MatchImports.h"
#include "MatchFilterModel.h"
#include "MatchResultsModel.h"
#include "MatchRules.h"

#include "librarysources/LocalLibraryLoader.h"
#include "matching/PlaylistMatchingEngine.h"
#include "model/AppleMusicTrack.h"
#include "model/PlaylistImportSession.h"
#include "ui/ReceivedObject.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::matching {
class AppleMusicService;
class ITunesLibraryService;
class SpotifyService;
}

namespace jukora::matchscreens {

// A streaming playlist as a run fetched it, or why it could not.
struct FetchedPlaylist {
    std::optional<QString> error; // the failure's text for the DJ
    QString name;
    QString owner;
    QList<SpotifyTrack> tracks;
};

// An Apple Music track as the matcher takes it.
SpotifyTrack streamingTrackOf(const AppleMusicTrack &track);

// Where a run fetches the playlist it matches: a Spotify playlist, or a
// playlist of the Music library's export. The application's are
// StreamingPlaylists below; a test hands its own.
class PlaylistFetcher {
public:
    virtual ~PlaylistFetcher() = default;
    virtual QCoro::Task<FetchedPlaylist> spotifyPlaylist(QString playlistId) = 0;
    virtual QCoro::Task<FetchedPlaylist> musicLibraryPlaylist(QString playlistId, QString libraryPath) = 0;
};

// The playlists as the Spotify client and the Music library export give them.
class StreamingPlaylists final : public PlaylistFetcher {
public:
    // Both outlive the object.
    StreamingPlaylists(matching::SpotifyService &spotify, matching::AppleMusicService &appleMusic)
        : m_spotify(spotify)
        , m_appleMusic(appleMusic)
    {
    }
    QCoro::Task<FetchedPlaylist> spotifyPlaylist(QString playlistId) override;
    QCoro::Task<FetchedPlaylist> musicLibraryPlaylist(QString playlistId, QString libraryPath) override;

private:
    matching::SpotifyService &m_spotify;
    matching::AppleMusicService &m_appleMusic;
};

// What a screen reaches the world through. JukoraApp builds one over the
// application's services (ScreenServices::matchServices); a test builds one
// over fakes. Either comes in through the screen's `services` property.
struct MatchScreenServices {
    MatchImportCalls *importCalls = nullptr;           // the import's web-service calls
    librarysources::LibraryServices *library = nullptr; // the DJ library's readers
    platform::PreferencesStore *preferences = nullptr; // the chosen source, the Music library export
    matching::SpotifyService *spotify = nullptr;       // Spotify: sign-in, playlists, export
    matching::AppleMusicService *appleMusic = nullptr; // the Apple Music export
    matching::ITunesLibraryService *musicLibrary = nullptr; // the Music library's playlists
    PlaylistFetcher *playlists = nullptr;                   // the playlist a run matches
};

// The services as one object, so that a layout can hand them over.
class MatchServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the match services once.")

public:
    explicit MatchServices(MatchScreenServices services, QObject *parent = nullptr)
        : QObject(parent)
        , m_services(std::move(services))
    {
    }
    const MatchScreenServices &services() const { return m_services; }

private:
    const MatchScreenServices m_services;
};

struct MatchScreenPolicy {
    QString logPrefix;          // "[SpotifyMatch] "
    QString preferenceKey;      // "spotifyMatchSource"
    bool musicAppSource = true; // the Music app is offered and read
    bool libraryFigures = true; // warnings and the loaded count are kept and shown
    bool emptyPlaylistIsError = true;
    UploadPolicy upload;
    QString metaKey;          // "spotify_playlist_meta": owner and count, or count only
    bool metaWithOwner = true;
    QString importSuccessKey; // "spotify_import_success"
    QString fetchingKey;      // "spotify_loading_playlist"
    QString fetchedKey;       // "spotify_loaded_tracks"
};

class MatchScreen : public QObject {
    Q_OBJECT
    // The type the screens' shared layouts (source picker, review, import bar) take.
    QML_NAMED_ELEMENT(MatchScreenModel)
    QML_UNCREATABLE("A match screen is a Spotify or an Apple Music screen.")
    Q_PROPERTY(jukora::matchscreens::MatchServices *services READ servicesObject WRITE setServices NOTIFY servicesChanged) // what the screen reaches the world through; JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // folders and the active event
    Q_PROPERTY(jukora::live::EventSession *eventSession READ eventSession WRITE setEventSession NOTIFY eventSessionChanged) // its track cache follows an import
    Q_PROPERTY(jukora::matchscreens::MatchImports *imports READ imports WRITE setImports NOTIFY
                   importsChanged) // this kind's imports, which outlive the screen
    Q_PROPERTY(qint64 serverTrackCount READ serverTrackCount WRITE setServerTrackCount NOTIFY serverTrackCountChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double loadingProgress READ loadingProgress NOTIFY loadingProgressChanged)
    Q_PROPERTY(QString progressPercent READ progressPercent NOTIFY loadingProgressChanged)
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString playlistName READ playlistName NOTIFY sessionChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY sessionChanged)
    Q_PROPERTY(QString filterMode READ filterModeText WRITE setFilterModeText NOTIFY filterModeChanged)
    Q_PROPERTY(QStringList filterModes READ filterModes CONSTANT)
    Q_PROPERTY(jukora::matchscreens::MatchResultsModel *results READ results CONSTANT)
    Q_PROPERTY(jukora::matchscreens::MatchFilterModel *filteredResults READ filteredResults CONSTANT)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(QString importResult READ importResult NOTIFY importResultChanged)
    Q_PROPERTY(QString libraryName READ libraryName WRITE setLibraryName NOTIFY libraryNameChanged)
    Q_PROPERTY(QString selectedMatchSource READ selectedMatchSourceText WRITE setSelectedMatchSourceText NOTIFY selectedMatchSourceChanged)
    Q_PROPERTY(QVariantList availableMatchSources READ availableMatchSourceItems NOTIFY settingsChanged)
    Q_PROPERTY(QVariantMap importStatusLine READ importStatusLine NOTIFY importStatusChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY importStatusChanged)

public:
    ~MatchScreen() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    MatchServices *servicesObject() const { return m_servicesObject; }
    // Takes the services' values (the object may go afterwards); the stored
    // match source is read from their preferences.
    void setServices(MatchServices *services);
    live::EventSession *eventSession() const;
    MatchImports *imports() const { return m_imports.get(); }
    void setImports(MatchImports *imports);
    void setEventSession(live::EventSession *session);
    qint64 serverTrackCount() const { return m_serverTrackCount; }
    void setServerTrackCount(qint64 count);
    bool isLoading() const { return m_isLoading; }
    double loadingProgress() const { return m_loadingProgress; }
    QString progressPercent() const { return wholePercent(m_loadingProgress); }
    QString loadingStatus() const { return m_loadingStatus; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    const std::optional<QString> &error() const { return m_errorMessage; }
    void setErrorMessage(const QString &text); // "" clears it
    bool hasSession() const { return m_session != nullptr; }
    PlaylistImportSession *session() const { return m_session; }
    QString playlistName() const;
    QString metaLine() const;
    FilterMode filterMode() const { return m_filter->mode(); }
    void setFilterMode(FilterMode mode);
    QString filterModeText() const { return filterModeRawValue(filterMode()); }
    void setFilterModeText(const QString &text);
    QStringList filterModes() const;
    MatchResultsModel *results() const { return m_results; }
    MatchFilterModel *filteredResults() const { return m_filter; }
    // An import under way, also one the session's imports run for an
    // earlier showing of the screen.
    bool isImporting() const;
    QString importResult() const { return m_importResult.value_or(QString()); }
    const std::optional<QString> &importResultText() const { return m_importResult; }
    QString libraryName() const { return m_libraryName; }
    void setLibraryName(const QString &name);
    MatchSource selectedMatchSource() const { return m_selectedMatchSource; }
    // A change is stored under the screen's preference key and does nothing else.
    void setSelectedMatchSource(MatchSource source);
    QString selectedMatchSourceText() const { return matchSourceRawValue(m_selectedMatchSource); }
    void setSelectedMatchSourceText(const QString &text);
    QList<MatchSource> availableMatchSources() const;
    QVariantList availableMatchSourceItems() const;
    // {text, kind: "success" | "failure" | "summary"}: the first of the
    // screen's results that is present, else the summary.
    virtual QVariantMap importStatusLine() const;
    virtual bool canImport() const;

    // The results the filter shows, in session order.
    QList<PlaylistMatchResult> filteredResultList() const;
    // Makes the candidate the result's exact, confirmed match; nothing when
    // the result is no longer in the session.
    Q_INVOKABLE void selectVersion(const QString &resultId, const QString &candidateId);
    Q_INVOKABLE void leavePlaylist();
    // Uploads the session's results and makes a server playlist of them.
    Q_INVOKABLE void importMatchResults();
    QCoro::Task<void> importMatchResultsTask();

    // Runs still under way (tests wait for them).
    QCoro::Task<void> runTask(QString playlistId);

Q_SIGNALS:
    void servicesChanged();
    void settingsChanged();
    void eventSessionChanged();
    void importsChanged();
    void serverTrackCountChanged();
    void isLoadingChanged();
    void loadingProgressChanged();
    void loadingStatusChanged();
    void errorMessageChanged();
    void sessionChanged();
    void filterModeChanged();
    void isImportingChanged();
    void importResultChanged();
    void libraryNameChanged();
    void selectedMatchSourceChanged();
    void importStatusChanged();

protected:
    MatchScreen(MatchScreenPolicy policy, QString libraryName, QObject *parent);
    // Hands the services in through the property, in an object the screen owns.
    void ownServices(MatchScreenServices services);

    const MatchScreenPolicy &policy() const { return m_policy; }
    const MatchScreenServices &services() const { return m_services; }
    // The handed-in services; nullptr (logged) when one was not handed in.
    platform::PreferencesStore *preferences() const;
    // For an action: nullptr (logged, and "not available" shown) without them.
    MatchImportCalls *importCalls();
    librarysources::LibraryServices *library();
    // Where an action that lacks a service says so: the screen's error line.
    auto errorLine()
    {
        return [this](const QString &text) { setErrorMessage(text); };
    }
    QString musicLibraryPath() const;
    // Spotify: follows the services' client.
    virtual void servicesReplaced(const MatchScreenServices &old) { Q_UNUSED(old) }

    // Starts a run unless one is under way (a key press reaches a disabled
    // button); true when it started.
    bool startMatch(QString playlistId);
    // The playlist's tracks from the screen's streaming service.
    virtual QCoro::Task<FetchedPlaylist> fetchPlaylist(QString playlistId) = 0;
    // Spotify: the figures of the library load.
    virtual void libraryLoadStarted() {}
    virtual void libraryLoadFinished(qsizetype tracks, const QStringList &warnings) { Q_UNUSED(tracks) Q_UNUSED(warnings) }
    // Spotify: the server playlist an import of the session made, found again
    // (kept only while the screen still shows that session).
    virtual QCoro::Task<void> afterPlaylistCreated(QPointer<MatchScreen> screen, QPointer<PlaylistImportSession> session,
                                                   qint64 playlistId) = 0;
    virtual void importFinished() {}

    void setImportResult(std::optional<QString> text);
    void logLine(const QString &text) const;

private:
    void setIsLoading(bool value);
    void setLoadingProgress(double value);
    void setLoadingStatus(const QString &text);
    void setSession(PlaylistImportSession *session);
    void setIsImporting(bool value);
    // A step that does nothing (the screen that would take it is gone).
    static QCoro::Task<void> noStep();
    librarysources::LibraryLocations libraryLocations() const;
    AppSettings currentSettings() const;

    MatchScreenPolicy m_policy;
    MatchScreenServices m_services;
    QPointer<MatchServices> m_servicesObject;
    QPointer<SettingsStore> m_settings;
    QPointer<live::EventSession> m_eventSession;
    ui::ReceivedObject<MatchImports> m_imports {this, [this] { Q_EMIT isImportingChanged(); }};
    qint64 m_serverTrackCount = 0;
    bool m_isLoading = false;
    double m_loadingProgress = 0.0;
    QString m_loadingStatus;
    std::optional<QString> m_errorMessage;
    PlaylistImportSession *m_session = nullptr;
    MatchResultsModel *m_results;
    MatchFilterModel *m_filter;
    bool m_isImporting = false;
    std::optional<QString> m_importResult;
    QString m_libraryName;
    MatchSource m_selectedMatchSource = MatchSource::all;
    std::unique_ptr<matching::PlaylistMatchingEngine> m_engine;
};

} // namespace jukora::matchscreens
