/*
 * Checks how track records are read from JSON and written back, and how the paths stored in them
 * become paths on disk. The JSON tests append members to one minimal object, decode the text and
 * compare fields, defaults, error paths and the encoded keys. The path tests share a fixture that
 * puts a temporary directory in place of the home folder, so the files a rule looks for exist only
 * where a test creates them. Most tests run a table of cases and print the case's name or input on
 * failure.
 */
#include "model/Track.h"

#include "platform/HomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// The object is left open: trackWith() adds further members and the closing brace, so this text
// does not parse by itself.
const QByteArray kMinimalTrack = R"({"id":1,"title":"T","artist":"A")";

// The extra text must be empty or start with a comma: ,"bpm":128 gives
// {"id":1,"title":"T","artist":"A","bpm":128}.
QByteArray trackWith(const char *extra)
{
    return kMinimalTrack + extra + "}";
}

// A failed decode is recorded as a test failure and yields a default Track, so the caller's loop
// goes on to its other cases.
Track decodeTrack(const QByteArray &json)
{
    const auto r = json::decode<Track>(json);
    EXPECT_TRUE(r.ok()) << json.constData() << ": " << (r.ok() ? "" : r.error().describe().toStdString());
    return r.ok() ? *r : Track {};
}

} // namespace

// Only the three required members are set on the expected track; whatever else the comparison
// covers must match a default-constructed Track.
TEST(Track, MinimalObjectTakesDefaults)
{
    Track expected;
    expected.id = 1;
    expected.title = QStringLiteral("T");
    expected.artist = QStringLiteral("A");
    EXPECT_EQ(decodeTrack(trackWith("")), expected);
}

// A source that is not empty wins and keeps its source_id. Otherwise a non-empty rekordbox_id
// supplies both fields, then a non-empty serato_path. With none of them both end up empty, and a
// source_id without a source is dropped, as "x" is here.
TEST(Track, OriginRule)
{
    struct Case {
        const char *name;
        const char *extra;
        const char *source;
        const char *sourceId;
        // Checked apart from the origin: the id "123" stays on the track even when serato is the
        // source, while an empty one is read as absent.
        std::optional<QString> rekordboxId;
    };
    const Case cases[] = {
        {"rekordbox id fills an empty source", R"(,"source":"","source_id":"x","rekordbox_id":"123")", "rekordbox",
         "123", QStringLiteral("123")},
        {"a source keeps its own id", R"(,"source":"serato","source_id":"s1","rekordbox_id":"123")", "serato", "s1",
         QStringLiteral("123")},
        {"serato path of older records", R"(,"serato_path":"/Music/a.mp3","source_id":"x")", "serato",
         "/Music/a.mp3", std::nullopt},
        {"rekordbox id wins over serato path", R"(,"serato_path":"/a.mp3","rekordbox_id":"7")", "rekordbox", "7",
         QStringLiteral("7")},
        {"nothing to go by", R"(,"serato_path":"","source_id":"x")", "", "", std::nullopt},
        {"empty rekordbox id is absent", R"(,"source":"virtualdj","source_id":"v","rekordbox_id":"")", "virtualdj",
         "v", std::nullopt},
    };
    for (const Case &c : cases) {
        const Track t = decodeTrack(trackWith(c.extra));
        EXPECT_EQ(t.source, QString::fromUtf8(c.source)) << c.name;
        EXPECT_EQ(t.sourceId, QString::fromUtf8(c.sourceId)) << c.name;
        EXPECT_EQ(t.rekordboxId, c.rekordboxId) << c.name;
    }
}

// True and whole numbers other than zero set a flag. Null, text and the fraction 1.5 read as
// false, and the record still decodes.
TEST(Track, LenientFlagsNeverFail)
{
    struct Case {
        const char *value;
        bool flag;
    };
    const Case cases[] = {{"true", true},   {"1", true},      {"7", true},      {"false", false},
                          {"0", false},     {"null", false},  {"\"yes\"", false}, {"1.5", false}};
    for (const char *key : {"hidden", "is_hotlist"}) {
        for (const Case &c : cases) {
            // Builds one member per pass, for example ,"hidden":7.
            const Track t = decodeTrack(trackWith((QByteArray(",\"") + key + "\":" + c.value).constData()));
            EXPECT_EQ(QByteArray(key) == "hidden" ? t.hidden : t.isHotlist, c.flag) << key << " = " << c.value;
        }
    }
}

