#pragma once

#include "webservice/AppleSignIn.h"
#include "webservice/TokenSource.h"

#include "model/AppSettings.h"
#include "model/SettingsStore.h"
#include "platform/SecretBackend.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {

class APIClient;
class KeychainService;

// Keeps the DJ signed in to the web service: the sign-in state the main window
// follows, the access token every authorised request carries, the DJ's
// identifier and role, and the busy flag and error text of the sign-in screens.
//
// Keychain items (service "com.jukora.app"):
//   refreshToken, djUuid, loginMethod ("otp" or "apple")   the active sign-in
//   refreshToken_<server>, djUuid_<server>                 copies per server:
//                                      production, development, dedicated
// A token is only ever sent back to the server that issued it: the active
// refresh token is used only while it equals the copy of the server requests
// go to now, and the access token is sent only to the server it came from.
// Logout deletes the active sign-in and every copy.
//
// The settings it keeps (the DJ's e-mail, the last known role, developer mode
// reset at logout) are written through the application's SettingsStore.
//
// Every keychain call is awaited (the secret store may wait for an unlock
// prompt); each coroutine stops after a wait when the store has been freed
// meanwhile. Nothing is cached: the secret store stays the one place of the
// refresh tokens.
//
// Confined to the main thread. The application creates one instance and
// registers it as the client's token source.
class AuthStore : public QObject, public TokenSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one sign-in session store.")
    /// Sign-in state: Loading until the launch restore has decided.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// A code request or code check is under way.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    /// Text of the last sign-in failure; empty when there is none.
    Q_PROPERTY(QString errorMessage READ errorText WRITE setErrorText NOTIFY errorMessageChanged)
    /// Role of the signed-in DJ as the service reports it ("user", "developer", "admin").
    Q_PROPERTY(QString userRole READ userRole NOTIFY userRoleChanged)
    /// Identifier of the signed-in DJ; empty when none.
    Q_PROPERTY(QString djUuid READ djUuidText NOTIFY djUuidChanged)
    /// Whether this system offers Sign in with Apple.
    Q_PROPERTY(bool appleSignInAvailable READ appleSignInAvailable CONSTANT)
    /// The stored sign-in could not be restored at launch (the keychain did not
    /// answer, or the service could not be asked): signed out for now, the
    /// stored sign-in kept; retry() tries again.
    Q_PROPERTY(bool restoreFailed READ restoreFailed NOTIFY restoreFailedChanged)

