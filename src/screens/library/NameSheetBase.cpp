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

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_LibraryNameSheet.cpp"
#include "moc_RenameLibrarySheet.cpp"
