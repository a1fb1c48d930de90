/*
 * Checks how track records are decoded from JSON and written back, how file types, play states and
 * sort menus are looked up, and how the library keeps its tag list in step with its tracks. The
 * record tests share no state and build their input with the two helpers. The library tests hold
 * the library's mutex while they call update, setTagged and markPlayed, and release it before they
 * read the getters. Their calls depend on order, since a tag is only taken for a track that an
 * earlier update brought in.
 */
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJRecords.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {
json::Result<CDJTrack> trackFromJson(const char *text)
{
    return json::decode<CDJTrack>(QByteArray(text));
}
// Sets only the fields that decide type and name; the others keep the defaults of CDJTrack.
CDJTrack trackWith(quint32 id, QString fileType, QString path)
{
    CDJTrack t;
    t.id = id;
    t.fileType = std::move(fileType);
    t.filePath = std::move(path);
    return t;
}
} // namespace

TEST(CDJTrackTest, EffectiveFileTypeAndCode)
{
    struct Case {
        const char *fileType;
        const char *path;
        const char *type;
        qint64 code;
    };
    // A given type wins over the path: "flac" with a.mp3 stays flac, code 5. Without one the
    // suffix decides, in lower case and with AIF read as aiff; no suffix means mp3, and the dot in
    // the folder /m.d does not count as one. An ogg keeps its name but shares code 1 with mp3.
    const Case cases[] = {
        {"MP3", "/m/a.Mp3", "mp3", 1},  {"", "/m/a.AIF", "aiff", 12}, {"", "/m/noext", "mp3", 1},
        {"ogg", "/m/a.ogg", "ogg", 1},  {"flac", "/m/a.mp3", "flac", 5}, {"", "/m.d/file", "mp3", 1},
        {"wav", "", "wav", 11},         {"", "/m/a.m4a", "m4a", 4},
    };
    for (const Case &c : cases) {
        const CDJTrack t = trackWith(7, QString::fromUtf8(c.fileType), QString::fromUtf8(c.path));
        EXPECT_EQ(t.effectiveFileType(), QString::fromUtf8(c.type)) << c.fileType << " " << c.path;
        EXPECT_EQ(t.fileTypeCode(), c.code) << c.fileType << " " << c.path;
    }
    // The name comes from id and type alone; the path is empty here.
    EXPECT_EQ(trackWith(4711, QStringLiteral("mp3"), {}).fileName(), QStringLiteral("4711.mp3"));
}

TEST(CDJTrackTest, DecodesWithDefaultsAndRejectsBadIds)
{
    const auto onlyId = trackFromJson(R"({"id":5})");
    ASSERT_TRUE(onlyId.ok()) << onlyId.error().describe().toStdString();
    EXPECT_EQ(onlyId->id, 5u);
    EXPECT_TRUE(onlyId->title.isEmpty());
    EXPECT_TRUE(onlyId->fileType.isEmpty());
    EXPECT_TRUE(onlyId->anlz.isEmpty());
    EXPECT_FALSE(onlyId->artwork.has_value());
    EXPECT_EQ(onlyId->effectiveFileType(), QStringLiteral("mp3"));

    // The refused inputs are a missing id, a negative one, one above the quint32 maximum of
    // 4294967295, an id as text, a tempo as text, a cue without a comment and a number where a
    // path or null belongs.
    for (const char *bad : {R"({"title":"x"})", R"({"id":-1})", R"({"id":4294967296})", R"({"id":"5"})",
                            R"({"id":1,"bpm100":"fast"})", R"({"id":1,"cues":[{"kind":1,"inMs":0,"outMs":0,"colorIndex":0}]})",
                            R"({"id":1,"anlz":{"DAT":5}})"}) {
        EXPECT_FALSE(trackFromJson(bad).ok()) << bad;
    }
}

TEST(CDJTrackTest, JsonRoundTripKeepsNullAnalysisEntries)
{
    const auto decoded = trackFromJson(
        R"({"id":12,"title":"T","artist":"A","keyId":3,"bpm100":12850,"anlz":{"DAT":"/a/ANLZ.DAT","EXT":null},)"
        R"("artwork":null,"cues":[{"kind":0,"inMs":100,"outMs":0,"colorIndex":2,"comment":"drop"}],"unknown":1})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().describe().toStdString();
    EXPECT_EQ(decoded->anlz.value(QStringLiteral("EXT")), std::nullopt);
    // value() also gives nullopt for a missing key, so only contains() proves that the null entry
    // was kept.
    ASSERT_TRUE(decoded->anlz.contains(QStringLiteral("EXT")));
    const QJsonObject json = decoded->toJson();
    EXPECT_EQ(json.size(), 18);  // artwork is left out when absent
    EXPECT_TRUE(json.value(QStringLiteral("anlz")).toObject().value(QStringLiteral("EXT")).isNull());
    const auto again = json::decodeValue<CDJTrack>(json);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *decoded);
    // The default track names mp3, while a decoded track without a type keeps it empty.
    EXPECT_EQ(CDJTrack::defaultValue().fileType, QStringLiteral("mp3"));
}