TEST(Track, StrictTypesElsewhere)
{
    struct Case {
        const char *name;
        // Holds the whole document, because trackWith() can only add members and two cases need a
        // required one missing or null.
        QByteArray json;
        const char *errorPath;
    };
    const Case cases[] = {
        {"bpm as text", trackWith(R"(,"bpm":"128")"), "bpm"},
        {"missing artist", R"({"id":1,"title":"T"})", "artist"},
        {"null id", R"({"id":null,"title":"T","artist":"A"})", "id"},
        {"serato path as number", trackWith(R"(,"serato_path":3)"), "serato_path"},
        {"position as fraction", trackWith(R"(,"position":2.5)"), "position"},
        {"isrc as number", trackWith(R"(,"isrc":12)"), "isrc"},
    };
    for (const Case &c : cases) {
        const auto r = json::decode<Track>(c.json);
        // Must stop the test here, since the next line reads the error, which exists only after a
        // failed decode.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().path, QString::fromUtf8(c.errorPath)) << c.name;
    }
    // A whole number is accepted for the fractional field; only the quoted "128" above is refused.
    EXPECT_EQ(decodeTrack(trackWith(R"(,"bpm":128)")).bpm, 128.0);
}

TEST(Track, EncodingLeavesOlderKeysAndAbsentOptionalsOut)
{
    // No source is given, so the rekordbox id decides the origin, ahead of the serato path: source
    // "rekordbox", source id "42".
    const Track t = decodeTrack(trackWith(R"(,"rekordbox_id":"42","serato_path":"/x","position":3,"bpm":121.5)"));
    const QJsonObject o = t.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("rekordbox_id")));
    EXPECT_FALSE(o.contains(QStringLiteral("serato_path")));
    EXPECT_FALSE(o.contains(QStringLiteral("isrc")));
    EXPECT_FALSE(o.contains(QStringLiteral("hotlist_position")));
    EXPECT_EQ(o.value(QStringLiteral("position")).toInteger(), 3);
    // The exact count catches a key that is added or lost without being named above.
    EXPECT_EQ(o.size(), 14);

    // The origin survives a round trip; only the older rekordbox id is gone.
    const Track back = decodeTrack(json::encodeToBytes(t));
    Track expected = t;
    // The encoded text has no rekordbox_id, so the decoded copy lacks the "42" that t still holds,
    // and the comparison would fail without this reset.
    expected.rekordboxId.reset();
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.source, QStringLiteral("rekordbox"));
}

TEST(TrackInput, RequiredAndOptionalKeys)
{
    // A null bpm counts as absent: decoding succeeds and the key does not come back in the encoded
    // text.
    const auto minimal = json::decode<TrackInput>(R"({"title":"T","artist":"A","bpm":null})");
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(json::encodeToBytes(*minimal), QByteArray(R"({"artist":"A","title":"T"})"));

    TrackInput full;
    full.title = QStringLiteral("T");
    full.artist = QStringLiteral("A");
    full.bpm = 124;
    full.key = QStringLiteral("8A");
    full.duration = 301;
    full.sourceId = QStringLiteral("s");
    full.folderPath = QStringLiteral("/Music/t.mp3");
    const QJsonObject o = full.toJson();
    // The input's keys are in camel case, unlike the source_id that a Track is read from.
    EXPECT_EQ(o.value(QStringLiteral("sourceId")).toString(), QStringLiteral("s"));
    EXPECT_EQ(o.value(QStringLiteral("folderPath")).toString(), QStringLiteral("/Music/t.mp3"));
    // One key for each of the seven fields set above.
    EXPECT_EQ(o.size(), 7);
    const auto back = json::decode<TrackInput>(json::encodeToBytes(full));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->toJson(), o);

    EXPECT_FALSE(json::decode<TrackInput>(R"({"title":"T"})").ok());
    EXPECT_FALSE(json::decode<TrackInput>(R"({"title":"T","artist":"A","duration":"3"})").ok());
}

// Each test gets a fresh fixture object, and with it an empty home folder of its own.
class TrackPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_h = m_home.path();
        // The override is set through a free function and outlives this object. Left in place
        // after the test, it would point later tests at a directory that m_home has deleted.
        platform::setHomeDirectoryOverride(m_h);
    }
    void TearDown() override { platform::setHomeDirectoryOverride(QString()); }

    // Creates an empty file below the temporary home and returns its absolute path. The parent
    // folders come first, because opening a QFile does not create them.
    QString touch(const QString &relative)
    {
        const QString path = m_h + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir m_home;
    QString m_h;
};

