#pragma once

// What the library browser and the import screen ask of the web service and
// of the local music sources. The application builds the real ones once and
// hands them to the screens (`api`, `sources`); tests hand in fakes or the
// stand-in service the same way.

#include "webservice/ApiResult.h"

#include "model/DJLibrary.h"
#include "model/EventPreferences.h"
#include "model/RekordboxTrack.h"
#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>
#include <variant>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::library {

// The web-service calls of both screens. A call of an event names it: the
// event the action was started for, so a switch of the active event while
// a reply is awaited never redirects it (an empty id fails with
// APIError::noActiveEvent before anything is sent).
class LibraryCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the library calls once.")

public:
    using QObject::QObject;

    // The event's tracks, all or of one source.
    virtual QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracksOf(QString eventId, std::optional<QString> source) = 0;
    virtual QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                                    std::optional<QString> libraryName,
                                                                                    std::optional<QString> playlistName) = 0;
    virtual QCoro::Task<webservice::ApiStatus> createPlaylist(QString name, QString source, QString sourcePlaylistId,
                                                              QList<qint64> trackIds) = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<Track>>> fetchLibraryTracks(qint64 libraryId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> renameLibrary(qint64 libraryId, QString name) = 0;
    virtual QCoro::Task<webservice::ApiStatus> deleteLibrary(qint64 libraryId) = 0;
    // Every track of the source in the event, whichever library holds it.
    virtual QCoro::Task<webservice::ApiStatus> deleteTracksOf(QString eventId, QString source) = 0;
    virtual QCoro::Task<webservice::ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden) = 0;
    virtual QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) = 0;
};

class APIClientLibrary final : public LibraryCalls {
public:
    explicit APIClientLibrary(webservice::APIClient &client) : m_client(client) {}

    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracksOf(QString eventId, std::optional<QString> source) override;
    QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                            std::optional<QString> libraryName,
                                                                            std::optional<QString> playlistName) override;
    QCoro::Task<webservice::ApiStatus> createPlaylist(QString name, QString source, QString sourcePlaylistId,
                                                      QList<qint64> trackIds) override;
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() override;
    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchLibraryTracks(qint64 libraryId) override;
    QCoro::Task<webservice::ApiStatus> renameLibrary(qint64 libraryId, QString name) override;
    QCoro::Task<webservice::ApiStatus> deleteLibrary(qint64 libraryId) override;
    QCoro::Task<webservice::ApiStatus> deleteTracksOf(QString eventId, QString source) override;
    QCoro::Task<webservice::ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden) override;
    QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) override;

private:
    webservice::APIClient &m_client;
};

// A value, or the text that tells the DJ why there is none.
template <typename T>
using SourceResult = std::variant<T, QString>;

// The local music sources that are services of their own: rekordbox's
// database through its library module, the local music library's export,
// and the streaming enrichment of the DJ's server libraries.
class LocalSources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the local sources once.")

public:
    using QObject::QObject;

    virtual std::optional<QString> findMasterDatabase() = 0;
    virtual std::optional<QString> findAppSupportPath() = 0;
    virtual QCoro::Task<SourceResult<QList<RekordboxPlaylist>>> rekordboxPlaylists(QString dbPath, QString appSupportPath) = 0;
    virtual QCoro::Task<SourceResult<QList<RekordboxTrack>>> rekordboxTracks(QString dbPath, QString appSupportPath,
                                                                             QString playlistId) = 0;

    // Opens the local music library once; the failure's description.
    virtual QCoro::Task<std::optional<QString>> connectMusicLibrary() = 0;
    virtual QList<RekordboxPlaylist> musicLibraryPlaylists() = 0;
    virtual QList<RekordboxTrack> musicLibraryTracks(const QString &playlistId) = 0;
    // Where the music library's export is read from, and choosing another.
    virtual QString musicLibraryPath() = 0;
    virtual void setMusicLibraryPath(const QString &path) = 0;

    // Enriches the streaming tracks of every server library; never fails.
    virtual QCoro::Task<void> enrichAllLibraries() = 0;
    // The cached cover address of a track, when the enrichment found one.
    virtual std::optional<QString> cachedArtworkUrl(const Track &track) = 0;

Q_SIGNALS:
    // The enrichment stored covers: cachedArtworkUrl may answer anew.
    void artworkChanged();
};

// The sources of the running program: rekordbox's library module, the local
// music library's export at the stored place, the streaming enrichment.
class ProgramLocalSources final : public LocalSources {
public:
    explicit ProgramLocalSources(QObject *parent = nullptr);

    std::optional<QString> findMasterDatabase() override;
    std::optional<QString> findAppSupportPath() override;
    QCoro::Task<SourceResult<QList<RekordboxPlaylist>>> rekordboxPlaylists(QString dbPath, QString appSupportPath) override;
    QCoro::Task<SourceResult<QList<RekordboxTrack>>> rekordboxTracks(QString dbPath, QString appSupportPath,
                                                                     QString playlistId) override;
    QCoro::Task<std::optional<QString>> connectMusicLibrary() override;
    QList<RekordboxPlaylist> musicLibraryPlaylists() override;
    QList<RekordboxTrack> musicLibraryTracks(const QString &playlistId) override;
    QString musicLibraryPath() override;
    void setMusicLibraryPath(const QString &path) override;
    QCoro::Task<void> enrichAllLibraries() override;
    std::optional<QString> cachedArtworkUrl(const Track &track) override;
};

} // namespace jukora::library
