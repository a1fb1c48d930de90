#pragma once

// The small live objects (LiveObjectsRig) against the stand-in web service on
// a free loopback port, for the tests of views and screens: the service and
// its signed-out client chain (StandInServiceTest), and the rig's fakes of
// the DJ programs, the players and the overlay, on the same preferences. The
// objects call the real client on the real clock. The live channel's pushes
// reach the objects only through AppStore's wiring, so a test here reloads
// what a push would bring (session's refreshAll); tests of that wiring use
// StandInAppStoreTest.

#include "LiveObjectsRig.h"
#include "StandInServiceTest.h"

#include "live/Scheduler.h"

#include <memory>

namespace jukora::live::test {

class StandInLiveObjectsTest : public StandInServiceTest {
protected:
    StandInLiveObjectsTest() = default;
    // With the test's own DJ programs' manager (a real one over real bridges)
    // in place of the rig's fake; a member of the test, it outlives the
    // objects when the test drops them in its own destructor.
    explicit StandInLiveObjectsTest(DJSoftwareManagerApi &djSoftware)
        : m_rig(LiveObjectsRig::Given {.events = &m_events,
                                       .tokens = &m_auth,
                                       .clock = std::make_shared<QtScheduler>(),
                                       .settings = &m_settings,
                                       .djSoftware = &djSoftware,
                                       .preferences = &m_preferences})
    {
    }

    // Builds the objects over the service with the settings as they stand.
    void makeObjects() { m_rig.make(m_settings.current()); }

    // Handed the client chain; its objects go before the chain does.
    LiveObjectsRig m_rig {LiveObjectsRig::Given {.events = &m_events,
                                                 .tokens = &m_auth,
                                                 .clock = std::make_shared<QtScheduler>(),
                                                 .settings = &m_settings,
                                                 .preferences = &m_preferences}};
};

} // namespace jukora::live::test
