/*
 * Turns an event's requests, playlist and guest messages into the playlists and tracks that
 * players browse. buildContent drives the path: requests are filtered and ranked, reduced to
 * wanted entries, mapped to content ids by ContentIdLookup, then thinned to the ids found in the
 * cache. The tracks behind the lists are gathered once per id, and message tracks join last so
 * that they can yield to real ones. No state is kept between calls.
 */
#include "CDJLibraryContent.h"

#include <QSet>

#include <algorithm>

namespace jukora::cdjlibrary {

namespace {

// Input order survives the filter, and the callers' stable sorts then use it to settle ties.
QList<MusicRequest> withStatus(const QList<MusicRequest> &requests, std::initializer_list<RequestStatus> statuses)
{
    QList<MusicRequest> out;
    for (const MusicRequest &request : requests) {
        if (std::find(statuses.begin(), statuses.end(), request.status) != statuses.end())
            out.append(request);
    }
    return out;
}

void keepFirst(QList<MusicRequest> &list, qsizetype count)
{
    // The size check matters because resize would otherwise pad a short list with default-made
    // requests.
    if (list.size() > count)
        list.resize(count);
}

QString playedKey(const MusicRequest &request)
{
    return request.confirmedAt.value_or(request.createdAt);
}

// Line feeds become blanks.
QString messageLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The first `count` characters, never half of a surrogate pair.
QString leftCharacters(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    qsizetype cut = count;
    // With a count of 90, a high surrogate at index 89 would lose its partner at index 90, so the
    // cut moves to 89. The count must be at least 1, or this would read before the start of the
    // text.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

CDJPlaylist namedPlaylist(quint32 id, const QString &name, QList<quint32> ids)
{
    return CDJPlaylist {id, name, std::move(ids)};
}

} // namespace

QList<MusicRequest> confirmedRequests(const QList<MusicRequest> &requests)
{
    QList<MusicRequest> out = withStatus(requests, {RequestStatus::confirmed});
    std::stable_sort(out.begin(), out.end(), [](const MusicRequest &a, const MusicRequest &b) {
        if (a.voteCount != b.voteCount)
            return a.voteCount > b.voteCount;
        // A missing confirmation time becomes an empty string, which sorts before other text.
        return a.confirmedAt.value_or(QString()) < b.confirmedAt.value_or(QString());
    });
    return out;
}

QList<MusicRequest> wishListRequests(const QList<MusicRequest> &requests)
{
    QList<MusicRequest> out = withStatus(requests, {RequestStatus::pending});
    std::stable_sort(out.begin(), out.end(), [](const MusicRequest &a, const MusicRequest &b) {
        if (a.voteCount != b.voteCount)
            return a.voteCount > b.voteCount;
        return a.createdAt < b.createdAt;
    });
    // The cut has to follow the sort; done earlier, it would keep the first 20 by input order and
    // not by rank.
    keepFirst(out, kRankedListLimit);
    return out;
}

QList<MusicRequest> topVoteRequests(const QList<MusicRequest> &requests)
{
    QList<MusicRequest> out = withStatus(requests, {RequestStatus::pending, RequestStatus::confirmed});
    // Requests without votes go before the cut, so the list can hold fewer than 20 entries but
    // none with zero votes.
    out.removeIf([](const MusicRequest &request) { return request.voteCount <= 0; });
    std::stable_sort(out.begin(), out.end(),
                     [](const MusicRequest &a, const MusicRequest &b) { return a.voteCount > b.voteCount; });
    keepFirst(out, kRankedListLimit);
    return out;
}

QList<MusicRequest> playedRequests(const QList<MusicRequest> &requests)
{
    QList<MusicRequest> out = withStatus(requests, {RequestStatus::played});
    std::stable_sort(out.begin(), out.end(),
                     [](const MusicRequest &a, const MusicRequest &b) { return playedKey(a) > playedKey(b); });
    return out;
}

QList<Wanted> wantedList(const QList<MusicRequest> &requests)
{
    QList<Wanted> out;
    out.reserve(requests.size());
    for (const MusicRequest &request : requests)
        out.append({request.trackId, request.title, request.artist});
    return out;
}

QList<Wanted> wantedList(const QList<Track> &tracks)
{
    QList<Wanted> out;
    out.reserve(tracks.size());
    for (const Track &track : tracks)
        out.append({track.id, track.title, track.artist});
    return out;
}

namespace {

// An optional sign, then decimal digits only; the magnitude when it fits.
std::optional<std::pair<bool, quint64>> signedDecimal(QStringView text, quint64 limit)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    // This catches both an empty input and a lone sign such as "-", whose digits are missing.
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return std::make_pair(negative, value);
}

} // namespace

std::optional<quint32> parseContentId(QStringView text)
{
    const auto number = signedDecimal(text, 0xFFFFFFFFull);
    // A minus sign is accepted for zero alone: "-0" gives 0 and "-5" gives nothing. The limit lets
    // "4294967295" through and turns "4294967296" away.
    if (!number || (number->first && number->second != 0))
        return std::nullopt;
    return quint32(number->second);
}

std::optional<qint64> parseTrackId(QStringView text)
{
    // The limit is one above the largest qint64 because the negative range reaches one further
    // than the positive one.
    const auto number = signedDecimal(text, quint64(std::numeric_limits<qint64>::max()) + 1);
    if (!number)
        return std::nullopt;
    // The magnitude 9223372036854775808 has no positive qint64 to negate, so with a minus sign it
    // maps straight to the minimum.
    if (number->first)
        return number->second == quint64(std::numeric_limits<qint64>::max()) + 1
            ? std::numeric_limits<qint64>::min()
            : -qint64(number->second);
    // Without a minus sign that extra magnitude is out of range, so it is refused here.
    if (number->second > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(number->second);
}

ContentSwitches ContentSwitches::of(const std::optional<CDJLinkSettings> &settings)
{
    // Without settings the member defaults of ContentSwitches apply, which is how the played list
    // shows before settings arrive.
    if (!settings)
        return {};
    return {settings->showPlayedList, settings->showEventPlaylist, settings->showMessagesList};
}

// Keeps a reference to the id map and pointers into both track lists instead of copies. All three
// must outlive the lookup, and the lists must not be changed while it is in use.
ContentIdLookup::ContentIdLookup(const QHash<qint64, quint32> &idMap, const QList<Track> &libraryTracks,
                                 const QList<Track> &eventTracks)
    : m_idMap(idMap)
{
    m_tracks.reserve(libraryTracks.size() + eventTracks.size());
    for (const QList<Track> *list : {&libraryTracks, &eventTracks}) {
        for (const Track &candidate : *list) {
            // A plain insert would replace an earlier entry. The check lets the first track of an
            // id win, and since library tracks are walked first, they win over event tracks.
            if (!m_tracks.contains(candidate.id))
                m_tracks.insert(candidate.id, &candidate);
        }
    }
}

const Track *ContentIdLookup::track(qint64 trackId) const
{
    return m_tracks.value(trackId, nullptr);
}

std::optional<quint32> ContentIdLookup::operator()(qint64 trackId) const
{
    const auto mapped = m_idMap.constFind(trackId);
    if (mapped != m_idMap.cend())
        return *mapped;
    const Track *found = track(trackId);
    if (!found)
        return std::nullopt;
    // The track's rekordbox id is text, so it can be absent or not a 32-bit number; both cases end
    // as no id.
    const std::optional<QString> text = live::rekordboxIdOfTrack(*found);
    return text ? parseContentId(*text) : std::nullopt;
}

QList<quint32> ContentIdLookup::contentIds(const QList<Wanted> &wanted) const
{
    QList<quint32> out;
    QSet<quint32> seen;
    for (const Wanted &entry : wanted) {
        const std::optional<quint32> id = (*this)(entry.trackId);
        // Duplicates are judged by content id, not track id: if tracks 1 and 2 both map to 50, the
        // list holds 50 once, at the place of track 1.
        if (id && !seen.contains(*id)) {
            seen.insert(*id);
            out.append(*id);
        }
    }
    return out;
}

CDJTrack messageTrack(const live::CDJMessageEntry &message)
{
    CDJTrack track = CDJTrack::defaultValue();
    // Worked through: message id 5 gives 0xF0000005, and id 268435461 (0x10000005) leaves the
    // remainder 5 and gives the same track id. buildContent drops the later of two such messages.
    track.id = kMessageTrackIdBase + quint32(quint64(message.id) % kMessageTrackIdBand);
    const QString text = messageLine(message.text);
    const QString prefix = message.guestName.isEmpty() ? QString() : message.guestName + QStringLiteral(": ");
    // The length limit covers guest name and text together, so a long name leaves less room for
    // the message. The comment field below carries the text uncut.
    track.title = leftCharacters(prefix + text, kMessageTitleLength);
    QStringList artist;
    // Empty parts are skipped so that the separator appears only when both name and time are
    // there.
    for (const QString &part : {message.guestName, message.time}) {
        if (!part.isEmpty())
            artist.append(part);
    }
    track.artist = artist.join(QStringLiteral(" · "));
    track.comment = text;
    track.fileType = QStringLiteral("mp3");
    return track;
}

QList<CDJTrack> messageTracks(const QList<live::CDJMessageEntry> &messages)
{
    QList<CDJTrack> out;
    // Messages past the first 100 are dropped in the order given, so the caller's order decides
    // which ones show.
    const qsizetype count = std::min(messages.size(), kMaxMessageTracks);
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(messageTrack(messages.at(i)));
    return out;
}

Content buildContent(const ContentInput &input, const ContentIdLookup &lookup, const QHash<quint32, CDJTrack> &cache)
{
    const ContentSwitches &on = input.switches;
    Content content;
    // An offline event returns early with the same playlist ids but no tracks. The event playlist
    // shows its general name here, even if the input carries a specific one.
    if (!input.eventOnline) {
        content.playlists = {namedPlaylist(kConfirmedPlaylistId, QStringLiteral("Bestätigte Wünsche"), {}),
                             namedPlaylist(kWishListPlaylistId, QStringLiteral("Wunschliste"), {}),
                             namedPlaylist(kTopVotesPlaylistId, QStringLiteral("Top Votes"), {})};
        if (on.showPlayedList)
            content.playlists.append(namedPlaylist(kPlayedPlaylistId, QStringLiteral("Gespielt"), {}));
        if (on.showMessagesList)
            content.playlists.append(namedPlaylist(kMessagesPlaylistId, QStringLiteral("Nachrichten"), {}));
        if (on.showEventPlaylist)
            content.playlists.append(namedPlaylist(kEventPlaylistId, QStringLiteral("Event-Playlist"), {}));
        return content;
    }

    // Maps wanted entries to content ids and drops those not cached, keeping the order. If three
    // entries map to 10, 10 and 11 and the cache holds just 10, the result is 10 alone.
    const auto cachedIds = [&](const QList<Wanted> &wanted) {
        QList<quint32> ids = lookup.contentIds(wanted);
        ids.removeIf([&cache](quint32 id) { return !cache.contains(id); });
        return ids;
    };
    const QList<quint32> confirmed = cachedIds(wantedList(confirmedRequests(input.requests)));
    // The ranked lists were cut to 20 before this filter. If 4 of the 20 are not cached, 16 remain
    // and the 21st request does not move up.
    QList<quint32> wishList = cachedIds(wantedList(wishListRequests(input.requests)));
    // One track can have both a confirmed and a pending request. It then shows under the confirmed
    // ones and not again in the wish list; top votes may still repeat it.
    wishList.removeIf([&confirmed](quint32 id) { return confirmed.contains(id); });
    const QList<quint32> topVotes = cachedIds(wantedList(topVoteRequests(input.requests)));
    // A list that is switched off stays empty, so its tracks do not reach the track collection
    // below either.
    const QList<quint32> played =
        on.showPlayedList ? cachedIds(wantedList(playedRequests(input.requests))) : QList<quint32>();
    const QList<quint32> eventIds =
        on.showEventPlaylist ? cachedIds(wantedList(input.eventPlaylistTracks)) : QList<quint32>();

    // Collects the tracks of the five lists, each id once. The set also serves the message step,
    // which must run after it to see the real ids.
    QSet<quint32> realIds;
    const std::initializer_list<const QList<quint32> *> lists = {&confirmed, &wishList, &topVotes, &played, &eventIds};
    for (const QList<quint32> *ids : lists) {
        for (quint32 id : *ids) {
            if (!realIds.contains(id)) {
                realIds.insert(id);
                // The id is known to be in the cache, since cachedIds removed the others; value
                // would return a default-made track for a missing one.
                content.tracks.append(cache.value(id));
            }
        }
    }
    QList<quint32> messageIds;
    if (on.showMessagesList) {
        for (const CDJTrack &message : input.messageTracks) {
            // Skipping both the id and the track keeps the playlist and the track collection in
            // step.
            if (realIds.contains(message.id) || messageIds.contains(message.id))
                continue;
            messageIds.append(message.id);
            content.tracks.append(message);
        }
    }

    content.playlists = {namedPlaylist(kConfirmedPlaylistId, QStringLiteral("Bestätigte Wünsche"), confirmed),
                         namedPlaylist(kWishListPlaylistId, QStringLiteral("Wunschliste"), wishList),
                         namedPlaylist(kTopVotesPlaylistId, QStringLiteral("Top Votes"), topVotes)};
    if (on.showPlayedList)
        content.playlists.append(namedPlaylist(kPlayedPlaylistId, QStringLiteral("Gespielt"), played));
    if (on.showMessagesList)
        content.playlists.append(namedPlaylist(kMessagesPlaylistId, QStringLiteral("Nachrichten"), messageIds));
    if (on.showEventPlaylist) {
        // An event playlist without a name falls back to the general title, so the players do not
        // list a bare "Event: ".
        const QString name = input.eventPlaylistName.isEmpty() ? QStringLiteral("Event-Playlist")
                                                               : QStringLiteral("Event: ") + input.eventPlaylistName;
        content.playlists.append(namedPlaylist(kEventPlaylistId, name, eventIds));
    }
    return content;
}

} // namespace jukora::cdjlibrary
