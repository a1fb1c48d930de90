/*
 * Replaces stored documents without losing an old value that no longer reads. Such a value is
 * first copied under the backup key plus a time stamp. The copies are found again by parsing the
 * stamps out of the store's key names, so no separate index has to be kept.
 */
#include "StoredDocument.h"

#include <QDebug>

#include <map>

namespace jukora {

namespace {

// The copies of `backupKey` by their time stamps; keys that merely share the
// prefix (an older single copy under `backupKey` itself) are not among them.
std::map<QDateTime, QString> copiesByTime(const platform::PreferencesStore &store, const QString &backupKey)
{
    const QString prefix = backupKey + QLatin1Char('.');
    std::map<QDateTime, QString> out;
    for (const QString &key : store.keys()) {
        if (!key.startsWith(prefix))
            continue;
        // A suffix that is not a time is skipped, so such a key is neither listed nor removed as
        // an old copy.
        const QDateTime stamp = QDateTime::fromString(key.mid(prefix.size()), Qt::ISODateWithMs);
        if (stamp.isValid())
            out.emplace(stamp, key);
    }
    return out;
}

void keepCopy(platform::PreferencesStore &store, const QString &backupKey, const QByteArray &bytes, QDateTime now,
              const QString &logPrefix, const QString &key)
{
    std::map<QDateTime, QString> copies = copiesByTime(store, backupKey);
    // Stamps only ever grow, so the newest copy sorts last even when the clock
    // stands still or goes back.
    QDateTime stamp = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toUTC();
    // If the newest copy ends in 46.123 seconds and the clock says 46.000, the new stamp becomes
    // 46.124. This also keeps two copies from sharing a key.
    if (!copies.empty() && copies.rbegin()->first >= stamp)
        stamp = copies.rbegin()->first.addMSecs(1);
    const QString copyKey = backupKey + QLatin1Char('.') + stamp.toString(Qt::ISODateWithMs);
    store.setBytes(copyKey, bytes);
    copies.emplace(stamp, copyKey);
    qInfo().noquote() << logPrefix + QStringLiteral("stored \"%1\" could not be read; kept it under \"%2\" before replacing it")
                                         .arg(key, copyKey);
    // The map sorts by time, so its first entry is the oldest. With three copies kept, a fourth
    // removes that one.
    while (copies.size() > std::size_t(kKeptUnreadableCopies)) {
        store.remove(copies.begin()->second);
        copies.erase(copies.begin());
    }
}

} // namespace

bool replaceStoredDocument(platform::PreferencesStore &store, const QString &key, const QString &backupKey,
                           const QByteArray &bytes, const std::function<bool(const QByteArray &)> &readable,
                           const QString &logPrefix, const QDateTime &now)
{
    const auto previous = store.bytes(key);
    // Writing back identical bytes loses nothing and needs no copy. The copy must be made before
    // the write below replaces the value.
    if (previous && !previous->isEmpty() && *previous != bytes && !readable(*previous))
        keepCopy(store, backupKey, *previous, now, logPrefix, key);
    return store.setBytes(key, bytes);
}

void keepUnreadableCopy(platform::PreferencesStore &store, const QString &backupKey, const QByteArray &bytes,
                        const QString &what, const QString &logPrefix, const QDateTime &now)
{
    keepCopy(store, backupKey, bytes, now, logPrefix, what);
}

QStringList unreadableCopyKeys(const platform::PreferencesStore &store, const QString &backupKey)
{
    QStringList out;
    for (const auto &[stamp, key] : copiesByTime(store, backupKey))
        out << key;
    return out;
}

} // namespace jukora
