#pragma once

#include "webservice/ApiResult.h"
#include "webservice/AuthRecords.h"
#include "webservice/TokenSource.h"

#include "model/DJEvent.h"
#include "model/DJLibrary.h"
#include "model/DJProfile.h"
#include "model/BackupEntry.h"
#include "model/ContestDTO.h"
#include "model/DJNotification.h"
#include "model/Envelopes.h"
#include "model/EventAd.h"
#include "model/EventPreferences.h"
#include "model/ModerationSettings.h"
#include "model/MusicRequest.h"
#include "model/Track.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace jukora::webservice {

// The one client of the web service's HTTPS JSON interface.
//
// Every request reads the base URL afresh (ServerTarget::current(), which logs
// "[APIClient] serverUrl: ..." once per request) and the bearer token from the
// token source at the moment it is built; the client caches neither. Requests
// time out after 60 s, bypass any cache, and follow redirects only within the
// same origin, so the bearer token never travels to another host.
//
// Every authorised request (GET, POST, PATCH, PUT, DELETE, the multipart
// uploads) renews an expired access token: after a 401 it exchanges the
// refresh token once and repeats the request once with the new token (a 401
// means the service did nothing, so the repeat is safe). Requests that meet a
// 401 at the same time share one exchange; a request whose token was renewed
// by another while it was under way repeats with that token and exchanges
// nothing. A 401 that survives the renewal, and a renewal the service refuses,
// give unauthorized (the service's own 401 text is never passed on); a renewal
// that gets no verdict (lost connection, 5xx) fails the call with its own
// failure. Nothing here signs the DJ out; a failed renewal fails that one call.
//
// Identifiers go into paths percent-encoded (pathSegment), query values fully
// encoded (queryValue). Every operation on an event, read or change, refuses
// to run without an event (APIError::noActiveEvent) instead of sending
// "/api/events//...", which the network layer would shorten into the path of
// another event.
//
// The operations whose path below shows {active} address the active event of
// the stored settings as it is when the request is built. Work that makes
// several calls for one event uses the forms ending in "Of", which take the
// event's id, so that a switch of the active event in between cannot redirect
// its later calls.
//
// Confined to the main thread; coroutines take their arguments by value.
class APIClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one web-service client.")

