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
#include "platform/PreferencesHandle.h"
#include "platform/SecretBackend.h"

#include <QObject>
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

class StreamingSecrets : public QObject {
    Q_OBJECT

public:
    static constexpr auto kService = "com.jukora.app.streaming";
    static constexpr auto kSpotifyClientSecret = "spotifyClientSecret";
    static constexpr auto kSpotifyRefreshToken = "spotifyRefreshToken";
    static constexpr auto kTidalToken = "tidalClientToken";

    StreamingSecrets(platform::SecretBackend &backend, platform::PreferencesStore &preferences, SettingsAccess settings);
    // Reads the standard preferences store of the moment at each use, never
    // one that was replaced since (the shared object outlives any store).
    StreamingSecrets(platform::SecretBackend &backend, SettingsAccess settings);

    // The application's secrets: the desktop's secret store, the standard
    // preferences, and the settings owner handed to useSettings(). Until the
    // application hands one over, no settings are read or changed.
    static StreamingSecrets &shared();
    // The application's settings owner, for shared(); null detaches it.
    static void useSettings(SettingsStore *store);

    // Every call is a coroutine: the secret store may wait for an unlock
    // prompt, and nothing here runs a nested event loop. The object itself
    // must outlive its calls (the application's one lives for the process);
    // callers that may end meanwhile guard themselves.

    // Moves secrets still stored in the clear into the secret store: the
    // preference "spotifyRefreshToken" and the settings fields
    // spotifyClientSecret and tidalClientToken. A value is deleted at its old
    // place only after the secret store took it. Cheap when nothing is left.
    QCoro::Task<> migrateAsync();

    // Each runs migrateAsync() first; not found when absent (or not UTF-8),
    // failed when the secret store could not be read (which never means
    // absent). While the secret store cannot take a value, it is still read
    // from where it was found, so a locked keychain does not lose the DJ's
    // credentials.
    QCoro::Task<platform::SecretText> loadSpotifyClientSecret();
    QCoro::Task<platform::SecretText> loadSpotifyRefreshToken();
    QCoro::Task<platform::SecretText> loadTidalToken();

    // Stores or deletes (an empty value deletes; deleting an absent item is
    // success); false when the store refused. storeSpotifyClientSecret() also
    // clears an older copy still in the settings record, once the secret
    // store took the new value.
    QCoro::Task<bool> storeSpotifyClientSecret(QString secret);
    QCoro::Task<bool> storeSpotifyRefreshToken(QString token);

    const SettingsAccess &settings() const { return m_settings; }

private:
    QCoro::Task<platform::SecretText> readAsync(const char *account);
    QCoro::Task<bool> writeAsync(const char *account, QString value);

    platform::PreferencesStore &preferences() const;

    platform::SecretBackend &m_backend;
    platform::PreferencesHandle m_preferences;
    SettingsAccess m_settings;
};

} // namespace jukora::matching
