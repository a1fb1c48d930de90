/*
 * Covers how AppSettings travels to and from its single JSON document in the preferences store.
 * Loading is all or nothing: missing or null keys take their defaults, but one wrong value gives
 * the defaults for everything. Saving replaces the document, first copies one that could not be
 * read to a backup key, and writes nothing if the settings cannot be encoded. Tests that count log
 * lines create the log::Capture before the load or save in question. The server URL and the
 * overlay configuration are worked out from the fields alone, without the store.
 */
#include "model/AppSettings.h"
#include "model/OverlayConfig.h"
#include "model/SavedEvent.h"
#include "model/StoredDocument.h"
#include "platform/Log.h"

#include "TestPreferences.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jukora;

namespace {

const QString kKey = QStringLiteral("appSettings");
// Only a prefix: each copy is stored under this key plus a dot and a suffix, and
// unreadableCopyKeys collects them.
const QString kBackupKey = QStringLiteral("appSettings.unreadable");

// Reads the raw document past AppSettings, so the tests see the stored keys themselves. With
// nothing stored, or bytes that are no JSON object, the result is an empty object.
QJsonObject storedObject(platform::PreferencesStore &store)
{
    return QJsonDocument::fromJson(store.bytes(kKey).value_or(QByteArray())).object();
}

// Changes at least one field of each kind: text, number, switch, enum, bytes, map and nested
// struct. Message font size and templates are left out on purpose of the round trip: the size is
// not stored and template ids change on each load, so either would break a plain comparison.
AppSettings settingsWithEverythingChanged()
{
    AppSettings s;
    s.activeEventId = QStringLiteral("evt-1");
    s.djName = QStringLiteral("DJ J\u00FCrgen");
    s.djPin = QStringLiteral("0042");
    s.pollIntervalSecs = 7;
    s.notifyOnNewRequest = true;
    s.notifyOnMessage = false;
    s.quickTipsEnabled = false;
    s.acceptedTermsVersion = QStringLiteral("2024-05");
    s.lastRekordboxPath = QStringLiteral("/Users/dj/Library/Pioneer/rekordbox/master.db");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 3 bytes plus the 8 of "bookmark" make 11. The literal is split because the "b" would
    // otherwise be read as part of the \xFF escape.
    s.lastRekordboxBookmark = QByteArray("\x00\x01\xFF" "bookmark", 11);
    s.lastVirtualDJBookmark = QByteArray("v");
    // The fraction shows whether the width survives as a floating-point number; cut to an integer
    // it would come back as 1440.
    s.windowWidth = 1440.5;
    s.developerModeEnabled = true;
    s.lastKnownRole = QStringLiteral("admin");
    s.serverMode = ServerMode::dedicated;
    s.dedicatedServerURL = QStringLiteral("http://192.168.0.10:3000");
    s.appearanceMode = AppearanceMode::dark;
    s.language = QStringLiteral("en");
    s.overlayConfigData = QByteArray("{\"enabled\":true}");
    s.playlistExportFolders = {{QStringLiteral("serato"), QStringLiteral("/Music/_Serato_")}};
    s.spotifyClientSecret = QStringLiteral("secret");
    s.djEmail = QStringLiteral("dj@example.org");
    s.cdjLibraryEnabled = true;
    s.cdjLinkSettings.deviceNumber = 5;
    return s;
}

} // namespace

TEST(AppSettings, LoadWithNothingStoredGivesTheDefaults)
{
    test::TestPreferences prefs;
    const AppSettings s = AppSettings::load();
    EXPECT_EQ(s, AppSettings::defaults());
    EXPECT_EQ(s.settingsVersion, 3);
    EXPECT_EQ(s.language, QStringLiteral("de"));
    EXPECT_EQ(s.lastKnownRole, QStringLiteral("user"));
    EXPECT_EQ(s.cdjLinkSettings, CDJLinkSettings {});
}

TEST(AppSettings, EmptyDocumentIsVersionOne)
{
    test::TestPreferences prefs;
    prefs.store().setBytes(kKey, "{}");
    AppSettings expected = AppSettings::defaults();
    // A missing version is read as 1 and not as the default 3. That is how old documents stay
    // recognisable; all other missing keys take their defaults.
    expected.settingsVersion = 1;
    EXPECT_EQ(AppSettings::load(), expected);
}

TEST(AppSettings, NullKeysTakeTheirDefaultsAndKeepTheRest)
{
    test::TestPreferences prefs;
    prefs.store().setBytes(kKey, R"({"language":null,"djName":"Kim","cdjLinkSettings":null,"replyTemplates":null,
                                     "settingsVersion":3,"windowWidth":900})");
    const AppSettings s = AppSettings::load();
    EXPECT_EQ(s.language, QStringLiteral("de"));
    EXPECT_EQ(s.djName, QStringLiteral("Kim"));
    EXPECT_EQ(s.windowWidth, 900.0);
    EXPECT_EQ(s.cdjLinkSettings, CDJLinkSettings {});
}