public:
    static constexpr int kTimeoutMs = 60000;

    explicit APIClient(QObject *parent = nullptr);
    ~APIClient() override;

    // The client of the application, created on first use and kept for the
    // life of the process.
    static APIClient &shared();

    // Who provides the bearer and refresh tokens (the sign-in session store).
    void setTokenSource(TokenSource *source) { m_tokens = source; }
    TokenSource *tokenSource() const { return m_tokens; }

    // ---- Request core -------------------------------------------------------

    // The base URL for a request now; prints the "[APIClient] serverUrl:" line.
    QString serverUrl() const;

    // The status check. `httpStatus` is nothing when the reply is not an HTTP
    // reply; `body` is the reply body when the operation hands it in, else null.
    // Returns the error, or nothing for 2xx.
    static std::optional<APIError> validateResponse(std::optional<int> httpStatus, const QByteArray *body);

    QCoro::Task<ApiResult<QByteArray>> getWithoutAuth(QString path);
    QCoro::Task<ApiResult<QByteArray>> postWithoutAuth(QString path, QMap<QString, QString> body);
    QCoro::Task<ApiResult<QByteArray>> authorizedGet(QString path);
    QCoro::Task<ApiResult<QByteArray>> authorizedPatch(QString path, QByteArray body);
    QCoro::Task<ApiResult<QByteArray>> authorizedPost(QString path, QByteArray body);
    QCoro::Task<ApiResult<QByteArray>> authorizedPut(QString path, QByteArray body);
    // A delete answered 404 with one of `goneCodes` (the service's word for
    // "no such record": deleted already) succeeds with an empty body.
    QCoro::Task<ApiResult<QByteArray>> authorizedDelete(QString path, QStringList goneCodes = {});
    QCoro::Task<ApiResult<QByteArray>> authorizedPostStrings(QString path, QMap<QString, QString> body);

    // ---- Sign-in and tokens (no bearer; the status check never reads the body)

    // POST {"refreshToken"}; the new access token.
    QCoro::Task<ApiResult<QString>> exchangeRefreshToken(QString path, QString refreshToken);
    // POST {"email"}; the answer's success flag.
    QCoro::Task<ApiResult<bool>> postEmailWithoutAuth(QString path, QString email);
    // POST {"email", "code"}; the whole answer.
    QCoro::Task<ApiResult<OTPVerifyResponse>> verifyEmailCode(QString path, QString email, QString code);
    // POST {"refreshToken"}; the answer's success flag.
    QCoro::Task<ApiResult<bool>> revokeRefreshToken(QString path, QString refreshToken);
    // Exchanges the token source's refresh token at "/api/auth/refresh" and
    // hands the new access token to the token source. Nothing (and no request)
    // when there is no refresh token for the current server.
    QCoro::Task<ApiResult<std::optional<QString>>> refreshAccessToken();
    // The access token for a channel that is not a request of this client (the
    // live channel's join): when there is one, an authorised read
    // (GET /api/dj/profile) checks it first, which renews it when the service
    // no longer takes it. Nothing when the DJ has no token.
    QCoro::Task<std::optional<QString>> checkedAccessToken();

    // ---- Events, health, DJ authorisation -------------------------------------

    // GET /api/health; true when "status" is exactly "ok".
    QCoro::Task<ApiResult<bool>> checkHealth();
    // POST /api/events/{id}/dj-auth {"pin"}, without bearer.
    QCoro::Task<ApiResult<DJAuthResponse>> authenticateWithPin(QString eventId, QString pin);
    // GET /api/events/{id}, without bearer.
    QCoro::Task<ApiResult<DJEvent>> fetchEvent(QString eventId);
    // GET /api/dj/profile.
    QCoro::Task<ApiResult<DJProfile>> fetchProfile();
    // GET /api/dj/events; the "events" of the reply.
    QCoro::Task<ApiResult<QList<DJOwnedEvent>>> fetchEvents();
    // PATCH /api/events/{id}/active {"active"}.
    QCoro::Task<ApiStatus> setEventActive(QString eventId, bool active);
    // POST /api/events {"djName", "eventName", "djPin"[, "id"]}, with the
    // bearer when the DJ is signed in (the new event is then the DJ's; the
    // service refuses a new one without); `existingId` re-creates an event
    // the service no longer has.
    QCoro::Task<ApiResult<CreateEventResponse>> createEvent(QString djName, QString eventName, QString djPin,
                                                            std::optional<QString> existingId);
    // POST /api/events {"eventName", "djPin", "djProfileId"[, "startsAt"]}
    // with bearer: a new event of one of the DJ's profiles.
    QCoro::Task<ApiResult<CreateEventResponse>> createEventForProfile(QString eventName, QString djPin, qint64 profileId,
                                                                      std::optional<QString> startsAt);

    // ---- Libraries, tracks, playlists ----------------------------------------

    // A call of an event has an `…Of` form that names the event: a call made
    // for an event (an action's EventTicket) uses it, so it addresses that
    // event whatever is active when it goes out; an empty id fails with
    // noActiveEvent. The forms without an id address the event active in the
    // stored settings when they are called.

    // GET /api/events/{active}/tracks[?q=…][&source=…], without bearer.
    QCoro::Task<ApiResult<TracksResponse>> fetchTracks(std::optional<QString> search, std::optional<QString> source);
    // GET /api/events/{eventId}/tracks[?q=…][&source=…], without bearer.
    QCoro::Task<ApiResult<TracksResponse>> fetchTracksOf(QString eventId, std::optional<QString> search,
                                                         std::optional<QString> source);
    // GET /api/libraries.
    QCoro::Task<ApiResult<QList<DJLibrary>>> fetchLibraries();
    // GET /api/libraries/{id}/tracks; the tracks only.
    QCoro::Task<ApiResult<QList<Track>>> fetchLibraryTracks(qint64 libraryId);
    // PATCH /api/libraries/{id} {"name"}.
    QCoro::Task<ApiStatus> renameLibrary(qint64 libraryId, QString name);
    // DELETE /api/libraries/{id}.
    QCoro::Task<ApiStatus> deleteLibrary(qint64 libraryId);
    // POST /api/events/{active}/tracks {"tracks"[, "libraryName"][, "playlistName"]}.
    QCoro::Task<ApiResult<ImportTracksResponse>> uploadTracks(QList<TrackInput> tracks, std::optional<QString> libraryName,
                                                              std::optional<QString> playlistName);
    QCoro::Task<ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                std::optional<QString> libraryName,
                                                                std::optional<QString> playlistName);
    // DELETE /api/events/{active}/tracks?source=…; the number deleted.
    QCoro::Task<ApiResult<qint64>> deleteTracks(QString source);
    QCoro::Task<ApiResult<qint64>> deleteTracksOf(QString eventId, QString source);
    // PATCH /api/events/{active}/tracks/{id} {"hidden"}.
    QCoro::Task<ApiStatus> setTrackHidden(qint64 trackId, bool hidden);
    QCoro::Task<ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden);
    // POST /api/playlists {"name", "source", "sourcePlaylistId"[, "trackIds"]}.
    QCoro::Task<ApiResult<CreatePlaylistResponse>> createPlaylist(QString name, QString source, QString sourcePlaylistId,
                                                                  QList<qint64> trackIds);
    // GET /api/playlists[?includeTracks=true].
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylists(bool includeTracks);
    // DELETE /api/playlists/{id}.
    QCoro::Task<ApiStatus> deletePlaylist(qint64 playlistId);
    // PUT /api/playlists/{id}/reorder {"trackIds"}.
    QCoro::Task<ApiStatus> reorderPlaylist(qint64 playlistId, QList<qint64> trackIds);

    // One track of an upload body: only the fields present, empty
    // "rekordboxId" and "externalId" left out.
    static QJsonObject trackUploadObject(const TrackInput &track);

    // ---- Requests, messages, broadcast, now playing --------------------------

    // GET /api/events/{active}/requests[?status=…], without bearer.
    QCoro::Task<ApiResult<QList<MusicRequest>>> fetchRequests(std::optional<RequestStatus> status);
    // GET /api/events/{eventId}/requests[?status=…], without bearer.
    QCoro::Task<ApiResult<QList<MusicRequest>>> fetchRequestsOf(QString eventId, std::optional<RequestStatus> status);
    // PATCH /api/events/{active}/requests/{id} {"status"}.
    QCoro::Task<ApiStatus> updateRequestStatus(qint64 requestId, RequestStatus status);
    QCoro::Task<ApiStatus> updateRequestStatusOf(QString eventId, qint64 requestId, RequestStatus status);
    // GET /api/events/{active}/messages, without bearer.
    QCoro::Task<ApiResult<QList<GuestMessage>>> fetchMessages();
    // GET /api/events/{eventId}/messages, without bearer.
    QCoro::Task<ApiResult<QList<GuestMessage>>> fetchMessagesOf(QString eventId);
    // DELETE /api/events/{active}/messages/{id}.
    QCoro::Task<ApiStatus> deleteMessage(qint64 messageId);
    QCoro::Task<ApiStatus> deleteMessageOf(QString eventId, qint64 messageId);
    // DELETE /api/events/{active}/messages.
    QCoro::Task<ApiStatus> deleteAllMessages();
    // DELETE /api/events/{eventId}/messages[?upTo={id}]: with a bound, only
    // the messages up to that id (the newest of the list the DJ was shown);
    // what came later stays.
    QCoro::Task<ApiStatus> deleteAllMessagesOf(QString eventId, std::optional<qint64> upToId);
    // POST /api/events/{active}/messages/{id}/reply {"content", "sessionId"}.
    QCoro::Task<ApiStatus> replyToMessage(qint64 messageId, QString content, QString sessionId);
    QCoro::Task<ApiStatus> replyToMessageOf(QString eventId, qint64 messageId, QString content, QString sessionId);
    // POST /api/events/{active}/broadcast {"content"[, "imageUrl"]}.
    QCoro::Task<ApiStatus> sendBroadcast(QString content, std::optional<QString> imageUrl);
    QCoro::Task<ApiStatus> sendBroadcastOf(QString eventId, QString content, std::optional<QString> imageUrl);
    // POST /api/events/{active}/now-playing {"title", "artist"}.
    QCoro::Task<ApiStatus> updateNowPlaying(QString title, QString artist);
    QCoro::Task<ApiStatus> updateNowPlayingOf(QString eventId, QString title, QString artist);

    // ---- Statistics and event preferences -------------------------------------

    // GET /api/events/{active}/stats, without bearer.
    QCoro::Task<ApiResult<EventStats>> fetchEventStats();
    // GET /api/events/{eventId}/stats, without bearer.
    QCoro::Task<ApiResult<EventStats>> fetchEventStatsOf(QString eventId);
    // GET /api/dj/stats; the "events" of the reply.
    QCoro::Task<ApiResult<QList<SingleEventStats>>> fetchDJStats();
    // GET /api/events/{active}/preferences, without bearer; the "preferences".
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferences();
    // GET /api/events/{eventId}/preferences, without bearer; the "preferences".
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId);
    // PATCH /api/events/{active}/preferences with the preference body.
    QCoro::Task<ApiStatus> updatePreferences(EventPreferences preferences);
    // PATCH /api/events/{eventId}/preferences with the preference body (the
    // explicit-id form of updatePreferences).
    QCoro::Task<ApiStatus> updateTemplatePreferences(EventPreferences preferences, QString eventId);
    // PATCH /api/events/{eventId}/preferences {"djPin"}.
    QCoro::Task<ApiStatus> updateDJPin(QString pin, QString eventId);
    // The record's own JSON, plus the DJ's three template lists from the stored
    // settings ({"text", "language"} each) and "activePlaylistId" (null when absent).
    static ApiResult<QByteArray> preferencesBody(const EventPreferences &preferences);

    // ---- Image uploads and DJ profiles -----------------------------------------

    // POST /api/events/{event or active}/upload, multipart with a "type" part
    // and the PNG part "image" named "<type>.png"; the image's URL.
    QCoro::Task<ApiResult<QString>> uploadImage(QByteArray image, QString type, std::optional<QString> eventId);
    QCoro::Task<ApiResult<QString>> uploadImageOf(QString eventId, QByteArray image, QString type);
    // GET /api/dj/profiles.
    QCoro::Task<ApiResult<QList<DJProfileEntry>>> fetchProfiles();
    // POST /api/dj/profiles, profile body without "logoUrl".
    QCoro::Task<ApiResult<DJProfileEntry>> createProfile(DJProfileEntry profile);
    // PATCH /api/dj/profiles/{id}, profile body with "logoUrl".
    QCoro::Task<ApiResult<DJProfileEntry>> updateProfile(DJProfileEntry profile);
    // DELETE /api/dj/profiles/{id}.
    QCoro::Task<ApiStatus> deleteProfile(qint64 profileId);
    // POST /api/dj/profiles/{id}/upload-logo, multipart with the PNG part
    // "image" named "logo.png"; the logo's URL.
    QCoro::Task<ApiResult<QString>> uploadProfileLogo(qint64 profileId, QByteArray image);

    // ---- Sponsor ads ---------------------------------------------------------------

    // GET /api/dj/ads; the ads the service lists, in order, skipping those
    // without a UUID "id". A reply of another shape gives an empty list.
    QCoro::Task<ApiResult<QList<EventAd>>> fetchAds();
    // POST /api/dj/ads with the ad's server form; the service's id of the new
    // ad, or the ad's own id when the reply names none.
    QCoro::Task<ApiResult<QString>> createAd(EventAd ad);
    // POST /api/dj/ads/{id}/duplicate "{}"; the copy's id, or a fresh UUID
    // text when the reply names none.
    QCoro::Task<ApiResult<QString>> duplicateAd(QUuid adId);
    // POST /api/events/{id}/ads/active {"html", "type", "durationSeconds"}.
    QCoro::Task<ApiStatus> activateAd(QString eventId, QString html, QString type, qint64 durationSeconds);
    // DELETE /api/events/{id}/ads/active.
    QCoro::Task<ApiStatus> deactivateAd(QString eventId);
    // POST /api/events/{id}/broadcast {"content"[, "ad_html"]}.
    QCoro::Task<ApiStatus> broadcastAd(QString eventId, QString content, std::optional<QString> adHtml);

    // The form in which ads are sent: "id", "name", "displayMode",
    // "scheduleMode", "emoji", "design" (empty without a design), "showInOverlay".
    static QJsonObject adServerDictionary(const EventAd &ad);
    // "/api/dj/ads/" + the ad's upper-case UUID (the ad service's update and delete).
    static QString adPath(const QUuid &adId);

    // ---- Contests --------------------------------------------------------------------

    // What the contest creation form sends.
    struct ContestCreation {
        ContestType type = ContestType::tombola;
        QString title;
        QString prize;
        QString description;
        QString emoji;
        QString eventId;
        bool notifyAllOnWin = false;
        std::optional<QString> triviaQuestion;
        std::optional<QString> triviaAnswer;
        std::optional<QString> triviaWrongAnswer1;
        std::optional<QString> triviaWrongAnswer2;
    };

    // GET /api/dj/contests; the "contests".
    QCoro::Task<ApiResult<QList<ContestDTO>>> fetchContests();
    // POST /api/dj/contests with the seven base keys and the trivia texts that
    // are present and not empty; the "contest" of the reply.
    QCoro::Task<ApiResult<ContestDTO>> createContest(ContestCreation form);
    // PATCH /api/dj/contests/{id}/activate "{}".
    QCoro::Task<ApiStatus> activateContest(QString contestId);
    // PATCH /api/dj/contests/{id}/deactivate "{}".
    QCoro::Task<ApiStatus> deactivateContest(QString contestId);
    // POST /api/dj/contests/{id}/draw "{}"; the "winner".
    QCoro::Task<ApiResult<ContestWinnerDTO>> drawContest(QString contestId);
    // POST /api/dj/contests/{id}/pick-winner {"entryId"}; the "winner".
    QCoro::Task<ApiResult<ContestWinnerDTO>> pickContestWinner(QString contestId, QString entryId);
    // POST /api/dj/contests/{id}/duplicate "{}"; the "contest".
    QCoro::Task<ApiResult<ContestDTO>> duplicateContest(QString contestId);
    // DELETE /api/dj/contests/{id}.
    QCoro::Task<ApiStatus> deleteContest(QString contestId);
    // POST /api/dj/contests/{id}/reset "{}".
    QCoro::Task<ApiStatus> resetContest(QString contestId);
    // DELETE /api/dj/contests/{id}/history/{entry}.
    QCoro::Task<ApiStatus> deleteContestHistoryEntry(QString contestId, QString historyEntryId);
    // PATCH /api/dj/contests/{id}/design with the given object.
    QCoro::Task<ApiStatus> updateContestDesign(QString contestId, QJsonObject design);
    // PATCH /api/dj/contests/{id}/meta {["title"], ["notifyAllOnWin"]}.
    QCoro::Task<ApiStatus> updateContestMeta(QString contestId, std::optional<QString> title,
                                             std::optional<bool> notifyAllOnWin);

    // ---- Moderation -------------------------------------------------------------------

    // GET /api/moderation/bans; a reply of another shape gives an empty list.
    QCoro::Task<ApiResult<QList<GuestBan>>> fetchBans();
    // POST /api/moderation/bans {"deviceId", "reason", "banType"[, "eventId"][, "durationMinutes"]};
    // the new ban's id, or 0 when the reply names none. Once the service
    // took it, guestBanned follows.
    QCoro::Task<ApiResult<qint64>> createBan(QString deviceId, std::optional<QString> eventId, QString reason,
                                             QString banType, std::optional<qint64> durationMinutes);
    // DELETE /api/moderation/bans/{id}; banLifted follows once the service took it.
    QCoro::Task<ApiStatus> deleteBan(qint64 banId);
    // GET /api/moderation/settings.
    QCoro::Task<ApiResult<ModerationSettings>> fetchModerationSettings();
    // PATCH /api/moderation/settings with all six fields.
    QCoro::Task<ApiStatus> updateModerationSettings(ModerationSettings settings);
    // GET /api/events/{id}/moderation/guests; a reply of another shape gives an empty list.
    QCoro::Task<ApiResult<QList<GuestDevice>>> fetchGuestDevices(QString eventId);

    // ---- Notifications, backups, account migration ---------------------------------

    // GET /api/dj/notifications.
    QCoro::Task<ApiResult<DJNotificationsResponse>> fetchNotifications();
    // POST /api/dj/notifications/mark-read {"notificationId"} or {"all": true}.
    QCoro::Task<ApiStatus> markNotificationRead(std::optional<qint64> notificationId);
    // GET /api/backups.
    QCoro::Task<ApiResult<BackupListResponse>> fetchBackups();
    // POST /api/backups/create {"action": "create"}.
    QCoro::Task<ApiResult<BackupCreateResponse>> createBackup();
    // POST /api/backups/{id}/restore {"otpCode", "email"}.
    QCoro::Task<ApiResult<GenericSuccessResponse>> restoreBackup(qint64 backupId, QString otpCode, QString email);
    // POST /api/migrate/send-source-otp {"email"}. A reply {"success": false}
    // is a failure with the reply's "message".
    QCoro::Task<ApiStatus> sendSourceOTP(QString email);
    // POST /api/migrate/import-from-email {"sourceEmail", "otpCode", "mode"}.
    QCoro::Task<ApiResult<MigrationResponse>> importFromEmail(QString sourceEmail, QString otpCode, MigrationMode mode);
    // POST /api/migrate/reset {"confirm": "RESET", "otpCode"}: the code e-mailed
    // to the DJ's own address, which the service checks. A reply
    // {"success": false} is a failure with the reply's "message".
    QCoro::Task<ApiStatus> resetAccount(QString otpCode);

    // The profile body: every text always present, "socials" with seven and
    // "tipSettings" with six texts; "logoUrl" only when asked for.
    static QJsonObject profileBody(const DJProfileEntry &profile, bool withLogoUrl);
    // A fresh multipart boundary: "Boundary-" and an upper-case UUID.
    static QString makeBoundary();

