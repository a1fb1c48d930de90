#pragma once

#include "RequestRowActions.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// A row of the requests screen.
class RequestDetailRow : public jukora::console::RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(RequestDetailRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
