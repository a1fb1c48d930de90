#include "StoredDocument.h"

#include <QDebug>

namespace jukora {

void replaceStoredDocument(platform::PreferencesStore &store, const QString &key, const QString &backupKey,
                           const QByteArray &bytes, const std::function<bool(const QByteArray &)> &readable,
                           const QString &logPrefix)
{
    const auto previous = store.bytes(key);
    if (previous && !previous->isEmpty() && *previous != bytes && !readable(*previous)) {
        store.setBytes(backupKey, *previous);
        qInfo().noquote() << logPrefix + QStringLiteral("stored \"%1\" could not be read; kept it under \"%2\" before replacing it")
                                             .arg(key, backupKey);
    }
    store.setBytes(key, bytes);
}

} // namespace jukora
