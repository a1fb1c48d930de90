#pragma once

// Gives the DJ's streaming tracks cover artwork and audio previews: one run
// loads every library of the DJ from the web service, picks the streaming
// tracks not yet enriched, finds each one's ISRC (on the track, or through
// the Beatport or Tidal catalogue), asks Apple Music and then Spotify for that
// ISRC, and keeps what they answer in a local cache (preferences key
// "streamingEnrichmentCache"). Nothing goes back to the web service.
//
// One run at a time: a run started while another is going is refused.

#include "matching/SpotifyService.h"
#include "matching/StreamingEnrichmentService.h"

#include "model/DJLibrary.h"
#include "model/Track.h"
#include "platform/PreferencesHandle.h"
#include "webservice/ApiResult.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace jukora::matching {

struct StreamingEnrichmentData {
    std::optional<QString> artworkUrl;
    std::optional<QString> previewUrl;
    std::optional<QString> appleMusicId;
    std::optional<QString> spotifyId;
    QDateTime enrichedAt; // stored as seconds since 2001-01-01 00:00:00 UTC

    bool operator==(const StreamingEnrichmentData &) const = default;
    static StreamingEnrichmentData decode(json::Reader &r);
    QJsonObject toJson() const;
};

class TrackEnrichmentManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(qint64 enrichedCount READ enrichedCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 failedCount READ failedCount NOTIFY countsChanged)

public:
    static constexpr auto kCacheKey = "streamingEnrichmentCache";
    static constexpr qint64 kRetryAfterSecs = 604800; // 7 days

    // What a run needs from outside; the defaults use the application's clients.
    struct Sources {
        std::function<QCoro::Task<webservice::ApiResult<QList<DJLibrary>>>()> fetchLibraries;
        std::function<QCoro::Task<webservice::ApiResult<QList<Track>>>(qint64)> fetchLibraryTracks;
        std::function<QCoro::Task<std::optional<SpotifyIsrcHit>>(QString)> searchSpotifyByIsrc;
        std::function<QCoro::Task<std::optional<QString>>()> tidalToken; // from the secret store
        std::function<QDateTime()> now;
        std::chrono::milliseconds delay {200};
    };

    TrackEnrichmentManager(Sources sources, StreamingEnrichmentService &catalogues, platform::PreferencesHandle store,
                           QObject *parent = nullptr);

    static TrackEnrichmentManager &shared();

    bool isRunning() const { return m_isRunning; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    qint64 enrichedCount() const { return m_enrichedCount; }
    qint64 failedCount() const { return m_failedCount; }
    const QMap<QString, StreamingEnrichmentData> &cache() const { return m_cache; }

    // One whole run. Returns false without doing anything while another runs.
    QCoro::Task<bool> enrichAllLibraries();
    std::optional<StreamingEnrichmentData> cachedEnrichment(const Track &track) const;

    // The streaming services a track may come from.
    static bool isKnownService(const QString &service);

Q_SIGNALS:
    void isRunningChanged();
    void progressChanged();
    void statusTextChanged();
    void countsChanged();
    void cacheChanged();

private:
    QCoro::Task<void> enrichTracks(QList<Track> tracks);
    QCoro::Task<void> enrichTrack(Track track, QString tidalToken);
    void loadCache();
    void saveCache();
    void setRunning(bool running);
    void setProgress(double progress);
    void setStatusText(const QString &text);
    // An interface text in the language stored in the manager's preferences.
    QString text(const QString &key) const;
    void setCounts(qint64 enriched, qint64 failed);
    QDateTime now() const { return m_sources.now ? m_sources.now() : QDateTime::currentDateTimeUtc(); }

    Sources m_sources;
    StreamingEnrichmentService &m_catalogues;
    platform::PreferencesHandle m_store;
    bool m_busy = false;
    bool m_isRunning = false;
    double m_progress = 0.0;
    QString m_statusText;
    qint64 m_enrichedCount = 0;
    qint64 m_failedCount = 0;
    QMap<QString, StreamingEnrichmentData> m_cache;
};

} // namespace jukora::matching
