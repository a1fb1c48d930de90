/*
 * Hides the result rows the current filter mode does not show; a row without a result is hidden in
 * every mode.
 */
#include "MatchFilterModel.h"

namespace jukora::matchscreens {

MatchFilterModel::MatchFilterModel(MatchResultsModel *results, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_results(results)
{
    setSourceModel(results);
    setDynamicSortFilter(true);
}

void MatchFilterModel::setMode(FilterMode mode)
{
    if (mode == m_mode)
        return;
    // The new mode must be stored first, because invalidating runs the row test again with it.
    m_mode = mode;
    invalidateFilter();
}

bool MatchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const PlaylistMatchResult *result = m_results->resultAt(sourceRow);
    return result && filterShows(m_mode, *result);
}

} // namespace jukora::matchscreens

#include "moc_MatchFilterModel.cpp"
