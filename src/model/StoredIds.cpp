/*
 * Keeps lists of ids as JSON in the preferences store; on reading, an absent key and bytes that do
 * not decode both give an empty set.
 */
#include "model/StoredIds.h"

#include "model/Json.h"
#include "platform/PreferencesStore.h"

namespace jukora {

QSet<qint64> readStoredIds(const platform::PreferencesStore &preferences, const QString &key)
{
    const std::optional<QByteArray> stored = preferences.bytes(key);
    if (!stored)
        return {};
    const json::Result<QList<qint64>> decoded = json::decode<QList<qint64>>(*stored);
    if (!decoded)
        return {};
    // Order and duplicates are lost here: a stored [3,1,3] reads back as the set of 1 and 3.
    return QSet<qint64>(decoded->begin(), decoded->end());
}

void writeStoredIds(platform::PreferencesStore &preferences, const QString &key, const QList<qint64> &ids)
{
    preferences.setBytes(key, json::encodeToBytes(ids));
}

} // namespace jukora
