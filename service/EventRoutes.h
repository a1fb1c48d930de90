#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class JsonInput;

class Database;
class Router;
class ServiceContext;

// A fresh, unused event id: 8 characters that are easy to read out and type.
QString newEventId(Database &db);

// Events and what the DJ does during one: health, event creation and PIN
// check, the open reads of an event, request and message handling,
// now playing, broadcasts, the active ad, preferences, images, statistics.
class EventRoutes
{
public:
    explicit EventRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse createEvent(HttpRequest &request);
    HttpResponse createEventForProfile(HttpRequest &request, const JsonInput &in);
    HttpResponse djAuth(HttpRequest &request);
    HttpResponse getEvent(HttpRequest &request);
    HttpResponse getTracks(HttpRequest &request);
    HttpResponse getRequests(HttpRequest &request);
    HttpResponse setActive(HttpRequest &request);
    HttpResponse updateRequest(HttpRequest &request);
    HttpResponse deleteMessage(HttpRequest &request);
    HttpResponse deleteMessages(HttpRequest &request);
    HttpResponse replyToMessage(HttpRequest &request);
    HttpResponse nowPlaying(HttpRequest &request);
    HttpResponse broadcast(HttpRequest &request);
    HttpResponse showAd(HttpRequest &request);
    HttpResponse hideAd(HttpRequest &request);
    HttpResponse shownAd(HttpRequest &request);
    HttpResponse updatePreferences(HttpRequest &request);
    HttpResponse uploadImage(HttpRequest &request);
    HttpResponse getUpload(HttpRequest &request);
    HttpResponse djEvents(HttpRequest &request);
    HttpResponse djStats(HttpRequest &request);
    HttpResponse djProfile(HttpRequest &request);

    ServiceContext &m_ctx;
};
