// The shared vocabulary of the DJ software support: program names, error and
// status texts, the local library records and the running-program check.

#include "djsoftware/DJSoftwareBridge.h"
#include "djsoftware/DJSoftwareTypes.h"
#include "model/AppSettings.h"
#include "model/RekordboxTrack.h"
#include "platform/RunningPrograms.h"

#include "TestPreferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;

// The raw text is matched character for character and is also what JSON carries in both
// directions. It is separate from the name shown to the DJ: serato is read from "serato" but
// displayed as "Serato DJ".
TEST(DJSoftwareType, RawValuesAreExact)
{
    EXPECT_EQ(djSoftwareTypeFromRaw(u"virtualdj"), DJSoftwareType::virtualDJ);
    EXPECT_EQ(djSoftwareTypeFromRaw(u"applemusic"), DJSoftwareType::appleMusic);
    // Near misses must give no value rather than a guess: wrong case, a leading space and the
    // empty text. Trimming or ignoring case in the lookup would break this.
    for (const char16_t *bad : {u"VirtualDJ", u"Rekordbox", u" rekordbox", u""})
        EXPECT_EQ(djSoftwareTypeFromRaw(QStringView(bad)), std::nullopt) << QString::fromUtf16(bad).toStdString();
    // The list holds five programs with rekordbox in front, so adding or reordering programs has
    // to be reflected here.
    EXPECT_EQ(allDJSoftwareTypes().size(), 5);
    EXPECT_EQ(allDJSoftwareTypes().first(), DJSoftwareType::rekordbox);
    EXPECT_EQ(json::encode(DJSoftwareType::appleMusic).toString(), QStringLiteral("applemusic"));
    EXPECT_EQ(*json::decodeValue<DJSoftwareType>(QJsonValue(QStringLiteral("serato"))), DJSoftwareType::serato);
    EXPECT_EQ(displayName(DJSoftwareType::serato), QStringLiteral("Serato DJ"));
}

// The DJ reads every error in the interface language; the text it carries
// (an id, a reason from below) stays as it is, placeholders and all.
TEST(DJBridgeError, DescriptionsInTheInterfaceLanguage)
{
    test::TestPreferences prefs;
    // The errors are built once, before the loop saves a language, so the wording has to be chosen
    // when description() is called and not when the error is made.
    struct Case {
        DJBridgeError error;
        const char *german;
        const char *english;
    };
    // Errors about a program take the program itself and put its name into the sentence; the
    // others take free text. The reason "no id %1" must come out with its %1 intact, and other()
    // adds no words, so both of its wordings are the same.
    const Case cases[] = {
        {DJBridgeError::trackNotFound(QStringLiteral("42")), "Track nicht in der DJ-Software gefunden (ID: 42)",
         "Track not found in the DJ software (ID: 42)"},
        {DJBridgeError::playlistNotFound(QStringLiteral("7")), "Playlist nicht in der DJ-Software gefunden (ID: 7)",
         "Playlist not found in the DJ software (ID: 7)"},
        {DJBridgeError::softwareNotAvailable(DJSoftwareType::spotify),
         "Spotify ist nicht verfügbar oder nicht konfiguriert.", "Spotify is not available or not configured."},
        {DJBridgeError::softwareRunning(DJSoftwareType::rekordbox),
         "Rekordbox ist geöffnet. Bitte schließe Rekordbox vor Schreiboperationen.",
         "Rekordbox is open. Please quit Rekordbox before writing to it."},
        {DJBridgeError::playlistCreationFailed(QStringLiteral("no id %1")), "Playlist konnte nicht erstellt werden: no id %1",
         "The playlist could not be created: no id %1"},
        {DJBridgeError::writeAccessDenied(QStringLiteral("read-only")), "Kein Schreibzugriff auf DJ-Software: read-only",
         "No write access to the DJ software: read-only"},
        {DJBridgeError::networkError(QStringLiteral("timeout")), "Verbindungsfehler zur DJ-Software: timeout",
         "Connection error with the DJ software: timeout"},
        {DJBridgeError::other(QStringLiteral("as given")), "as given", "as given"},
    };
    // Each pass saves the language first and then reads all the errors again. The first letter
    // picks the expected column, 'd' for German and anything else for English, so a further
    // language would need a different choice here.
    for (const char *language : {"de", "en"}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
        for (const Case &c : cases)
            EXPECT_EQ(c.error.description(), QString::fromUtf8(*language == 'd' ? c.german : c.english))
                << language << ' ' << c.error.description().toStdString();
    }
}

