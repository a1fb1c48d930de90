/*
 * Loads sample requests, messages, ads and contests into the lists the app works with, and takes
 * them out again without touching real records. Lists stands in for the central state and hands
 * the manager pointers to two stores and callbacks for two plain lists. What must outlive a
 * restart, the active flag and the ad ids, goes through the preference store, and the tests read
 * it back from there. The time is fixed, and the language is saved before each load whose texts
 * are checked.
 */
#include "app/DemoDataManager.h"

#include "common/TestPreferences.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "model/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;

namespace {

// Sample times are counted back from this moment: the first request was created 45 minutes
// earlier, at 20:15.
const QDateTime kNow = QDateTime(QDate(2025, 6, 1), QTime(21, 0), Qt::UTC);

// The four lists the way the central state holds them.
struct Lists {
    live::RequestStore requests;
    live::MessageStore messages;
    QList<EventAd> ads;
    QList<ContestDTO> contests;

    // The callbacks capture this and change the lists in place, so the Lists object has to outlive
    // each use of the returned value. They are generic because the manager passes a different kind
    // of change for ads than for contests.
    DemoLists demo()
    {
        return {&requests, &messages, [this](const auto &change) { change(ads); },
                [this](const auto &change) { change(contests); }};
    }
};

// Loads the settings first and saves them whole, so that only the language changes.
void saveDemoLanguage(const char *language)
{
    AppSettings settings = AppSettings::load();
    settings.language = QString::fromLatin1(language);
    settings.save();
}

// Records of the DJ's own, with only what the test looks at.
MusicRequest request(qint64 id, const QString &title)
{
    MusicRequest r;
    r.id = id;
    r.title = title;
    return r;
}

GuestMessage message(qint64 id)
{
    GuestMessage m;
    m.id = id;
    return m;
}

ContestDTO contest(const QString &id)
{
    ContestDTO c;
    c.id = id;
    return c;
}

qsizetype count(const QList<MusicRequest> &list, RequestStatus status)
{
    return std::count_if(list.begin(), list.end(), [&](const MusicRequest &r) { return r.status == status; });
}

} // namespace

// Follows one full round. The load announces the requests once for all eight, not once per record,
// and the clear removes the samples but leaves the real records added in between.
TEST(DemoData, LoadIntoEmptyListsThenClear)
{
    test::TestPreferences prefs;
    saveDemoLanguage("de");
    DemoDataManager demo(prefs.store(), [] { return kNow; });
    Lists lists;
    QSignalSpy requestsChanged(&lists.requests, &live::RequestStore::requestsChanged);
    QSignalSpy active(&demo, &DemoDataManager::isDemoActiveChanged);

    demo.loadDemoData(lists.demo());

    const auto &requests = lists.requests.requests();
    ASSERT_EQ(requests.size(), 8);
    EXPECT_EQ(requests.first().id, -1);
    EXPECT_EQ(requests.first().title, QStringLiteral("Neon Tidepool"));
    EXPECT_EQ(requests.first().createdAt, QStringLiteral("2025-06-01T20:15:00Z"));
    EXPECT_EQ(requests.first().confirmedAt, QString());
    // The four states add up to the eight samples: 4 pending, 2 confirmed, 1 declined and 1
    // played.
    EXPECT_EQ(count(requests, RequestStatus::pending), 4);
    EXPECT_EQ(count(requests, RequestStatus::confirmed), 2);
    EXPECT_EQ(count(requests, RequestStatus::declined), 1);
    EXPECT_EQ(count(requests, RequestStatus::played), 1);
    EXPECT_EQ(lists.requests.pendingRequests().size(), 4);
    EXPECT_EQ(requestsChanged.count(), 1);

    ASSERT_EQ(lists.messages.messages().size(), 5);
    EXPECT_EQ(lists.messages.unreadCount(), 2);
    EXPECT_EQ(lists.messages.messages()[3].content, QStringLiteral("Wann kommt Quartz Lantern? 🎵"));
    EXPECT_EQ(lists.messages.messages()[3].sessionId, QStringLiteral("demo-3"));

    ASSERT_EQ(lists.ads.size(), 3);
    EXPECT_EQ(lists.ads[1].name, QStringLiteral("Demo: Merch Stand"));
    EXPECT_EQ(lists.ads[1].displayMode, AdDisplayMode::interstitial);
    EXPECT_EQ(lists.ads[1].design->backgroundStyle, AdBackground::gradient(AdGradientPreset::teal));
    ASSERT_EQ(lists.contests.size(), 3);
    EXPECT_EQ(lists.contests[1].triviaQuestion,
              QStringLiteral("Von welchem DJ stammt der Hit 'Glass Meridian' aus dem Jahr 2011?"));
    EXPECT_EQ(lists.contests[1].triviaAnswer, QStringLiteral("Orsa Vellin"));
    EXPECT_FALSE(lists.contests[0].triviaQuestion.has_value());
    EXPECT_EQ(lists.contests[2].emoji, QStringLiteral("⭐️"));

    EXPECT_TRUE(demo.isDemoActive());
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(prefs.store().boolean(QStringLiteral("demo_active")), true);
    EXPECT_EQ(demo.demoAdIds().size(), 3);
    // The ids are stored as a JSON array, one for each of the three ads, so that a later run can
    // recognise its own ads.
    const auto storedIds = QJsonDocument::fromJson(*prefs.store().bytes(QStringLiteral("demo_ad_ids"))).array();
    EXPECT_EQ(storedIds.size(), 3);

    // Real records around the samples stay, in their order.
    lists.requests.modifyRequests([](QList<MusicRequest> &r) { r.append(request(77, QStringLiteral("Real"))); });
    lists.contests.append(contest(QStringLiteral("c-1")));
    // Request 77 and contest "c-1" carry no demo mark and must survive. Afterwards the ad ids are
    // gone from the store, while the active flag stays there as false.
    demo.clearDemoData(lists.demo());
    ASSERT_EQ(lists.requests.requests().size(), 1);
    EXPECT_EQ(lists.requests.requests().first().id, 77);
    EXPECT_TRUE(lists.messages.messages().isEmpty());
    EXPECT_TRUE(lists.ads.isEmpty());
    ASSERT_EQ(lists.contests.size(), 1);
    EXPECT_FALSE(demo.isDemoActive());
    EXPECT_FALSE(prefs.store().contains(QStringLiteral("demo_ad_ids")));
    EXPECT_EQ(prefs.store().boolean(QStringLiteral("demo_active")), false);
}

