#pragma once

// The application's one client of Spotify: the DJ's application credentials,
// sign-in with the authorisation-code flow and PKCE, the user and
// application-only tokens, and the Web API operations (playlists by link, the
// DJ's own playlists, ISRC look-up, playlist creation).
//
// Hosts are configuration (SpotifyEndpoints), so tests talk to a local server.
// The refresh token and the client secret live in the secret store
// (StreamingSecrets); the user name and id in the preferences. Tokens are
// never logged.
//
// Confined to the main thread; coroutines take their arguments by value.

#include "matching/AuthorizationSession.h"
#include "matching/SpotifyRecords.h"
#include "matching/StreamingSecrets.h"

#include "model/SpotifyTrack.h"
#include "platform/PreferencesHandle.h"
#include "webservice/ApiResult.h"

#include <QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace jukora::matching {

struct SpotifyEndpoints {
    QUrl accounts = QUrl(QStringLiteral("https://accounts.spotify.com"));
    QUrl api = QUrl(QStringLiteral("https://api.spotify.com"));
    QString webPlayerHost = QStringLiteral("open.spotify.com");
};

// The sign-in ended without a callback (the DJ cancelled, no browser).
struct AuthorizationFailure {
    QString message;
    bool operator==(const AuthorizationFailure &) const = default;
};

class SpotifyFailure {
public:
    SpotifyFailure(SpotifyError error) : m_value(std::move(error)) {}
    SpotifyFailure(json::DecodeError error) : m_value(std::move(error)) {}
    SpotifyFailure(webservice::TransportError error) : m_value(std::move(error)) {}
    SpotifyFailure(AuthorizationFailure error) : m_value(std::move(error)) {}

    const SpotifyError *spotifyError() const { return std::get_if<SpotifyError>(&m_value); }
    const json::DecodeError *decodeError() const { return std::get_if<json::DecodeError>(&m_value); }
    const webservice::TransportError *transportError() const { return std::get_if<webservice::TransportError>(&m_value); }
    const AuthorizationFailure *authorizationFailure() const { return std::get_if<AuthorizationFailure>(&m_value); }
    bool is(SpotifyError::Kind kind) const { return spotifyError() && spotifyError()->kind() == kind; }

    QString description() const;

private:
    std::variant<SpotifyError, json::DecodeError, webservice::TransportError, AuthorizationFailure> m_value;
};

template <typename T>
class SpotifyResult {
public:
    // A result that was never given a value counts as a failure.
    SpotifyResult() : m_failure(SpotifyFailure(json::DecodeError {QString(), QStringLiteral("no result")})) {}
    SpotifyResult(T value) : m_value(std::move(value)) {}
    SpotifyResult(SpotifyFailure failure) : m_failure(std::move(failure)) {}
    SpotifyResult(SpotifyError error) : m_failure(SpotifyFailure(std::move(error))) {}
    SpotifyResult(json::DecodeError error) : m_failure(SpotifyFailure(std::move(error))) {}
    SpotifyResult(webservice::TransportError error) : m_failure(SpotifyFailure(std::move(error))) {}
    SpotifyResult(AuthorizationFailure error) : m_failure(SpotifyFailure(std::move(error))) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    const SpotifyFailure &failure() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<SpotifyFailure> m_failure;
};

struct SpotifyDone {
    bool operator==(const SpotifyDone &) const = default;
};
using SpotifyStatus = SpotifyResult<SpotifyDone>;

// A playlist read with all its tracks.
struct SpotifyPlaylistContents {
    QString name;
    QString ownerName;
    QList<SpotifyTrack> tracks;
    // Entries left out because they are local files of the owner (no id).
    qint64 skippedLocalFiles = 0;
};

struct SpotifyIsrcHit {
    QString trackId;
    std::optional<QString> imageUrl;
    std::optional<QString> previewUrl;
    bool operator==(const SpotifyIsrcHit &) const = default;
};

class SpotifyService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString userName READ userNameText NOTIFY userNameChanged)
    Q_PROPERTY(QString userId READ userIdText NOTIFY userIdChanged)

