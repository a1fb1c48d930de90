/*
 * Holds the settings record in memory and changes it through a working copy that replaces the
 * record only once it is stored.
 */
#include "SettingsStore.h"

#include <QDebug>
#include <QThread>

namespace jukora {

SettingsStore::SettingsStore(platform::PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    // Migration comes first, so that load reads the migrated document.
    AppSettings::migrateLegacySettings(m_preferences);
    m_current = AppSettings::load(m_preferences);
}

bool SettingsStore::update(const Change &change)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT_X(!m_updating, "SettingsStore::update", "a change must not update the settings itself");
    // Without this check the outer update would overwrite what the nested one stored.
    if (m_updating) {
        qWarning().noquote() << "[SettingsStore] nested update ignored";
        return false;
    }
    AppSettings next = m_current;
    m_updating = true;
    change(next);
    m_updating = false;
    if (next == m_current)
        return true;
    if (!next.save(m_preferences))
        return false;
    m_current = std::move(next);
    Q_EMIT changed();
    return true;
}

} // namespace jukora

#include "moc_SettingsStore.cpp"
