// The event session on its own, over the fakes of its collaborators.

#include "LiveObjectsRig.h"

#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

// The DJ switches to evt2 and, while the service still holds that switch's
// replies, to evt3. Whatever order the replies come in, the last choice is
// the active event, the one set online and the one connected; the older
// switch sends nothing for its event once the newer one began.
TEST(EventSession, OnlyTheLatestOfOverlappingSwitchesApplies)
{
    struct Case {
        const char *name;
        QList<std::chrono::milliseconds> holds; // the setEventActive replies, in call order
    };
    const Case cases[] = {
        {"the first switch's replies come last", {100ms, 10ms, 10ms}},
        {"the first switch's second reply comes last", {10ms, 100ms, 10ms, 10ms}},
        {"the replies come in order", {10ms, 20ms, 10ms, 10ms}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveObjectsRig rig;
        rig.make();
        rig.api.switchHolds = c.holds;
        EventSession &session = *rig.session;

        session.setEventActive(makeSavedEvent(QStringLiteral("evt2")));
        if (c.holds.size() == 4)
            rig.scheduler->advance(10ms); // the first switch is on to its second reply
        session.setEventActive(makeSavedEvent(QStringLiteral("evt3")));
        for (int i = 0; i < 30; ++i)
            rig.scheduler->advance(10ms);

        EXPECT_EQ(rig.settings->current().activeEventId, QStringLiteral("evt3"));
        ASSERT_TRUE(session.event().has_value());
        EXPECT_EQ(session.event()->id, QStringLiteral("evt3"));
        EXPECT_FALSE(session.isConnecting());
        const QStringList switches = rig.api.callsStartingWith(QStringLiteral("setEventActive"));
        EXPECT_EQ(switches.last(), QStringLiteral("setEventActive evt3 1"));
        EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchEvent evt2")).isEmpty());
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("checkHealth")).size(), 1); // one connect, the latest switch's
    }
}
