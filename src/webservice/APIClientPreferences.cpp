// Statistics and event preferences.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"

#include "model/AppSettings.h"
#include "model/PreferencesResponse.h"

namespace jukora::webservice {

using detail::activeEventId;
using detail::discardBody;
using detail::eventPath;

namespace {

// The templates as the service takes them: text and language, never the id.
QJsonArray templateArray(const QList<ReplyTemplate> &templates)
{
    QJsonArray array;
    for (const ReplyTemplate &entry : templates)
        array.append(QJsonObject {{QStringLiteral("text"), entry.text}, {QStringLiteral("language"), entry.language}});
    return array;
}

} // namespace

// Joins two sources into one body: the event's preferences from the argument and the message
// templates from the stored application settings. The settings are loaded anew on each call, so
// template edits must be saved before this runs or the older ones are sent.
ApiResult<QByteArray> APIClient::preferencesBody(const EventPreferences &preferences)
{
    QJsonObject object = preferences.toJson();
    const AppSettings settings = AppSettings::load();
    // insert replaces an existing key, so if the preferences record already wrote one of these
    // template lists, the one from the application settings wins.
    object.insert(QStringLiteral("replyTemplates"), templateArray(settings.replyTemplates));
    object.insert(QStringLiteral("guestMessageTemplates"), templateArray(settings.guestMessageTemplates));
    object.insert(QStringLiteral("broadcastTemplates"), templateArray(settings.broadcastTemplates));
    // Without an active playlist the key is still written, as null. In a PATCH body that says
    // "none", where a missing key would say nothing about the playlist.
    if (preferences.activePlaylistId)
        object.insert(QStringLiteral("activePlaylistId"), *preferences.activePlaylistId);
    else
        object.insert(QStringLiteral("activePlaylistId"), QJsonValue::Null);
    // A record that cannot be written as JSON fails the save as a whole; a
    // body with the templates alone would reset the event's preferences.
    return jsonBody(object);
}

QCoro::Task<ApiResult<EventStats>> APIClient::fetchEventStats()
{
    co_return co_await fetchEventStatsOf(activeEventId());
}

// Needs only the event id and is read without authorization, whereas fetchDJStats below asks for
// the DJ's own events and goes through authorizedGet.
QCoro::Task<ApiResult<EventStats>> APIClient::fetchEventStatsOf(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(eventPath(eventId, QStringLiteral("/stats")));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<EventStats>(*reply);
}

// Needs no active event: the service answers with a list that has one entry of statistics per
// event.
QCoro::Task<ApiResult<QList<SingleEventStats>>> APIClient::fetchDJStats()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/stats"));
    if (!reply)
        co_return reply.failure();
    ApiResult<AllEventStatsResponse> stats = decodeReply<AllEventStatsResponse>(*reply);
    if (!stats)
        co_return stats.failure();
    co_return std::move(stats->events);
}

QCoro::Task<ApiResult<EventPreferences>> APIClient::fetchPreferences()
{
    co_return co_await fetchPreferencesOf(activeEventId());
}

// Unwraps the preferences from the response. The templates that preferencesBody adds on saving
// come from the application settings, not from the record returned here.
QCoro::Task<ApiResult<EventPreferences>> APIClient::fetchPreferencesOf(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(eventPath(eventId, QStringLiteral("/preferences")));
    if (!reply)
        co_return reply.failure();
    ApiResult<PreferencesResponse> response = decodeReply<PreferencesResponse>(*reply);
    if (!response)
        co_return response.failure();
    co_return std::move(response->preferences);
}

// Saves the whole record for the active event. The id is read at the start, so a later switch of
// events does not move the save to another one.
QCoro::Task<ApiStatus> APIClient::updatePreferences(EventPreferences preferences)
{
    co_return co_await updateTemplatePreferences(preferences, activeEventId());
}

// Does more than its name says: the body carries the full preferences along with the templates. It
// is built first, so a record that cannot be encoded is reported even when no event is given.
QCoro::Task<ApiStatus> APIClient::updateTemplatePreferences(EventPreferences preferences, QString eventId)
{
    const ApiResult<QByteArray> body = preferencesBody(preferences);
    if (!body)
        co_return body.failure();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(co_await authorizedPatch(eventPath(eventId, QStringLiteral("/preferences")), *body));
}

// Uses the same endpoint as the full save but sends only the PIN. It does not pass through
// preferencesBody, so neither templates nor other preferences are touched by what is sent.
QCoro::Task<ApiStatus> APIClient::updateDJPin(QString pin, QString eventId)
{
    const ApiResult<QByteArray> body = jsonBody(json::Writer().set(QStringLiteral("djPin"), pin).object());
    if (!body)
        co_return body.failure();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(co_await authorizedPatch(eventPath(eventId, QStringLiteral("/preferences")), *body));
}

} // namespace jukora::webservice
