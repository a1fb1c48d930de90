#pragma once

#include "NameSheetBase.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::library {

// The sheet that names the library an import fills.
class LibraryNameSheet : public jukora::library::NameSheetBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryNameSheetModel)
public:
    using NameSheetBase::NameSheetBase;
};

} // namespace jukora::library
