#pragma once

#include "NameSheetBase.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::library {

// The sheet with a library's new name.
class RenameLibrarySheet : public jukora::library::NameSheetBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(RenameLibrarySheetModel)
public:
    using NameSheetBase::NameSheetBase;
};

} // namespace jukora::library
