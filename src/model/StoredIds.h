#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora {

// A set of record ids kept in the preferences store under one key (as a JSON
// list), e.g. per event with the event's id in the key. A missing or unreadable
// value reads as no ids.
QSet<qint64> readStoredIds(const platform::PreferencesStore &preferences, const QString &key);
void writeStoredIds(platform::PreferencesStore &preferences, const QString &key, const QList<qint64> &ids);

} // namespace jukora
