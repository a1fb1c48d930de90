/*
 * Turns keychain answers into the state that decides what a later save does; m_read and m_loaded
 * are set together here.
 */
#include "StoredSecret.h"

namespace jukora::settings {

std::optional<QString> StoredSecret::land(quint64 load, const platform::SecretText &answer)
{
    if (load != m_edits)
        return std::nullopt;
    if (answer.failed()) {
        m_read = Read::failed;
        m_loaded.clear();
        return QString();
    }
    m_read = Read::done;
    m_loaded = answer.value().value_or(QString());
    return m_loaded;
}

StoredSecret::SaveStep StoredSecret::saveStep(const QString &field) const
{
    if (!field.isEmpty())
        return SaveStep::store;
    // Before an answer lands, or after a failed read, an empty field gives keep, so a value nobody
    // saw is not removed.
    return m_read == Read::done && !m_loaded.isEmpty() ? SaveStep::remove : SaveStep::keep;
}

void StoredSecret::stored(const QString &value)
{
    m_read = Read::done;
    m_loaded = value;
}

} // namespace jukora::settings
