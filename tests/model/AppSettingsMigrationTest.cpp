/*
 * Runs AppSettings::migrateLegacySettings against old settings documents and checks what it leaves
 * in the preferences store. Each case has its own TestPreferences, writes raw bytes under the
 * settings and events keys, migrates, and then reads back through the load functions or as raw
 * bytes; the store must be filled before the migration runs. Version 1 documents are picked over
 * field by field and may add a saved event, version 2 documents gain a PIN from the saved events,
 * and the remaining kinds must stay untouched byte for byte.
 */
#include "model/AppSettings.h"
#include "model/SavedEvent.h"

#include "TestPreferences.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// The tests go below the model classes with these two keys, so they must stay equal to the ones
// AppSettings and SavedEvent use.
const QString kSettingsKey = QStringLiteral("appSettings");
const QString kEventsKey = QStringLiteral("savedEvents");

// Fills the text fields and derives the event name from the id ("e1" gives "Event e1"), which lets
// a test tell this entry from one the migration made.
SavedEvent savedEvent(const QString &id)
{
    SavedEvent e;
    e.id = id;
    e.eventName = QStringLiteral("Event ") + id;
    e.djName = QStringLiteral("DJ");
    e.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
    return e;
}

} // namespace

TEST(AppSettingsMigration, VersionOneKeepsOnlyTheListedFieldsOfTheRightType)
{
    struct Case {
        const char *name;
        const char *document;
        std::function<void(AppSettings &)> expect;  // changes to the defaults that the result must show
    };
    // A document without a version, or with the version as text, counts as version 1. Fields
    // outside the list are lost even when valid: in the second case "language" and
    // "quickTipsEnabled" fall back to the defaults and only the DJ name survives.
    const Case cases[] = {
        {"only a PIN", R"({"djPin":"4711","settingsVersion":1})", [](AppSettings &s) { s.djPin = QStringLiteral("4711"); }},
        {"no version key", R"({"djName":"Kim","language":"en","quickTipsEnabled":false})",
         [](AppSettings &s) { s.djName = QStringLiteral("Kim"); }},
        {"version as text", R"({"djName":"Kim","settingsVersion":"3"})", [](AppSettings &s) { s.djName = QStringLiteral("Kim"); }},
        {"wrong types cost only their own field",
         R"({"djName":"Kim","pollIntervalSecs":"5","notifyOnNewRequest":1,"windowWidth":"wide","windowHeight":700})",
         [](AppSettings &s) {
             // The text "5", the number 1 for a switch and "wide" each fall back to the default.
             // AppSettings::load would instead reject the whole document for a single one of them,
             // which is why version 1 is read field by field.
             s.djName = QStringLiteral("Kim");
             s.windowHeight = 700;
         }},
        {"missing switches keep their defaults", R"({"soundEnabled":false,"notifyOnTipClick":false})",
         [](AppSettings &s) {
             s.soundEnabled = false;
             s.notifyOnTipClick = false;
         }},
        {"bookmarks from Base64; a bad one leaves only its path",
         R"({"lastRekordboxBookmark":"YWJj","lastSeratoPath":"/S","lastSeratoBookmark":"%%%","lastVirtualDJPath":"/V"})",
         [](AppSettings &s) {
             // "YWJj" is Base64 for "abc". "%%%" is no Base64, so the Serato bookmark stays empty
             // while its path is kept. The VirtualDJ path is not among the fields taken over.
             s.lastRekordboxBookmark = QByteArray("abc");
             s.lastSeratoPath = QStringLiteral("/S");
         }},
        {"dropped fields", R"({"developerModeEnabled":true,"serverMode":"development","appearanceMode":"dark",
                             "cdjLibraryEnabled":true,"replyTemplates":[{"text":"a","language":"de"}]})",
         [](AppSettings &) {}},
    };
    for (const Case &c : cases) {
        test::TestPreferences prefs;
        prefs.store().setBytes(kSettingsKey, QByteArray(c.document));
        AppSettings::migrateLegacySettings();
        // Starting from the defaults and applying the listed changes makes the comparison cover
        // the whole struct: a field taken over by mistake fails, and so does a settingsVersion
        // other than 3.
        AppSettings expected = AppSettings::defaults();
        c.expect(expected);
        EXPECT_EQ(AppSettings::load(), expected) << c.name;
        // None of these documents names an active event, so the migration must not create an event
        // list, not even an empty one.
        EXPECT_FALSE(prefs.store().contains(kEventsKey)) << c.name;
    }
}

