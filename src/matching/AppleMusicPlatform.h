#pragma once

// What the Apple Music features need of the platform: the catalogue and
// library requests of Apple's music framework, and scripts run by the Music
// application. Neither exists on Linux; UnavailableAppleMusicPlatform says so
// for every call, and the services above turn that into their "not available"
// errors or missing answers.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace jukora::matching {

struct AppleMusicCatalogSong {
    QString id;
    std::optional<QString> isrc;
    std::optional<QString> artworkUrl; // for 1000 × 1000 pixels
    std::optional<QString> previewUrl; // of the first preview asset
};

struct AppleMusicRequestFailure {
    QString message;
};

struct AppleMusicScriptOutcome {
    enum class Kind {
        notAvailable, // no scripting on this system
        notCreated,   // the script could not be built from its text
        failed,       // the script reported an error
        completed,
    };
    Kind kind = Kind::notAvailable;
    std::optional<QString> errorMessage; // failed: the platform's message
    std::optional<qint32> value;         // completed: the returned value, if any
};

class AppleMusicPlatform {
public:
    virtual ~AppleMusicPlatform() = default;
    virtual bool isAvailable() const = 0;
    // True when the user allowed access to Apple Music.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Catalogue songs whose ISRC equals the text (resource request).
    virtual QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithIsrc(QString isrc) = 0;
    // Catalogue songs whose identifier equals the text.
    virtual QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithId(QString id) = 0;
    // Catalogue search for songs, at most `limit` results; nothing when the request failed.
    virtual QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> searchSongs(QString term, int limit) = 0;
    // POST of a JSON body to the user's library web API; the HTTP status.
    virtual QCoro::Task<std::variant<int, AppleMusicRequestFailure>> postLibraryRequest(QString path, QByteArray body) = 0;
    virtual QCoro::Task<AppleMusicScriptOutcome> runMusicAppScript(QString source) = 0;
};

class UnavailableAppleMusicPlatform : public AppleMusicPlatform {
public:
    static UnavailableAppleMusicPlatform &shared();

    bool isAvailable() const override { return false; }
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithIsrc(QString isrc) override;
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithId(QString id) override;
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> searchSongs(QString term, int limit) override;
    QCoro::Task<std::variant<int, AppleMusicRequestFailure>> postLibraryRequest(QString path, QByteArray body) override;
    QCoro::Task<AppleMusicScriptOutcome> runMusicAppScript(QString source) override;
};

} // namespace jukora::matching
