#pragma once

// The tests that run an AppStore against the stand-in web service: the
// service and its client chain (StandInServiceTest) and fakes for the store's
// neighbours. The DJ programs' manager and the store itself are the test's
// own, since they differ from test to test: `services(dj)` hands the store
// everything else.

#include "AppStoreFakes.h"
#include "StandInServiceTest.h"

namespace jukora::live::test {

class StandInAppStoreTest : public StandInServiceTest {
protected:
    AppStoreServices services(DJSoftwareManagerApi &dj)
    {
        return AppStoreServices {m_events,   m_auth, m_notifier, dj,         m_cdj, m_cdjLog, m_contests,
                                 m_ads,      m_overlay, m_preferences.store(), m_settings, nullptr};
    }

    FakeNotifier m_notifier;
    FakeCDJLibrary m_cdj;
    FakeCDJLog m_cdjLog;
    FakeContests m_contests;
    FakeAds m_ads;
    FakeOverlay m_overlay;
};

} // namespace jukora::live::test
