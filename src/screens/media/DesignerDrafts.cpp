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
    m_drafts[designer].waitingPng = png;
}

bool DesignerDrafts::hasWaitingPicture() const
{
    return std::any_of(m_drafts.cbegin(), m_drafts.cend(), [](const Draft &d) { return !d.waitingPng.isEmpty(); });
}

} // namespace jukora::media

#include "moc_DesignerDrafts.cpp"