public:
    enum class State { Loading, Unauthenticated, Authenticated };
    Q_ENUM(State)

    static constexpr auto kRefreshToken = "refreshToken";
    static constexpr auto kDJUuid = "djUuid";
    static constexpr auto kLoginMethod = "loginMethod";
    static constexpr auto kRefreshTokenProd = "refreshToken_production";
    static constexpr auto kRefreshTokenDev = "refreshToken_development";
    static constexpr auto kRefreshTokenDedicated = "refreshToken_dedicated";
    static constexpr auto kDJUuidProd = "djUuid_production";
    static constexpr auto kDJUuidDev = "djUuid_development";
    static constexpr auto kDJUuidDedicated = "djUuid_dedicated";
    // The address that issued the dedicated copies: a typed address can change,
    // and the copies must never be sent to another one.
    static constexpr auto kDedicatedServer = "tokenServer_dedicated";

    AuthStore(KeychainService &keychain, APIClient &api, AppleSignInProvider &apple, SettingsStore &settings,
              QObject *parent = nullptr);
    ~AuthStore() override;

    State state() const { return m_state; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &djUuid() const { return m_djUuid; }
    QString userRole() const { return m_userRole; }
    bool appleSignInAvailable() const;
    bool restoreFailed() const { return m_restoreFailed; }
    AppleSignInProvider &appleSignIn() const { return m_apple; }
    SettingsStore &settings() const { return m_settings; }

    // Restores the sign-in at launch; ends Authenticated or Unauthenticated.
    // A keychain that cannot be read, or a service that cannot be asked,
    // leaves the DJ signed out for now with errorMessage and restoreFailed
    // set; nothing stored is removed.
    QCoro::Task<> restoreSession();
    // After a failed restore: tries again (Loading first).
    QCoro::Task<> retryRestore();
    Q_INVOKABLE void retry();
    QCoro::Task<> restoreOTPSession(QString refreshToken);
    QCoro::Task<> restoreAppleSession(QString refreshToken);
    // Forgets the active sign-in at once; its stored items follow. The server
    // mode and the copies per server stay.
    QCoro::Task<> clearSession();

    // Takes a completed Sign in with Apple authorisation (no server call);
    // Authenticated once the secret store holds it.
    QCoro::Task<> signInWithApple(AppleSignInProvider::Authorization authorization);
    // Asks the service to mail a code; true when the service accepted.
    QCoro::Task<bool> sendOTP(QString email);
    // Checks the code; success shows as Authenticated, failure as errorMessage.
    QCoro::Task<> verifyOTP(QString email, QString code);
    // Refreshes userRole (and the stored lastKnownRole) from the DJ's profile.
    QCoro::Task<> fetchRole();
    // Stores the copies for the server requests go to now.
    QCoro::Task<> saveServerModeTokens(QString refreshToken, QString djUuid);
    // Signs in again against the server now stored in the settings, with that
    // server's copy; true on success. A failure changes nothing.
    QCoro::Task<bool> switchServerMode();
    // Revokes the active refresh token, forgets the sign-in and every copy, and
    // puts developer mode back to production.
    QCoro::Task<> logout();
    // The fragment that hands the session to the web console
    // ("jkAccess=…&jkEvent=…[&jkUuid=…]", values percent-encoded); nothing for
    // an Apple session, without an access token, for a token another server
    // than the one requests go to issued, or without an event.
    std::optional<QString> webConsoleURL(const QString &eventId) const;

    // TokenSource
    std::optional<QString> bearerTokenForCurrentServer() const override;
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override;
    void setAccessToken(const QString &token) override;

Q_SIGNALS:
    void stateChanged();
    void isBusyChanged();
    void errorMessageChanged();
    void userRoleChanged();
    void djUuidChanged();
    void restoreFailedChanged();

private:
    struct SlotKeys {
        QString refreshToken;
        QString djUuid;
    };
    static SlotKeys keysFor(ServerMode slot);
    // The active refresh token when it belongs to `slot` (equals its copy);
    // not found when it does not; failed when the keychain could not be read.
    QCoro::Task<platform::SecretText> activeRefreshTokenFor(ServerMode slot);
    // Whether the copies of `slot` were issued by the server requests go to
    // now; nothing when the keychain could not be read.
    QCoro::Task<std::optional<bool>> copiesBelongToCurrentServer(ServerMode slot);
    // Signed out for now after a keychain read failed; nothing is removed.
    void keychainUnreadable(const QString &step);
    // The stored sign-in is kept but not in use for now; `text` says why, retry() tries again.
    void restoreInterrupted(const QString &text);
    QCoro::Task<> saveCopies(ServerMode slot, QString refreshToken, QString djUuid);

    QString errorText() const { return m_errorMessage.value_or(QString()); }
    void setErrorText(const QString &text) { setErrorMessage(text.isEmpty() ? std::nullopt : std::optional<QString>(text)); }
    QString djUuidText() const { return m_djUuid.value_or(QString()); }

    void setState(State state);
    void setBusy(bool busy);
    void setUserRole(const QString &role);
    void setDjUuid(std::optional<QString> uuid);
    void setAccessTokenFor(std::optional<QString> token, ServerMode slot, QString server);

    KeychainService &m_keychain;
    APIClient &m_api;
    AppleSignInProvider &m_apple;
    SettingsStore &m_settings;

    State m_state = State::Loading;
    bool m_isBusy = false;
    bool m_restoreFailed = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_accessToken;
    ServerMode m_accessTokenSlot = ServerMode::production;  // the server that issued m_accessToken
    QString m_accessTokenServer;                            // and its address
    bool m_accessTokenIsLocal = false;                      // an Apple session's own token
    std::optional<QString> m_djUuid;
    QString m_userRole = QStringLiteral("user");
};

} // namespace jukora::webservice
