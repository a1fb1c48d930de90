// The playlist tree (order, importable rules, search), the number formats of
// the rows, the counter colours and the list models under Qt's model tester.

#include "LibraryFakes.h"

#include "LibraryFormats.h"
#include "LibraryModels.h"
#include "RenameLibrarySheet.h"
#include "StreamingEnrichmentBanner.h"
#include "TrackArtworkView.h"
#include "PlaylistTree.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;

namespace {

// Indents each name by two spaces per depth level, so a single list comparison checks order and
// nesting together. Items carry only an index and a depth; the name is read back from the tree.
QStringList shownNames(const PlaylistTree &tree, const QList<PlaylistTreeItem> &items)
{
    QStringList out;
    for (const PlaylistTreeItem &item : items)
        out << QString(item.depth * 2, u' ') + tree.at(item.index).name;
    return out;
}

// Flat counterpart for search results, which are plain indices into the tree without a depth.
QStringList names(const PlaylistTree &tree, const QList<qsizetype> &indices)
{
    QStringList out;
    for (qsizetype i : indices)
        out << tree.at(i).name;
    return out;
}

} // namespace

TEST(PlaylistTreeRules, OrderImportableFoldersAndSearch)
{
    // The nodes are deliberately out of display order: "Zwei" (2) comes before "Eins" (1), and
    // children may come before or after their parents. A parent of "root" has to count as top
    // level, just like no parent at all.
    const PlaylistTree tree({
        playlistNode("f1", "House", 0, std::nullopt, true),
        playlistNode("p1", "Deep House", 12, QStringLiteral("f1")),
        playlistNode("p2", "beta", 3, QStringLiteral("root")),
        playlistNode("p3", "Alpha", 3),
        playlistNode("s2", "Zwei", 1, std::nullopt, false, 2),
        playlistNode("s1", "Eins", 1, std::nullopt, false, 1),
        playlistNode("f2", "Only empty", 0, std::nullopt, true),
        playlistNode("e1", "Empty", 0, QStringLiteral("f2")),
        playlistNode("n1", "", 5, QStringLiteral("f2")),
        playlistNode("f3", "Outer", 0, std::nullopt, true),
        playlistNode("f4", "Inner", 0, QStringLiteral("f3"), true),
        playlistNode("p4", "Two down", 1, QStringLiteral("f4")),
        playlistNode("h1", "House", 0), // a playlist without tracks
        // Parents in a cycle must not recurse for ever.
        playlistNode("c1", "Cycle A", 0, QStringLiteral("c2"), true),
        playlistNode("c2", "Cycle B", 0, QStringLiteral("c1"), true),
    });
    // The six are p1, p2, p3, s1, s2 and p4. e1 and h1 drop out for having no tracks, n1 because
    // its name is empty despite its 5 tracks; folders are not counted.
    EXPECT_EQ(tree.importableCount(), 6);
    // f3 holds only the folder f4, which holds p4, so the answer has to come from descending more
    // than one level.
    EXPECT_TRUE(tree.folderHasImportablePlaylist(QStringLiteral("f3")));
    // f2 does have children, but one is without tracks and the other without a name.
    EXPECT_FALSE(tree.folderHasImportablePlaylist(QStringLiteral("f2")));
    EXPECT_FALSE(tree.folderHasImportablePlaylist(QStringLiteral("c1")));

    // With no folder open only the top level shows: first the numbered nodes by number, then
    // folders and playlists mixed by name regardless of case, which puts "beta" between "Alpha"
    // and "House". That "House" is the folder f1; the empty playlist h1 and the folder "Only
    // empty" are left out.
    EXPECT_EQ(shownNames(tree, tree.items({})), (QStringList {"Eins", "Zwei", "Alpha", "beta", "House", "Outer"}));
    // Opening f3 and f4 reveals both nested levels, while f1 stays closed and keeps "Deep House"
    // hidden. Naming c1 as open adds nothing, since the cycle is not reachable from the top level.
    EXPECT_EQ(shownNames(tree, tree.items({QStringLiteral("f3"), QStringLiteral("f4"), QStringLiteral("c1")})),
              (QStringList {"Eins", "Zwei", "Alpha", "beta", "House", "Outer", "  Inner", "    Two down"}));

    // Folders by name whatever they hold; playlists only when importable.
    EXPECT_EQ(names(tree, tree.searchResults(QStringLiteral("HOUSE"))), (QStringList {"Deep House", "House"}));
    // Search still finds this folder although the tree above hides it for having nothing
    // importable.
    EXPECT_EQ(names(tree, tree.searchResults(QStringLiteral("only"))), (QStringList {"Only empty"}));
    // An empty query gives no results rather than every node.
    EXPECT_TRUE(tree.searchResults(QString()).isEmpty());
    // Canonical composition on both sides.
    const PlaylistTree accents({playlistNode("x", "Caf\u00e9 Set", 2)});
    // The name holds one precomposed character, the query a letter plus a combining accent, in
    // another case as well; without normalizing they would not match.
    EXPECT_EQ(accents.searchResults(QStringLiteral("CAFE\u0301")).size(), 1);
}