TEST(AppSettings, OneWrongValueLosesTheWholeDocument)
{
    // Each document carries a DJ name, so getting plain defaults proves that nothing is salvaged.
    // Small slips are enough: "Dark" instead of "dark", 1 for a switch, a template without its
    // language, or a wrong value deep inside a nested object.
    const char *cases[] = {
        R"({"djName":"Kim","serverMode":"staging"})",
        R"({"djName":"Kim","pollIntervalSecs":"3"})",
        R"({"djName":"Kim","notifyOnMessage":1})",
        R"({"djName":"Kim","appearanceMode":"Dark"})",
        R"({"djName":"Kim","lastSeratoBookmark":"not base64!"})",
        R"({"djName":"Kim","replyTemplates":[{"text":"Danke!"}]})",
        R"({"djName":"Kim","cdjLinkSettings":[]})",
        R"({"djName":"Kim","cdjLinkSettings":{"waveColor":"green"}})",
        R"({"djName":"Kim","playlistExportFolders":{"serato":1}})",
        R"([{"djName":"Kim"}])",
        R"({"djName":"Kim",)",
    };
    for (const char *c : cases) {
        test::TestPreferences prefs;
        prefs.store().setBytes(kKey, QByteArray(c));
        EXPECT_EQ(AppSettings::load(), AppSettings::defaults()) << c;
    }
}

TEST(AppSettings, SaveAndLoadKeepEveryStoredField)
{
    test::TestPreferences prefs;
    AppSettings s = settingsWithEverythingChanged();
    s.messageFontSize = 18.0;
    s.save();
    prefs.reopen();
    AppSettings loaded = AppSettings::load();
    // The font size is not part of the stored form: 18 was set before the save and the default 14
    // comes back. It is then set by hand so that the comparison of the whole struct can cover the
    // rest.
    EXPECT_EQ(loaded.messageFontSize, 14.0);
    loaded.messageFontSize = 18.0;
    EXPECT_EQ(loaded, s);
}

TEST(AppSettings, StoredFormHasEveryKeyAndBase64Data)
{
    test::TestPreferences prefs;
    AppSettings s;
    s.lastRekordboxBookmark = QByteArray("abc");
    s.save();
    const QJsonObject stored = storedObject(prefs.store());
    // The count has to change along with the stored fields. Empty fields are written too, so even
    // unsaved-looking settings produce all the keys.
    EXPECT_EQ(stored.size(), 38);
    EXPECT_FALSE(stored.contains(QLatin1String("messageFontSize")));
    EXPECT_EQ(stored.value(QLatin1String("lastRekordboxBookmark")), QJsonValue(QStringLiteral("YWJj")));
    // An empty byte array is stored as an empty text. A missing key would give an undefined value,
    // which is not equal to that, so this also proves the key is there.
    EXPECT_EQ(stored.value(QLatin1String("lastSeratoBookmark")), QJsonValue(QString()));
    EXPECT_EQ(stored.value(QLatin1String("overlayConfigData")), QJsonValue(QString()));
    EXPECT_EQ(stored.value(QLatin1String("settingsVersion")), QJsonValue(3));
    EXPECT_EQ(stored.value(QLatin1String("serverMode")), QJsonValue(QStringLiteral("production")));
    EXPECT_TRUE(stored.value(QLatin1String("cdjLinkSettings")).isObject());
}

TEST(AppSettings, TemplatesGetFreshIdsOnEveryLoad)
{
    test::TestPreferences prefs;
    AppSettings::defaults().save();
    // Two loads are equal only while there are no templates, since each load gives templates new
    // ids. This is the counterpart to the inequality below.
    EXPECT_EQ(AppSettings::load(), AppSettings::load());

    AppSettings withTemplate;
    withTemplate.broadcastTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("Letzte Runde!"), QStringLiteral("de")}};
    withTemplate.save();
    const AppSettings first = AppSettings::load();
    const AppSettings second = AppSettings::load();
    EXPECT_NE(first, second);
    ASSERT_EQ(first.broadcastTemplates.size(), 1);
    EXPECT_EQ(first.broadcastTemplates[0].text, QStringLiteral("Letzte Runde!"));
    EXPECT_NE(first.broadcastTemplates[0].id, withTemplate.broadcastTemplates[0].id);
    // Ids are never written, which is why they cannot survive. The quotes in the search keep
    // longer keys such as "activeEventId" from matching.
    EXPECT_FALSE(prefs.store().bytes(kKey)->contains("\"id\""));
}

