/*
 * Adds only the choice of requests to the shared request tab, whose refresh() turns them into
 * rows; the other hooks keep their empty defaults.
 */
#pragma once

#include "CompactRequestListTab.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// Pending requests, most votes first.
class CompactRequestsTab : public jukora::console::CompactRequestListTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactRequestsTabModel)
public:
    using CompactRequestListTab::CompactRequestListTab;
protected:
    QList<MusicRequest> listed() const override;
};

} // namespace jukora::console
