/*
 * Binds private handler methods to a Router's paths; each takes a request and returns the
 * response, working through the one ServiceContext. That context is held by reference and must
 * outlive this object.
 */
#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class Router;
class ServiceContext;

// The DJ's libraries and their tracks, track imports into an event, and
// server-side playlists.
class LibraryRoutes
{
public:
    explicit LibraryRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse libraries(HttpRequest &request);
    HttpResponse libraryTracks(HttpRequest &request);
    HttpResponse renameLibrary(HttpRequest &request);
    HttpResponse deleteLibrary(HttpRequest &request);
    HttpResponse importTracks(HttpRequest &request);
    HttpResponse deleteTracks(HttpRequest &request);
    HttpResponse hideTrack(HttpRequest &request);
    HttpResponse createPlaylist(HttpRequest &request);
    HttpResponse playlists(HttpRequest &request);
    HttpResponse deletePlaylist(HttpRequest &request);
    HttpResponse reorderPlaylist(HttpRequest &request);

    qint64 ownedLibrary(qint64 djId, qint64 libraryId);
    // Overwrites the playlist's tracks with these, in this order. The caller checks the ids and
    // holds the transaction.
    void fillPlaylist(qint64 playlistId, const QList<qint64> &trackIds);

    ServiceContext &m_ctx;
};
