/*
 * Checks the records for matching a streaming playlist against the library, and the session object
 * that holds them. A MatchStatus carries a payload that fits its kind, and a PlaylistMatchResult
 * joins such a status with an optional confirmed track. Results enter the session as a whole list
 * through setResults; its counters follow from that list, and its signals report changes.
 */
#include "model/PlaylistImportSession.h"
#include "model/SpotifyTrack.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

RekordboxTrack libraryTrack(const char *title)
{
    RekordboxTrack t;
    t.title = QString::fromUtf8(title);
    t.artist = QStringLiteral("Artist");
    return t;
}

// The confirmed track stays unset unless asked for, and it does not depend on the status, so even
// a notFound result can be confirmed.
PlaylistMatchResult resultWith(MatchStatus status, bool confirmed = false)
{
    PlaylistMatchResult r;
    r.spotifyTrack.title = QStringLiteral("Streaming");
    r.status = std::move(status);
    if (confirmed)
        r.confirmedTrack = libraryTrack("confirmed");
    return r;
}

} // namespace

TEST(MatchRecords, StatusPayloads)
{
    const RekordboxTrack a = libraryTrack("a");
    EXPECT_EQ(MatchStatus().kind(), MatchStatus::Kind::notFound);
    // track() returns a pointer so that a status without a single track can answer with null;
    // callers must check it before use.
    EXPECT_EQ(MatchStatus::notFound().track(), nullptr);

    const MatchStatus exact = MatchStatus::exactMatch(a);
    ASSERT_NE(exact.track(), nullptr);
    EXPECT_EQ(*exact.track(), a);

    const MatchStatus fuzzy = MatchStatus::fuzzyMatch(a, 0.82);
    EXPECT_EQ(fuzzy.kind(), MatchStatus::Kind::fuzzyMatch);
    EXPECT_DOUBLE_EQ(fuzzy.score(), 0.82);

    ScoredMatch first {QUuid::createUuid(), a, 0.9, MatchReason::titleArtistDuration};
    ScoredMatch second;
    second.track = libraryTrack("b");
    const MatchStatus multiple = MatchStatus::multipleMatches({first, second});
    EXPECT_EQ(multiple.candidates().size(), 2);
    // Several candidates do not amount to one match, so track() is null here and the tracks are
    // reached through candidates().
    EXPECT_EQ(multiple.track(), nullptr);
    EXPECT_NE(first.id, second.id);

    // Every track made gets its own identity, so only copies are equal.
    const RekordboxTrack twin = libraryTrack("a");
    EXPECT_NE(twin, a);
    RekordboxTrack copy = a;
    EXPECT_EQ(copy, a);
    // Equality goes beyond identity: a copy with another source is no longer equal.
    copy.djSource = QStringLiteral("serato");
    EXPECT_NE(copy, a);
}

TEST(PlaylistImportSession, NewSessionIsEmpty)
{
    PlaylistImportSession session;
    EXPECT_TRUE(session.playlistName().isEmpty());
    EXPECT_TRUE(session.playlistOwner().isEmpty());
    EXPECT_EQ(session.totalTracks(), 0);
    EXPECT_TRUE(session.results().isEmpty());
    EXPECT_EQ(session.exactMatchCount() + session.fuzzyMatchCount() + session.multipleMatchCount()
                  + session.notFoundCount() + session.confirmedCount(),
              0);
}

TEST(PlaylistImportSession, NotifiesChangesOnlyForPlainFieldsButEveryResultsAssignment)
{
    PlaylistImportSession session;
    QSignalSpy name(&session, &PlaylistImportSession::playlistNameChanged);
    QSignalSpy owner(&session, &PlaylistImportSession::playlistOwnerChanged);
    QSignalSpy total(&session, &PlaylistImportSession::totalTracksChanged);
    QSignalSpy results(&session, &PlaylistImportSession::resultsChanged);

    // Setting the same value again must stay silent, so two calls give one signal for each of the
    // three plain fields.
    session.setPlaylistName(QStringLiteral("Sommer"));
    session.setPlaylistName(QStringLiteral("Sommer"));
    session.setPlaylistOwner(QStringLiteral("Ana"));
    session.setPlaylistOwner(QStringLiteral("Ana"));
    session.setTotalTracks(5);
    session.setTotalTracks(5);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(owner.count(), 1);
    EXPECT_EQ(total.count(), 1);

    const QList<PlaylistMatchResult> list {resultWith(MatchStatus::notFound())};
    session.setResults(list);
    // The results are not compared with the old ones, so assigning an equal list signals again and
    // gives a count of 2.
    session.setResults(list);
    EXPECT_EQ(results.count(), 2);
    // Reads the counter by name through Qt's property system, so the property name must stay as it
    // is.
    EXPECT_EQ(session.property("notFoundCount").toLongLong(), 1);
}

TEST(PlaylistImportSession, Counters)
{
    PlaylistImportSession session;
    const RekordboxTrack t = libraryTrack("t");
    // Kinds are counted whether confirmed or not, so both fuzzy results count. A multiple match
    // counts even with no candidates in it. Confirmations are counted across kinds: the last three
    // results have one.
    session.setResults({
        resultWith(MatchStatus::exactMatch(t)),
        resultWith(MatchStatus::fuzzyMatch(t, 0.7)),
        resultWith(MatchStatus::fuzzyMatch(t, 0.6), true),
        resultWith(MatchStatus::multipleMatches({}), true),
        resultWith(MatchStatus::notFound(), true),
    });
    EXPECT_EQ(session.exactMatchCount(), 1);
    EXPECT_EQ(session.fuzzyMatchCount(), 2);
    EXPECT_EQ(session.multipleMatchCount(), 1);
    EXPECT_EQ(session.notFoundCount(), 1);
    // The exact match has no confirmed track, so it does not count.
    EXPECT_EQ(session.confirmedCount(), 3);

    // A copy changed outside the session changes nothing until it is assigned back.
    PlaylistMatchResult copy = session.results().at(0);
    // results() gives out values, so this touches only the local copy and the count stays at 3.
    copy.confirmedTrack = t;
    EXPECT_EQ(session.confirmedCount(), 3);
    QList<PlaylistMatchResult> changed = session.results();
    changed[0] = copy;
    // Handing the edited list back is what makes the change count: the exact match now has a
    // confirmed track, and 3 becomes 4.
    session.setResults(changed);
    EXPECT_EQ(session.confirmedCount(), 4);
}
