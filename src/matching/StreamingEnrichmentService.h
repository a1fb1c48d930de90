#pragma once

// Small questions to outside music catalogues: the ISRC of a Beatport or
// Tidal track, the ISRC of an Apple Music catalogue song, and the Apple Music
// song (with artwork and preview) that carries an ISRC. One request each, no
// retries; every failure is a missing answer, never an error or a log line.
//
// The Beatport and Tidal hosts are configuration. Track ids from the web
// service go into the address as one encoded path segment, so they cannot
// change which resource is asked for. The Apple Music questions go through
// the platform layer (not available on Linux: always no answer).

#include "matching/AppleMusicPlatform.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace jukora::matching {

struct AppleMusicIsrcMatch {
    std::optional<QString> songId;
    std::optional<QString> artworkUrl;
    std::optional<QString> previewUrl;
    bool operator==(const AppleMusicIsrcMatch &) const = default;
};

class StreamingEnrichmentService : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 60000;
    static constexpr int kAppleSearchLimit = 5;

    struct Hosts {
        QUrl beatport = QUrl(QStringLiteral("https://api.beatport.com"));
        QUrl tidal = QUrl(QStringLiteral("https://openapi.tidal.com"));
    };

    StreamingEnrichmentService(Hosts hosts, AppleMusicPlatform &platform, QObject *parent = nullptr);

    static StreamingEnrichmentService &shared();

    // <beatport>/v4/catalog/tracks/<id>/ and <tidal>/v2/tracks/<id>?countryCode=US
    QUrl beatportTrackUrl(const QString &trackId) const;
    QUrl tidalTrackUrl(const QString &trackId) const;

    QCoro::Task<std::optional<QString>> fetchBeatportISRC(QString trackId);
    QCoro::Task<std::optional<QString>> fetchTidalISRC(QString trackId, QString token);
    QCoro::Task<std::optional<QString>> fetchAppleMusicISRC(QString songId);
    QCoro::Task<AppleMusicIsrcMatch> searchAppleMusicByISRC(QString isrc);

    // The walks over the answers (exposed for tests).
    static std::optional<QString> beatportIsrcOf(const QByteArray &body);
    static std::optional<QString> tidalIsrcOf(const QByteArray &body);

private:
    QCoro::Task<std::optional<QByteArray>> get(QUrl url, QByteArray authorization);

    Hosts m_hosts;
    AppleMusicPlatform &m_platform;
    QNetworkAccessManager m_network;
};

} // namespace jukora::matching