TEST_F(TrackPaths, RelativePathsBecomeAbsolute)
{
    struct Case {
        const char *stored;
        QString resolved;
    };
    // Relative paths starting with Users, Library or Volumes get a slash in front; others go below
    // the home folder. The match is case-sensitive, so "users/x" lands in the home folder, and "~"
    // is an ordinary name.
    const Case cases[] = {
        {"/Users/dj/Music/a.mp3", QStringLiteral("/Users/dj/Music/a.mp3")},
        {"Users/dj/Music/a.mp3", QStringLiteral("/Users/dj/Music/a.mp3")},
        {"Library/Audio/a.wav", QStringLiteral("/Library/Audio/a.wav")},
        {"Volumes/USB/a.mp3", QStringLiteral("/Volumes/USB/a.mp3")},
        {"Music/a.mp3", m_h + QStringLiteral("/Music/a.mp3")},
        {"", m_h + QStringLiteral("/")},
        {"users/x", m_h + QStringLiteral("/users/x")},
        {"~/x", m_h + QStringLiteral("/~/x")},
        {"/Users/other/Dropbox/a.mp3", QStringLiteral("/Users/other/Dropbox/a.mp3")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveTrackPath(QString::fromUtf8(c.stored)), c.resolved) << c.stored;
}

TEST_F(TrackPaths, DropboxRoots)
{
    // The three files cover a track present under both Dropbox roots, only under the cloud one and
    // only under the home one.
    const QString home = m_h + QStringLiteral("/Dropbox/Sets/both.mp3");
    const QString cloudOfBoth = m_h + QStringLiteral("/Library/CloudStorage/Dropbox/Sets/both.mp3");
    touch(QStringLiteral("Dropbox/Sets/both.mp3"));
    touch(QStringLiteral("Library/CloudStorage/Dropbox/Sets/both.mp3"));
    const QString cloudOnly = touch(QStringLiteral("Library/CloudStorage/Dropbox/Sets/cloud.mp3"));
    const QString homeOnly = touch(QStringLiteral("Dropbox/Sets/home.mp3"));
    QDir().mkpath(m_h + QStringLiteral("/Dropbox/Crates"));

    struct Case {
        const char *name;
        QString stored;
        QString resolved;
    };
    // The home root is preferred when both hold the file, and a path with no file under either
    // root is returned unchanged. A relative path is made absolute first, then moved:
    // Dropbox/Sets/cloud.mp3 becomes the home path and ends up under Library/CloudStorage.
    const Case cases[] = {
        {"cloud path with a home twin moves home", cloudOfBoth, home},
        {"home path that exists stays", home, home},
        {"home path of a cloud-only file moves to the cloud", m_h + QStringLiteral("/Dropbox/Sets/cloud.mp3"),
         cloudOnly},
        {"cloud path of a home-only file moves home",
         m_h + QStringLiteral("/Library/CloudStorage/Dropbox/Sets/home.mp3"), homeOnly},
        {"missing everywhere stays (home)", m_h + QStringLiteral("/Dropbox/none.mp3"),
         m_h + QStringLiteral("/Dropbox/none.mp3")},
        {"missing everywhere stays (cloud)", m_h + QStringLiteral("/Library/CloudStorage/Dropbox/none.mp3"),
         m_h + QStringLiteral("/Library/CloudStorage/Dropbox/none.mp3")},
        {"relative path under the home Dropbox", QStringLiteral("Dropbox/Sets/cloud.mp3"), cloudOnly},
        {"a folder twin counts", m_h + QStringLiteral("/Library/CloudStorage/Dropbox/Crates"),
         m_h + QStringLiteral("/Dropbox/Crates")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveTrackPath(c.stored), c.resolved) << c.name;
}

TEST_F(TrackPaths, LocalFilePath)
{
    QDir().mkpath(m_h + QStringLiteral("/Music/Folder"));
    const QString file = touch(QStringLiteral("Music/a.mp3"));

    struct Case {
        const char *name;
        std::optional<QString> folderPath;
        const char *source;
        QString sourceId;
        std::optional<QString> expected;
    };
    // A folder path that is not empty settles the result: a missing file is still returned, and a
    // folder gives nothing, even if the source id names a real file. Only without one does the
    // source id count, for serato and virtualdj. file.mid(1) cuts the leading slash, giving a path
    // that exists below "/" but not below the home folder.
    const Case cases[] = {
        {"folder path to a file", QStringLiteral("Music/a.mp3"), "", {}, file},
        {"folder path to a missing file",
         QStringLiteral("Music/gone.mp3"),
         "",
         {},
         m_h + QStringLiteral("/Music/gone.mp3")},
        {"folder path to a folder, even with a serato id", QStringLiteral("Music/Folder"), "serato", file,
         std::nullopt},
        {"empty folder path falls through to serato", QString(), "serato", QStringLiteral("Music/a.mp3"), file},
        // Serato's paths are relative to the root of the volume: the home folder
        // is not put in front of a path that names a file below "/" only.
        {"serato id relative to the root volume", std::nullopt, "serato", file.mid(1), file},
        {"serato id that names nothing keeps the home rule", std::nullopt, "serato", QStringLiteral("Music/gone.mp3"),
         m_h + QStringLiteral("/Music/gone.mp3")},
        {"virtualdj source id", std::nullopt, "virtualdj", QStringLiteral("Music/a.mp3"), file},
        {"source names are case-sensitive", std::nullopt, "Serato", QStringLiteral("Music/a.mp3"), std::nullopt},
        {"rekordbox has no path of its own", std::nullopt, "rekordbox", QStringLiteral("123"), std::nullopt},
        {"serato without id", std::nullopt, "serato", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        // Fields are set directly instead of decoded, so the origin rule does not touch the source
        // and id under test.
        Track t;
        t.folderPath = c.folderPath;
        t.source = QString::fromUtf8(c.source);
        t.sourceId = c.sourceId;
        EXPECT_EQ(t.localFilePath(), c.expected) << c.name;
    }
}
