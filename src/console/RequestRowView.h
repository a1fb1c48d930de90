#pragma once

#include "RequestRowActions.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// One row of the recent requests card, with its confirm and decline buttons.
class RequestRowView : public jukora::console::RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(RequestRowViewModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
