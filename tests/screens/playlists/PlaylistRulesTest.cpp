// The playlists screen's rules as tables: sources and the filter, which event
// plays a playlist, which tracks have a file here, positions, drops and the
// row texts.

#include "PlaylistsFakes.h"

#include "PlaylistRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;

// One set of playlists serves both the source list and the filter, with one source used twice and
// one left empty.
TEST(PlaylistSources, DistinctSortedByCodePointAndFilteredExactly)
{
    const QList<ServerPlaylist> lists = {
        makePlaylist(1, QStringLiteral("a"), QStringLiteral("spotify")),
        makePlaylist(2, QStringLiteral("b"), QString()),
        makePlaylist(3, QStringLiteral("c"), QStringLiteral("Rekordbox")),
        makePlaylist(4, QStringLiteral("d"), QStringLiteral("spotify")),
        makePlaylist(5, QStringLiteral("e"), QStringLiteral("applemusic")),
        // Beyond the BMP sorts after U+FFFD as a code point, before it as UTF-16.
        makePlaylist(6, QStringLiteral("f"), QString::fromUcs4(U"\U0001F3B5mix")),
        makePlaylist(7, QStringLiteral("g"), QString::fromUcs4(U"\uFFFDx")),
    };
    // The double "spotify" appears once and the empty source not at all. "R" (U+0052) sorts before
    // "a" (U+0061), so capitals come first. The last two show the code point order: 0x1F3B5 is
    // above 0xFFFD, though its first UTF-16 unit, 0xD83C, is below it.
    EXPECT_EQ(availableSources(lists),
              (QStringList {QStringLiteral("Rekordbox"), QStringLiteral("applemusic"), QStringLiteral("spotify"),
                            QString::fromUcs4(U"\uFFFDx"), QString::fromUcs4(U"\U0001F3B5mix")}));

    QList<qint64> ids;
    for (const ServerPlaylist &p : filteredPlaylists(lists, QStringLiteral("spotify")))
        ids << p.id;
    // The filter keeps the order of the input.
    EXPECT_EQ(ids, (QList<qint64> {1, 4}));
    EXPECT_TRUE(filteredPlaylists(lists, QStringLiteral("rekordbox")).isEmpty()); // case counts
    // No filter means every playlist, including the one without a source.
    EXPECT_EQ(filteredPlaylists(lists, std::nullopt).size(), lists.size());
}

// Covers the texts shown for sources and the raw values behind them, which are matched separately.
TEST(PlaylistSources, WordsCapitalisedAndMatchSourcesByExactRawValue)
{
    // Each word gets a capital and the rest of it goes to lower case, so "APPLE" becomes "Apple".
    // The double space survives, which means words are not split and joined again with single
    // blanks.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("spotify"), QStringLiteral("Spotify")},
        {QStringLiteral("APPLE music"), QStringLiteral("Apple Music")},
        {QStringLiteral("virtualdj  mix"), QStringLiteral("Virtualdj  Mix")},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(capitalizedWords(in), out) << in.toStdString();

    // Sources shown by their names, not their raw values made into words.
    for (const auto &[raw, name] : {std::pair {"virtualdj", "VirtualDJ"}, std::pair {"rekordbox", "rekordbox"},
                                    std::pair {"serato", "Serato"}, std::pair {"spotify", "Spotify"},
                                    std::pair {"my crate box", "My Crate Box"}})
        EXPECT_EQ(playlistSourceName(QString::fromLatin1(raw)), QString::fromLatin1(name)) << raw;
    // The picker names every source in the interface language (German here)
    // and never offers the Music app by a name this system has no program for.
    QStringList shown;
    // Collects the visible texts in picker order.
    for (const QVariant &choice : djMatchSourceChoices())
        shown << choice.toMap().value(QStringLiteral("text")).toString();
    EXPECT_EQ(shown, (QStringList {QStringLiteral("rekordbox"), QStringLiteral("Serato"), QStringLiteral("VirtualDJ"),
                                   QStringLiteral("Musik-Mediathek (XML)"), QStringLiteral("Alle")}));

    // The raw values come in the same order as the choices above, but differ from the shown texts:
    // "Music.app" is listed as "Musik-Mediathek (XML)".
    EXPECT_EQ(djMatchSourceRawValues(), (QStringList {QStringLiteral("Rekordbox"), QStringLiteral("Serato"),
                                                      QStringLiteral("VirtualDJ"), QStringLiteral("Music.app"),
                                                      QStringLiteral("Alle")}));
    // Every raw value must lead back to itself. The optional is read without a check, so a value
    // that no longer parses breaks the test here.
    for (const QString &raw : djMatchSourceRawValues())
        EXPECT_EQ(rawValue(*djMatchSourceFromRaw(raw)), raw);
    // Matching is exact: the lower-case display name and the English "All" are not raw values.
    EXPECT_FALSE(djMatchSourceFromRaw(QStringLiteral("rekordbox")));
    EXPECT_FALSE(djMatchSourceFromRaw(QStringLiteral("All")));
}