// No language is chosen here, so the expected text is put together from the plain status instead
// of being written out. An empty detail adds no brackets, while "3 Crates" is appended as " (3
// Crates)".
TEST(BridgeStatus, TextAndEquality)
{
    test::TestPreferences prefs;
    const BridgeStatus plain {BridgeStatus::Kind::connected, QString()};
    const BridgeStatus crates {BridgeStatus::Kind::connected, QStringLiteral("3 Crates")};
    EXPECT_FALSE(plain.displayText().contains(QLatin1Char('(')));
    EXPECT_EQ(crates.displayText(), plain.displayText() + QStringLiteral(" (3 Crates)"));
    EXPECT_NE(plain, crates);
    EXPECT_EQ(crates, (BridgeStatus {BridgeStatus::Kind::connected, QStringLiteral("3 Crates")}));
    // A status made with no arguments must not pass for a connected one, even though neither has a
    // detail.
    EXPECT_NE(BridgeStatus {}, plain);
}

// What a bridge found is kept as counts and worded when read, so a status
// found before a switch of the interface language reads in the new one.
TEST(BridgeStatus, FoundCountsReadInTheLanguageOfTheMoment)
{
    test::TestPreferences prefs;
    using K = BridgeStatus::Kind;
    // The statuses are made once, ahead of the language loop. One playlist takes the singular and
    // twelve the plural, the now-playing part appears only where true was passed, a plain text
    // such as "8.5" is shown unchanged in both languages, and an empty find leaves the brackets
    // out.
    const struct {
        const char *name;
        BridgeStatus status;
        const char *german, *english;
    } cases[] = {
        {"VirtualDJ, one list, now playing", {K::connected, BridgeStatus::Found::ofPlaylists(1, true)},
         "Verbunden (1 Playlist \u00B7 L\u00E4uft gerade)", "Connected (1 playlist \u00B7 Now Playing)"},
        {"rekordbox", {K::connected, BridgeStatus::Found::ofPlaylists(12)}, "Verbunden (12 Playlists)",
         "Connected (12 playlists)"},
        {"Serato", {K::connected, BridgeStatus::Found::ofCrates(2)}, "Verbunden (2 Crates)", "Connected (2 crates)"},
        {"a version as it stands", {K::connected, QStringLiteral("8.5")}, "Verbunden (8.5)", "Connected (8.5)"},
        {"nothing found", {K::connected, {}}, "Verbunden", "Connected"},
    };
    // German comes round a second time on purpose: the same status objects have by then been read
    // in English, so a wording kept from an earlier reading would show up in the second or third
    // pass.
    for (const char *language : {"de", "en", "de"}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
        for (const auto &c : cases) {
            EXPECT_EQ(c.status.displayText(), QString::fromUtf8(*language == 'd' ? c.german : c.english))
                << c.name << " in " << language;
        }
    }
}

// Decoding forgives missing and null fields but not a value of the wrong type. Equality covers an
// identity given at decoding as well as the fields.
TEST(RekordboxRecords, TrackDecoding)
{
    // An object without any keys is still a track: texts are empty and the duration is 0, but the
    // tempo stays unset, so an unknown tempo can be told from a number.
    const auto empty = json::decode<RekordboxTrack>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->title.isEmpty());
    EXPECT_EQ(empty->duration, 0);
    EXPECT_FALSE(empty->bpm);
    EXPECT_TRUE(empty->djSource.isEmpty());

    // A null title counts as a missing one, and the whole number 128 is accepted for the
    // fractional tempo.
    const auto nullTitle = json::decode<RekordboxTrack>(R"({"title": null, "bpm": 128, "content_id": "7"})");
    ASSERT_TRUE(nullTitle);
    EXPECT_TRUE(nullTitle->title.isEmpty());
    EXPECT_EQ(nullTitle->bpm, 128.0);
    EXPECT_EQ(nullTitle->contentId, QStringLiteral("7"));

    // One bad entry rejects the whole list: the first track is fine, but the second gives its
    // duration as the text "215" instead of a number.
    EXPECT_FALSE(json::decode<QList<RekordboxTrack>>(R"([{"title": "a"}, {"duration": "215"}])"));

    const QByteArray text = R"({"title": "a"})";
    const auto one = json::decode<RekordboxTrack>(text);
    const auto two = json::decode<RekordboxTrack>(text);
    EXPECT_NE(*one, *two); // each decoded track has its own identity
    // A copy keeps the identity of its source, so the two are equal until a field differs;
    // changing djSource alone is enough to part them.
    RekordboxTrack copy = *one;
    EXPECT_EQ(copy, *one);
    copy.djSource = QStringLiteral("serato");
    EXPECT_NE(copy, *one);

    // The input had only a title. The duration is written all the same, as 0, while the unset
    // tempo is left out, and the identity gets no "id" key, so it does not survive a trip through
    // JSON.
    const QJsonObject encoded = one->toJson();
    EXPECT_FALSE(encoded.contains(QStringLiteral("bpm")));
    EXPECT_FALSE(encoded.contains(QStringLiteral("id")));
    EXPECT_FALSE(encoded.contains(QStringLiteral("djSource")));
    EXPECT_TRUE(encoded.contains(QStringLiteral("duration")));
}

