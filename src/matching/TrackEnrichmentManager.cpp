/*
 * Enriches streaming tracks in a chain of coroutines and keeps the results in a map that is stored
 * as JSON in the preferences. enrichAllLibraries gathers the tracks, enrichTracks picks those that
 * need work and takes them one after another, and enrichTrack finds the ISRC and asks the
 * catalogues. m_busy covers the whole run, loading included, whereas m_isRunning, the progress and
 * the counts change only once there is something to enrich. The cache is read in the constructor
 * and written after the last track of a run.
 */
#include "matching/TrackEnrichmentManager.h"

#include "webservice/APIClient.h"

#include "model/LocalizedString.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimeZone>

namespace jukora::matching {

namespace {

// Dates in the cache count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// Names are compared exactly, case included. enrichTrack passes over a track whose service is not
// listed here.
const QString kKnownServices[] = {QStringLiteral("beatport"), QStringLiteral("beatport_legacy"), QStringLiteral("tidal"),
                                  QStringLiteral("spotify"),  QStringLiteral("apple_music"),     QStringLiteral("soundcloud")};

// Needs both the service and the track's id there; an empty string counts as missing.
bool isStreamingTrack(const Track &track)
{
    return track.streamingService && !track.streamingService->isEmpty() && track.streamingServiceId
        && !track.streamingServiceId->isEmpty();
}

} // namespace

StreamingEnrichmentData StreamingEnrichmentData::decode(json::Reader &r)
{
    StreamingEnrichmentData out;
    out.artworkUrl = r.optional<QString>(u"artworkUrl");
    out.previewUrl = r.optional<QString>(u"previewUrl");
    out.appleMusicId = r.optional<QString>(u"appleMusicId");
    out.spotifyId = r.optional<QString>(u"spotifyId");
    const double seconds = r.required<double>(u"enrichedAt");
    // Works in milliseconds to keep fractions of a second: 86400.5 becomes 2001-01-02 00:00:00.500
    // UTC.
    out.enrichedAt = kReferenceDate.addMSecs(qint64(seconds * 1000.0));
    return out;
}

QJsonObject StreamingEnrichmentData::toJson() const
{
    json::Writer w;
    w.set(QStringLiteral("artworkUrl"), artworkUrl);
    w.set(QStringLiteral("previewUrl"), previewUrl);
    w.set(QStringLiteral("appleMusicId"), appleMusicId);
    w.set(QStringLiteral("spotifyId"), spotifyId);
    w.set(QStringLiteral("enrichedAt"), double(kReferenceDate.msecsTo(enrichedAt)) / 1000.0);
    return w.object();
}

TrackEnrichmentManager::TrackEnrichmentManager(Sources sources, StreamingEnrichmentService &catalogues,
                                               platform::PreferencesHandle store, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_catalogues(catalogues)
    , m_store(store)
{
    loadCache();
}

// Created on first use and never deleted, so it lasts as long as the process. Sources::now stays
// unset, which makes now() read the system clock, and delay keeps its 200 ms.
TrackEnrichmentManager &TrackEnrichmentManager::shared()
{
    static TrackEnrichmentManager *manager = [] {
        Sources sources;
        sources.fetchLibraries = [] { return webservice::APIClient::shared().fetchLibraries(); };
        sources.fetchLibraryTracks = [](qint64 id) { return webservice::APIClient::shared().fetchLibraryTracks(id); };
        sources.searchSpotifyByIsrc = [](QString isrc) { return SpotifyService::shared().searchTrackByISRC(isrc); };
        sources.tidalToken = []() -> QCoro::Task<std::optional<QString>> {
            co_return (co_await StreamingSecrets::shared().loadTidalToken()).value();
        };
        return new TrackEnrichmentManager(std::move(sources), StreamingEnrichmentService::shared(),
                                          platform::PreferencesHandle::standard());
    }();
    return *manager;
}

bool TrackEnrichmentManager::isKnownService(const QString &service)
{
    return std::find(std::begin(kKnownServices), std::end(kKnownServices), service) != std::end(kKnownServices);
}

// Like the other setters, signals only a real change, so the failure paths may call
// setRunning(false) although the run never got as far as true.
void TrackEnrichmentManager::setRunning(bool running)
{
    if (m_isRunning != running) {
        m_isRunning = running;
        Q_EMIT isRunningChanged();
    }
}

void TrackEnrichmentManager::setProgress(double progress)
{
    if (m_progress != progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }
}

QString TrackEnrichmentManager::text(const QString &key) const
{
    return localizedString(key, *m_store);
}

void TrackEnrichmentManager::setStatusText(const QString &text)
{
    if (m_statusText != text) {
        m_statusText = text;
        Q_EMIT statusTextChanged();
    }
}

// Both counts are stored before their shared signal goes out, so a listener reads a matching pair.
void TrackEnrichmentManager::setCounts(qint64 enriched, qint64 failed)
{
    if (m_enrichedCount != enriched || m_failedCount != failed) {
        m_enrichedCount = enriched;
        m_failedCount = failed;
        Q_EMIT countsChanged();
    }
}

// The map stays empty when the key is missing or the bytes cannot be decoded; the tracks then
// count as not yet enriched.
void TrackEnrichmentManager::loadCache()
{
    m_cache.clear();
    const std::optional<QByteArray> bytes = m_store->bytes(QString::fromLatin1(kCacheKey));
    if (!bytes)
        return;
    auto decoded = json::decode<QMap<QString, StreamingEnrichmentData>>(*bytes);
    if (decoded)
        m_cache = std::move(*decoded);
}

void TrackEnrichmentManager::saveCache()
{
    m_store->setBytes(QString::fromLatin1(kCacheKey), json::encodeToBytes(m_cache));
}

// Looks up by the decimal track id, the key enrichTrack inserts under. The entry found may hold no
// links at all, when no catalogue knew the ISRC.
std::optional<StreamingEnrichmentData> TrackEnrichmentManager::cachedEnrichment(const Track &track) const
{
    const auto it = m_cache.find(QString::number(track.id));
    if (it == m_cache.end())
        return std::nullopt;
    return it.value();
}

// The result tells whether a run took place, not whether it succeeded: a failed download also
// returns true and leaves its reason in the status text. False means the run was refused, or the
// manager was destroyed during a wait.
QCoro::Task<bool> TrackEnrichmentManager::enrichAllLibraries()
{
    if (m_busy) {
        qInfo().noquote() << "[Enrichment] a run is already going; refused";
        co_return false;
    }
    // Set before the first wait, so a second call arriving meanwhile is refused. Each exit below
    // that still has a manager must clear it, or later runs would stay locked out.
    m_busy = true;
    setStatusText(text(QStringLiteral("enrichment_loading_libraries")));
    // The coroutine can resume after the manager is gone. The QPointer is null by then, so it is
    // tested after each wait here, before a member is touched.
    const QPointer<TrackEnrichmentManager> self(this);
    const webservice::ApiResult<QList<DJLibrary>> libraries = co_await m_sources.fetchLibraries();
    if (!self)
        co_return false;
    if (!libraries) {
        setStatusText(text(QStringLiteral("enrichment_failed")).arg(libraries.failure().localizedDescription(*m_store)));
        setRunning(false);
        m_busy = false;
        co_return true;
    }
    QList<Track> tracks;
    for (const DJLibrary &library : libraries.value()) {
        const webservice::ApiResult<QList<Track>> page = co_await m_sources.fetchLibraryTracks(library.id);
        if (!self)
            co_return false;
        // One failing library ends the whole run: the tracks gathered so far are dropped and
        // nothing is enriched.
        if (!page) {
            setStatusText(text(QStringLiteral("enrichment_failed")).arg(page.failure().localizedDescription(*m_store)));
            setRunning(false);
            m_busy = false;
            co_return true;
        }
        tracks.append(page.value());
    }
    co_await enrichTracks(tracks);
    if (!self)
        co_return false;
    m_busy = false;
    co_return true;
}

QCoro::Task<void> TrackEnrichmentManager::enrichTracks(QList<Track> tracks)
{
    const QDateTime retryBefore = now().addSecs(-kRetryAfterSecs);
    QList<Track> selected;
    for (const Track &track : std::as_const(tracks)) {
        if (!isStreamingTrack(track))
            continue;
        const auto cached = m_cache.constFind(QString::number(track.id));
        // An entry with artwork is final. One without is tried again once it is 7 days old: after
        // 8 days the track is selected, after 6 it is skipped.
        if (cached == m_cache.cend() || (!cached->artworkUrl && cached->enrichedAt <= retryBefore))
            selected.append(track);
    }
    if (selected.isEmpty()) {
        setStatusText(text(QStringLiteral("enrichment_all_done")));
        co_return;
    }
    // Reached only when there is work, so a run that finds none leaves the counts of the one
    // before it standing.
    setRunning(true);
    setCounts(0, 0);
    setProgress(0.0);
    // The secret store may wait for an unlock prompt; the manager may be gone
    // by then, as after the waits between tracks.
    const QPointer<TrackEnrichmentManager> self(this);
    QString tidalToken;
    if (m_sources.tidalToken) {
        const std::optional<QString> stored = co_await m_sources.tidalToken();
        if (!self)
            co_return;
        // A missing token goes on as an empty string; tracks that carry their own ISRC do not need
        // it.
        tidalToken = stored.value_or(QString());
    }
    const qsizetype n = selected.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Counts finished tracks: with four selected it reads 0, 0.25, 0.5 and 0.75, and 1.0 is
        // set after the loop.
        setProgress(double(i) / double(n));
        // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
        setStatusText(QStringLiteral("%1 / %2: %3").arg(i + 1).arg(n).arg(selected.at(i).title));
        const Track track = selected.at(i);
        co_await enrichTrack(track, tidalToken);
        if (!self)
            co_return;
        // The pause follows every track, the last one included; a delay of zero leaves it out.
        if (m_sources.delay.count() > 0) {
            const std::chrono::milliseconds delay = m_sources.delay;
            co_await QCoro::sleepFor(delay);
            if (!self)
                co_return;
        }
    }
    setProgress(1.0);
    setRunning(false);
    setStatusText(text(QStringLiteral("enrichment_finished")).arg(m_enrichedCount).arg(m_failedCount));
    saveCache();
}

// Takes its arguments by value, so the coroutine owns them across its waits.
QCoro::Task<void> TrackEnrichmentManager::enrichTrack(Track track, QString tidalToken)
{
    // Returns before any count or cache entry changes, so such a track is neither enriched nor
    // failed.
    if (!isStreamingTrack(track) || !isKnownService(*track.streamingService))
        co_return;
    const QString service = *track.streamingService;
    const QString serviceId = *track.streamingServiceId;
    std::optional<QString> isrc;
    // The track's own ISRC saves a catalogue request. Without one, only Beatport and Tidal tracks
    // can be looked up; those of the other services count as failed below.
    if (track.isrc && !track.isrc->isEmpty()) {
        isrc = track.isrc;
    } else if (service == QLatin1String("beatport") || service == QLatin1String("beatport_legacy")) {
        isrc = co_await m_catalogues.fetchBeatportISRC(serviceId);
    } else if (service == QLatin1String("tidal")) {
        isrc = co_await m_catalogues.fetchTidalISRC(serviceId, tidalToken);
    }
    // Nothing is cached here, so the next run tries the track again without the 7-day wait.
    if (!isrc) {
        setCounts(m_enrichedCount, m_failedCount + 1);
        co_return;
    }
    const QString code = *isrc;
    const AppleMusicIsrcMatch apple = co_await m_catalogues.searchAppleMusicByISRC(code);
    StreamingEnrichmentData entry;
    entry.appleMusicId = apple.songId;
    // Apple Music settles the matter only with both a song and its artwork. A song without artwork
    // keeps its id in the entry, but Spotify is asked as well, and Apple's preview fills in where
    // Spotify has none.
    if (apple.songId && apple.artworkUrl) {
        entry.artworkUrl = apple.artworkUrl;
        entry.previewUrl = apple.previewUrl;
    } else {
        const std::optional<SpotifyIsrcHit> spotify =
            m_sources.searchSpotifyByIsrc ? co_await m_sources.searchSpotifyByIsrc(code) : std::nullopt;
        if (spotify) {
            entry.artworkUrl = spotify->imageUrl;
            entry.previewUrl = spotify->previewUrl ? spotify->previewUrl : apple.previewUrl;
            entry.spotifyId = spotify->trackId;
        } else {
            entry.previewUrl = apple.previewUrl;
        }
    }
    // This is the time that enrichTracks measures the 7 days from. The insert replaces an older
    // entry of the same track.
    entry.enrichedAt = now();
    m_cache.insert(QString::number(track.id), entry);
    Q_EMIT cacheChanged();
    // An ISRC that no catalogue knows is kept (so it waits 7 days before the
    // next try) but counts as without match.
    const bool anyHit = entry.artworkUrl || entry.previewUrl || entry.appleMusicId || entry.spotifyId;
    // A preview or an id alone counts as enriched, although without artwork the track is selected
    // again after 7 days.
    if (anyHit)
        setCounts(m_enrichedCount + 1, m_failedCount);
    else
        setCounts(m_enrichedCount, m_failedCount + 1);
}

} // namespace jukora::matching

#include "moc_TrackEnrichmentManager.cpp"
