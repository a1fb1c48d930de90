#include "matching/StreamingSecrets.h"

#include "platform/QtKeychainBackend.h"

#include <QStringDecoder>

namespace jukora::matching {

SettingsAccess SettingsAccess::of(SettingsStore &store)
{
    return {[&store] { return store.current(); }, [&store](const SettingsStore::Change &change) { return store.update(change); }};
}

namespace {
SettingsStore *g_sharedSettings = nullptr;
} // namespace

void StreamingSecrets::useSettings(SettingsStore *store)
{
    g_sharedSettings = store;
}

StreamingSecrets &StreamingSecrets::shared()
{
    static platform::QtKeychainBackend *backend = new platform::QtKeychainBackend();
    static StreamingSecrets *secrets = new StreamingSecrets(
            *backend, platform::PreferencesStore::standard(),
            SettingsAccess {[] { return g_sharedSettings ? g_sharedSettings->current() : AppSettings::defaults(); },
                            [](const SettingsStore::Change &change) {
                                return g_sharedSettings && g_sharedSettings->update(change);
                            }});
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
    if (!m_settings.current || !m_settings.update)
        return;
    const AppSettings settings = m_settings.current();
    const bool movedSecret = !settings.spotifyClientSecret.isEmpty()
            && write(kSpotifyClientSecret, settings.spotifyClientSecret);
    const bool movedToken = !settings.tidalClientToken.isEmpty() && write(kTidalToken, settings.tidalClientToken);
    if (movedSecret || movedToken) {
        m_settings.update([movedSecret, movedToken](AppSettings &s) {
            if (movedSecret)
                s.spotifyClientSecret.clear();
            if (movedToken)
                s.tidalClientToken.clear();
        });
    }
}

// While the secret store cannot take a value, it is still read from where it
// was found, so a locked keychain does not lose the DJ's credentials.
std::optional<QString> StreamingSecrets::spotifyClientSecret()
{
    migrate();
    if (auto secret = read(kSpotifyClientSecret))
        return secret;
    if (m_settings.current) {
        const QString old = m_settings.current().spotifyClientSecret;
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
    if (m_settings.current) {
        const QString old = m_settings.current().tidalClientToken;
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
