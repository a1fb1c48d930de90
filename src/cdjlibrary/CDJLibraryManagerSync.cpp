// CDJLibraryManager: the rekordbox track cache, its sync with the event's
// requests and what the players are offered.

#include "CDJLibraryManager.h"

#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"
#include "djsoftware/rekordbox/RekordboxErrors.h"
#include "model/LocalizedString.h"

#include <QPointer>

namespace jukora::cdjlibrary {

namespace {

void syncLog(const char *tag, const QString &message)
{
    cdjlink::CDJLog::log(QString::fromLatin1(tag), message);
}

} // namespace

// Requests and tracks are parked in members instead of being handed to the run. A sync that is
// already waiting on something therefore sees the newer lists when it continues.
void CDJLibraryManager::scheduleSync(QList<MusicRequest> requests, QList<Track> tracks)
{
    m_lastRequests = std::move(requests);
    m_lastTracks = std::move(tracks);
    // A newer call replaces one still waiting; a sync already under way runs on.
    after(kSyncDelay, &CDJLibraryManager::m_syncTask, &CDJLibraryManager::startSyncRun);
}

void CDJLibraryManager::startSyncRun()
{
    runSync();  // runs on by itself; holds the manager weakly
}

ContentSwitches CDJLibraryManager::switches() const
{
    return ContentSwitches::of(m_currentSettings ? std::optional(m_currentSettings->cdjLinkSettings) : std::nullopt);
}

// With the switch off the list is empty, so event playlist tracks loaded earlier are neither
// resolved nor exported, although they stay in m_eventPlaylistTracks.
QList<Wanted> CDJLibraryManager::eventPlaylistWanted() const
{
    return switches().showEventPlaylist ? wantedList(m_eventPlaylistTracks) : QList<Wanted>();
}

// Refreshes the event playlist, maps the wanted tracks to rekordbox ids, exports the records the
// cache lacks and then publishes. The manager may be destroyed during any wait, so self is tested
// after each co_await before a member is touched. A failed resolve or export does not end the run:
// publishing goes ahead with what the cache holds.
QCoro::Task<> CDJLibraryManager::runSync()
{
    QPointer<CDJLibraryManager> self(this);
    if (switches().showEventPlaylist && m_callbacks.eventPlaylistLoader) {
        const QDateTime now = m_clock();
        // An empty playlist never counts as fresh. Loaded 45 seconds ago with 12 tracks, it is
        // reused; loaded 45 seconds ago with none, it is requested again.
        const bool fresh = m_eventPlaylistLoadedAt && m_eventPlaylistLoadedAt->msecsTo(now) < 60'000
            && !m_eventPlaylistTracks.isEmpty();
        if (!fresh) {
            // The local copy keeps the callable alive during the wait, even if the manager and its
            // callbacks go away.
            const auto loader = m_callbacks.eventPlaylistLoader;
            const std::optional<live::CDJEventPlaylist> loaded = co_await loader();
            if (!self)
                co_return;
            // A load without a result keeps the former name and tracks and leaves the time stamp
            // alone, so the next run tries again.
            if (loaded) {
                m_eventPlaylistName = loaded->name;
                m_eventPlaylistTracks = loaded->tracks;
                // The clock is read a second time so that the playlist's age counts from its
                // arrival, not from the start of the request.
                m_eventPlaylistLoadedAt = m_clock();
            }
        }
    }

    // Switches and request lists are read after the playlist wait, because both may have changed
    // during it.
    const ContentSwitches on = switches();
    const QList<MusicRequest> confirmed = confirmedRequests(m_lastRequests);
    const QList<MusicRequest> wishList = wishListRequests(m_lastRequests);
    const QList<MusicRequest> played = on.showPlayedList ? playedRequests(m_lastRequests) : QList<MusicRequest>();
    const QList<Wanted> eventWanted = eventPlaylistWanted();
    QList<Wanted> wanted = wantedList(confirmed);
    wanted += wantedList(wishList);
    wanted += wantedList(topVoteRequests(m_lastRequests));
    wanted += wantedList(played);
    wanted += eventWanted;

    QList<Wanted> unknown;
    QSet<qint64> asked;
    const ContentIdLookup beforeResolving = lookup();
    // Asks only for tracks that have no known id, were not reported as unresolved before and are
    // not yet in this batch. The lists can overlap: track 7 in both the wish list and the event
    // playlist is sent once.
    for (const Wanted &entry : std::as_const(wanted)) {
        if (!beforeResolving(entry.trackId) && !m_unresolvable.contains(entry.trackId) && !asked.contains(entry.trackId)) {
            asked.insert(entry.trackId);
            unknown.append(entry);
        }
    }
    if (!unknown.isEmpty()) {
        co_await resolve(unknown);
        if (!self)
            co_return;
    }

    // Made after the wait: the requests and tracks may have changed meanwhile.
    const ContentIdLookup known = lookup();
    const QList<quint32> ids = known.contentIds(wanted);
    QList<quint32> toExport;
    // Only ids without a cached record are exported, so a track already in the cache keeps its
    // stored data until rebuildCache empties it.
    for (quint32 id : ids) {
        if (!m_cache.contains(id))
            toExport.append(id);
    }
    QStringList unmatched;
    for (const Wanted &entry : std::as_const(wanted)) {
        if (!known(entry.trackId))
            unmatched.append(entry.artist + QStringLiteral(" – ") + entry.title);
    }
    QString line = QStringLiteral("%1 Wünsche (%2 bestätigt, %3 Wunschliste, %4 gespielt), Event-Playlist %5 → "
                                  "%6 rekordbox-IDs, %7 zu exportieren")
                       .arg(m_lastRequests.size())
                       .arg(confirmed.size())
                       .arg(wishList.size())
                       .arg(played.size())
                       .arg(eventWanted.size())
                       .arg(ids.size())
                       .arg(toExport.size());
    // Names at most five tracks to keep the line short; with 12 unmatched entries the other seven
    // are left out.
    if (!unmatched.isEmpty())
        line += QStringLiteral("; nicht in rekordbox gefunden: ") + unmatched.mid(0, 5).join(QStringLiteral(", "));
    syncLog("SYNC", line);

    if (!toExport.isEmpty()) {
        co_await exportTracks(toExport);
        if (!self)
            co_return;
    }
    publishLibrary();
}

void CDJLibraryManager::fail(const QString &text)
{
    setLastError(text);
    syncLog("ERR", text);
}

// Sends one batch to the module and merges the answer into m_idMap. Without a database path it
// returns silently, since exportTracks is the step that reports a missing database. After a
// failure the tracks stay unknown, so the next sync asks for them again.
QCoro::Task<> CDJLibraryManager::resolve(QList<Wanted> wanted)
{
    QPointer<CDJLibraryManager> self(this);
    const QString databasePath = m_rekordbox.databasePath();
    if (databasePath.isEmpty())
        co_return;
    const QString appSupportPath = m_rekordbox.appSupportPath();
    const ContentIdLookup tracks = lookup();
    // The lambda refers to the local lookup, which is fine because resolveRequestJson calls it
    // before returning and does not keep it.
    const QByteArray request = resolveRequestJson(wanted, [&tracks](qint64 trackId) -> std::optional<QString> {
        const Track *track = tracks.track(trackId);
        return track ? track->localFilePath() : std::nullopt;
    });
    // Set only after the early return above, so that each path that switches caching on reaches
    // the matching call at the end, unless the manager itself is gone. The failure branches must
    // therefore fall through and not return.
    setCaching(true);
    const BridgeText reply = co_await m_rekordbox.resolveContentIds(databasePath, appSupportPath, request);
    if (!self)
        co_return;
    // Failures are told apart in order: the call itself failed, its text could not be decoded, or
    // the module answered with ok false. Only the last branch changes the map.
    if (!reply) {
        fail(localizedString(QStringLiteral("cdj_sync_resolve_failed")).arg(reply.error().description()));
    } else if (const json::Result<ResolveReply> decoded = json::decode<ResolveReply>(*reply); !decoded) {
        fail(localizedString(QStringLiteral("cdj_sync_resolve_failed")).arg(decoded.error().describe()));
    } else if (!decoded->ok) {
        fail(decoded->error ? djsoftware::rekordboxErrorText(*decoded->error, decoded->detail)
                            : localizedString(QStringLiteral("cdj_sync_resolve_failed_plain")));
    } else {
        // Ids travel as text. A pair in which either side cannot be parsed is skipped without
        // losing the rest of the reply.
        for (auto it = decoded->map.cbegin(); it != decoded->map.cend(); ++it) {
            const std::optional<qint64> trackId = parseTrackId(it.key());
            const std::optional<quint32> contentId = parseContentId(it.value());
            if (trackId && contentId)
                m_idMap.insert(*trackId, *contentId);
        }
        // Remembered so that later syncs do not ask for the same tracks each time; rebuildCache
        // forgets them again.
        for (const QString &text : decoded->unresolved) {
            if (const std::optional<qint64> trackId = parseTrackId(text))
                m_unresolvable.insert(*trackId);
        }
        m_files.saveIdMap(m_idMap);
        syncLog("SYNC", QStringLiteral("rekordbox-Zuordnung: %1 gefunden, %2 nicht gefunden")
                            .arg(decoded->map.size())
                            .arg(decoded->unresolved.size()));
    }
    setCaching(false);
}

// Fetches the records for the given ids and adds them to the cache; records already there under
// other ids stay. On failure the cache and its file are left as they were.
QCoro::Task<> CDJLibraryManager::exportTracks(QList<quint32> ids)
{
    QPointer<CDJLibraryManager> self(this);
    const QString databasePath = m_rekordbox.databasePath();
    if (databasePath.isEmpty()) {
        fail(localizedString(QStringLiteral("cdj_sync_no_database")));
        co_return;
    }
    const QString appSupportPath = m_rekordbox.appSupportPath();
    syncLog("SYNC", QStringLiteral("rekordbox-Export für %1 Tracks aus %2").arg(ids.size()).arg(databasePath));
    setCaching(true);
    const QString artwork = m_files.artworkFolder();
    const QByteArray request = exportRequestJson(ids);
    const BridgeText reply = co_await m_rekordbox.exportTracks(databasePath, appSupportPath, request, artwork);
    if (!self)
        co_return;
    if (!reply) {
        fail(localizedString(QStringLiteral("cdj_sync_export_failed")).arg(reply.error().description()));
    } else if (json::Result<ExportReply> decoded = json::decode<ExportReply>(*reply); !decoded) {
        fail(localizedString(QStringLiteral("cdj_sync_export_failed")).arg(decoded.error().describe()));
    } else if (!decoded->ok) {
        fail(decoded->error ? djsoftware::rekordboxErrorText(*decoded->error, decoded->detail)
                            : localizedString(QStringLiteral("cdj_sync_export_failed_plain")));
    } else {
        for (CDJTrack &track : decoded->tracks) {
            // The key is copied out before the record is moved into the cache.
            const quint32 id = track.id;
            m_cache.insert(id, std::move(track));
        }
        // Replaces the former list, so it describes the latest successful export only. Two missing
        // ids and one unresolved path make three entries, and the log line below then counts 3.
        m_missingTrackIds = decoded->missing;
        // A recorded file the Wine prefix does not lead to (no such drive, a
        // name in two letter cases): the track is not served, and each one is
        // named with the reason.
        for (const UnresolvedTrackPath &entry : decoded->unresolved) {
            m_missingTrackIds << entry.id;
            syncLog("ERR", QStringLiteral("rekordbox-Track %1: Datei nicht auffindbar (%2)%3")
                               .arg(entry.id, entry.path,
                                    entry.reason.isEmpty() ? QString() : QStringLiteral(": ") + entry.reason));
        }
        setCacheCount(m_cache.size());
        // Writes the whole cache, not just the new records, because saving replaces the file.
        m_files.saveTracks(m_cache);
        syncLog("INFO", QStringLiteral("rekordbox-Cache: %1 Tracks geladen, %2 fehlen")
                            .arg(decoded->tracks.size())
                            .arg(m_missingTrackIds.size()));
    }
    setCaching(false);
}

// Rebuilds the complete offer from the current members, so it can be called after any change to
// them. The served count is set even when no server exists to receive the tracks.
void CDJLibraryManager::publishLibrary()
{
    ContentInput input;
    input.eventOnline = m_eventOnline;
    input.switches = switches();
    input.requests = m_lastRequests;
    input.eventPlaylistName = m_eventPlaylistName;
    input.eventPlaylistTracks = m_eventPlaylistTracks;
    input.messageTracks = m_messageTracks;
    const Content content = buildContent(input, lookup(), m_cache);
    setServedTrackCount(content.tracks.size());
    if (!m_server)
        return;
    const std::shared_ptr<cdjlink::CDJLibrary> library = m_server->library();
    // Locked only after the content is built, so other users of the library wait just for the
    // update. The locker is declared after the shared pointer and so releases the mutex before the
    // library can go away.
    QMutexLocker locker(&library->mutex());
    library->update(content.tracks, content.playlists);
}

void CDJLibraryManager::updateMessages(QList<live::CDJMessageEntry> messages)
{
    // Kept even while the messages list is switched off, so a later publish has the current
    // entries.
    m_messageTracks = messageTracks(messages);
    if (switches().showMessagesList)
        publishLibrary();
}

// Empties memory and files first and then schedules a sync to fill them again. Clearing
// m_unresolvable matters too: tracks added to rekordbox since the last attempt would otherwise not
// be asked for.
void CDJLibraryManager::rebuildCache()
{
    m_cache.clear();
    setCacheCount(0);
    m_files.saveTracks(m_cache);
    if (m_clearAnalysisCache)
        m_clearAnalysisCache();
    m_idMap.clear();
    m_unresolvable.clear();
    m_files.saveIdMap(m_idMap);
    scheduleSync();
}

} // namespace jukora::cdjlibrary
