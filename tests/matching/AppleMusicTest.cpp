/*
 * Checks the Apple Music side of matching against a platform that answers from tables: turning
 * decimal ids into a playlist script, creating a playlist in the Music application, exporting
 * tracks to the catalogue, and reading a library file. A test fills the tables, builds an
 * AppleMusicService on a library service and the platform, and drives each coroutine to its end
 * with run(). It then looks at the returned variant and at what the platform recorded. Those
 * records pile up within a test, so later counts include earlier calls unless a list is cleared.
 */
#include "AppleMusicFakes.h"
#include "SpotifyTestSupport.h"

#include "matching/AppleMusicService.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matching;
using namespace jukora::matching::test;

TEST(AppleMusic, PersistentIdsAndTheScript)
{
    // Ids come in as decimal text and go out as 16 uppercase hex digits: 42 becomes 2A with 14
    // zeros in front. One sign is accepted, so +7 is 7 and -0 is 0, while -1 is refused. The
    // largest unsigned 64-bit value still fits; one more gives nothing instead of wrapping to 0.
    const struct {
        const char *input;
        std::optional<QString> hex;
    } cases[] = {
        {"42", QStringLiteral("000000000000002A")},
        {"+7", QStringLiteral("0000000000000007")},
        {"18446744073709551615", QStringLiteral("FFFFFFFFFFFFFFFF")},
        {"18446744073709551616", std::nullopt},
        {"-0", QStringLiteral("0000000000000000")},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(musicAppPersistentId(QString::fromLatin1(c.input)), c.hex) << c.input;

    // Quotes inside the name must come out with a backslash in front, or they would end the
    // AppleScript string early.
    const QString script = musicAppPlaylistScript(QStringLiteral("My \"Best\" \\ Set"),
                                                  {QStringLiteral("000000000000002A"), QStringLiteral("0000000000000007")});
    const QStringList lines = script.split(QLatin1Char('\n'));
    // Asserted rather than expected, because the at(13) below needs all 14 lines. They come from
    // 13 line breaks, as the script has none at its end.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_FALSE(script.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(lines.at(0), QStringLiteral("tell application \"Music\""));
    EXPECT_EQ(lines.at(1), QStringLiteral("    set newPL to make new user playlist with properties {name:\"My \\\"Best\\\" \\ Set\"}"));
    EXPECT_EQ(lines.at(3), QStringLiteral("    set pidList to {\"000000000000002A\", \"0000000000000007\"}"));
    EXPECT_EQ(lines.at(7), QStringLiteral("            set theTrack to (first track of theLib whose persistent ID is pid)"));
    EXPECT_EQ(lines.at(13), QStringLiteral("end tell"));
}

TEST(AppleMusic, CreatePlaylistInMusicApp)
{
    ITunesLibraryService library;
    FakeAppleMusic platform;
    AppleMusicService service(library, platform);
    // "abc" is no id and is dropped, so two ids reach the script. The 2 also equals the count in
    // the fake's default outcome, so it is the id list in the recorded script that shows which ids
    // went in.
    const auto created = run(service.createPlaylistInMusicApp(QStringLiteral("Set"), {"42", "abc", "+7"}));
    ASSERT_TRUE(std::holds_alternative<qint64>(created));
    EXPECT_EQ(std::get<qint64>(created), 2);
    ASSERT_EQ(platform.scripts.size(), 1);
    EXPECT_TRUE(platform.scripts.first().contains(QStringLiteral("{\"000000000000002A\", \"0000000000000007\"}")));

    // No valid id: no script.
    EXPECT_EQ(std::get<qint64>(run(service.createPlaylistInMusicApp(QStringLiteral("Set"), {"abc"}))), 0);
    // Still the one script of the first call: the 0 above was returned without running another.
    EXPECT_EQ(platform.scripts.size(), 1);

    platform.scriptOutcome = {AppleMusicScriptOutcome::Kind::failed, QStringLiteral("Music got an error"), std::nullopt};
    // description() puts "Music.app: " in front of the script's own error text. message(), used
    // for the next case, is the bare text, and a fixed one takes its place when the script gave
    // none.
    auto failed = run(service.createPlaylistInMusicApp(QStringLiteral("Set"), {"1"}));
    EXPECT_EQ(std::get<AppleMusicError>(failed).description(), QStringLiteral("Music.app: Music got an error"));
    platform.scriptOutcome = {AppleMusicScriptOutcome::Kind::failed, std::nullopt, std::nullopt};
    failed = run(service.createPlaylistInMusicApp(QStringLiteral("Set"), {"1"}));
    EXPECT_EQ(std::get<AppleMusicError>(failed).message(), QStringLiteral("AppleScript Fehler"));
    // A script that could not even be built added nothing.
    platform.scriptOutcome = {AppleMusicScriptOutcome::Kind::notCreated, std::nullopt, std::nullopt};
    EXPECT_TRUE(std::holds_alternative<AppleMusicError>(run(service.createPlaylistInMusicApp(QStringLiteral("Set"), {"1"}))));

    // On this system there is no Music application.
    AppleMusicService onLinux(library, UnavailableAppleMusicPlatform::shared());
    const auto unavailable = run(onLinux.createPlaylistInMusicApp(QStringLiteral("Set"), {"1"}));
    EXPECT_EQ(std::get<AppleMusicError>(unavailable).kind(), AppleMusicError::Kind::notAvailable);
}

TEST(AppleMusic, ExportLooksUpByIsrcThenByTitleAndArtist)
{
    ITunesLibraryService library;
    FakeAppleMusic platform;
    platform.songByIsrc.insert(QStringLiteral("ISRC1"), QStringLiteral("s1"));
    platform.songByTerm.insert(QStringLiteral("Two B"), QStringLiteral("s2"));
    platform.songByTerm.insert(QStringLiteral(" Nobody"), QStringLiteral("s4"));
    AppleMusicService service(library, platform);
    // ISRC1 gives s1 directly. NOPE has no song, so the search for "Two B" follows and gives s2.
    // Three has no ISRC and its search fails, so it ends up in notFound. The last track has an
    // ISRC that is present but empty: it is still asked for, and the empty title leaves the term "
    // Nobody" with its leading space, which gives s4.
    const QList<AppleMusicExportTrack> tracks {
        {QStringLiteral("ISRC1"), QStringLiteral("One"), QStringLiteral("A")},
        {QStringLiteral("NOPE"), QStringLiteral("Two"), QStringLiteral("B")},
        {std::nullopt, QStringLiteral("Three"), QStringLiteral("C")},
        {QString(), QString(), QStringLiteral("Nobody")},
    };
    const auto result = run(service.exportTracksToAppleMusic(QStringLiteral("Imported"), tracks));
    ASSERT_TRUE(std::holds_alternative<AppleMusicExportResult>(result));
    EXPECT_EQ(std::get<AppleMusicExportResult>(result).added, 3);
    EXPECT_EQ(std::get<AppleMusicExportResult>(result).notFound,
              (QList<AppleMusicNotFound> {{QStringLiteral("Three"), QStringLiteral("C")}}));
    EXPECT_EQ(platform.isrcRequests, (QStringList {"ISRC1", "NOPE", ""}));
    ASSERT_EQ(platform.posted.size(), 1);
    // The fake joins path and body with a space. The path has none of its own, so the JSON begins
    // after the first one.
    const QByteArray post = platform.posted.first();
    EXPECT_TRUE(post.startsWith("/v1/me/library/playlists "));
    const QJsonObject body = QJsonDocument::fromJson(post.mid(post.indexOf(' ') + 1)).object();
    EXPECT_EQ(body["attributes"]["name"].toString(), QStringLiteral("Imported"));
    const QJsonArray data = body["relationships"]["tracks"]["data"].toArray();
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data.at(1).toObject(), (QJsonObject {{"id", "s2"}, {"type", "songs"}}));

    // A status other than 201 fails and reports nothing as added.
    platform.postAnswer = 200;
    const auto refused = run(service.exportTracksToAppleMusic(QStringLiteral("Imported"), tracks));
    EXPECT_EQ(std::get<AppleMusicError>(refused).description(), QStringLiteral("Music.app: HTTP 200"));

    // Nothing found: no request. No tracks: not even the authorisation.
    platform.posted.clear();
    const auto none = run(service.exportTracksToAppleMusic(QStringLiteral("x"), {{std::nullopt, QStringLiteral("Q"), QStringLiteral("R")}}));
    EXPECT_EQ(std::get<AppleMusicExportResult>(none).added, 0);
    EXPECT_EQ(std::get<AppleMusicExportResult>(none).notFound.size(), 1);
    EXPECT_TRUE(platform.posted.isEmpty());
    platform.authorized = false;
    // An empty list succeeds although authorisation is now denied, while the same denial turns a
    // filled list into notAvailable. The check for an empty list therefore has to stay ahead of
    // the authorisation.
    EXPECT_EQ(std::get<AppleMusicExportResult>(run(service.exportTracksToAppleMusic(QStringLiteral("x"), {}))).added, 0);
    EXPECT_EQ(std::get<AppleMusicError>(run(service.exportTracksToAppleMusic(QStringLiteral("x"), tracks))).kind(),
              AppleMusicError::Kind::notAvailable);
}