private:
    struct RawReply {
        std::optional<int> status;   // nothing: not an HTTP reply
        QByteArray body;
        std::optional<TransportError> transport;
        // A 401 whose bearer challenge says the token itself was refused
        // (RFC 6750 error="invalid_token"): renewing it can help.
        bool tokenRefused = false;
    };

    // Base URL + path as an http(s) URL, or nothing.
    static std::optional<QUrl> makeUrl(const QString &baseUrl, const QString &path);

    QCoro::Task<RawReply> send(QUrl url, QByteArray method, std::optional<QByteArray> body,
                               QByteArray contentType, std::optional<QString> bearer);
    // One request through the core: URL, headers, send, status check; an
    // authorised one renews its token once after a 401 that refused the
    // token (or when it had none to send) and repeats once.
    // `contentType` empty: "application/json" when there is a body.
    // `goneCodes`: the service's codes of a 404 that says the record a
    // delete names is not there, which makes the call a success.
    QCoro::Task<ApiResult<QByteArray>> perform(QString path, QByteArray method, std::optional<QByteArray> body,
                                               bool authorised, bool checkWithBody, QByteArray contentType = {},
                                               QStringList goneCodes = {});
    // The token to repeat a request with that was refused with `refused`: the
    // token another request renewed meanwhile, else the result of one
    // exchange that every request refused at the same time waits for.
    QCoro::Task<ApiResult<std::optional<QString>>> renewAccessToken(std::optional<QString> refused);
    // The shared procedure of the sign-in POSTs.
    QCoro::Task<ApiResult<QByteArray>> postSignIn(QString path, QByteArray body);

    std::optional<QString> currentBearer() const;
    // The multipart uploads: own request on the core's base URL and status
    // check, which never reads the body.
    QCoro::Task<ApiResult<QString>> uploadMultipart(QString path, QString boundary, QByteArray body);

    // The exchange under way, shared by every request that waits for it.
    struct Renewal {
        bool finished = false;
        ApiResult<std::optional<QString>> result;
    };

    QNetworkAccessManager m_network;
    TokenSource *m_tokens = nullptr;
    std::shared_ptr<Renewal> m_renewal;

Q_SIGNALS:
    // An exchange of the refresh token has ended (for the requests waiting on it).
    void renewalFinished();
    // A ban made or lifted through this client, whichever screen asked for
    // it: what shows the bans follows at once. `eventId` is empty for a ban
    // at every event.
    void guestBanned(const QString &deviceId, const QString &eventId);
    void banLifted(qint64 banId);
};

} // namespace jukora::webservice
