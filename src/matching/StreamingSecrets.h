#pragma once

// The secrets of the streaming services, kept in the system's secret store:
// the client secret of the DJ's Spotify application, the Spotify refresh token
// and the Tidal access token. Older versions kept them in the clear (the first
// two in the settings record, the refresh token in the preferences); they are
// moved here the first time they are found and then deleted there.
//
// The settings record is read and changed through the application's one
// settings owner (SettingsAccess), never loaded and saved behind its back.

#include "model/AppSettings.h"
#include "model/SettingsStore.h"
#include "platform/PreferencesStore.h"
#include "platform/SecretBackend.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::matching {

// How the streaming services read and change the settings record.
struct SettingsAccess {
    std::function<AppSettings()> current;
    std::function<bool(const SettingsStore::Change &)> update;

    // Through the given settings owner, which must outlive the access.
    static SettingsAccess of(SettingsStore &store);
};

class StreamingSecrets {
public:
    static constexpr auto kService = "com.jukora.app.streaming";
    static constexpr auto kSpotifyClientSecret = "spotifyClientSecret";
    static constexpr auto kSpotifyRefreshToken = "spotifyRefreshToken";
    static constexpr auto kTidalToken = "tidalClientToken";

    StreamingSecrets(platform::SecretBackend &backend, platform::PreferencesStore &preferences, SettingsAccess settings);

    // The application's secrets: the desktop's secret store, the standard
    // preferences, and the settings owner handed to useSettings(). Until the
    // application hands one over, no settings are read or changed.
    static StreamingSecrets &shared();
    // The application's settings owner, for shared(); null detaches it.
    static void useSettings(SettingsStore *store);

    // Moves secrets still stored in the clear into the secret store: the
    // preference "spotifyRefreshToken" and the settings fields
    // spotifyClientSecret and tidalClientToken. A value is deleted at its old
    // place only after the secret store took it. Cheap when nothing is left.
    void migrate();

    // Each runs migrate() first; nothing when absent or unreadable.
    std::optional<QString> spotifyClientSecret();
    std::optional<QString> spotifyRefreshToken();
    std::optional<QString> tidalToken();

    // Store or delete (an empty value deletes). False when the store refused.
    bool setSpotifyClientSecret(const QString &secret);

    // The coroutine forms for the main thread (no nested event loop while the
    // secret store waits for an unlock): migrateAsync() does what migrate()
    // does, loadSpotifyClientSecret() what spotifyClientSecret() does.
    // storeSpotifyClientSecret() stores or deletes the secret and, once the
    // secret store took it, clears an older copy still in the settings record;
    // deleting an absent item is success.
    QCoro::Task<> migrateAsync();
    QCoro::Task<std::optional<QString>> loadSpotifyClientSecret();
    QCoro::Task<bool> storeSpotifyClientSecret(QString secret);
    bool setSpotifyRefreshToken(const QString &token);
    bool setTidalToken(const QString &token);

    const SettingsAccess &settings() const { return m_settings; }

private:
    std::optional<QString> read(const char *account);
    bool write(const char *account, const QString &value);
    QCoro::Task<std::optional<QString>> readAsync(const char *account);
    QCoro::Task<bool> writeAsync(const char *account, QString value);

    platform::SecretBackend &m_backend;
    platform::PreferencesStore &m_preferences;
    SettingsAccess m_settings;
};

} // namespace jukora::matching
