#pragma once

#include "RequestRowActions.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The actions of a row of the top votes tab.
class CompactTopVoteRow : public jukora::console::RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactTopVoteRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
