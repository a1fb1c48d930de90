#include "DesignerDrafts.h"

#include <algorithm>

namespace jukora::media {

DesignerDrafts::DesignerDrafts(QObject *parent)
    : QObject(parent)
{
}

void DesignerDrafts::keepSettings(const QString &designer, const QVariant &settings)
{
    m_drafts[designer].settings = settings;
}

void DesignerDrafts::keepWaitingPng(const QString &designer, const QByteArray &png)
{
    Draft &draft = m_drafts[designer];
    if (draft.waitingPng == png)
        return;
    const bool waited = hasWaitingPicture();
    draft.waitingPng = png;
    if (hasWaitingPicture() != waited)
        Q_EMIT waitingPictureChanged();
}

bool DesignerDrafts::hasWaitingPicture() const
{
    return std::any_of(m_drafts.cbegin(), m_drafts.cend(), [](const Draft &d) { return !d.waitingPng.isEmpty(); });
}

} // namespace jukora::media

#include "moc_DesignerDrafts.cpp"