TEST(CDJRecordsTest, PlayStateNamesAndSortTable)
{
    EXPECT_EQ(CDJDeckState::playStateName(3), QStringLiteral("PLAY"));
    // Codes without a name come out as hex without padding.
    EXPECT_EQ(CDJDeckState::playStateName(1), QStringLiteral("0x1"));
    EXPECT_EQ(CDJDeckState::playStateName(255), QStringLiteral("0xff"));
    EXPECT_EQ(CDJDeckState::playStateName(17), QStringLiteral("ENDE"));
    EXPECT_EQ(CDJDeckState::playStateName(2), QStringLiteral("lädt"));

    ASSERT_EQ(CDJSortEntry::all().size(), 11);
    // The table is not in id order: position 7 holds id 12. A menu id is therefore searched for,
    // not used as an index; 12 would lie past the 11 entries, and 7 is a valid position but no
    // known id.
    EXPECT_EQ(CDJSortEntry::all().at(7).id, 12);
    EXPECT_EQ(CDJSortEntry::all().at(8).id, 8);
    EXPECT_EQ(CDJSortEntry::columnForMenu(12), CDJColumn::key);
    EXPECT_EQ(CDJSortEntry::columnForMenu(8), CDJColumn::time);
    EXPECT_EQ(CDJSortEntry::columnForMenu(7), std::nullopt);
    // A known menu without a column gives none, which differs from nullopt for an unknown menu.
    EXPECT_EQ(CDJSortEntry::columnForMenu(0), CDJColumn::none);
}

TEST(CDJLibraryTest, UpdateTagsAndLookups)
{
    CDJLibrary library;
    {
        QMutexLocker locker(&library.mutex());
        library.update({trackWith(3, QStringLiteral("mp3"), {}), trackWith(7, QStringLiteral("mp3"), {}),
                        trackWith(9, QStringLiteral("mp3"), {})},
                       {});
        library.setTagged(true, 3);
        library.setTagged(true, 7);
        library.setTagged(true, 7);
        library.setTagged(true, 9);
        library.markPlayed(9);
    }
    EXPECT_EQ(library.tagList(), (QList<quint32> {3, 7, 9}));
    // Two tracks share id 7 and the first one wins, so three entries make two tracks. The playlist
    // counts although its id 99 is not in the library.
    CDJTrack first = trackWith(7, QStringLiteral("mp3"), {});
    first.title = QStringLiteral("first");
    CDJTrack second = trackWith(7, QStringLiteral("wav"), {});
    {
        QMutexLocker locker(&library.mutex());
        library.update({first, second, trackWith(9, QStringLiteral("mp3"), {})}, {{1, QStringLiteral("P"), {7, 99}}});
    }
    // The update drops the tag of 3 along with its track, while the tags of 7 and 9 and the played
    // mark of 9 survive.
    EXPECT_EQ(library.tagList(), (QList<quint32> {7, 9}));
    EXPECT_EQ(library.track(7)->title, QStringLiteral("first"));
    EXPECT_TRUE(library.played().contains(9));
    EXPECT_EQ(library.trackCount(), 2);
    EXPECT_EQ(library.playlistCount(), 1);
    EXPECT_TRUE(library.track(QStringLiteral("7.mp3")).has_value());
    EXPECT_FALSE(library.track(QStringLiteral("0007.mp3")).has_value());
    EXPECT_FALSE(library.track(quint32(3)).has_value());
    {
        QMutexLocker locker(&library.mutex());
        // The return value tells whether the tag list changed.
        EXPECT_FALSE(library.setTagged(true, 3));  // left the library: players cannot tag it
        EXPECT_FALSE(library.setTagged(true, 7));  // already tagged
        EXPECT_TRUE(library.setTagged(false, 7));
        EXPECT_FALSE(library.setTagged(false, 42));
    }
    EXPECT_EQ(library.tagList(), (QList<quint32> {9}));
}

TEST(CDJLibraryTest, TheTagListTakesLibraryTracksUpToItsCap)
{
    CDJLibrary library;
    QList<CDJTrack> tracks;
    // Ten tracks more than the cap, so that the cap and not a missing track ends the list.
    for (quint32 id = 1; id <= quint32(CDJLibrary::kMaxTagged) + 10; ++id)
        tracks.append(trackWith(id, QStringLiteral("mp3"), {}));
    {
        QMutexLocker locker(&library.mutex());
        library.update(tracks, {});
        for (quint32 id = 1; id <= quint32(CDJLibrary::kMaxTagged) + 10; ++id)
            library.setTagged(true, id);
        for (quint32 id = 50'000; id < 50'100; ++id)
            EXPECT_FALSE(library.setTagged(true, id));
    }
    EXPECT_EQ(library.tagList().size(), CDJLibrary::kMaxTagged);
    // Ids are tagged in rising order, so this last entry shows that late tags are turned away and
    // do not push out older ones.
    EXPECT_EQ(library.tagList().last(), quint32(CDJLibrary::kMaxTagged));
}
