#pragma once

#include "RequestRowActions.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The actions of a row of the requests tab.
class CompactRequestRow : public jukora::console::RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactRequestRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