// Checks the map from playlist id to the name of the event that plays it.
TEST(PlaylistUsage, LaterSavedEventWinsAndEventsWithoutPlaylistAreSkipped)
{
    // Tells two cases apart: preferences without an active playlist (nullopt), and an event with
    // no preferences at all (false).
    auto event = [](const QString &name, std::optional<qint64> playlist, bool withPreferences = true) {
        SavedEvent e;
        e.id = name;
        e.eventName = name;
        if (withPreferences) {
            EventPreferences prefs;
            prefs.activePlaylistId = playlist;
            e.preferences = prefs;
        }
        return e;
    };
    // Playlist 7 is named by "Early" and "Late", and the later entry of the list wins. "NoPrefs"
    // is given 8, but the value is dropped with its preferences, so 8 must not appear.
    const QHash<qint64, QString> usage = playlistUsage({
        event(QStringLiteral("Early"), 7),
        event(QStringLiteral("None"), std::nullopt),
        event(QStringLiteral("NoPrefs"), 8, false),
        event(QStringLiteral("Late"), 7),
        event(QStringLiteral("Other"), 9),
    });
    EXPECT_EQ(usage.size(), 2);
    EXPECT_EQ(usage.value(7), QStringLiteral("Late"));
    EXPECT_EQ(usage.value(9), QStringLiteral("Other"));
}

// Five tracks, each with another reason to count or not to count as having a file here.
TEST(PlaylistLibrary, InLibraryByResolvedPathAndUnmatchedOnlyForStreamingSources)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    Track directory = makeTrack(1, QStringLiteral("dir"));
    // The path exists but is a folder, so it does not count.
    directory.folderPath = dir.filePath(QStringLiteral("folder"));
    Track deleted = makeTrack(2, QStringLiteral("gone"));
    // Nothing was created at this path and the track still counts: a missing file is no reason to
    // call it unmatched.
    deleted.folderPath = dir.filePath(QStringLiteral("deleted.mp3"));
    // Has no folderPath; its path comes from the Serato source id.
    Track serato = fileTrack(3, QStringLiteral("crate"));
    // The source alone gives no path; without a source id there is nothing to resolve.
    Track vdjWithoutId = makeTrack(4, QStringLiteral("vdj"));
    vdjWithoutId.source = QStringLiteral("virtualdj");
    Track streaming = makeTrack(5, QStringLiteral("stream"));
    streaming.source = QStringLiteral("spotify");
    // A streaming id is not taken for a path.
    streaming.sourceId = QStringLiteral("sp:5");

    const std::pair<Track, bool> cases[] = {
        {directory, false}, {deleted, true}, {serato, true}, {vdjWithoutId, false}, {streaming, false},
    };
    for (const auto &[track, inLibrary] : cases)
        EXPECT_EQ(isInLibrary(track), inLibrary) << track.title.toStdString();

    const QList<Track> tracks = {directory, deleted, serato, vdjWithoutId, streaming};
    // The folder, the VirtualDJ track without an id and the streaming track: 3 of 5.
    EXPECT_EQ(missingCount(tracks), 3);
    // The same five tracks are counted under different playlist sources. Only the exact values
    // "spotify" and "applemusic" report the 3 missing ones; "Spotify" with a capital and
    // "rekordbox" give 0.
    EXPECT_EQ(unmatchedCount(makePlaylist(1, QStringLiteral("p"), QStringLiteral("spotify"), tracks)), 3);
    EXPECT_EQ(unmatchedCount(makePlaylist(1, QStringLiteral("p"), QStringLiteral("applemusic"), tracks)), 3);
    EXPECT_EQ(unmatchedCount(makePlaylist(1, QStringLiteral("p"), QStringLiteral("Spotify"), tracks)), 0);
    EXPECT_EQ(unmatchedCount(makePlaylist(1, QStringLiteral("p"), QStringLiteral("rekordbox"), tracks)), 0);
    // Tracks that were not delivered can't be counted as unmatched.
    EXPECT_EQ(unmatchedCount(makePlaylist(1, QStringLiteral("p"), QStringLiteral("spotify"), std::nullopt)), 0);
}

