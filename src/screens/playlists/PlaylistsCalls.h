#pragma once

#include "webservice/ApiResult.h"

#include "model/DJLibrary.h"
#include "model/Track.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::playlists {

// The web-service calls of the playlists screen and its rematch sheet.
class PlaylistsCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the playlist calls once.")

public:
    using QObject::QObject;

    virtual QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylistsWithTracks() = 0;
    virtual QCoro::Task<webservice::ApiStatus> deletePlaylist(qint64 playlistId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> reorderPlaylist(qint64 playlistId, QList<qint64> trackIds) = 0;
    // In the event (the one active when the DJ clicked).
    virtual QCoro::Task<webservice::ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden) = 0;
    // Into the event, without library or playlist name.
    virtual QCoro::Task<webservice::ApiStatus> uploadTracksOf(QString eventId, QList<TrackInput> tracks) = 0;
    // Every track of the event.
    virtual QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracksOf(QString eventId) = 0;
    // A new playlist with an empty source-playlist id.
    virtual QCoro::Task<webservice::ApiStatus> createPlaylist(QString name, QString source, QList<qint64> trackIds) = 0;
};

class APIClientPlaylists final : public PlaylistsCalls {
public:
    explicit APIClientPlaylists(webservice::APIClient &client);

    QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylistsWithTracks() override;
    QCoro::Task<webservice::ApiStatus> deletePlaylist(qint64 playlistId) override;
    QCoro::Task<webservice::ApiStatus> reorderPlaylist(qint64 playlistId, QList<qint64> trackIds) override;
    QCoro::Task<webservice::ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden) override;
    QCoro::Task<webservice::ApiStatus> uploadTracksOf(QString eventId, QList<TrackInput> tracks) override;
    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracksOf(QString eventId) override;
    QCoro::Task<webservice::ApiStatus> createPlaylist(QString name, QString source, QList<qint64> trackIds) override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::playlists
