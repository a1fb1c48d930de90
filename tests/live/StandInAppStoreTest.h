#pragma once

// The tests that run an AppStore against the stand-in web service: the
// service and its client chain (StandInServiceTest) and fakes for the store's
// neighbours. The DJ programs' manager and the store itself are the test's
// own, since they differ from test to test: `services(dj)` hands the store
// everything else.

#include "AppStoreFakes.h"
#include "StandInServiceTest.h"
#include "Waits.h"

#include "live/EventSession.h"

#include <QTest>

#include <memory>

namespace jukora::live::test {

class StandInAppStoreTest : public StandInServiceTest {
protected:
    AppStoreServices services(DJSoftwareManagerApi &dj)
    {
        return AppStoreServices {m_events,   m_auth, m_notifier, dj,         m_cdj, m_cdjLog, m_contests,
                                 m_ads,      m_overlay, m_preferences.store(), m_settings, nullptr};
    }

    static QString eventPath(const char *id) { return QStringLiteral("/api/events/") + QString::fromLatin1(id); }

    // The service with the DJ signed in and these events on it and saved here
    // (each named as its id, by "DJ Live"), the first one active; `more` sets
    // the test's own settings in the same update. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void startWithEvents(std::initializer_list<const char *> ids, const std::function<void(AppSettings &)> &more = {})
    {
        const QString active = QString::fromLatin1(*ids.begin());
        ASSERT_TRUE(startService(true, [&](AppSettings &s) {
            s.activeEventId = active;
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
            if (more)
                more(s);
        }));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        QList<SavedEvent> saved;
        for (const char *id : ids) {
            ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(id), QStringLiteral("DJ Live"),
                                              QString::fromLatin1(id)));
            SavedEvent event;
            event.id = QString::fromLatin1(id);
            event.eventName = QString::fromLatin1(id);
            event.djName = QStringLiteral("DJ Live");
            saved.append(event);
        }
        SavedEvent::saveAll(saved, m_preferences.store());
    }

    // The store over `services`, connected to the active event with its live
    // channel joined (its reload after the join has asked for the preferences).
    // Call it under ASSERT_NO_FATAL_FAILURE.
    void connectStore(const AppStoreServices &services)
    {
        m_store = std::make_unique<AppStore>(services);
        QCoro::waitFor(m_store->session()->connectToEvent());
        ASSERT_TRUE(m_store->event());
        const QString preferences
            = QStringLiteral("/api/events/") + m_store->event()->id + QStringLiteral("/preferences");
        ASSERT_TRUE(QTest::qWaitFor([&] { return journal("GET", preferences).size() >= 2; }, jukora::test::kGiveUpMs));
    }

    // The store goes before the test's own members it uses (its DJ programs' manager).
    void TearDown() override { m_store.reset(); }

    std::unique_ptr<AppStore> m_store;
    FakeNotifier m_notifier;
    FakeCDJLibrary m_cdj;
    FakeCDJLog m_cdjLog;
    FakeContests m_contests;
    FakeAds m_ads;
    FakeOverlay m_overlay;
};

} // namespace jukora::live::test