// Checks the values behind a track row and a playlist row.
TEST(PlaylistTrackRows, PositionsDurationTempoAndBadges)
{
    Track t = makeTrack(1, QStringLiteral("t"));
    // The track has no position yet, so the row index is used: 4 + 1 = 5. Once set, the position
    // wins over the index, and 0 is a real position, shown as 1.
    EXPECT_EQ(displayPosition(t, 4), 5);
    t.position = 0;
    EXPECT_EQ(displayPosition(t, 4), 1);
    t.position = 99;
    EXPECT_EQ(displayPosition(t, 0), 100);

    // Minutes don't roll over into hours: 3725 s are 62 minutes and 5 seconds. Seconds are padded
    // to two digits.
    const std::pair<qint64, QString> durations[] = {
        {0, QStringLiteral("0:00")}, {125, QStringLiteral("2:05")}, {3725, QStringLiteral("62:05")}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(durationText(seconds), text);

    // The tempo is cut, not rounded: 127.9 shows as 127.
    t.bpm = 127.9;
    t.hidden = true;
    QVariantMap row = trackRowData(t, 3);
    EXPECT_EQ(row.value(QStringLiteral("bpmText")).toString(), QStringLiteral("127 BPM"));
    EXPECT_TRUE(row.value(QStringLiteral("hidden")).toBool());
    // The drag text is the track's id, 1. It is neither the row index 3 nor the shown position
    // 100, and parseDroppedTrackId reads such a text back on a drop.
    EXPECT_EQ(row.value(QStringLiteral("dragText")).toString(), QStringLiteral("1"));
    // A tempo of 0 counts as unknown and leaves the text empty.
    t.bpm = 0;
    EXPECT_TRUE(trackRowData(t, 3).value(QStringLiteral("bpmText")).toString().isEmpty());

    // The stored count, not the delivered tracks; no hidden badge without tracks.
    ServerPlaylist undelivered = makePlaylist(1, QStringLiteral("p"), QStringLiteral("spotify"), std::nullopt);
    // makePlaylist sets the count to 0 when there are no tracks, so the stored count is given by
    // hand.
    undelivered.trackCount = 12;
    const QVariantMap list = playlistRowData(undelivered, std::nullopt);
    EXPECT_TRUE(list.value(QStringLiteral("trackCountText")).toString().contains(QStringLiteral("12")));
    EXPECT_EQ(list.value(QStringLiteral("hiddenCount")).toLongLong(), 0);
    EXPECT_EQ(list.value(QStringLiteral("sourceText")).toString(), QStringLiteral("Spotify"));
}

// First the text of a drop is turned into an id, then the track with that id is moved.
TEST(PlaylistDrops, IdsParseStrictlyAndTracksMoveAroundTheTarget)
{
    // A sign is allowed, and the largest qint64 still fits while one more is refused.
    // QString::toLongLong ignores blanks around a number, so on its own it would accept " 3".
    const std::pair<QString, std::optional<qint64>> ids[] = {
        {QStringLiteral("3"), 3},
        {QStringLiteral("+3"), 3},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral(" 3"), std::nullopt},
        {QStringLiteral("3a"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QString::fromUtf8("٣"), std::nullopt}, // Arabic-Indic digit
        {QString(), std::nullopt},
    };
    for (const auto &[text, id] : ids)
        EXPECT_EQ(parseDroppedTrackId(text), id) << text.toStdString();

    QList<Track> tracks = {makeTrack(10, QStringLiteral("a")), makeTrack(20, QStringLiteral("b")),
                           makeTrack(30, QStringLiteral("c")), makeTrack(40, QStringLiteral("d"))};
    // A hidden track keeps its place in the list and moves like the others.
    tracks[1].hidden = true;
    // A refused move becomes an empty list here, which matches none of the expected orders.
    auto order = [](const std::optional<QList<Track>> &moved) {
        QList<qint64> out;
        for (const Track &t : moved.value_or(QList<Track>()))
            out << t.id;
        return out;
    };
    EXPECT_EQ(order(movedTracks(tracks, 10, 30)), (QList<qint64> {20, 30, 10, 40})); // later row: behind it
    EXPECT_EQ(order(movedTracks(tracks, 40, 20)), (QList<qint64> {10, 40, 20, 30})); // earlier row: in front
    // Dropping a track on itself, or naming an id that is not in the list on either side, gives no
    // result, so a caller can tell there is nothing to save.
    EXPECT_FALSE(movedTracks(tracks, 20, 20));
    EXPECT_FALSE(movedTracks(tracks, 99, 20));
    EXPECT_FALSE(movedTracks(tracks, 20, 99));
    // The new order is 10, 30, 40, 20. The positions are numbered again from 0 for every track,
    // not just the moved one.
    const QList<Track> moved = *movedTracks(tracks, 20, 40);
    for (qsizetype i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved.at(i).position, i);
}
