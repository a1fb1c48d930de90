#pragma once

#include "RequestRowActions.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The actions of a row of the wishlist tab.
class CompactWishlistRow : public jukora::console::RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactWishlistRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