TEST(RowFormats, DurationsBpmCountsAndCounterColors)
{
    EXPECT_EQ(formatDuration(0), QStringLiteral("0:00"));
    // Minutes are not carried into hours: 3725 s = 62 * 60 + 5.
    EXPECT_EQ(formatDuration(3725), QStringLiteral("62:05"));
    EXPECT_TRUE(formatBpm(0).isEmpty());
    EXPECT_TRUE(formatBpm(-3).isEmpty());
    EXPECT_TRUE(formatBpm(0.47).isEmpty()); // not "0 BPM"
    // The fraction is cut off, not rounded, so 174.99 stays 174. The space in the prefix makes
    // sure the number ends there.
    EXPECT_TRUE(formatBpm(174.99).startsWith(QStringLiteral("174 ")));
    EXPECT_TRUE(formatBpm(127.9).startsWith(QStringLiteral("127 ")));

    // Counts sit on both sides of each colour change at 500, 800 and 1000. The room is 1000 minus
    // the count and stops at zero, so 1200 gives 0 and not -200.
    const struct {
        qint64 count;
        const char *color;
        qint64 room;
    } counters[] = {{0, "secondary", 1000}, {499, "secondary", 501}, {500, "yellow", 500}, {799, "yellow", 201},
                    {800, "orange", 200}, {999, "orange", 1}, {1000, "red", 0}, {1200, "red", 0}};
    for (const auto &c : counters) {
        EXPECT_EQ(trackCounterColor(c.count), QString::fromLatin1(c.color)) << c.count;
        EXPECT_EQ(remainingRoom(c.count), c.room) << c.count;
    }

    EXPECT_EQ(TrackArtworkView::loadableUrl(QStringLiteral("https://cdn.example/a.jpg")), QUrl(QStringLiteral("https://cdn.example/a.jpg")));
    for (const char *refused : {"", "not a url", "file:///etc/passwd", "ftp://x/a.jpg", "data:image/png;base64,AA", "https://"})
        EXPECT_TRUE(TrackArtworkView::loadableUrl(QString::fromLatin1(refused)).isEmpty()) << refused;

    RenameLibrarySheet sheet;
    // Spaces and tabs alone do not make a name, yet a lone line break does.
    for (const auto &[name, ok] : std::initializer_list<std::pair<const char *, bool>> {
             {"", false}, {" \t ", false}, {"\n", true}, {" House ", true}}) {
        sheet.setName(QString::fromLatin1(name));
        EXPECT_EQ(sheet.canConfirm(), ok) << name;
    }
}