// The samples' prose is in the interface language of the moment they are
// loaded; song titles and artists are the same in every language.
TEST(DemoData, SamplesFollowTheInterfaceLanguageAtEachLoad)
{
    test::TestPreferences prefs;
    DemoDataManager demo(prefs.store(), [] { return kNow; });
    Lists lists;
    // Saved only after the manager was built, so the test would fail if the language were read in
    // the constructor.
    saveDemoLanguage("en");
    demo.loadDemoData(lists.demo());
    ASSERT_EQ(lists.messages.messages().size(), 5);
    EXPECT_EQ(lists.messages.messages()[3].content, QStringLiteral("When is Quartz Lantern coming? 🎵"));
    EXPECT_EQ(lists.messages.messages()[3].guestName, QStringLiteral("Guest 3"));
    EXPECT_EQ(lists.requests.requests().first().guestName, QStringLiteral("Guest 1"));
    EXPECT_EQ(lists.requests.requests().first().title, QStringLiteral("Neon Tidepool"));
    ASSERT_EQ(lists.contests.size(), 3);
    EXPECT_EQ(lists.contests[0].title, QStringLiteral("Raffle – win a drink!"));
    EXPECT_EQ(lists.contests[1].triviaQuestion, QStringLiteral("Which DJ released the 2011 hit 'Glass Meridian'?"));
    EXPECT_EQ(lists.contests[1].triviaAnswer, QStringLiteral("Orsa Vellin"));
    ASSERT_EQ(lists.ads.size(), 3);
    EXPECT_EQ(lists.ads[2].name, QStringLiteral("Demo: Photo booth"));
    EXPECT_EQ(lists.ads[0].design->headline, QStringLiteral("Cocktail Hour now!"));

    // Without this the second load would find the sample ids present, skip them and leave the
    // English texts in place.
    demo.clearDemoData(lists.demo());
    saveDemoLanguage("de");
    demo.loadDemoData(lists.demo());
    ASSERT_EQ(lists.messages.messages().size(), 5);
    EXPECT_EQ(lists.messages.messages()[3].content, QStringLiteral("Wann kommt Quartz Lantern? 🎵"));
    EXPECT_EQ(lists.requests.requests().first().guestName, QStringLiteral("Gast 1"));
    EXPECT_EQ(lists.contests[2].prize, QStringLiteral("VIP-Bereich für den Rest der Nacht"));
    EXPECT_EQ(lists.ads[0].design->subtext, QStringLiteral("2 Drinks zum Preis von einem – nur bis 23 Uhr"));
}

