#pragma once

#include "MatchResultsModel.h"
#include "MatchRules.h"

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace jukora::matchscreens {

// The review filter over the results: the rows the chosen filter shows.
class MatchFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit MatchFilterModel(MatchResultsModel *results, QObject *parent = nullptr);

    FilterMode mode() const { return m_mode; }
    void setMode(FilterMode mode);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    MatchResultsModel *m_results;
    FilterMode m_mode = FilterMode::all;
};

} // namespace jukora::matchscreens
