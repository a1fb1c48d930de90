/*
 * Holds a track's up and down votes and works out the share and width of the up part; a changed
 * count signals itself, then the ratio.
 */
#include "TrackVoteBar.h"

#include <algorithm>

namespace jukora::ui {

TrackVoteBar::TrackVoteBar(QObject *parent)
    : QObject(parent)
{
}

void TrackVoteBar::setUp(int value)
{
    if (m_up == value)
        return;
    m_up = value;
    Q_EMIT upChanged();
    Q_EMIT ratioChanged();
}

void TrackVoteBar::setDown(int value)
{
    if (m_down == value)
        return;
    m_down = value;
    Q_EMIT downChanged();
    Q_EMIT ratioChanged();
}

bool TrackVoteBar::hasVotes() const { return m_up + m_down >= 1; }

double TrackVoteBar::ratio() const
{
    const int total = m_up + m_down;
    return total < 1 ? 0.0 : double(m_up) / double(total);
}

double TrackVoteBar::upWidth(double barWidth) const
{
    if (!hasVotes())
        return 0.0;
    // With 0 up and 5 down the ratio is 0, yet the up part keeps kMinimumUpWidth.
    return std::max(kMinimumUpWidth, barWidth * ratio());
}

} // namespace jukora::ui

#include "moc_TrackVoteBar.cpp"