TEST(RekordboxRecords, PlaylistValidationNowPlaying)
{
    // Unlike a track, a playlist has required fields: leaving out the track count fails here, and
    // leaving out the folder flag fails on the next line. Only the parent may be absent.
    EXPECT_FALSE(json::decode<RekordboxPlaylist>(R"({"id": "1", "name": "a", "is_folder": false})"));
    EXPECT_FALSE(json::decode<RekordboxPlaylist>(R"({"id": "1", "name": "a", "track_count": 2})"));
    const auto top = json::decode<RekordboxPlaylist>(R"({"id": "1", "name": "a", "track_count": 2, "is_folder": true})");
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->parentId);
    // Encoding and decoding must agree on the key names, and the absent parent must come back
    // absent for the two to be equal.
    EXPECT_EQ(*json::decode<RekordboxPlaylist>(json::encodeToBytes(*top)), *top);

    // An empty answer decodes but counts as not ok, so access is never assumed from a missing
    // field.
    EXPECT_FALSE(json::decode<RekordboxAccessValidation>("{}")->ok);
    const auto ok = json::decode<RekordboxAccessValidation>(R"({"ok": true})");
    EXPECT_TRUE(ok->ok);
    EXPECT_FALSE(ok->error || ok->type || ok->trackCount);

    // A title alone is not enough for a now-playing record.
    EXPECT_FALSE(json::decode<RekordboxNowPlaying>(R"({"title": "a"})"));
}

namespace {

// Imitates one entry of the Linux /proc folder: comm holds the short name with a newline, cmdline
// the arguments, each ended by a zero byte. The files are closed on return, so a scan afterwards
// sees their full content. A failed ASSERT leaves only this helper, not the calling test.
void writeProcess(const QDir &proc, const QString &pid, const QByteArray &comm, const QByteArray &cmdline)
{
    proc.mkpath(pid);
    QFile c(proc.filePath(pid + QStringLiteral("/comm")));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(comm + '\n');
    QFile l(proc.filePath(pid + QStringLiteral("/cmdline")));
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    l.write(cmdline);
}

} // namespace

TEST(RunningPrograms, ScansTheProcessFolder)
{
    QTemporaryDir dir;
    const QDir proc(dir.path());
    // The length is given because the text contains zero bytes: 9 for /bin/bash, 1 zero, 2 for -l
    // and 1 zero make 13. Without it the array would end after /bin/bash.
    writeProcess(proc, QStringLiteral("12"), "bash", QByteArray("/bin/bash\0-l\0", 13));
    proc.mkpath(QStringLiteral("self")); // not a process number: skipped
    const QStringList names = rekordboxProgramNames();
    EXPECT_FALSE(platform::isProgramRunning(names, dir.path()));

    // A Windows program under a compatibility layer: its short name is cut
    // to 15 characters, its command line names the program.
    writeProcess(proc, QStringLiteral("40"), "wine64-preload", QByteArray("C:\\Program Files\\Pioneer\\Rekordbox.exe\0", 40));
    // Names and folder are the same as in the check above, so the new process alone turns the
    // answer to true.
    EXPECT_TRUE(platform::isProgramRunning(names, dir.path()));
    // An empty list of names matches nothing, even while the program is there.
    EXPECT_FALSE(platform::isProgramRunning({}, dir.path()));

    // The check is passed in as a function, so the result depends on the names the bridge hands
    // over and not on what runs on this computer.
    UnavailableRekordboxBridge bridge([](const QStringList &n) { return n.contains(QStringLiteral("rekordbox")); });
    EXPECT_TRUE(bridge.isRekordboxRunning());
}
