#pragma once

// The answers of the Spotify accounts service and Web API, read strictly
// (a missing or mistyped required field fails the record and everything that
// holds it), and the error values of the Spotify client.

#include "model/Json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace jukora::matching {

struct SpotifyTokenResponse {
    QString access_token;
    qint64 expires_in = 0;
    std::optional<QString> refresh_token;
    static SpotifyTokenResponse decode(json::Reader &r);
};

struct SpotifyUserProfile {
    QString id;
    std::optional<QString> display_name;
    static SpotifyUserProfile decode(json::Reader &r);
};

struct SpotifyPlaylistMeta {
    struct Owner {
        std::optional<QString> display_name;
        static Owner decode(json::Reader &r);
    };
    QString name;
    Owner owner;
    static SpotifyPlaylistMeta decode(json::Reader &r);
};

struct SpotifyTracksPage {
    struct Artist {
        QString name;
        static Artist decode(json::Reader &r);
    };
    struct Album {
        QString name;
        static Album decode(json::Reader &r);
    };
    struct TrackDTO {
        QString id;
        QString name;
        QList<Artist> artists;
        Album album;
        qint64 duration_ms = 0;
        std::optional<QMap<QString, QString>> external_ids;
        QMap<QString, QString> external_urls;
        static TrackDTO decode(json::Reader &r);
    };
    struct Item {
        std::optional<TrackDTO> track;
        // The entry is a local file of the playlist owner: its track carries
        // a null id and nothing Spotify can match.
        bool localFile = false;
        static Item decode(json::Reader &r);
    };
    QList<Item> items;
    std::optional<QString> next;
    static SpotifyTracksPage decode(json::Reader &r);
};

struct SpotifyUserPlaylistsPage {
    struct Owner {
        QString id;
        std::optional<QString> display_name;
        static Owner decode(json::Reader &r);
    };
    struct Tracks {
        qint64 total = 0;
        static Tracks decode(json::Reader &r);
    };
    struct ImageObj {
        QString url;
        static ImageObj decode(json::Reader &r);
    };
    struct Item {
        QString id;
        QString name;
        Owner owner;
        Tracks tracks;
        std::optional<QList<ImageObj>> images;
        bool collaborative = false;
        std::optional<bool> isPublic; // JSON key "public"
        static Item decode(json::Reader &r);
    };
    QList<Item> items;
    std::optional<QString> next;
    static SpotifyUserPlaylistsPage decode(json::Reader &r);
};

struct SpotifyCreatedPlaylist {
    QString id;
    static SpotifyCreatedPlaylist decode(json::Reader &r);
};

struct SpotifyAPIError {
    struct ErrorBody {
        qint64 status = 0;
        QString message;
        static ErrorBody decode(json::Reader &r);
    };
    ErrorBody error;
    static SpotifyAPIError decode(json::Reader &r);
};

// The error values the Spotify client raises; each describes itself for the DJ.
class SpotifyError {
public:
    enum class Kind {
        apiError,
        authFailed,
        notLoggedIn,
        invalidPlaylistUrl,
        playlistNotFound,
        spotifyOwnedPlaylist,
        rateLimited,
        configMissing,
        // The keychain holding the client secret could not be read (locked,
        // its unlock prompt dismissed); asked again next time.
        keychainUnreadable,
        // A page address that leads away from the configured Web API host.
        foreignPageAddress,
    };

    static SpotifyError apiError(qint64 status, QString message) { return SpotifyError(Kind::apiError, status, std::move(message)); }
    static SpotifyError of(Kind kind) { return SpotifyError(kind); }

    Kind kind() const { return m_kind; }
    qint64 status() const { return m_status; }
    const QString &message() const { return m_message; }
    // "Spotify API (<status>): <message>" for apiError, else the text of the
    // case's key in the system's language.
    QString description() const;

    bool operator==(const SpotifyError &) const = default;

private:
    explicit SpotifyError(Kind kind, qint64 status = 0, QString message = {})
        : m_kind(kind), m_status(status), m_message(std::move(message)) {}

    Kind m_kind;
    qint64 m_status;
    QString m_message;
};

// Spotify's own message of a refused call: the "message" of its error answer,
// else the body as UTF-8 text, else "Unknown error".
QString spotifyErrorMessage(const QByteArray &body);

} // namespace jukora::matching