TEST(AppSettings, ServerBaseURL)
{
    const QString production = AppSettings::productionBaseURL();
    const QString development = AppSettings::developmentBaseURL();
    EXPECT_TRUE(production.startsWith(QLatin1String("https://")));
    EXPECT_FALSE(production.endsWith(QLatin1Char('/')));
    EXPECT_NE(production, development);

    // The developer switch is decided first: while it is off, mode and dedicated URL have no
    // effect. With it on, a dedicated mode without a URL still ends at production, and a typed URL
    // is returned with its spaces and trailing slash, neither trimmed nor checked.
    const struct {
        const char *name;
        bool developer;
        ServerMode mode;
        const char *dedicated;
        QString expected;
    } cases[] = {
        {"developer mode off ignores the server mode", false, ServerMode::development, "", production},
        {"developer mode off ignores a dedicated URL", false, ServerMode::dedicated, "http://x", production},
        {"production", true, ServerMode::production, "http://x", production},
        {"development", true, ServerMode::development, "", development},
        {"dedicated without URL", true, ServerMode::dedicated, "", production},
        {"dedicated URL exactly as typed", true, ServerMode::dedicated, " http://10.0.0.2:3000/ ",
         QStringLiteral(" http://10.0.0.2:3000/ ")},
    };
    for (const auto &c : cases) {
        AppSettings s;
        s.developerModeEnabled = c.developer;
        s.serverMode = c.mode;
        s.dedicatedServerURL = QString::fromUtf8(c.dedicated);
        EXPECT_EQ(s.serverBaseURL(), c.expected) << c.name;
    }
}

TEST(AppSettings, OverlayConfigFallsBackToTheDefaults)
{
    AppSettings s;
    EXPECT_EQ(s.overlayConfig(), OverlayConfig {});
    s.overlayConfigData = QByteArray("{\"enabled\":true}");  // lacks every other key
    // The configuration is decoded whole or not at all: the "enabled" value that was present is
    // dropped together with the incomplete document.
    EXPECT_EQ(s.overlayConfig(), OverlayConfig {});

    OverlayConfig config;
    // Both values are changed so that falling back to the defaults could not pass for a successful
    // decode.
    config.enabled = true;
    config.port = 9000;
    s.overlayConfigData = json::encodeToBytes(config);
    EXPECT_EQ(s.overlayConfig(), config);
}

TEST(AppSettings, UnreadableDocumentIsKeptBeforeASaveReplacesIt)
{
    test::TestPreferences prefs;
    // The interval given as text is what makes the document unreadable; name and PIN alone would
    // load, so they are what a plain overwrite would lose.
    const QByteArray unreadable = R"({"djName":"Kim","djPin":"1234","pollIntervalSecs":"3"})";
    prefs.store().setBytes(kKey, unreadable);

    // Created before the load, so that the single line expected further down covers the load and
    // the save together.
    log::Capture capture;
    AppSettings s = AppSettings::load();
    EXPECT_EQ(s, AppSettings::defaults());
    EXPECT_TRUE(unreadableCopyKeys(prefs.store(), kBackupKey).isEmpty()) << "loading never writes";
    s.djName = QStringLiteral("New");
    s.save();
    const QStringList copies = unreadableCopyKeys(prefs.store(), kBackupKey);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().startsWith(kBackupKey + QLatin1Char('.')));
    // The copy holds the original bytes, not a re-encoded form, which could not represent the
    // wrong value.
    EXPECT_EQ(prefs.store().bytes(copies.first()), unreadable);
    EXPECT_EQ(AppSettings::load().djName, QStringLiteral("New"));
    ASSERT_EQ(capture.lines().size(), 1) << capture.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(capture.lines().first().startsWith(QLatin1String("[AppSettings] ")));

    // The next save replaces a readable document: nothing more is kept or logged.
    s.djName = QStringLiteral("Newer");
    s.save();
    EXPECT_EQ(unreadableCopyKeys(prefs.store(), kBackupKey), copies);
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(AppSettings, ReadableDocumentIsReplacedWithoutABackup)
{
    test::TestPreferences prefs;
    AppSettings s;
    // The first save meets an empty store and the second a readable document; neither may leave a
    // copy.
    s.save();
    s.djName = QStringLiteral("Kim");
    s.save();
    EXPECT_TRUE(unreadableCopyKeys(prefs.store(), kBackupKey).isEmpty());
}

TEST(AppSettings, NonFiniteWindowSizeIsNotSaved)
{
    test::TestPreferences prefs;
    AppSettings s;
    s.djName = QStringLiteral("Kept");
    s.save();
    log::Capture capture;
    s.djName = QStringLiteral("Lost");
    // JSON has no form for NaN, so the save is refused as a whole: the valid name "Lost" is not
    // written either, and the earlier document stays in place with a log line as the only sign.
    s.windowWidth = std::nan("");
    s.save();
    EXPECT_EQ(AppSettings::load().djName, QStringLiteral("Kept"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppSettings] not saved")));
}
