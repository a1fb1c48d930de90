// The players' playlists: orderings, the content-id lookup, guest messages as
// tracks and what is offered; the cache files and the rekordbox answers.

#include "CDJLibraryFakes.h"

#include "cdjlibrary/CDJLibraryContent.h"
#include "cdjlibrary/CDJTrackCache.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::cdjlibrary;
using jukora::cdjlibrary::test::libraryTrack;

namespace {

// Builds small sets of requests, tracks and messages by hand and compares what the playlist code
// makes of them with exact id lists. The first tests take one step at a time: ordering requests,
// turning a track id into a rekordbox content id, turning a guest message into a track.
// OfferedContent then joins these steps, because buildContent() needs the requests, a
// ContentIdLookup and the track cache together. The last two tests write idmap.json and
// tracks.json into a temporary folder and decode JSON replies. Each test builds its own data, so
// their order does not matter.
MusicRequest contentRequest(qint64 id, RequestStatus status, qint64 votes, QString createdAt = {},
                            std::optional<QString> confirmedAt = std::nullopt, qint64 trackId = 0)
{
    MusicRequest r;
    r.id = id;
    // A track id of 0 means "same as the request id", so a request has a track of its own unless a
    // test names one, as requests 100 and 101 do to share track 1.
    r.trackId = trackId ? trackId : id;
    r.title = QStringLiteral("Title %1").arg(id);
    r.artist = QStringLiteral("Artist %1").arg(id);
    r.status = status;
    r.voteCount = votes;
    r.createdAt = createdAt;
    r.confirmedAt = confirmedAt;
    return r;
}

// Keeps the list order, so one comparison checks filter, order and cap together.
QList<qint64> idsOf(const QList<MusicRequest> &requests)
{
    QList<qint64> ids;
    for (const MusicRequest &r : requests)
        ids.append(r.id);
    return ids;
}

CDJTrack cachedTrack(quint32 id)
{
    CDJTrack t;
    t.id = id;
    t.title = QStringLiteral("Cached %1").arg(id);
    return t;
}

// Returns a pointer into the given Content, good only until that object is changed or assigned
// anew, or null when no playlist has the id, as for a list that is switched off.
const CDJPlaylist *findPlaylist(const Content &content, quint32 id)
{
    for (const CDJPlaylist &p : content.playlists) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

} // namespace

TEST(CDJLibraryContentTest, RequestListsAreFilteredSortedStablyAndCapped)
{
    using S = RequestStatus;
    const QList<MusicRequest> requests = {
        contentRequest(1, S::confirmed, 1, QStringLiteral("a"), QStringLiteral("2026-12-14T20:05")),
        contentRequest(2, S::confirmed, 3, QStringLiteral("b"), QStringLiteral("2026-12-14T20:09")),
        contentRequest(3, S::confirmed, 1, QStringLiteral("c")),  // no confirmation time: first of equals
        contentRequest(4, S::confirmed, 1, QStringLiteral("d"), QStringLiteral("2026-12-14T20:05")),  // tie keeps order
        contentRequest(5, S::pending, 2, QStringLiteral("2026-12-14T20:02")),
        contentRequest(6, S::pending, 0, QStringLiteral("2026-12-14T20:01")),  // wish list yes, top votes no
        contentRequest(7, S::declined, 9, QStringLiteral("x")),
        contentRequest(8, S::played, 9, QStringLiteral("2026-12-14T20:00"), QStringLiteral("2026-12-14T20:30")),
        contentRequest(9, S::played, 9, QStringLiteral("2026-12-14T20:40")),  // later request, no confirmation
        contentRequest(10, S::pending, 2, QStringLiteral("2026-12-14T20:01")),
    };
    // Votes come first, so 2 leads with 3 votes although it was confirmed last. Among the three
    // with 1 vote, 3 has no confirmation time and sorts before 20:05, and 1 and 4 tie and keep
    // their input order.
    EXPECT_EQ(idsOf(confirmedRequests(requests)), (QList<qint64> {2, 3, 1, 4}));
    // Pending requests only: 10 and 5 both have 2 votes, and 10 was created a minute earlier.
    // Request 6 stays in with no votes.
    EXPECT_EQ(idsOf(wishListRequests(requests)), (QList<qint64> {10, 5, 6}));
    // Confirmed and pending requests share this list, while declined 7 and played 8 and 9 stay out
    // despite 9 votes. Equal votes keep the input order here: 5 comes before 10 although 10 was
    // created earlier, the reverse of the wish list.
    EXPECT_EQ(idsOf(topVoteRequests(requests)), (QList<qint64> {2, 5, 10, 1, 3, 4}));
    // Newest first, by confirmation time or, without one, by creation time: 9 counts as 20:40 and
    // so precedes 8 at 20:30.
    EXPECT_EQ(idsOf(playedRequests(requests)), (QList<qint64> {9, 8}));
    EXPECT_TRUE(confirmedRequests({}).isEmpty());

    // 25 pending: the 20 with most votes, earlier request first among equals.
    QList<MusicRequest> many;
    // Votes run from 0 to 4, five requests each, and the creation texts fall from t99 to t75. They
    // have equal length, so comparing them as text orders them like numbers.
    for (int i = 1; i <= 25; ++i)
        many.append(contentRequest(i, S::pending, i % 5, QStringLiteral("t%1").arg(100 - i)));
    const QList<MusicRequest> wish = wishListRequests(many);
    ASSERT_EQ(wish.size(), 20);
    EXPECT_EQ(wish.first().id, 24);  // 4 votes, latest index has the earliest text
    // The votes 4, 3, 2 and 1 fill the 20 places with five requests each, so the five without
    // votes are cut.
    EXPECT_EQ(wish.last().voteCount, 1);
    // Exactly at the cap, nothing may be dropped.
    many.resize(20);
    EXPECT_EQ(wishListRequests(many).size(), 20);
}

TEST(CDJLibraryContentTest, ContentIdLookup)
{
    const QHash<qint64, quint32> idMap {{1, 900}};
    // The order of lookup is the map, then the event's library, then the event playlist. In the
    // library a track's own id goes before its source id, and the source must be spelled
    // "rekordbox" exactly, so track 3 has none. Track 4 shows that an own id that is no number is
    // not replaced by the source id 77.
    const QList<Track> library = {
        libraryTrack(1, QStringLiteral("555")),  // the map wins over the track's own id
        libraryTrack(2, {}, QStringLiteral("rekordbox"), QStringLiteral("123")),
        libraryTrack(3, {}, QStringLiteral("Rekordbox"), QStringLiteral("123")),
        libraryTrack(4, QStringLiteral("12a"), QStringLiteral("rekordbox"), QStringLiteral("77")),
        libraryTrack(5, QStringLiteral("4294967295")),
        libraryTrack(6, QStringLiteral("4294967296")),
        libraryTrack(7, QStringLiteral("+42")),
        libraryTrack(8, QStringLiteral(" 42")),
        libraryTrack(9, QStringLiteral("-3")),
        libraryTrack(10, {}),  // in the library without an id: no look in the event playlist
    };
    const QList<Track> event = {libraryTrack(10, QStringLiteral("1010")), libraryTrack(11, QStringLiteral("1111")),
                                libraryTrack(5, QStringLiteral("1"))};
    const ContentIdLookup lookup(idMap, library, event);
    // Ids must fit quint32: 4294967295 is the largest accepted and 4294967296 gives none. A
    // leading plus is read as part of the number, a leading space or a minus is refused. Track 5
    // is also in the event playlist with id 1, but the library's entry wins.
    const struct {
        qint64 trackId;
        std::optional<quint32> expected;
    } cases[] = {{1, 900},       {2, 123},  {3, std::nullopt}, {4, std::nullopt}, {5, 4294967295u}, {6, std::nullopt},
                 {7, 42},        {8, std::nullopt}, {9, std::nullopt}, {10, std::nullopt}, {11, 1111}, {99, std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(lookup(c.trackId), c.expected) << c.trackId;

    // Track 99 has no id and is skipped without leaving a gap, and the second 2 adds nothing. The
    // ids follow the first appearance of each track.
    const QList<Wanted> wanted = {{2, {}, {}}, {99, {}, {}}, {1, {}, {}}, {2, {}, {}}, {11, {}, {}}};
    EXPECT_EQ(lookup.contentIds(wanted), (QList<quint32> {123, 900, 1111}));

    // The id text the central state matches with is not checked to be a number.
    EXPECT_EQ(live::rekordboxIdOfTrack(libraryTrack(12, {}, QStringLiteral("rekordbox"), QStringLiteral("x1"))),
              QStringLiteral("x1"));
}

TEST(CDJLibraryContentTest, GuestMessagesBecomeTracks)
{
    // The line break becomes a space in both title and comment, and the message id 5 is added to
    // the start of the message band, 0xF0000000.
    const CDJTrack anna = messageTrack({5, QStringLiteral("Hallo\nDJ"), QStringLiteral("Anna"), QStringLiteral("21:05")});
    EXPECT_EQ(anna.id, 0xF0000005u);
    EXPECT_EQ(anna.title, QStringLiteral("Anna: Hallo DJ"));
    EXPECT_EQ(anna.artist, QStringLiteral("Anna · 21:05"));
    EXPECT_EQ(anna.comment, QStringLiteral("Hallo DJ"));
    EXPECT_EQ(anna.fileType, QStringLiteral("mp3"));
    EXPECT_TRUE(anna.filePath.isEmpty());

    // Without a sender, neither the ": " in the title nor the " · " in the artist may be left
    // standing alone.
    const CDJTrack anonymous = messageTrack({7, QStringLiteral("Hi"), {}, QStringLiteral("21:06")});
    EXPECT_EQ(anonymous.title, QStringLiteral("Hi"));
    EXPECT_EQ(anonymous.artist, QStringLiteral("21:06"));

    const QString longText(200, QLatin1Char('x'));
    // Only the title is shortened, to 90 characters; the comment still carries the full 200.
    const CDJTrack cut = messageTrack({1, longText, {}, {}});
    EXPECT_EQ(cut.title.size(), 90);
    EXPECT_EQ(cut.comment, longText);
    EXPECT_TRUE(cut.artist.isEmpty());

    QList<live::CDJMessageEntry> many;
    // Of 150 messages the first 100 in list order are kept, so m99 is the last and m100 to m149
    // are dropped.
    for (int i = 0; i < 150; ++i)
        many.append({i, QStringLiteral("m%1").arg(i), {}, {}});
    const QList<CDJTrack> tracks = messageTracks(many);
    ASSERT_EQ(tracks.size(), 100);
    EXPECT_EQ(tracks.last().title, QStringLiteral("m99"));
}

// The message tracks keep to their band, 0xF0000000 to 0xFFFFFFFF, whatever
// the message ids: ids past the band's size start it again rather than wrap
// into the real tracks' ids below it.
TEST(CDJLibraryContentTest, MessageTracksKeepToTheirBand)
{
    // The track id is the band's start plus the message id modulo 0x10000000. 1'000'000'007 leaves
    // 194693639, and 2^40 is a multiple of the band's size, so 3 remains. The case -1 needs care:
    // the C++ remainder of -1 is -1, which added to the start would give 0xEFFFFFFF, just below
    // the band, while the expected id is the band's last.
    const struct {
        qint64 messageId;
        quint32 trackId;
    } cases[] = {
        {0, 0xF0000000u},
        {5, 0xF0000005u},
        {0x0FFFFFFF, 0xFFFFFFFFu}, // the band's last id
        {0x10000000, 0xF0000000u}, // past it: the band again, not 0
        {0x10000007, 0xF0000007u},
        {1'000'000'007, 0xF0000000u + quint32(1'000'000'007 % 0x10000000)},
        {(qint64(1) << 40) + 3, 0xF0000003u},
        {-1, 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageTrack({c.messageId, QStringLiteral("Hi"), {}, {}}).id, c.trackId) << c.messageId;
}

TEST(CDJLibraryContentTest, OfferedContent)
{
    using S = RequestStatus;
    QHash<quint32, CDJTrack> cache;
    // Tracks 1 to 30 are both mapped and cached, so in the first half only track 40 can drop out
    // for lack of cached data.
    for (quint32 id = 1; id <= 30; ++id)
        cache.insert(1000 + id, cachedTrack(1000 + id));
    QHash<qint64, quint32> idMap;
    for (qint64 id = 1; id <= 30; ++id)
        idMap.insert(id, quint32(1000 + id));
    idMap.insert(40, 4040);  // mapped, not cached: left out everywhere

    ContentInput input;
    input.eventOnline = true;
    input.switches = ContentSwitches::of(CDJLinkSettings {});
    // 25 pending; the top-voted one is also confirmed under another request.
    for (int i = 1; i <= 25; ++i)
        input.requests.append(contentRequest(i, S::pending, 30 - i, QStringLiteral("t%1").arg(i)));
    input.requests.append(contentRequest(100, S::confirmed, 1, {}, QStringLiteral("c"), 1));
    input.requests.append(contentRequest(101, S::confirmed, 0, {}, QStringLiteral("d"), 1));  // same track again
    input.requests.append(contentRequest(102, S::confirmed, 0, {}, QStringLiteral("e"), 40));
    input.requests.append(contentRequest(103, S::played, 0, QStringLiteral("p"), std::nullopt, 30));
    const ContentIdLookup lookup(idMap, {}, {});

    Content content = buildContent(input, lookup, cache);
    ASSERT_EQ(content.playlists.size(), 4);  // played shows by default, messages and event playlist do not
    // Requests 100 and 101 share track 1, which is listed once, and 102 asks for track 40, which
    // is not in the cache.
    EXPECT_EQ(findPlaylist(content, kConfirmedPlaylistId)->trackIds, (QList<quint32> {1001}));
    const QList<quint32> wish = findPlaylist(content, kWishListPlaylistId)->trackIds;
    EXPECT_EQ(wish.size(), 19);  // the 21st pending request does not move up
    // A confirmed track leaves the wish list even though its pending request is still there. The
    // cap is applied before this removal, which is why 1021 does not fill the free place.
    EXPECT_FALSE(wish.contains(1001));
    EXPECT_FALSE(wish.contains(1021));
    // Confirmed tracks do stay in the top votes, here through pending request 1 with 29 votes.
    EXPECT_EQ(findPlaylist(content, kTopVotesPlaylistId)->trackIds.first(), 1001u);
    EXPECT_EQ(findPlaylist(content, kPlayedPlaylistId)->trackIds, (QList<quint32> {1030}));
    // The count leaves no room for 1021 to 1025, so the top votes have to stop at 20 requests as
    // well.
    EXPECT_EQ(content.tracks.size(), 21);  // 1001..1020 and 1030, each once
    QSet<quint32> distinct;
    for (const CDJTrack &t : content.tracks)
        distinct.insert(t.id);
    EXPECT_EQ(distinct.size(), content.tracks.size());

    // Switched lists, the event playlist's name and guest messages; a message
    // whose id is a real track's id is left out.
    CDJLinkSettings all;
    all.showPlayedList = false;
    all.showEventPlaylist = true;
    all.showMessagesList = true;
    input.switches = ContentSwitches::of(all);
    input.eventPlaylistName = QStringLiteral("Gala");
    cache.insert(0xF0000001u, cachedTrack(0xF0000001u));
    idMap.insert(50, 0xF0000001u);
    input.eventPlaylistTracks = {libraryTrack(50, {})};
    // A message past a billion keeps clear of the real track 7 (the request
    // track 51 below); one a band's size from another's id is left out.
    cache.insert(7u, cachedTrack(7u));
    idMap.insert(51, 7u);
    input.eventPlaylistTracks.append(libraryTrack(51, {}));
    // The four messages map to 0xF0000001, 0xF0000002, 0xF0000007 and again 0xF0000002. The first
    // yields to the cached track with that id, the last to the earlier message.
    input.messageTracks
        = {messageTrack({1, QStringLiteral("collides"), {}, {}}), messageTrack({2, QStringLiteral("fine"), {}, {}}),
           messageTrack({0x10000007, QStringLiteral("late"), {}, {}}),
           messageTrack({0x10000002, QStringLiteral("a band apart"), {}, {}})};
    // A new lookup is built because the entries for tracks 50 and 51 were added to the map after
    // the first one.
    content = buildContent(input, ContentIdLookup(idMap, {}, {}), cache);
    QStringList names;
    for (const CDJPlaylist &p : content.playlists)
        names.append(p.name);
    EXPECT_EQ(names, (QStringList {QStringLiteral("Bestätigte Wünsche"), QStringLiteral("Wunschliste"),
                                   QStringLiteral("Top Votes"), QStringLiteral("Nachrichten"),
                                   QStringLiteral("Event: Gala")}));
    EXPECT_EQ(findPlaylist(content, kMessagesPlaylistId)->trackIds, (QList<quint32> {0xF0000002u, 0xF0000007u}));
    EXPECT_EQ(findPlaylist(content, kEventPlaylistId)->trackIds, (QList<quint32> {0xF0000001u, 7u}));
    for (const CDJTrack &t : content.tracks) {
        // The shared id must stand for the cached track and not for the message "collides";
        // otherwise a player would show the message's text for a real track.
        if (t.id == 0xF0000001u) {
            EXPECT_EQ(t.title, QStringLiteral("Cached %1").arg(0xF0000001u));
        }
    }

    // Offline: the names without tracks; the event playlist keeps its plain name.
    input.eventOnline = false;
    content = buildContent(input, ContentIdLookup(idMap, {}, {}), cache);
    EXPECT_TRUE(content.tracks.isEmpty());
    ASSERT_EQ(content.playlists.size(), 5);
    EXPECT_EQ(content.playlists.last().name, QStringLiteral("Event-Playlist"));
    for (const CDJPlaylist &p : content.playlists)
        EXPECT_TRUE(p.trackIds.isEmpty());
}

TEST(CDJTrackCacheTest, FilesRoundTripAndForgiveWhatTheyCannotRead)
{
    QTemporaryDir dir;
    const CDJTrackCache cache(dir.path() + QStringLiteral("/Jukora/CDJLibrary"));
    // The folder is new and has no files, which counts as an empty cache and not as an error.
    EXPECT_TRUE(cache.loadTracks().isEmpty());
    EXPECT_TRUE(cache.loadIdMap().isEmpty());
    EXPECT_TRUE(QFileInfo(cache.artworkFolder()).isDir());

    QFile idmap(cache.folder() + QStringLiteral("/idmap.json"));
    // QFile does not create missing folders, so this open succeeds only because the cache has made
    // its folder by now.
    ASSERT_TRUE(idmap.open(QIODevice::WriteOnly));
    // Entries are judged one by one and a bad one costs just itself. "abc" and the empty key are
    // no numbers, -1 and 4294967296 lie outside quint32, and "16" is text where a number is
    // needed.
    idmap.write(R"({"12": 34, "+7": 8, "abc": 1, "": 2, "13": -1, "14": 4294967296, "15": "16"})");
    // Closing writes out the buffered bytes; the cache opens the file on its own and would
    // otherwise miss them.
    idmap.close();
    EXPECT_EQ(cache.loadIdMap(), (QHash<qint64, quint32> {{12, 34}, {7, 8}}));

    QFile tracks(cache.folder() + QStringLiteral("/tracks.json"));
    ASSERT_TRUE(tracks.open(QIODevice::WriteOnly));
    // When an id appears twice the first record is kept, and a record with nothing but an id is
    // enough.
    tracks.write(R"([{"id": 5, "title": "first"}, {"id": 5, "title": "second"}, {"id": 6}])");
    tracks.close();
    const QHash<quint32, CDJTrack> loaded = cache.loadTracks();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.value(5).title, QStringLiteral("first"));

    // The ends of the ranges survive the round trip: a negative track id, the largest quint32, and
    // 0 as an ordinary content id.
    const QHash<qint64, quint32> map {{-3, 4294967295u}, {9, 0}};
    ASSERT_TRUE(cache.saveIdMap(map));
    EXPECT_EQ(cache.loadIdMap(), map);
    QHash<quint32, CDJTrack> saved {{7, cachedTrack(7)}};
    // An anlz key that is present without a value goes through the file as well, not just plain
    // text fields.
    saved[7].anlz.insert(QStringLiteral("DAT"), std::nullopt);
    ASSERT_TRUE(cache.saveTracks(saved));
    EXPECT_EQ(cache.loadTracks(), saved);

    // WriteOnly truncates the file, so this record replaces what was saved before.
    ASSERT_TRUE(tracks.open(QIODevice::WriteOnly));
    tracks.write("[{\"title\": \"no id\"}]");
    tracks.close();
    EXPECT_TRUE(cache.loadTracks().isEmpty());
}

TEST(CDJTrackCacheTest, ModuleAnswersDecodeStrictly)
{
    // Unknown keys and a null error are accepted, but a missing field or a wrong type refuses the
    // whole reply. A number in the map is such a wrong type, where idmap.json would lose a single
    // entry.
    const struct {
        const char *json;
        bool decodes;
    } resolveCases[] = {
        {R"({"ok": true, "map": {}, "unresolved": []})", true},
        {R"({"ok": true, "map": {"1": "2"}, "unresolved": ["3"], "error": null, "extra": 1})", true},
        {R"({"ok": true, "map": {"1": 2}, "unresolved": []})", false},
        {R"({"ok": false, "error": "kaputt"})", false},
        {R"({"ok": "yes", "map": {}, "unresolved": []})", false},
        {"not json", false},
    };
    for (const auto &c : resolveCases)
        EXPECT_EQ(json::decode<ResolveReply>(QByteArray(c.json)).ok(), c.decodes) << c.json;
    // Two different results meet here: ok() says that the reply had the right form, the "ok" field
    // inside says whether the module succeeded. A complete reply that reports a failure still
    // decodes, so its error text can be read.
    const auto withError = json::decode<ResolveReply>(QByteArray(R"({"ok": false, "map": {}, "unresolved": [], "error": "kaputt"})"));
    ASSERT_TRUE(withError.ok());
    EXPECT_EQ(withError->error, QStringLiteral("kaputt"));

    EXPECT_TRUE(json::decode<ExportReply>(QByteArray(R"({"ok": false, "tracks": [], "missing": []})")).ok());
    // One track without an id refuses the whole reply, including the good track before it.
    EXPECT_FALSE(json::decode<ExportReply>(QByteArray(R"({"ok": true, "tracks": [{"id": 1}, {"title": "x"}], "missing": []})")).ok());

    const QByteArray request = resolveRequestJson({{7, QStringLiteral("T"), QStringLiteral("A")}},
                                                  [](qint64) { return std::optional<QString>(); });
    const QJsonObject entry = QJsonDocument::fromJson(request).array().first().toObject();
    EXPECT_EQ(entry.value(QStringLiteral("id")).toInteger(), 7);
    EXPECT_EQ(entry.value(QStringLiteral("path")).toString(), QString());
    // Compared byte for byte: ids are written as JSON numbers, unsigned up to the largest quint32,
    // without spaces.
    EXPECT_EQ(exportRequestJson({1, 4294967295u}), QByteArray("[1,4294967295]"));
}
