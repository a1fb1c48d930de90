/*
 * Loads that note they were asked for and finish without suspending or fetching anything.
 */
#include "FakeNeighbours.h"

namespace jukora::live::test {

QCoro::Task<> FakeContests::loadContests()
{
    calls << QStringLiteral("loadContests");
    co_return;
}

QCoro::Task<> FakeAds::fetchAds()
{
    calls << QStringLiteral("fetchAds");
    co_return;
}

} // namespace jukora::live::test
