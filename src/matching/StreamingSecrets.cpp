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

namespace {

std::optional<QString> utf8Secret(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<std::optional<QString>> StreamingSecrets::readAsync(const char *account)
{
    const std::optional<QByteArray> bytes = co_await m_backend.readAsync(QString::fromLatin1(kService), QString::fromLatin1(account));
    co_return utf8Secret(bytes);
}

QCoro::Task<bool> StreamingSecrets::writeAsync(const char *account, QString value)
{
    const QString service = QString::fromLatin1(kService);
    const QString name = QString::fromLatin1(account);
    if (value.isEmpty())
        co_return co_await m_backend.removeAsync(service, name);
    const QByteArray bytes = value.toUtf8();
    co_return co_await m_backend.writeAsync(service, name, bytes);
}

QCoro::Task<> StreamingSecrets::migrateAsync()
{
    const QString refreshKey = QString::fromLatin1(kSpotifyRefreshToken);
    if (m_preferences.contains(refreshKey)) {
        const QString token = m_preferences.text(refreshKey).value_or(QString());
        bool moved = token.isEmpty();
        if (!moved)
            moved = co_await writeAsync(kSpotifyRefreshToken, token);
        if (moved)
            m_preferences.remove(refreshKey);
    }
    if (!m_settings.current || !m_settings.update)
        co_return;
    const AppSettings settings = m_settings.current();
    bool movedSecret = false;
    if (!settings.spotifyClientSecret.isEmpty())
        movedSecret = co_await writeAsync(kSpotifyClientSecret, settings.spotifyClientSecret);
    bool movedToken = false;
    if (!settings.tidalClientToken.isEmpty())
        movedToken = co_await writeAsync(kTidalToken, settings.tidalClientToken);
    if (movedSecret || movedToken) {
        // Only the copies the secret store now holds, as they are now.
        const QString secret = settings.spotifyClientSecret;
        const QString token = settings.tidalClientToken;
        m_settings.update([movedSecret, movedToken, secret, token](AppSettings &s) {
            if (movedSecret && s.spotifyClientSecret == secret)
                s.spotifyClientSecret.clear();
            if (movedToken && s.tidalClientToken == token)
                s.tidalClientToken.clear();
        });
    }
}

QCoro::Task<std::optional<QString>> StreamingSecrets::loadSpotifyClientSecret()
{
    co_await migrateAsync();
    const std::optional<QString> secret = co_await readAsync(kSpotifyClientSecret);
    if (secret)
        co_return *secret;
    if (m_settings.current) {
        const QString old = m_settings.current().spotifyClientSecret;
        if (!old.isEmpty())
            co_return old;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> StreamingSecrets::storeSpotifyClientSecret(QString secret)
{
    const bool stored = co_await writeAsync(kSpotifyClientSecret, secret);
    // The record's older copy goes only once the secret store holds the new value.
    if (stored && m_settings.current && m_settings.update && !m_settings.current().spotifyClientSecret.isEmpty())
        m_settings.update([](AppSettings &s) { s.spotifyClientSecret.clear(); });
    co_return stored;
}

QCoro::Task<std::optional<QString>> StreamingSecrets::loadSpotifyRefreshToken()
{
    co_await migrateAsync();
    const std::optional<QString> token = co_await readAsync(kSpotifyRefreshToken);
    if (token)
        co_return *token;
    co_return m_preferences.text(QString::fromLatin1(kSpotifyRefreshToken));
}

QCoro::Task<std::optional<QString>> StreamingSecrets::loadTidalToken()
{
    co_await migrateAsync();
    const std::optional<QString> token = co_await readAsync(kTidalToken);
    if (token)
        co_return *token;
    if (m_settings.current) {
        const QString old = m_settings.current().tidalClientToken;
        if (!old.isEmpty())
            co_return old;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> StreamingSecrets::storeSpotifyRefreshToken(QString token)
{
    const bool stored = co_await writeAsync(kSpotifyRefreshToken, token);
    co_return stored;
}

} // namespace jukora::matching