// Requests, messages and contests have fixed ids, so a second load finds them and adds nothing.
// Ads get new ids with each load and therefore pile up: 3 after the first, 6 after the second.
TEST(DemoData, SecondLoadAddsOnlyNewAdsAndSkipsPresentIds)
{
    test::TestPreferences prefs;
    DemoDataManager demo(prefs.store(), [] { return kNow; });
    Lists lists;
    // Takes the id of the third sample. Seven samples are then put in front of this one, which
    // makes 8, and the sample order runs -1, -2, -4, so -4 stands at index 2.
    lists.requests.setRequests({request(-3, QStringLiteral("Mine"))});

    demo.loadDemoData(lists.demo());
    ASSERT_EQ(lists.requests.requests().size(), 8);
    EXPECT_EQ(lists.requests.requests().last().title, QStringLiteral("Mine"));
    EXPECT_EQ(lists.requests.requests()[2].id, -4); // -3 skipped, the rest in sample order

    const QString firstTime = lists.messages.messages().first().createdAt;
    demo.loadDemoData(lists.demo());
    EXPECT_EQ(lists.requests.requests().size(), 8);
    EXPECT_EQ(lists.messages.messages().size(), 5);
    EXPECT_EQ(lists.contests.size(), 3);
    EXPECT_EQ(lists.ads.size(), 6);
    EXPECT_EQ(demo.demoAdIds().size(), 6);
    EXPECT_EQ(lists.messages.messages().first().createdAt, firstTime);
}

// After a restart the manager knows only what the store holds, so clearing has to go by the marks
// on the records: the ids of requests, messages and contests, and the stored list of ad ids.
TEST(DemoData, ClearRemovesEveryDemoMarkAndRestartKeepsOnlyTheFlags)
{
    test::TestPreferences prefs;
    Lists lists;
    {
        DemoDataManager demo(prefs.store(), [] { return kNow; });
        demo.loadDemoData(lists.demo());
    }
    // A restart: the flag and the ad ids come back, one malformed id is skipped.
    QJsonArray ids = QJsonDocument::fromJson(*prefs.store().bytes(QStringLiteral("demo_ad_ids"))).array();
    // An entry that cannot be read as an id must not spoil the rest: four are stored, three come
    // back.
    ids.append(QStringLiteral("not-a-uuid"));
    prefs.store().setBytes(QStringLiteral("demo_ad_ids"), QJsonDocument(ids).toJson());
    DemoDataManager restarted(prefs.store(), [] { return kNow; });
    EXPECT_TRUE(restarted.isDemoActive());
    EXPECT_EQ(restarted.demoAdIds().size(), 3);

    // Marks that loading did not insert go as well.
    lists.messages.modifyMessages([](QList<GuestMessage> &m) { m.append(message(-99)); });
    // This contest and the message with id -99 were never loaded as samples. They go because of
    // how their ids look, which means that real records must not use such ids.
    lists.contests.append(contest(QStringLiteral("demo-contest-9")));
    restarted.clearDemoData(lists.demo());
    EXPECT_TRUE(lists.requests.requests().isEmpty());
    EXPECT_TRUE(lists.messages.messages().isEmpty());
    EXPECT_TRUE(lists.ads.isEmpty());
    EXPECT_TRUE(lists.contests.isEmpty());
}

// The ad and contest callbacks are left empty, and calling an empty function would throw, so the
// manager has to check them first. The other two lists are still filled and the demo counts as
// active, but with no ads inserted there are no ad ids.
TEST(DemoData, ListsWithoutAServiceAreLeftAlone)
{
    test::TestPreferences prefs;
    DemoDataManager demo(prefs.store(), [] { return kNow; });
    live::RequestStore requests;
    live::MessageStore messages;
    demo.loadDemoData(DemoLists {&requests, &messages, {}, {}});
    EXPECT_EQ(requests.requests().size(), 8);
    EXPECT_TRUE(demo.demoAdIds().isEmpty());
    EXPECT_TRUE(demo.isDemoActive());
    demo.clearDemoData(DemoLists {&requests, &messages, {}, {}});
    EXPECT_TRUE(requests.requests().isEmpty());
}
