/*
 * Checks the Apple Music playlist kinds and the JSON form of a track. For the kinds it pins the
 * texts, their order and the precedence between flags; for the track it encodes and decodes values
 * and looks at which key a failed decode reports.
 */
#include "model/AppleMusicTrack.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(AppleMusicPlaylistKind, RawTextsAndOrder)
{
    QStringList texts;
    for (AppleMusicPlaylistKind kind : kAllAppleMusicPlaylistKinds)
        texts << toWire(kind);
    // These texts are the wire form and mix English with German, so they are compared literally
    // and are not to be translated.
    EXPECT_EQ(texts, (QStringList {"Playlists", "Smart Playlists", "Systemlisten", "Ordner"}));

    AppleMusicPlaylistKind kind = AppleMusicPlaylistKind::regular;
    EXPECT_TRUE(fromWire(u"Ordner", kind));
    EXPECT_EQ(kind, AppleMusicPlaylistKind::folder);
    // Matching is exact: other letter cases, the enum's own name and the empty text are all
    // refused.
    for (const char16_t *other : {u"ordner", u"ORDNER", u"folder", u"Playlist", u""})
        EXPECT_FALSE(fromWire(other, kind)) << QString::fromUtf16(other).toStdString();

    // The flags are tested in the order folder, smart, system, and the first one set decides; with
    // none set the playlist is regular.
    EXPECT_EQ(classifyAppleMusicPlaylist(true, true, true), AppleMusicPlaylistKind::folder);
    EXPECT_EQ(classifyAppleMusicPlaylist(false, true, true), AppleMusicPlaylistKind::smart);
    EXPECT_EQ(classifyAppleMusicPlaylist(false, false, true), AppleMusicPlaylistKind::system);
    EXPECT_EQ(classifyAppleMusicPlaylist(false, false, false), AppleMusicPlaylistKind::regular);
}

TEST(AppleMusicTrack, Coding)
{
    const AppleMusicTrack plain {QStringLiteral("1"), QStringLiteral("Titel"), QStringLiteral("Künstler"), QString(),
                                 215000, std::nullopt, std::nullopt};
    const QJsonObject o = plain.toJson();
    // Seven fields but five keys: the unset genre and ISRC are left out, while the empty album is
    // still written because decoding requires it.
    EXPECT_EQ(o.size(), 5);
    const auto back = json::decode<AppleMusicTrack>(json::encodeToBytes(plain));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, plain);

    AppleMusicTrack full = plain;
    full.genre = QStringLiteral("House");
    full.isrc = QStringLiteral("DEA123456789");
    EXPECT_EQ(*json::decode<AppleMusicTrack>(json::encodeToBytes(full)), full);

    struct Case {
        const char *name;
        const char *json;
        const char *errorPath;
    };
    const Case cases[] = {
        {"without album", R"({"id":"1","title":"t","artist":"a","durationMs":1,"genre":"g","isrc":"i"})", "album"},
        {"duration as fraction", R"({"id":"1","title":"t","artist":"a","album":"","durationMs":1.5})", "durationMs"},
        {"genre as number", R"({"id":"1","title":"t","artist":"a","album":"","durationMs":1,"genre":3})", "genre"},
        {"id as number", R"({"id":1,"title":"t","artist":"a","album":"","durationMs":1})", "id"},
    };
    for (const Case &c : cases) {
        const auto r = json::decode<AppleMusicTrack>(QByteArray(c.json));
        // Stops here on success, since the error read next exists only for a failed decode.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().path, QString::fromLatin1(c.errorPath)) << c.name;
    }
    const auto nulls = json::decode<AppleMusicTrack>(
        R"({"id":"1","title":"t","artist":"a","album":"","durationMs":1,"genre":null,"isrc":null})");
    // For the optional fields null means the same as a missing key.
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls->genre.has_value());
}