TEST(AppSettingsMigration, VersionOneAddsTheActiveEventToTheSavedEvents)
{
    const struct {
        const char *name;
        const char *document;
        const char *expectedEventName;
    } cases[] = {
        {"named after the DJ", R"({"activeEventId":"e1","djName":"Kim"})", "Kim"},
        {"named after the event id without a DJ name", R"({"activeEventId":"e1"})", "e1"},
    };
    for (const auto &c : cases) {
        test::TestPreferences prefs;
        // An unrelated event is stored first, so the checks below show that the new entry is
        // appended at index 1 and the list is not replaced.
        SavedEvent::saveAll({savedEvent(QStringLiteral("other"))});
        prefs.store().setBytes(kSettingsKey, QByteArray(c.document));
        // One second of slack, because the stored text may hold whole seconds only: an event
        // created at 12:00:00.7 and written as 12:00:00 would otherwise lie before a start time of
        // 12:00:00.5.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        AppSettings::migrateLegacySettings();
        const QList<SavedEvent> events = SavedEvent::loadAll();
        ASSERT_EQ(events.size(), 2) << c.name;
        const SavedEvent &added = events[1];
        EXPECT_EQ(added.id, QStringLiteral("e1"));
        EXPECT_EQ(added.eventName, QString::fromUtf8(c.expectedEventName)) << c.name;
        // Only the event name falls back to the id. The entry's DJ name follows the loaded
        // settings, even when the document had none.
        EXPECT_EQ(added.djName, AppSettings::load().djName);
        EXPECT_FALSE(added.lastUsedAt || added.startsAt || added.preferences);
        const QDateTime created = QDateTime::fromString(added.createdAt, Qt::ISODate);
        // The Z marks UTC. Without it fromString would read local time, and the comparison below
        // would be off by the zone's offset.
        EXPECT_TRUE(added.createdAt.endsWith(QLatin1Char('Z')));
        EXPECT_GE(created, before);
    }

    // Already there: the list stays as it is.
    test::TestPreferences prefs;
    // The stored entry is called "Event e1" and the DJ "Kim", so comparing the raw bytes rules out
    // both a second entry and a renamed one.
    SavedEvent::saveAll({savedEvent(QStringLiteral("e1"))});
    const QByteArray eventsBefore = *prefs.store().bytes(kEventsKey);
    prefs.store().setBytes(kSettingsKey, R"({"activeEventId":"e1","djName":"Kim"})");
    AppSettings::migrateLegacySettings();
    EXPECT_EQ(prefs.store().bytes(kEventsKey), eventsBefore);
    EXPECT_EQ(AppSettings::load().activeEventId, QStringLiteral("e1"));
}