TEST(AppleMusic, LibraryTracksForMatching)
{
    ITunesLibraryService library;
    // Reading the library file must work where the platform is unavailable, since it needs no
    // Music application.
    AppleMusicService service(library, UnavailableAppleMusicPlatform::shared());
    const QString path = QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml");
    const auto all = run(service.fetchLibraryTracks(QStringLiteral("__ALL__"), path));
    ASSERT_TRUE(std::holds_alternative<AppleMusicLibraryTracks>(all));
    const AppleMusicLibraryTracks &tracks = std::get<AppleMusicLibraryTracks>(all);
    EXPECT_EQ(tracks.playlistName, QStringLiteral("Apple Music"));
    ASSERT_EQ(tracks.tracks.size(), 3);
    EXPECT_EQ(tracks.tracks.at(0), (AppleMusicTrack {QStringLiteral("255"), QStringLiteral("Night Drive"),
                                                      QStringLiteral("The Examples"), QString(), 299000,
                                                      QStringLiteral("House"), std::nullopt}));
    EXPECT_FALSE(tracks.tracks.at(2).genre); // empty genre text
    const auto warmUp = run(service.fetchLibraryTracks(QStringLiteral("161"), path));
    EXPECT_EQ(std::get<AppleMusicLibraryTracks>(warmUp).playlistName, QStringLiteral("Warm-up \"Set\""));

    // A fresh library service, so that nothing the first one has read can answer for the missing
    // file. The failure arrives as ITunesLibraryError, not as the AppleMusicError that the
    // playlist and export calls give.
    ITunesLibraryService missing;
    AppleMusicService failing(missing, UnavailableAppleMusicPlatform::shared());
    EXPECT_TRUE(std::holds_alternative<ITunesLibraryError>(
        run(failing.fetchLibraryTracks(QStringLiteral("__ALL__"), QStringLiteral("/nonexistent.xml")))));
}
