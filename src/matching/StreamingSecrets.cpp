/*
 * Keeps the Spotify client secret, the Spotify refresh token and the Tidal token in the platform's
 * secret store, and moves older copies there from the preferences and the settings record. Each
 * load first runs the migration, then reads the secret store, and falls back to the older copy if
 * nothing was found there. An older copy is removed only after the write to the secret store has
 * succeeded, so a failed write does not lose the value.
 */
#include "matching/StreamingSecrets.h"

#include "platform/QtKeychainBackend.h"

#include <QStringDecoder>

namespace jukora::matching {

// Both functions capture the store by reference, so it must outlive the returned object and its
// copies.
SettingsAccess SettingsAccess::of(SettingsStore &store)
{
    return {[&store] { return store.current(); }, [&store](const SettingsStore::Change &change) { return store.update(change); }};
}

namespace {
SettingsStore *g_sharedSettings = nullptr;
} // namespace

// The pointer is not owned. The functions in shared() read it on each call, so this may run before
// or after shared() is first used; a store must be replaced or reset to null here before it is
// destroyed.
void StreamingSecrets::useSettings(SettingsStore *store)
{
    g_sharedSettings = store;
}

StreamingSecrets &StreamingSecrets::shared()
{
    static platform::QtKeychainBackend *backend = new platform::QtKeychainBackend();
    // Without a settings store, reads give the defaults and updates report false. Both objects are
    // never deleted, so they stay usable until the process ends.
    static StreamingSecrets *secrets = new StreamingSecrets(
            *backend,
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

StreamingSecrets::StreamingSecrets(platform::SecretBackend &backend, SettingsAccess settings)
    : m_backend(backend)
    , m_settings(std::move(settings))
{
}

platform::PreferencesStore &StreamingSecrets::preferences() const
{
    return *m_preferences;
}

namespace {

// A read that found nothing keeps its outcome, so the caller still learns why. Bytes that are not
// valid UTF-8 count as nothing stored, which lets an older copy take over.
platform::SecretText utf8Secret(const platform::SecretRead &read)
{
    if (!read.found())
        return {read.outcome, {}};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(read.data);
    if (decoder.hasError())
        return platform::SecretText::nothingStored();
    return platform::SecretText::foundData(text);
}

// The secret store's answer, else a copy still kept where the value was
// found before it moved there.
platform::SecretText orOlderCopy(const platform::SecretText &read, const std::optional<QString> &older)
{
    // A value in the secret store wins over any older copy. With no usable copy the original read
    // is returned, including its outcome.
    if (read.found() || !older || older->isEmpty())
        return read;
    return platform::SecretText::foundData(*older);
}

} // namespace

QCoro::Task<platform::SecretText> StreamingSecrets::readAsync(const char *account)
{
    const platform::SecretRead read = co_await m_backend.readAsync(QString::fromLatin1(kService), QString::fromLatin1(account));
    co_return utf8Secret(read);
}

// An empty value removes the entry instead of storing an empty one; the result then tells whether
// the removal worked.
QCoro::Task<bool> StreamingSecrets::writeAsync(const char *account, QString value)
{
    const QString service = QString::fromLatin1(kService);
    const QString name = QString::fromLatin1(account);
    if (value.isEmpty())
        co_return co_await m_backend.removeAsync(service, name);
    const QByteArray bytes = value.toUtf8();
    co_return co_await m_backend.writeAsync(service, name, bytes);
}

// Runs before every load and does little once the older copies are gone. If a write fails, the
// copy stays in place for the next attempt, and orOlderCopy can still serve it meanwhile.
QCoro::Task<> StreamingSecrets::migrateAsync()
{
    const QString refreshKey = QString::fromLatin1(kSpotifyRefreshToken);
    platform::PreferencesStore &store = preferences();
    if (store.contains(refreshKey)) {
        const QString token = store.text(refreshKey).value_or(QString());
        // An empty token has nothing worth writing, so it counts as moved and only the key is
        // removed.
        bool moved = token.isEmpty();
        if (!moved)
            moved = co_await writeAsync(kSpotifyRefreshToken, token);
        // The store of the moment: the write may have waited for an unlock.
        if (moved)
            preferences().remove(refreshKey);
    }
    if (!m_settings.current || !m_settings.update)
        co_return;
    // A snapshot: the record can change during the two writes that follow, which is why the update
    // below compares before it clears.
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
        // If the record held "A" when it was copied but holds "B" by now, the comparison fails and
        // "B" stays, to be moved by the next load. Clearing without the test would lose it.
        m_settings.update([movedSecret, movedToken, secret, token](AppSettings &s) {
            if (movedSecret && s.spotifyClientSecret == secret)
                s.spotifyClientSecret.clear();
            if (movedToken && s.tidalClientToken == token)
                s.tidalClientToken.clear();
        });
    }
}

QCoro::Task<platform::SecretText> StreamingSecrets::loadSpotifyClientSecret()
{
    co_await migrateAsync();
    const platform::SecretText secret = co_await readAsync(kSpotifyClientSecret);
    // The settings are read after the migration and the read have finished, so this sees the
    // record as it is now, not as it was before the awaits.
    co_return orOlderCopy(secret, m_settings.current ? std::optional<QString>(m_settings.current().spotifyClientSecret)
                                                     : std::nullopt);
}

QCoro::Task<bool> StreamingSecrets::storeSpotifyClientSecret(QString secret)
{
    const bool stored = co_await writeAsync(kSpotifyClientSecret, secret);
    // The record's older copy goes only once the secret store holds the new value.
    if (stored && m_settings.current && m_settings.update && !m_settings.current().spotifyClientSecret.isEmpty())
        m_settings.update([](AppSettings &s) { s.spotifyClientSecret.clear(); });
    co_return stored;
}

QCoro::Task<platform::SecretText> StreamingSecrets::loadSpotifyRefreshToken()
{
    co_await migrateAsync();
    const platform::SecretText token = co_await readAsync(kSpotifyRefreshToken);
    // The fallback here is the preferences entry, not the settings record. It still exists if the
    // migration could not write it to the secret store.
    co_return orOlderCopy(token, preferences().text(QString::fromLatin1(kSpotifyRefreshToken)));
}

QCoro::Task<platform::SecretText> StreamingSecrets::loadTidalToken()
{
    co_await migrateAsync();
    const platform::SecretText token = co_await readAsync(kTidalToken);
    co_return orOlderCopy(token, m_settings.current ? std::optional<QString>(m_settings.current().tidalClientToken)
                                                    : std::nullopt);
}

QCoro::Task<bool> StreamingSecrets::storeSpotifyRefreshToken(QString token)
{
    const bool stored = co_await writeAsync(kSpotifyRefreshToken, token);
    co_return stored;
}

} // namespace jukora::matching

#include "moc_StreamingSecrets.cpp"
