#include "matching/StreamingSecrets.h"

#include "platform/QtKeychainBackend.h"

#include <QStringDecoder>

namespace jukora::matching {

SettingsAccess SettingsAccess::fromStore(platform::PreferencesStore &store)
{
    return {[&store] { return AppSettings::load(store); }, [&store](const AppSettings &settings) { settings.save(store); }};
}

StreamingSecrets &StreamingSecrets::shared()
{
    static platform::QtKeychainBackend *backend = new platform::QtKeychainBackend();
    static StreamingSecrets *secrets = new StreamingSecrets(*backend, platform::PreferencesStore::standard(),
                                                            SettingsAccess::fromStore(platform::PreferencesStore::standard()));
    return *secrets;
}

StreamingSecrets::StreamingSecrets(platform::SecretBackend &backend, platform::PreferencesStore &preferences,
                                   SettingsAccess settings)
    : m_backend(backend)
    , m_preferences(preferences)
    , m_settings(std::move(settings))
{
}

std::optional<QString> StreamingSecrets::read(const char *account)
{
    const std::optional<QByteArray> bytes = m_backend.read(QString::fromLatin1(kService), QString::fromLatin1(account));
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool StreamingSecrets::write(const char *account, const QString &value)
{
    if (value.isEmpty())
        return m_backend.remove(QString::fromLatin1(kService), QString::fromLatin1(account));
    return m_backend.write(QString::fromLatin1(kService), QString::fromLatin1(account), value.toUtf8());
}

void StreamingSecrets::migrate()
{
    const QString refreshKey = QString::fromLatin1(kSpotifyRefreshToken);
    if (m_preferences.contains(refreshKey)) {
        const QString token = m_preferences.text(refreshKey).value_or(QString());
        if (token.isEmpty() || write(kSpotifyRefreshToken, token))
            m_preferences.remove(refreshKey);
    }
    if (!m_settings.load || !m_settings.save)
        return;
    AppSettings settings = m_settings.load();
    bool changed = false;
    if (!settings.spotifyClientSecret.isEmpty() && write(kSpotifyClientSecret, settings.spotifyClientSecret)) {
        settings.spotifyClientSecret.clear();
        changed = true;
    }
    if (!settings.tidalClientToken.isEmpty() && write(kTidalToken, settings.tidalClientToken)) {
        settings.tidalClientToken.clear();
        changed = true;
    }
    if (changed)
        m_settings.save(settings);
}

// While the secret store cannot take a value, it is still read from where it
// was found, so a locked keychain does not lose the DJ's credentials.
std::optional<QString> StreamingSecrets::spotifyClientSecret()
{
    migrate();
    if (auto secret = read(kSpotifyClientSecret))
        return secret;
    if (m_settings.load) {
        const QString old = m_settings.load().spotifyClientSecret;
        if (!old.isEmpty())
            return old;
    }
    return std::nullopt;
}

std::optional<QString> StreamingSecrets::spotifyRefreshToken()
{
    migrate();
    if (auto token = read(kSpotifyRefreshToken))
        return token;
    return m_preferences.text(QString::fromLatin1(kSpotifyRefreshToken));
}

std::optional<QString> StreamingSecrets::tidalToken()
{
    migrate();
    if (auto token = read(kTidalToken))
        return token;
    if (m_settings.load) {
        const QString old = m_settings.load().tidalClientToken;
        if (!old.isEmpty())
            return old;
    }
    return std::nullopt;
}

bool StreamingSecrets::setSpotifyClientSecret(const QString &secret)
{
    return write(kSpotifyClientSecret, secret);
}

bool StreamingSecrets::setSpotifyRefreshToken(const QString &token)
{
    return write(kSpotifyRefreshToken, token);
}

bool StreamingSecrets::setTidalToken(const QString &token)
{
    return write(kTidalToken, token);
}

} // namespace jukora::matching