TEST(AppSettingsMigration, VersionTwoTakesThePinFromTheSavedEvents)
{
    const struct {
        const char *name;
        const char *savedEvents;
        const char *expectedPin;
    } cases[] = {
        {"second entry carries it", R"([{"id":"a","djPin":""},{"id":"b","djPin":"9876"},{"id":"c","djPin":"1111"}])", "9876"},
        {"entries without a text pin are skipped", R"([{"id":"a","djPin":1234},{"id":"b","djPin":"55"}])", "55"},
        {"none carries one", R"([{"id":"a"}])", ""},
        {"not an array of objects", R"([{"djPin":"1"}, 3])", ""},
        {"not JSON", R"([{)", ""},
        {"an object", R"({"djPin":"1"})", ""},
    };
    // The first non-empty text PIN wins: in the first case "" is passed over, "9876" is taken and
    // "1111" no longer counts. The number 1234 is skipped like a blank. One element that is no
    // object spoils the whole list, so [{"djPin":"1"}, 3] yields no PIN at all.
    for (const auto &c : cases) {
        test::TestPreferences prefs;
        prefs.store().setBytes(kEventsKey, QByteArray(c.savedEvents));
        prefs.store().setBytes(kSettingsKey, R"({"settingsVersion":2,"djName":"Kim","language":"en","djPin":""})");
        AppSettings::migrateLegacySettings();
        const AppSettings s = AppSettings::load();
        EXPECT_EQ(s.djPin, QString::fromUtf8(c.expectedPin)) << c.name;
        // The version moves to 3 even when no PIN was found. The other fields survive this step,
        // including the language, which the version 1 step drops.
        EXPECT_EQ(s.settingsVersion, 3) << c.name;
        EXPECT_EQ(s.djName, QStringLiteral("Kim")) << c.name;
        EXPECT_EQ(s.language, QStringLiteral("en")) << c.name;
    }

    // A PIN already set stays.
    test::TestPreferences prefs;
    prefs.store().setBytes(kEventsKey, R"([{"djPin":"9876"}])");
    prefs.store().setBytes(kSettingsKey, R"({"settingsVersion":2,"djPin":"1234"})");
    AppSettings::migrateLegacySettings();
    EXPECT_EQ(AppSettings::load().djPin, QStringLiteral("1234"));
}

TEST(AppSettingsMigration, LeavesTheStoreAloneWhenThereIsNothingToDo)
{
    const struct {
        const char *name;
        // nullopt stands for a key that was never written. The same comparison then shows that the
        // migration creates no document where there was none.
        std::optional<QByteArray> document;
    } cases[] = {
        {"no document", std::nullopt},
        {"version 3", QByteArray(R"({"settingsVersion":3,"djPin":""})")},
        {"version 4", QByteArray(R"({"settingsVersion":4})")},
        {"top-level array", QByteArray(R"([{"djPin":"1"}])")},
        {"not JSON", QByteArray("{")},
        // A version-2 document the current format cannot read is left for the
        // DJ's next save, which keeps a copy of it.
        {"unreadable version 2", QByteArray(R"({"settingsVersion":2,"djName":"Kim","serverMode":"staging"})")},
    };
    for (const auto &c : cases) {
        test::TestPreferences prefs;
        // A PIN is on offer in every case, so a version 2 step that ran by mistake would show up
        // as "9876" in the settings.
        prefs.store().setBytes(kEventsKey, R"([{"id":"a","djPin":"9876"}])");
        if (c.document)
            prefs.store().setBytes(kSettingsKey, *c.document);
        AppSettings::migrateLegacySettings();
        EXPECT_EQ(prefs.store().bytes(kSettingsKey), c.document) << c.name;
        EXPECT_EQ(prefs.store().bytes(kEventsKey), QByteArray(R"([{"id":"a","djPin":"9876"}])")) << c.name;
    }
}

TEST(AppSettingsMigration, RunsOnlyOnce)
{
    test::TestPreferences prefs;
    prefs.store().setBytes(kSettingsKey, R"({"djPin":"1"})");
    AppSettings::migrateLegacySettings();
    // The first run has turned the versionless document into version 3. These bytes are kept to
    // show that a second run finds nothing left to do and does not rewrite them.
    const QByteArray migrated = *prefs.store().bytes(kSettingsKey);
    EXPECT_EQ(AppSettings::load().settingsVersion, 3);
    AppSettings::migrateLegacySettings();
    EXPECT_EQ(prefs.store().bytes(kSettingsKey), migrated);
}
