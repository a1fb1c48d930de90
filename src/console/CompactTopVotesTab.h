#pragma once

#include "CompactFileRowsTab.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// Open requests with votes, at most 20, ranked.
class CompactTopVotesTab : public jukora::console::CompactFileRowsTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactTopVotesTabModel)
public:
    using CompactFileRowsTab::CompactFileRowsTab;
protected:
    QList<MusicRequest> listed() const override;
};

} // namespace jukora::console