TEST(ListModels, PassTheModelTesterAndFormatRows)
{
    // Declared before the model that gets its address, so it is destroyed after it.
    PlaylistTree tree({playlistNode("f", "F", 0, std::nullopt, true), playlistNode("p", "P", 150, QStringLiteral("f"))});
    PlaylistRowsModel rows;
    // Attached while the model is still empty, so the tester also watches the change made by
    // setRows; in Fatal mode a broken model rule aborts the run.
    QAbstractItemModelTester rowsTester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setRows(&tree, tree.items({QStringLiteral("f")}), {{QStringLiteral("p")}, {QStringLiteral("f")}, QStringLiteral("p")});
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_TRUE(rows.data(rows.index(0), PlaylistRowsModel::IsOpenRole).toBool());
    EXPECT_TRUE(rows.data(rows.index(1), PlaylistRowsModel::TooLargeRole).toBool());
    EXPECT_EQ(rows.data(rows.index(1), PlaylistRowsModel::DepthRole).toInt(), 1);
    // Replaces the marks alone; the rows stay, so row 1 can still be asked and is no longer
    // checked.
    rows.setMarks({});
    EXPECT_FALSE(rows.data(rows.index(1), PlaylistRowsModel::IsCheckedRole).toBool());

    LocalTrackListModel local;
    QAbstractItemModelTester localTester(&local, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RekordboxTrack t = localTrack(QStringLiteral("T"), QStringLiteral("A"));
    local.setTracks({t});
    EXPECT_TRUE(local.data(local.index(0), LocalTrackListModel::DurationTextRole).toString().isEmpty()); // 0 s: none
    t.duration = 65;
    t.bpm = 0;
    local.setTracks({t});
    EXPECT_EQ(local.data(local.index(0), LocalTrackListModel::DurationTextRole).toString(), QStringLiteral("1:05"));
    EXPECT_TRUE(local.data(local.index(0), LocalTrackListModel::BpmTextRole).toString().isEmpty());

    ServerTrackListModel server;
    QAbstractItemModelTester serverTester(&server, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Track s = serverTrack(7, QStringLiteral("T"), QStringLiteral("A"));
    Track streamed = serverTrack(8, QStringLiteral("S"), QStringLiteral("A"));
    streamed.streamingService = QString(); // present but empty: artwork place, no badge
    server.setArtworkLookup([](const Track &track) {
        return track.id == 8 ? std::optional<QString>(QStringLiteral("https://a/8.jpg")) : std::nullopt;
    });
    server.setTracks({s, streamed});
    // Here a zero duration is written out, unlike in the local list, which leaves the text empty.
    EXPECT_EQ(server.data(server.index(0), ServerTrackListModel::DurationTextRole).toString(), QStringLiteral("0:00"));
    EXPECT_FALSE(server.data(server.index(0), ServerTrackListModel::HasStreamingServiceRole).toBool());
    EXPECT_TRUE(server.data(server.index(1), ServerTrackListModel::HasStreamingServiceRole).toBool());
    EXPECT_EQ(server.data(server.index(1), ServerTrackListModel::ArtworkUrlRole).toString(), QStringLiteral("https://a/8.jpg"));

    LibraryListModel libraries;
    QAbstractItemModelTester librariesTester(&libraries, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Event names are keyed by library id, here 3, not by row.
    libraries.setLibraries({DJLibrary {3, QStringLiteral("L"), 4, std::nullopt}}, {{3, {QStringLiteral("A"), QStringLiteral("B")}}});
    EXPECT_EQ(libraries.data(libraries.index(0), LibraryListModel::EventNamesRole).toStringList(), (QStringList {"A", "B"}));
    // Takes the id and returns the position: library 3 is in row 0.
    EXPECT_EQ(libraries.rowOf(3), 0);
}

TEST(EnrichmentBanner, SpinnerThenDoneWhateverTheOutcome)
{
    // The fake enrichment finishes only when this clock is advanced, which lets the test look at
    // the running state first.
    ManualScheduler clock;
    FakeLocalSources sources;
    sources.enrichClock = &clock;
    StreamingEnrichmentBanner banner;
    banner.setSources(&sources);
    banner.setTrackCount(0); // still offers enriching
    banner.enrich();
    EXPECT_TRUE(banner.isEnriching());
    EXPECT_FALSE(banner.enrichingDone());
    banner.enrich(); // the button is gone: no second run
    EXPECT_EQ(sources.enrichments, 1);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(banner.isEnriching());
    EXPECT_TRUE(banner.enrichingDone());
}
