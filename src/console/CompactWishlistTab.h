/*
 * Declares a tab whose exported count is a cached number: reading the property never asks the
 * request source, and only onRefreshed() changes it.
 */
#pragma once

#include "CompactFileRowsTab.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// Confirmed requests not exported yet, and how many were exported.
class CompactWishlistTab : public jukora::console::CompactFileRowsTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactWishlistTabModel)
    Q_PROPERTY(int exportedCount READ exportedCount NOTIFY exportedCountChanged)
public:
    using CompactFileRowsTab::CompactFileRowsTab;
    int exportedCount() const { return m_exportedCount; }
Q_SIGNALS:
    void exportedCountChanged();
protected:
    QList<MusicRequest> listed() const override;
    void onRefreshed() override;
private:
    // Starting at 0 means a first refresh that finds nothing exported emits no signal.
    int m_exportedCount = 0;
};

} // namespace jukora::console
