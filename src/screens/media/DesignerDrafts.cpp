/*
 * Keeps drafts in two in-memory hashes, so they last only as long as this object, and a second
 * write under the same key replaces the first.
 */
#include "DesignerDrafts.h"

namespace jukora::media {

DesignerDrafts::DesignerDrafts(QObject *parent)
    : QObject(parent)
{
}

void DesignerDrafts::keepSettings(const QString &designer, const QVariant &settings)
{
    m_settings[designer] = settings;
}

QByteArray DesignerDrafts::waitingPngOf(const QString &designer, const QString &eventId) const
{
    return m_waiting.value({designer, eventId});
}

void DesignerDrafts::keepWaitingPng(const QString &designer, const QString &eventId, const QByteArray &png)
{
    // Removing the entry instead of storing empty bytes keeps hasWaitingPicture() right, since it
    // only checks whether the hash is empty.
    if (png.isEmpty())
        m_waiting.remove({designer, eventId});
    else
        m_waiting[{designer, eventId}] = png;
}

} // namespace jukora::media

#include "moc_DesignerDrafts.cpp"
