#pragma once

// The web-service calls an import of match results makes; the application
// builds one over its client and hands it to the match screens (`importCalls`).

#include "model/DJLibrary.h"
#include "model/Envelopes.h"
#include "model/Track.h"
#include "webservice/ApiResult.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::matchscreens {

class MatchImportCalls : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Into the event (the one the import is for).
    virtual QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                                   std::optional<QString> libraryName) = 0;
    // The event's tracks, unfiltered.
    virtual QCoro::Task<webservice::ApiResult<TracksResponse>> fetchTracksOf(QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiResult<CreatePlaylistResponse>> createPlaylist(QString name, QString source,
                                                                                     QList<qint64> trackIds) = 0;
    // The DJ's server playlists with their tracks.
    virtual QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists() = 0;
    // The DJ's libraries, each with the events it serves.
    virtual QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() = 0;
};

class APIClientMatchImport final : public MatchImportCalls {
public:
    explicit APIClientMatchImport(webservice::APIClient &client) : m_client(client) {}
    QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                           std::optional<QString> libraryName) override;
    QCoro::Task<webservice::ApiResult<TracksResponse>> fetchTracksOf(QString eventId) override;
    QCoro::Task<webservice::ApiResult<CreatePlaylistResponse>> createPlaylist(QString name, QString source,
                                                                             QList<qint64> trackIds) override;
    QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists() override;
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::matchscreens
