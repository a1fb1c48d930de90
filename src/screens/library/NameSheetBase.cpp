#include "NameSheetBase.h"

#include "model/TextTrim.h"

namespace jukora::library {

void NameSheetBase::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

bool NameSheetBase::canConfirm() const
{
    return !trimmedOfSpacesAndTabs(m_name).isEmpty();
}

} // namespace jukora::library

#include "moc_NameSheetBase.cpp"
