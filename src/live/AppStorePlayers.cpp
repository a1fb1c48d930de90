// AppStore: the hand-off to the CDJ players on the link.

#include "AppStore.h"

#include "live/AppStoreSupport.h"
#include "live/DemoRecords.h"

#include "model/Json.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace jukora::live {

namespace {

// Blank after removing spaces and tabs; a line break is content.
bool isBlankOnOneLine(const QString &text)
{
    // The space category also covers no-break and other wide or narrow spaces. An empty text
    // counts as blank, because all_of is true for an empty range; a text of one line break does
    // not.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    });
}

// Reads the stamp with milliseconds first, then without. A message of 18:30 UTC shows as 20:30 on
// a computer two hours ahead; a stamp that cannot be read gives an empty text, and the message is
// still listed.
QString localClockTime(const QString &createdAt)
{
    QDateTime time = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(createdAt, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace

// Hands over the whole filtered list each time, newest first. Demo messages, the DJ's own replies,
// track votes and blank texts are left out.
void AppStore::pushMessagesToCDJLibrary()
{
    if (!m_settings.cdjLibraryEnabled)
        return;
    QList<GuestMessage> messages;
    for (const GuestMessage &message : m_messageStore->messages()) {
        if (!isDemoMessageId(message.id) && !message.isDjReply && message.messageType != QLatin1String("track_vote")
            && !isBlankOnOneLine(message.content))
            messages.append(message);
    }
    // The stamps are compared as text, which follows time as long as they share one ISO form and
    // zone. Sorting comes before the conversion to clock time, which drops the day: 00:10 would
    // otherwise rank below 23:50 of the evening before. Messages with equal stamps keep the
    // store's order.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const GuestMessage &a, const GuestMessage &b) { return a.createdAt > b.createdAt; });
    QList<CDJMessageEntry> entries;
    entries.reserve(messages.size());
    for (const GuestMessage &message : messages)
        entries.append({message.id, message.content, message.guestName, localClockTime(message.createdAt)});
    m_services.cdjLibrary.updateMessages(entries);
}

// Passes a track from the players on to three places: the DJ manager's current track, the callback
// registered there, if one is set, and the service. The service call is not awaited.
void AppStore::handleCDJNowPlaying(const QString &title, const QString &artist)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_services.djManager.setCurrentlyPlaying(DJNowPlaying {title, artist, now});
    if (const DJSoftwareManagerApi::NowPlayingCallback callback = m_services.djManager.onNowPlayingUpdated())
        callback(NowPlayingInfo {title, artist, json::nowIso8601()});
    m_services.api.updateNowPlaying(title, artist); // a failure changes nothing here
}

// Marks every open request for the track, so two guests who wished for the same one are both
// served. Declined and already played requests keep their status.
void AppStore::handleCDJTrackPlayed(const QString &rekordboxId)
{
    for (const MusicRequest &request : m_requestStore->requests()) {
        if (request.status != RequestStatus::pending && request.status != RequestStatus::confirmed)
            continue;
        if (isDemoRequestId(request.id) || m_services.cdjLibrary.rekordboxIdText(request.trackId, m_cachedTracks) != rekordboxId)
            continue;
        markRequestPlayed(request.id);
    }
}

// Unlike the played case, only pending requests count here: a tag confirms, and a confirmed
// request needs no second confirmation.
void AppStore::handleCDJTagAdded(const QString &rekordboxId)
{
    // Collected first, because the log line needs the number of matches, and confirmRequest then
    // does not run while the store's list is being walked.
    QList<MusicRequest> matches;
    for (const MusicRequest &request : m_requestStore->requests()) {
        if (request.status == RequestStatus::pending && !isDemoRequestId(request.id)
            && m_services.cdjLibrary.rekordboxIdText(request.trackId, m_cachedTracks) == rekordboxId)
            matches.append(request);
    }
    m_services.cdjLog.log(QStringLiteral("TAG"), QStringLiteral("Tag am CDJ auf rekordbox-ID %1 → %2 offene(r) Wunsch/Wünsche bestätigen")
                                                    .arg(rekordboxId)
                                                    .arg(matches.size()));
    for (const MusicRequest &request : matches)
        confirmRequest(request);
}

// No value means there is nothing to show: no saved event, no chosen playlist, a failed call, a
// changed event or an id the service does not list. A playlist that came without tracks is still
// returned, with its name and an empty list.
QCoro::Task<std::optional<CDJEventPlaylist>> AppStore::loadCDJEventPlaylist()
{
    const std::optional<SavedEvent> saved = activeSavedEvent();
    if (!saved)
        co_return std::nullopt;
    const std::optional<qint64> playlistId = saved->effectivePreferences().activePlaylistId;
    if (!playlistId)
        co_return std::nullopt;
    const EventTicket ticket(*this);
    const webservice::ApiResult<QList<ServerPlaylist>> playlists = co_await m_services.api.fetchPlaylists(true);
    // The players keep what this returns for a while: never the list of an
    // event the DJ has left meanwhile.
    if (!playlists || !ticket.stillActive())
        co_return std::nullopt;
    for (const ServerPlaylist &playlist : *playlists) {
        if (playlist.id == *playlistId)
            co_return CDJEventPlaylist {playlist.name, playlist.tracks.value_or(QList<Track>())};
    }
    co_return std::nullopt;
}

// Changes the status at the service and then only the error lines; the request in the store is not
// touched here.
QCoro::Task<> AppStore::markRequestPlayed(qint64 requestId)
{
    if (isDemoRequestId(requestId)) {
        detail::logLine(QStringLiteral("demo request %1 is not marked played: it exists only on this computer").arg(requestId));
        co_return;
    }
    const EventTicket ticket(*this);
    const webservice::ApiStatus status = co_await m_services.api.updateRequestStatus(requestId, RequestStatus::played);
    // The request is the event's it was marked in: the error lines of the
    // event active now are not its to change.
    if (ticket.stillActive())
        reportRequestAction(requestId, status, RequestAction::played);
}

// The reply is not added to the message store here; it comes back with the list that onNewMessage
// receives. The caller gets the status and has to show a failure itself.
QCoro::Task<webservice::ApiStatus> AppStore::replyToMessage(qint64 messageId, QString content, QString sessionId)
{
    co_return co_await m_services.api.replyToMessage(messageId, content, sessionId);
}

} // namespace jukora::live