public:
    static constexpr auto kRedirectUri = "jukora://spotify-callback";
    static constexpr auto kScopes =
        "playlist-read-private playlist-read-collaborative playlist-modify-private playlist-modify-public";
    static constexpr int kTimeoutMs = 60000;
    static constexpr qint64 kExpiryMarginSecs = 60;
    static constexpr auto kUserNameKey = "spotifyUserName";
    static constexpr auto kUserIdKey = "spotifyUserId";
    static constexpr qsizetype kTracksPerAddRequest = 100;
    static constexpr auto kPlaylistDescription = "Erstellt von Jukora";

    struct Dependencies {
        StreamingSecrets &secrets;
        platform::PreferencesHandle preferences;
        AuthorizationSession &authorization;
        SpotifyEndpoints endpoints = {};
    };

    // Starts reading the stored refresh token (no request); the sign-in it
    // restores shows through isLoggedInChanged once the secret store answered.
    explicit SpotifyService(Dependencies dependencies, QObject *parent = nullptr);
    ~SpotifyService() override;

    // The client of the application (created on first use).
    static SpotifyService &shared();

    // Tests: the clock that decides when tokens expire.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    bool isLoggedIn() const { return m_isLoggedIn; }
    const std::optional<QString> &userName() const { return m_userName; }
    const std::optional<QString> &userId() const { return m_userId; }
    QString userNameText() const { return m_userName.value_or(QString()); }
    QString userIdText() const { return m_userId.value_or(QString()); }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    QDateTime tokenExpiresAt() const { return m_tokenExpiresAt; }
    const QString &clientId() const { return m_clientId; }
    bool configLoaded() const { return m_configLoaded; }

    // The settings screen calls this after saving new credentials.
    void resetConfig();
    // How often the credentials were dropped (resetConfig()).
    quint64 configResets() const { return m_configResets; }

    // ---- Credentials and tokens ---------------------------------------------
    // Ends once the stored sign-in has been read (at once after the first
    // time). Every operation that asks whether the DJ is signed in awaits it.
    QCoro::Task<> readStoredSignIn();
    // The client id from the settings and the client secret from the secret store.
    QCoro::Task<std::optional<SpotifyError>> loadConfig();
    QCoro::Task<std::optional<SpotifyError>> ensureConfig();
    QCoro::Task<SpotifyStatus> login();
    // Ends a sign-in that waits for the browser: login() then ends as cancelled.
    void cancelLogin();
    void logout();
    QCoro::Task<SpotifyStatus> ensureValidToken();
    QCoro::Task<SpotifyStatus> refreshAccessToken();
    QCoro::Task<void> fetchUserProfile();
    QCoro::Task<SpotifyResult<QString>> clientCredentialsToken();

    // PKCE values (exposed for tests).
    static QString generateCodeVerifier();
    static QString generateCodeChallenge(const QString &verifier);
    // The authorisation address for a challenge and state.
    QUrl authorizationUrl(const QString &challenge, const QString &state) const;

    // ---- Web API ---------------------------------------------------------------
    // The playlist id in a pasted link, "spotify:playlist:" text or bare id.
    std::optional<QString> extractPlaylistId(const QString &input) const;
    // Playlist ids that may go into an address: letters and digits only.
    static bool isValidSpotifyId(const QString &id);

    QCoro::Task<SpotifyResult<SpotifyPlaylistContents>> fetchPlaylist(QString playlistId);
    QCoro::Task<SpotifyResult<QList<SpotifyPlaylistInfo>>> fetchUserPlaylists();
    QCoro::Task<std::optional<SpotifyIsrcHit>> searchTrackByISRC(QString isrc);
    // Creates a private playlist and adds the tracks in requests of 100;
    // answers how many tracks went in (those of add requests that succeeded).
    QCoro::Task<SpotifyResult<qint64>> createPlaylist(QString name, QStringList trackIds);

Q_SIGNALS:
    void isLoggedInChanged();
    void refreshFinished();
    void userNameChanged();
    void userIdChanged();

private:
    static inline const QByteArray kGetMethod = QByteArrayLiteral("GET");
    static inline const QByteArray kPostMethod = QByteArrayLiteral("POST");

    struct Reply {
        std::optional<int> status;
        QByteArray body;
        std::optional<webservice::TransportError> transport;
    };

    QCoro::Task<Reply> send(QByteArray method, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                            std::optional<QByteArray> body);
    QCoro::Task<Reply> apiGet(QUrl url, QString token);
    QCoro::Task<SpotifyStatus> exchangeCodeForToken(QString code, QString verifier);
    QCoro::Task<SpotifyStatus> sendRefresh();
    QCoro::Task<SpotifyResult<SpotifyPlaylistContents>> fetchPlaylistOnce(QString playlistId, bool mayRestart);
    QCoro::Task<SpotifyResult<QList<SpotifyPlaylistInfo>>> fetchUserPlaylistsOnce(bool mayRestart);
    QUrl apiUrl(const QString &pathAndQuery) const;
    bool isOnApiHost(const QUrl &url) const;
    std::optional<QString> playlistIdFromURL(const QString &text) const;
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }
    void setLoggedIn(bool value);
    void setUser(std::optional<QString> name, std::optional<QString> id);

    StreamingSecrets &m_secrets;
    platform::PreferencesHandle m_preferences;
    AuthorizationSession &m_authorization;
    SpotifyEndpoints m_endpoints;
    QNetworkAccessManager m_network;
    std::function<QDateTime()> m_now;

    QString m_clientId;
    QString m_clientSecret;
    bool m_configLoaded = false;
    bool m_storedSignInRead = false;
    quint64 m_configResets = 0; // resetConfig() calls, so a late read of old credentials is not kept
    bool m_isLoggedIn = false;
    std::optional<QString> m_userName;
    std::optional<QString> m_userId;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QDateTime m_tokenExpiresAt;
    std::optional<QString> m_codeVerifier;
    std::optional<QString> m_ccToken;
    QDateTime m_ccTokenExpiresAt;
    // Refreshes are shared: a refresh token may be good for one use only, so
    // a second refresh while one is under way waits for its outcome.
    bool m_refreshing = false;
    SpotifyStatus m_lastRefresh;
    // Counts sign-outs; a token answer that arrives after one is dropped.
    quint64 m_signOuts = 0;
};

// Form body: every name and value percent-encoded except the unreserved
// characters, so "+", "&", "=" and spaces travel as themselves.
QByteArray formEncode(const QList<QPair<QString, QString>> &items);

} // namespace jukora::matching
